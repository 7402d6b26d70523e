// TDataSet: the framework's data set. It keeps the state (browse, edit, insert, ...), the
// current record, Bof/Eof, the fields and their definitions, the events, and the data sources
// that data-aware controls and detail data sets listen to; a subclass (the engine's table
// component, or a test's in-memory rows) provides the records through the protected hooks:
// open and close a cursor, fetch the current, next or prior record into a record buffer,
// bookmarks, record numbers and counts, post, cancel and delete, and the field data of a
// buffer.
//
// The framework holds no ring of buffers: one active buffer holds the current record (edited
// in place in edit and insert state), and the subclass's cursor may stand elsewhere after a
// failed move or a read of another record; before every relative move the framework puts the
// cursor back on the active record (InternalSetToRecord). Data-aware widgets read any row by
// record number through ReadRecordAt without moving the current record.
//
// Derived classes must call CloseOnDestroy() in their destructor: the hooks cannot run once
// the derived part is gone. A data set closed while being destroyed fires no close events, as
// their handlers may belong to an owner that is going away too.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dataset/component.h"
#include "platform/dataset/field.h"
#include "platform/dataset/field_defs.h"
#include "platform/dataset/index_defs.h"
#include "platform/dataset/stream.h"
#include "platform/dataset/variant.h"

namespace kestrio::dataset {

class TDataSource;
class TMasterDataLink;

enum TDataSetState : uint8_t {
    dsInactive,
    dsBrowse,
    dsEdit,
    dsInsert,
    dsSetKey,
    dsCalcFields,
    dsFilter,
    dsNewValue,
};

enum class TGetMode { gmCurrent, gmNext, gmPrior };
enum class TGetResult { grOK, grBOF, grEOF, grError };
// Where a record buffer stands: on a stored record, or a new record (bfInserted from Insert,
// bfEOF from Append).
enum class TBookmarkFlag { bfCurrent, bfBOF, bfEOF, bfInserted };
enum class TBlobStreamMode { bmRead, bmWrite, bmReadWrite };

enum TLocateOption : unsigned { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = unsigned;

// The notifications a data set sends to its data sources and their links.
enum class TDataEvent {
    deFieldChange,      // info: the TField* that changed
    deRecordChange,     // the current record's values changed as a whole
    deDataSetChange,    // the data set moved in a way that needs a full re-read
    deDataSetScroll,    // info: the distance moved
    deUpdateRecord,     // controls are to write their pending changes into the fields
    deUpdateState,      // the state or Active changed
    deCheckBrowseMode,  // pending control edits are to be committed before a move
};

// An opaque position; empty means no record.
using TBookmark = std::string;

using TDataSetNotifyEvent = std::function<void(TDataSet* DataSet)>;

// One record buffer. The subclass derives its own (holding the record image) and the
// framework keeps the calculated values and the bookmark flag here.
class TRecordBuffer {
  public:
    virtual ~TRecordBuffer() = default;

    TBookmarkFlag bookmarkFlag = TBookmarkFlag::bfCurrent;
    std::vector<TVariant> calcValues;
};

class TDataSet : public TComponent {
  public:
    explicit TDataSet(TComponent* owner = nullptr);
    ~TDataSet() override;

    // --- Opening and closing.
    bool Active() const { return state_ != dsInactive; }
    // While loading, only remembered and applied in Loaded().
    void SetActive(bool active);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    TDataSetState State() const { return state_; }

    // --- Navigation.
    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    // Moves up to distance records (negative: backwards); returns the distance moved.
    int MoveBy(int distance);
    bool Bof() const { return bof_; }
    bool Eof() const { return eof_; }
    bool IsEmpty() const;
    int RecordCount();
    // 1-based position of the current record in the current order; 0 without one, -1 for a
    // new record.
    int RecNo();
    void SetRecNo(int recNo);

