// TDataSource and TDataLink: how data-aware controls and detail data sets follow a data set.
// A data source stands between one data set and any number of data links; the data set sends
// its notifications (TDataEvent) to its sources, and each enabled source passes them on to its
// links as calls: active changed, editing changed, data set changed, scrolled, record (or one
// field) changed, update data (write pending control edits into the fields) and check browse
// mode (commit them before a move).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/dataset/component.h"
#include "platform/dataset/data_set.h"

namespace kestrio::dataset {

class TDataSource;

class TDataLink {
  public:
    TDataLink() = default;
    // Leaves its data source.
    virtual ~TDataLink();

    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return source_; }
    void SetDataSource(TDataSource* source);
    // The data set of the source; nullptr without one.
    TDataSet* DataSet() const;

    // The source is enabled and its data set open.
    bool Active() const { return active_; }
    // Active, and the data set is in edit or insert state.
    bool Editing() const { return editing_; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly);

    // Puts the data set into edit state when the link is not read-only and the source allows
    // automatic editing; returns Editing().
    bool Edit();

  protected:
    virtual void ActiveChanged() {}
    virtual void EditingChanged() {}
    // By default a change of the whole set is a change of the record.
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    // By default a scroll is a change of the whole set.
    virtual void DataSetScrolled(int distance) { DataSetChanged(); }
    // field is the one field that changed, or nullptr for the whole record.
    virtual void RecordChanged(TField* field) {}
    virtual void UpdateData() {}
    virtual void CheckBrowseMode() {}

  private:
    friend class TDataSource;

    void UpdateState();
    void Deliver(TDataEvent event, intptr_t info);

    TDataSource* source_ = nullptr;
    bool active_ = false;
    bool editing_ = false;
    bool readOnly_ = false;
};

using TDataChangeEvent = std::function<void(TComponent* Sender, TField* Field)>;

class TDataSource : public TComponent {
  public:
    explicit TDataSource(TComponent* owner = nullptr);
    // Detaches its links (they become inactive) and leaves its data set.
    ~TDataSource() override;

    TDataSet* DataSet() const { return dataSet_; }
    // Raises "Circular data links are not allowed." when the data set's master chain leads
    // back to this source.
    void SetDataSet(TDataSet* dataSet);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool AutoEdit() const { return autoEdit_; }
    void SetAutoEdit(bool autoEdit) { autoEdit_ = autoEdit; }
    // The data set's state; dsInactive without an open data set or while disabled.
    TDataSetState State() const;
    // True when dataSet, or a master of it, is linked through this source.
    bool IsLinkedTo(const TDataSet* dataSet) const;
    // With AutoEdit, puts a browsing data set into edit state.
    void Edit();

    int LinkCount() const { return static_cast<int>(links_.size()); }

    TNotifyEvent OnStateChange;
    TDataChangeEvent OnDataChange;
    TNotifyEvent OnUpdateData;

  private:
    friend class TDataSet;
    friend class TDataLink;

    // A notification from the data set.
    void DataEvent(TDataEvent event, intptr_t info);
    void UpdateLinkStates();
    void AddLink(TDataLink* link) { links_.push_back(link); }
    void RemoveLink(TDataLink* link);
    bool HasLink(const TDataLink* link) const;
    // Called by a data set that is going away.
    void DataSetDestroyed();

    TDataSet* dataSet_ = nullptr;
    bool enabled_ = true;
    bool autoEdit_ = true;
    TDataSetState lastState_ = dsInactive;
    std::vector<TDataLink*> links_;
};

}  // namespace kestrio::dataset
