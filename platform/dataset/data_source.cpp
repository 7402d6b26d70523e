// Passing a data set's notifications through its sources to their links.
#include "platform/dataset/data_source.h"

#include <algorithm>

#include "platform/dataset/dataset_messages.h"

namespace kestrio::dataset {

// Carries a data set's notifications through a TDataSource to its TDataLinks, each of which turns
// them into virtual calls. State changes travel as deUpdateState, from which each link works out
// its own active and editing flags; the other events reach only active links. Sources and links
// hold plain pointers to each other, so each side detaches itself on destruction.
TDataLink::~TDataLink() {
    if (source_ != nullptr) {
        source_->RemoveLink(this);
    }
}

void TDataLink::SetDataSource(TDataSource* source) {
    if (source == source_) {
        return;
    }
    if (source_ != nullptr) {
        source_->RemoveLink(this);
    }
    source_ = source;
    if (source_ != nullptr) {
        source_->AddLink(this);
    }
    // Runs after the switch so that the flags are compared with the new source: moving between two
    // sources with open data sets causes no ActiveChanged.
    UpdateState();
}

TDataSet* TDataLink::DataSet() const {
    return source_ != nullptr ? source_->DataSet() : nullptr;
}

void TDataLink::SetReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    UpdateState();
}

bool TDataLink::Edit() {
    if (!readOnly_ && source_ != nullptr && active_) {
        source_->Edit();
    }
    // Reports the link's own flag, so the result is false when the source has automatic editing
    // switched off and the data set stays in browse state.
    return editing_;
}

// Works out both flags before any callback and stores each one before announcing it, so an
// override reads the new value. Disabling the source of an editing link gives ActiveChanged, then
// EditingChanged; making the link read-only gives only the latter.
void TDataLink::UpdateState() {
    TDataSet* dataSet = DataSet();
    const bool active =
        source_ != nullptr && source_->Enabled() && dataSet != nullptr && dataSet->Active();
    const bool editing =
        active && !readOnly_ && (dataSet->State() == dsEdit || dataSet->State() == dsInsert);
    if (active != active_) {
        active_ = active;
        ActiveChanged();
    }
    if (editing != editing_) {
        editing_ = editing;
        EditingChanged();
    }
}

void TDataLink::Deliver(TDataEvent event, intptr_t info) {
    // Handled before the active check, since an inactive link could otherwise never become active.
    if (event == TDataEvent::deUpdateState) {
        UpdateState();
        return;
    }
    if (!active_) {
        return;
    }
    switch (event) {
        case TDataEvent::deFieldChange:
            RecordChanged(reinterpret_cast<TField*>(info));
            break;
        case TDataEvent::deRecordChange:
            RecordChanged(nullptr);
            break;
        case TDataEvent::deDataSetChange:
            DataSetChanged();
            break;
        case TDataEvent::deDataSetScroll:
            DataSetScrolled(static_cast<int>(info));
            break;
        case TDataEvent::deUpdateRecord:
            UpdateData();
            break;
        case TDataEvent::deCheckBrowseMode:
            CheckBrowseMode();
            break;
        case TDataEvent::deUpdateState:
            break;
    }
}

TDataSource::TDataSource(TComponent* owner) : TComponent(owner) {}

TDataSource::~TDataSource() {
    MarkDestroying();
    // Links outlive their source: they turn inactive and forget it.
    while (!links_.empty()) {
        // SetDataSource removes the link from links_, which is what lets the loop end.
        links_.back()->SetDataSource(nullptr);
    }
    if (dataSet_ != nullptr) {
        dataSet_->RemoveDataSource(this);
    }
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
    if (dataSet == dataSet_) {
        return;
    }
    // Checked before the old data set is left, so a refused assignment changes nothing.
    if (dataSet != nullptr && IsLinkedTo(dataSet)) {
        DatabaseError(SCircularDataLink, this);
    }
    if (dataSet_ != nullptr) {
        dataSet_->RemoveDataSource(this);
    }
    dataSet_ = dataSet;
    if (dataSet_ != nullptr) {
        dataSet_->AddDataSource(this);
    }
    DataEvent(TDataEvent::deUpdateState, 0);
}

void TDataSource::SetEnabled(bool enabled) {
    if (enabled == enabled_) {
        return;
    }
    enabled_ = enabled;
    DataEvent(TDataEvent::deUpdateState, 0);
}

TDataSetState TDataSource::State() const {
    return dataSet_ != nullptr && enabled_ ? dataSet_->State() : dsInactive;
}

bool TDataSource::IsLinkedTo(const TDataSet* dataSet) const {
    // Following the masters upwards from dataSet must never come back to this source.
    for (const TDataSource* source = dataSet->MasterSource(); source != nullptr;) {
        if (source == this) {
            return true;
        }
        // Climbs one level per round, from a source to its data set and on to that set's master
        // source, and ends at a set without a master.
        const TDataSet* master = source->DataSet();
        source = master != nullptr ? master->MasterSource() : nullptr;
    }
    return false;
}

void TDataSource::Edit() {
    if (autoEdit_ && State() == dsBrowse) {
        dataSet_->Edit();
    }
}

void TDataSource::DataEvent(TDataEvent event, intptr_t info) {
    // State events pass even while the source is disabled, because that is how links learn to turn
    // inactive. OnStateChange runs only when the state differs from the last one seen, but the
    // links are told each time.
    if (event == TDataEvent::deUpdateState) {
        const TDataSetState state = State();
        if (state != lastState_) {
            lastState_ = state;
            if (OnStateChange) {
                OnStateChange(this);
            }
        }
    } else if (!enabled_) {
        return;
    } else if (OnDataChange &&
               (event == TDataEvent::deFieldChange || event == TDataEvent::deRecordChange ||
                event == TDataEvent::deDataSetChange || event == TDataEvent::deDataSetScroll)) {
        OnDataChange(
            this, event == TDataEvent::deFieldChange ? reinterpret_cast<TField*>(info) : nullptr);
    } else if (event == TDataEvent::deUpdateRecord && OnUpdateData) {
        OnUpdateData(this);
    }
    // A link may go away (or add others) while it handles the event; only the links present
    // at the start that are still present are told.
    const std::vector<TDataLink*> links = links_;
    for (TDataLink* link : links) {
        if (HasLink(link)) {
            link->Deliver(event, info);
        }
    }
}

void TDataSource::RemoveLink(TDataLink* link) {
    links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
}

bool TDataSource::HasLink(const TDataLink* link) const {
    return std::find(links_.begin(), links_.end(), link) != links_.end();
}

void TDataSource::DataSetDestroyed() {
    // Cleared before the event goes out, so State and the links already see no data set.
    dataSet_ = nullptr;
    DataEvent(TDataEvent::deUpdateState, 0);
}

}  // namespace kestrio::dataset