    // --- Bookmarks.
    TBookmark GetBookmark() const;
    void GotoBookmark(const TBookmark& bookmark);
    // <0, 0, >0; an empty bookmark sorts after any other, two empty ones are equal.
    int CompareBookmarks(const TBookmark& a, const TBookmark& b);
    bool BookmarkValid(const TBookmark& bookmark);

    // --- Changing records.
    void Insert();
    void Append();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    // Appends a record, assigns the values to the fields in field order (a null value leaves
    // the field as the new record has it: default, master value or empty) and posts it.
    void AppendRecord(const std::vector<TVariant>& values);
    // Posts pending changes when something was modified, else cancels them.
    void CheckBrowseMode();
    bool Modified() const { return modified_; }
    virtual bool CanModify() const { return true; }
    void Refresh();

    // --- Searching.
    // keyFields are ";"-separated field names, values one per field.
    bool Locate(std::string_view keyFields, const std::vector<TVariant>& values,
                TLocateOptions options = 0);
    // The values of the result fields (calculated fields included) of the first record that
    // matches, without moving; an empty list when none matches.
    std::vector<TVariant> Lookup(std::string_view keyFields, const std::vector<TVariant>& values,
                                 std::string_view resultFields);

    // Reads record recNo (1-based, current order) without moving the current record: while
    // reader runs, the fields read that record. False (reader not run) when there is none.
    bool ReadRecordAt(int recNo, const std::function<void()>& reader);

    // --- Fields.
    const TFields& Fields() const { return fields_; }
    TField* FindField(std::string_view name) const { return fields_.FindField(name); }
    TField* FieldByName(std::string_view name) const { return fields_.FieldByName(name); }
    // The fields named by a ";"-separated list; raises for an unknown name.
    std::vector<TField*> GetFieldList(std::string_view names) const;
    // Adds a persistent field (kept across close and open); only while closed.
    TField* AddField(std::unique_ptr<TField> field);
    TFieldDefs& FieldDefs() { return fieldDefs_; }
    TIndexDefs& IndexDefs() { return indexDefs_; }
    bool AutoCalcFields() const { return autoCalcFields_; }
    void SetAutoCalcFields(bool value) { autoCalcFields_ = value; }

    // A stream over a BLOB field of the record the fields read; writing needs an editable
    // field.
    std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode);
    // For BLOB streams: the field was written; marks the record modified and notifies.
    void NotifyFieldChanged(TField* field);

    // --- Data sources and master-detail.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ > 0; }
    TDataSource* MasterSource() const;
    // Raises "Circular data links are not allowed." when the source leads back to this set.
    void SetMasterSource(TDataSource* source);
    const std::string& MasterFields() const { return masterFields_; }
    void SetMasterFields(const std::string& fields);
    // True when following source → data set → its master source ... reaches this data set.
    bool IsLinkedTo(const TDataSource* source) const;

    // --- Events.
    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent OnNewRecord, OnCalcFields;

    // --- Field values (called by the fields).
    // False for an empty field (value left null).
    bool GetFieldValue(const TField* field, TVariant& value) const;
    // Checks, validates, stores and notifies; value is already in the field's representation.
    void SetFieldValue(TField* field, const TVariant& value);

  protected:
    // --- Hooks: the cursor.
    // Opens the cursor and fills FieldDefs (and IndexDefs); the framework then makes fields.
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    // After the fields are made and bound, before the first record is read.
    virtual void InternalFieldsCreated() {}
    virtual std::unique_ptr<TRecordBuffer> AllocRecordBuffer() = 0;
    // Reads the current, next or prior record into buffer. With doCheck an error raises;
    // without it, it may be reported as grError.
    virtual TGetResult GetRecord(TRecordBuffer* buffer, TGetMode mode, bool doCheck) = 0;
    // Position before the first / after the last record.
    virtual void InternalFirst() = 0;
    virtual void InternalLast() = 0;
    virtual int InternalGetRecordCount() = 0;
    // The cursor's record number; 0 when it stands on no record.
    virtual int InternalGetRecNo() = 0;
    // Positions on record recNo; false (position unspecified) when there is none.
    virtual bool InternalSetRecNo(int recNo) = 0;

    // --- Hooks: bookmarks.
    virtual TBookmark GetBookmarkData(const TRecordBuffer* buffer) const = 0;
    // Positions on the bookmark; false when it names no record.
    virtual bool InternalGotoBookmark(const TBookmark& bookmark) = 0;
    // Puts the cursor on the record of the buffer; by default through its bookmark.
    virtual void InternalSetToRecord(TRecordBuffer* buffer);
    // Compares two non-empty bookmarks.
    virtual int CompareBookmarkData(const TBookmark& a, const TBookmark& b) = 0;
    // By default: going to it succeeds (the cursor is put back afterwards).
    virtual bool InternalBookmarkValid(const TBookmark& bookmark);

    // --- Hooks: record changes.
    // Fills a new record's buffer (all fields empty, defaults) for Insert and Append.
    virtual void InternalInitRecord(TRecordBuffer* buffer) = 0;
    // The insert is starting (the cursor stands on the current record, or at the end for
    // Append), before the new buffer is initialised.
    virtual void InternalInsert() {}
    // The edit is starting on the active record (re-read, lock); raising keeps browse state.
    virtual void InternalEdit() = 0;
    // Stores the active buffer (new record in insert state, changed one in edit state) and
    // positions the cursor on it; raising keeps the state and the values.
    virtual void InternalPost() = 0;
    // The pending insert or edit is dropped (locks released, unposted BLOB data discarded).
    virtual void InternalCancel() {}
    // Deletes the record under the cursor and positions on the one after it (or the end).
    virtual void InternalDelete() = 0;
    virtual void InternalRefresh() {}

    // --- Hooks: field data.
    virtual bool GetFieldData(const TField* field, const TRecordBuffer* buffer,
                              TVariant& value) const = 0;
    virtual void SetFieldData(const TField* field, TRecordBuffer* buffer,
                              const TVariant& value) = 0;
    virtual std::unique_ptr<TStream> InternalCreateBlobStream(TField* field,
                                                              TBlobStreamMode mode) = 0;
    // The checks made before a field is assigned (state, read-only); raises to refuse.
    virtual void CheckFieldAssignment(const TField* field);

    // --- Hooks: searching and random access.
    // Searches the first record whose fields equal the values (already in each field's
    // representation; null matches an empty field). Fills result with it when found; with
    // syncCursor the cursor is left on it, otherwise (and when not found) the cursor is put
    // back. By default a scan from the first record in the filter state.
    virtual bool LocateRecord(const std::vector<TField*>& fields,
                              const std::vector<TVariant>& values, TLocateOptions options,
                              bool syncCursor, TRecordBuffer* result);
    // Reads record recNo into buffer without moving the cursor as the framework sees it. By
    // default through InternalSetRecNo and back to the active record.
    virtual bool GetRecordAt(int recNo, TRecordBuffer* buffer);

    // --- Hooks: master-detail.
    // The master moved or its key fields changed: restrict the records to those whose link
    // fields equal the master fields' values. True when the selection changed (the data set
    // then moves to its first record), false when it was the same as before.
    virtual bool ApplyMasterLink(const std::vector<TField*>& masterFields) { return false; }
    // The master closed or its source was disabled: drop the restriction; true when it changed.
    virtual bool CancelMasterLink() { return false; }
    // The detail fields that take the first count master values (in a new record too).
    virtual std::vector<TField*> GetDetailLinkFields(size_t count) { return {}; }

    // --- For subclasses.
    TRecordBuffer* ActiveBuffer() const { return activeBuffer_.get(); }
    // The buffer fields read and write in the current state; nullptr when there is none.
    TRecordBuffer* StateBuffer() const;
    // Key entry: fields read and write the subclass's key buffer until EndKeyEntry.
    void BeginKeyEntry(TRecordBuffer* keyBuffer);
    void EndKeyEntry();
    // Re-reads the record under the cursor as the current one (after a range change, ...).
    void ResyncFromCursor();
    // The master link is active: a master source whose data set is open and enabled.
    bool MasterLinkActive() const;
    // Applies the master link with the master fields' current values, remembering them;
    // true when the selection changed.
    bool ApplyMasterValues();
    void DataEvent(TDataEvent event, intptr_t info = 0);
    void Loaded() override;
    // For the derived destructor: marks the component as going and closes without events.
    void CloseOnDestroy();

  private:
    friend class TDataSource;
    friend class TMasterDataLink;

    class TTempState;
    class TReadingOtherRecord;

    void OpenCursor();
    void CloseCursor();
    void CreateFields();
    void DestroyDefaultFields();
    void SetState(TDataSetState state);
    void CheckActive() const;
    void CheckCanModify() const;
    void CheckRequiredFields();
    void UpdateCursorPos();
    // Reads the record under the cursor into the active buffer, trying current, next, prior.
    void ReadCursorRecord();
    bool FetchInto(TRecordBuffer* buffer, TGetMode mode);
    void GetCalcFields(TRecordBuffer* buffer);
    void ReadEndRecord(bool first);
    void BeginInsertAppend(bool append);
    void RestoreSavedRecord();
    void CopyMasterValues();
    void ReleaseBuffers();
    void SendToSources(TDataEvent event, intptr_t info);
    void AddDataSource(TDataSource* source);
    void RemoveDataSource(TDataSource* source);
    void MasterChanged();
    void MasterDisabled();
    static std::vector<TVariant> MasterValuesOf(const std::vector<TField*>& masters);
    bool RecordMatches(const std::vector<TField*>& fields, const std::vector<TVariant>& values,
                       TLocateOptions options) const;
    std::vector<TVariant> ConvertSearchValues(const std::vector<TField*>& fields,
                                              const std::vector<TVariant>& values,
                                              std::string_view keyFields) const;
    void Fire(const TDataSetNotifyEvent& event) {
        if (event) {
            event(this);
        }
    }

    TDataSetState state_ = dsInactive;
    bool bof_ = true;
    bool eof_ = true;
    bool modified_ = false;
    bool streamedActive_ = false;
    bool autoCalcFields_ = true;
    // The active buffer holds a record (stored, or new in insert state).
    bool recordValid_ = false;
    // The subclass's cursor stands on the active buffer's record.
    bool cursorOnActive_ = false;

    std::unique_ptr<TRecordBuffer> activeBuffer_;
    // The record shown before Insert/Append, brought back by Cancel.
    std::unique_ptr<TRecordBuffer> savedBuffer_;
    bool savedRecordValid_ = false;
    // Scratch buffers: moving, searching, reading other rows.
    std::unique_ptr<TRecordBuffer> moveBuffer_;
    std::unique_ptr<TRecordBuffer> searchBuffer_;
    bool savedBof_ = true;
    bool savedEof_ = true;

    TRecordBuffer* calcBuffer_ = nullptr;
    TRecordBuffer* filterBuffer_ = nullptr;
    TRecordBuffer* keyBuffer_ = nullptr;
    TRecordBuffer* otherRecord_ = nullptr;
    int calcFieldCount_ = 0;

    TFields fields_;
    TFieldDefs fieldDefs_;
    TIndexDefs indexDefs_;

    std::vector<TDataSource*> dataSources_;
    int disableCount_ = 0;
    // What happened while controls were disabled, replayed by EnableControls.
    bool disabledChange_ = false;
    bool disabledStateChange_ = false;

    std::unique_ptr<TMasterDataLink> masterLink_;
    std::string masterFields_;
    // The master values the link was last applied with; none while it is not applied.
    std::optional<std::vector<TVariant>> appliedMasterValues_;
};

}  // namespace kestrio::dataset
