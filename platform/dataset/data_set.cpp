// TDataSet: states, navigation over the subclass's cursor, record changes with their events,
// searching, field values by state, and the notifications to data sources.
#include "platform/dataset/data_set.h"

#include <algorithm>
#include <cstdlib>

#include "platform/dataset/data_source.h"
#include "platform/dataset/dataset_messages.h"
#include "platform/dataset/field_names.h"
#include "platform/dataset/master_data_link.h"
#include "platform/dataset/typed_fields.h"

namespace kestrio::dataset {

// Puts the data set into a state that points the fields at one buffer (calculating, testing a
// record) and restores the previous state and buffer when it goes, also on an exception.
// Temporary states send no notifications.
class TDataSet::TTempState {
  public:
    // Guards nest: LocateRecord holds dsFilter while FetchInto calculates each record under
    // dsCalcFields, and when the inner guard goes the state is dsFilter again, with the filter
    // buffer untouched. The state is written directly, not through SetState, so sources never see
    // it.
    TTempState(TDataSet& dataSet, TDataSetState state, TRecordBuffer** slot, TRecordBuffer* buffer)
        : dataSet_(dataSet), oldState_(dataSet.state_), slot_(slot), oldBuffer_(*slot) {
        dataSet_.state_ = state;
        *slot_ = buffer;
    }
    ~TTempState() {
        dataSet_.state_ = oldState_;
        *slot_ = oldBuffer_;
    }
    TTempState(const TTempState&) = delete;
    TTempState& operator=(const TTempState&) = delete;

  private:
    TDataSet& dataSet_;
    TDataSetState oldState_;
    TRecordBuffer** slot_;
    TRecordBuffer* oldBuffer_;
};

// Points the fields at another record than the current one while it lives.
class TDataSet::TReadingOtherRecord {
  public:
    // The earlier pointer is kept rather than assumed null, so a reader that calls ReadRecordAt
    // again gets its own row back when the inner read ends.
    TReadingOtherRecord(TDataSet& dataSet, TRecordBuffer* buffer)
        : dataSet_(dataSet), oldRecord_(dataSet.otherRecord_) {
        dataSet_.otherRecord_ = buffer;
    }
    ~TReadingOtherRecord() { dataSet_.otherRecord_ = oldRecord_; }
    TReadingOtherRecord(const TReadingOtherRecord&) = delete;
    TReadingOtherRecord& operator=(const TReadingOtherRecord&) = delete;

  private:
    TDataSet& dataSet_;
    TRecordBuffer* oldRecord_;
};

namespace {

// Clears a field's value under validation when validation ends, also on an exception.
class TValidatingValue {
  public:
    TValidatingValue(std::optional<TVariant>& slot, const TVariant& value) : slot_(slot) {
        slot_ = value;
    }
    ~TValidatingValue() { slot_.reset(); }
    TValidatingValue(const TValidatingValue&) = delete;
    TValidatingValue& operator=(const TValidatingValue&) = delete;

  private:
    std::optional<TVariant>& slot_;
};

// Only the letters A to Z change; other bytes, including those of accented letters, stay as they
// are. Loose matching in RecordMatches is therefore case-blind for ASCII only.
std::string FoldAsciiCase(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + ('a' - 'A'));
        }
    }
    return text;
}

}  // namespace

// The master link exists from construction until the destructor resets it, so the null tests in
// MasterSource and MasterLinkActive matter only while the data set is being destroyed.
TDataSet::TDataSet(TComponent* owner)
    : TComponent(owner), fields_(this), masterLink_(std::make_unique<TMasterDataLink>(this)) {}

TDataSet::~TDataSet() {
    MarkDestroying();
    // The derived part has closed its cursor (or is gone with it); no hook may run from here,
    // so the data set counts as closed while it lets go of its links.
    state_ = dsInactive;
    masterLink_.reset();
    // The loop runs over a copy, so a source that takes itself off the list while being told does
    // not upset the iteration.
    const std::vector<TDataSource*> sources = dataSources_;
    for (TDataSource* source : sources) {
        source->DataSetDestroyed();
    }
}

// ---------------------------------------------------------------------------------------
// Opening and closing.

void TDataSet::SetActive(bool active) {
    // During loading the wish is only remembered, and Loaded acts on it. This lets a form name its
    // data sets in any order, since none opens before all of them have left the loading state.
    if (IsLoading()) {
        streamedActive_ = active;
        return;
    }
    if (active == Active()) {
        return;
    }
    if (active) {
        Fire(BeforeOpen);
        OpenCursor();
        Fire(AfterOpen);
    } else if (IsDestroying()) {
        CloseCursor();
    } else {
        Fire(BeforeClose);
        CloseCursor();
        Fire(AfterClose);
    }
}

// Meant for a derived destructor, while the derived hooks can still be called; from the base
// destructor virtual calls no longer reach them. The mark comes before the close because SetActive
// tests it to leave out BeforeClose and AfterClose.
void TDataSet::CloseOnDestroy() {
    MarkDestroying();
    Close();
}

void TDataSet::Loaded() {
    TComponent::Loaded();
    if (streamedActive_) {
        // Cleared before the open, so an open that throws is not tried again by a later Loaded.
        streamedActive_ = false;
        Open();
    }
}

// The order matters. InternalOpen must have filled the field definitions before CreateFields reads
// them, and fields and buffers must exist before the state turns to dsBrowse. The sources hear of
// the new state last, when the first record is already in the active buffer.
void TDataSet::OpenCursor() {
    bool cursorOpen = false;
    try {
        fieldDefs_.Clear();
        indexDefs_.Clear();
        InternalOpen();
        // Tells a failure inside InternalOpen, which gets no InternalClose, from a later one,
        // where the open cursor has to be closed again.
        cursorOpen = true;
        CreateFields();
        activeBuffer_ = AllocRecordBuffer();
        moveBuffer_ = AllocRecordBuffer();
        searchBuffer_ = AllocRecordBuffer();
        InternalFieldsCreated();
        state_ = dsBrowse;
        modified_ = false;
        // The master's values go in before the first read, so the record shown on opening already
        // belongs to the master's current record.
        if (MasterLinkActive()) {
            ApplyMasterValues();
        }
        ReadEndRecord(true);
    } catch (...) {
        state_ = dsInactive;
        if (cursorOpen) {
            // The failure that stopped the open is the one to report; a second one while
            // closing the half-open cursor would only hide it.
            try {
                InternalClose();
            } catch (...) {
            }
        }
        ReleaseBuffers();
        throw;
    }
    DataEvent(TDataEvent::deUpdateState);
}

void TDataSet::CloseCursor() {
    if (state_ == dsEdit || state_ == dsInsert) {
        // Pending changes are dropped; the subclass releases what the edit holds.
        InternalCancel();
    }
    // The state changes before the cursor goes, and the sources are told only after the buffers
    // are released. When InternalClose throws, the same release and notification still run, so the
    // data set ends up closed either way.
    state_ = dsInactive;
    try {
        InternalClose();
    } catch (...) {
        ReleaseBuffers();
        DataEvent(TDataEvent::deUpdateState);
        throw;
    }
    ReleaseBuffers();
    DataEvent(TDataEvent::deUpdateState);
}

// Brings back the closed condition, in which both bof_ and eof_ are true. It also destroys the
// fields made by CreateFields, so a pointer to such a field must not be kept across a close;
// fields given through AddField survive.
void TDataSet::ReleaseBuffers() {
    activeBuffer_.reset();
    savedBuffer_.reset();
    moveBuffer_.reset();
    searchBuffer_.reset();
    calcBuffer_ = filterBuffer_ = keyBuffer_ = otherRecord_ = nullptr;
    recordValid_ = cursorOnActive_ = modified_ = false;
    bof_ = eof_ = true;
    DestroyDefaultFields();
}

// Binds the fields to the definitions of the table just opened. Persistent data fields must each
// match a definition by name and exact type, or the open fails; they may cover just a part of the
// definitions. Only when there are none is a field made for every definition.
void TDataSet::CreateFields() {
    bool hasDataFields = false;
    for (const auto& field : fields_.fields_) {
        if (field->Calculated()) {
            continue;
        }
        hasDataFields = true;
        const TFieldDef* def = fieldDefs_.Find(field->FieldName());
        if (def == nullptr) {
            DatabaseError(FormatMessage(SFieldNotFound, {field->FieldName()}), this);
        }
        if (def->DataType != field->DataType()) {
            DatabaseError(
                FormatMessage(SFieldTypeMismatch,
                              {field->FieldName(), std::string(FieldTypeName(field->DataType())),
                               std::string(FieldTypeName(def->DataType))}),
                this);
        }
        field->fieldNo_ = def->FieldNo;
    }
    if (!hasDataFields) {
        // No persistent data fields: one field per definition, ahead of any persistent
        // calculated fields.
        std::vector<std::unique_ptr<TField>> made;
        for (const TFieldDef& def : fieldDefs_) {
            std::unique_ptr<TField> field = CreateField(def.DataType, def.Name, def.Size);
            field->fieldNo_ = def.FieldNo;
            field->required_ = def.Required;
            field->readOnly_ = def.ReadOnly;
            field->defaultField_ = true;
            field->dataSet_ = this;
            made.push_back(std::move(field));
        }
        // Only calculated fields can be left here. With three definitions and one calculated field
        // the list ends up as four fields, the calculated one last.
        for (auto& field : fields_.fields_) {
            made.push_back(std::move(field));
        }
        fields_.fields_ = std::move(made);
    }
    calcFieldCount_ = 0;
    for (const auto& field : fields_.fields_) {
        // Calculated fields are numbered by their own count, apart from their place in the list.
        // For data, calculated, data, calculated the slots are -1, 0, -1, 1 and the count is 2;
        // the slot is the index into a record buffer's calcValues.
        field->calcSlot_ = field->Calculated() ? calcFieldCount_++ : -1;
    }
}

void TDataSet::DestroyDefaultFields() {
    auto& fields = fields_.fields_;
    fields.erase(
        std::remove_if(fields.begin(), fields.end(),
                       [](const std::unique_ptr<TField>& field) { return field->defaultField_; }),
        fields.end());
}

// Takes ownership and returns a plain pointer to the stored field. Fields can be added only while
// closed, because field numbers and calculation slots are handed out once, during the open.
TField* TDataSet::AddField(std::unique_ptr<TField> field) {
    if (Active()) {
        DatabaseError(SDataSetOpen, this);
    }
    if (fields_.FindField(field->FieldName()) != nullptr) {
        DatabaseError(FormatMessage(SDuplicateFieldName, {field->FieldName()}), this);
    }
    field->dataSet_ = this;
    fields_.fields_.push_back(std::move(field));
    return fields_.fields_.back().get();
}

// The result keeps the order of the names, which callers rely on: search values and master values
// are paired with these fields by index.
std::vector<TField*> TDataSet::GetFieldList(std::string_view names) const {
    std::vector<TField*> fields;
    for (const std::string& name : SplitFieldNames(names)) {
        fields.push_back(FieldByName(name));
    }
    return fields;
}

// ---------------------------------------------------------------------------------------
// State and checks.

void TDataSet::SetState(TDataSetState state) {
    if (state != state_) {
        state_ = state;
        DataEvent(TDataEvent::deUpdateState);
    }
}

void TDataSet::CheckActive() const {
    if (!Active()) {
        DatabaseError(SDataSetClosed, this);
    }
}

void TDataSet::CheckCanModify() const {
    if (!CanModify()) {
        DatabaseError(SDataSetReadOnly, this);
    }
}

// Stops at the first missing value. Post calls it before InternalPost, so a refusal leaves the
// record in its edit or insert state with the entered values intact.
void TDataSet::CheckRequiredFields() {
    for (const auto& field : fields_.fields_) {
        // An auto-increment value is given by the post itself.
        if (field->Required() && !field->ReadOnly() && !field->Calculated() &&
            field->DataType() != ftAutoInc && field->IsNull()) {
            DatabaseError(FormatMessage(SFieldRequired, {field->DisplayLabel()}), this);
        }
    }
}

// The state is judged first, then the field. A data field is refused in dsCalcFields by the
// switch, while a calculated field in dsEdit passes the switch and is refused below it. Read-only
// fields still accept values in dsSetKey and dsFilter, where they serve as search values and not
// as record data.
void TDataSet::CheckFieldAssignment(const TField* field) {
    switch (state_) {
        case dsEdit:
        case dsInsert:
        case dsSetKey:
        case dsFilter:
        case dsNewValue:
            break;
        case dsCalcFields:
            if (!field->Calculated()) {
                DatabaseError(SNotEditing, this);
            }
            break;
        default:
            DatabaseError(SNotEditing, this);
    }
    if (field->Calculated() && state_ != dsCalcFields) {
        DatabaseError(FormatMessage(SFieldReadOnly, {field->FieldName()}), this);
    }
    if (field->ReadOnly() && state_ != dsSetKey && state_ != dsFilter && state_ != dsCalcFields) {
        DatabaseError(FormatMessage(SFieldReadOnly, {field->FieldName()}), this);
    }
}

// ---------------------------------------------------------------------------------------
// Field values.

TRecordBuffer* TDataSet::StateBuffer() const {
    // The temporary states are tested before otherRecord_ on purpose. When a reader inside
    // ReadRecordAt reads a further row, that row's calculation must see its own buffer and not the
    // outer row. A null result means there is no record to read or write.
    if (state_ == dsCalcFields) {
        return calcBuffer_;
    }
    if (state_ == dsFilter) {
        return filterBuffer_;
    }
    if (otherRecord_ != nullptr) {
        return otherRecord_;
    }
    if (state_ == dsSetKey) {
        return keyBuffer_;
    }
    if (state_ == dsInactive || !recordValid_) {
        return nullptr;
    }
    return activeBuffer_.get();
}

bool TDataSet::GetFieldValue(const TField* field, TVariant& value) const {
    value = TVariant();
    const TRecordBuffer* buffer = StateBuffer();
    if (buffer == nullptr) {
        return false;
    }
    if (field->Calculated()) {
        const size_t slot = static_cast<size_t>(field->calcSlot_);
        // A buffer that has not been through GetCalcFields may have no slots yet; its calculated
        // fields then read as null instead of reaching past the end.
        if (field->calcSlot_ >= 0 && slot < buffer->calcValues.size()) {
            value = buffer->calcValues[slot];
        }
        return !value.IsNull();
    }
    return GetFieldData(field, buffer, value);
}

void TDataSet::SetFieldValue(TField* field, const TVariant& value) {
    // With another record selected, StateBuffer would return that record's buffer and the value
    // would land there instead of in the record being edited.
    if (otherRecord_ != nullptr && state_ != dsCalcFields && state_ != dsFilter) {
        DatabaseError(SReadingOtherRecord, this);
    }
    CheckFieldAssignment(field);
    TRecordBuffer* buffer = StateBuffer();
    if (buffer == nullptr) {
        DatabaseError(SNotEditing, this);
    }
    // The handler runs before anything is stored, with the new value held in validatingValue_. An
    // exception from it leaves the buffer and modified_ as they were.
    if (field->OnValidate) {
        TValidatingValue validating(field->validatingValue_, value);
        field->OnValidate(field);
    }
    if (field->Calculated()) {
        if (buffer->calcValues.size() < static_cast<size_t>(calcFieldCount_)) {
            buffer->calcValues.resize(calcFieldCount_);
        }
        buffer->calcValues[field->calcSlot_] = value;
    } else {
        SetFieldData(field, buffer, value);
    }
    // Assignments made while calculating, filtering or supplying a new value stay silent;
    // otherwise every record read would report field changes.
    if (state_ != dsCalcFields && state_ != dsFilter && state_ != dsNewValue) {
        NotifyFieldChanged(field);
    }
}

// Calculated fields are brought up to date before OnChange runs, so the handler and the sources
// see results that fit the new value. In dsSetKey neither step applies: a search value does not
// make the record modified, though the change is still announced.
void TDataSet::NotifyFieldChanged(TField* field) {
    if (state_ == dsEdit || state_ == dsInsert) {
        modified_ = true;
        if (autoCalcFields_ && !field->Calculated()) {
            GetCalcFields(activeBuffer_.get());
        }
    }
    if (field->OnChange) {
        field->OnChange(field);
    }
    DataEvent(TDataEvent::deFieldChange, reinterpret_cast<intptr_t>(field));
}

// Writing modes pass the same checks as SetFieldValue. Reading with no current record gives an
// empty stream, so callers need no test for an empty data set.
std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
    CheckActive();
    if (mode != TBlobStreamMode::bmRead) {
        if (otherRecord_ != nullptr) {
            DatabaseError(SReadingOtherRecord, this);
        }
        CheckFieldAssignment(field);
    } else if (StateBuffer() == nullptr) {
        return std::make_unique<TMemoryStream>();
    }
    return InternalCreateBlobStream(field, mode);
}

void TDataSet::GetCalcFields(TRecordBuffer* buffer) {
    if (calcFieldCount_ == 0) {
        return;
    }
    // Buffers are reused for one record after another, so every slot is set to null first. A slot
    // the handler leaves alone then reads as null, not as the previous record's value.
    buffer->calcValues.assign(calcFieldCount_, TVariant());
    if (OnCalcFields) {
        TTempState calculating(*this, dsCalcFields, &calcBuffer_, buffer);
        OnCalcFields(this);
    }
}

// ---------------------------------------------------------------------------------------
// Reading records.

bool TDataSet::FetchInto(TRecordBuffer* buffer, TGetMode mode) {
    // Only grError becomes an exception; any other result but grOK is an ordinary false, such as
    // running off the end. Callers moving the active record read into moveBuffer_ and swap after
    // success, so a failed read leaves the shown record whole.
    const TGetResult result = GetRecord(buffer, mode, true);
    if (result == TGetResult::grError) {
        DatabaseError(SRecordReadError, this);
    }
    if (result != TGetResult::grOK) {
        return false;
    }
    buffer->bookmarkFlag = TBookmarkFlag::bfCurrent;
    GetCalcFields(buffer);
    return true;
}

// cursorOnActive_ says whether the subclass's cursor stands on the active record. Code that moves
// the cursor clears it, and this function returns by bookmark only when needed. Records being
// inserted are skipped, since their flag is not bfCurrent and they have no stored place to return
// to.
void TDataSet::UpdateCursorPos() {
    if (!cursorOnActive_ && recordValid_ &&
        activeBuffer_->bookmarkFlag == TBookmarkFlag::bfCurrent) {
        InternalSetToRecord(activeBuffer_.get());
        cursorOnActive_ = true;
    }
}

void TDataSet::InternalSetToRecord(TRecordBuffer* buffer) {
    // A record gone meanwhile leaves the cursor where its key would be; the read that follows
    // finds the neighbour.
    InternalGotoBookmark(GetBookmarkData(buffer));
}

void TDataSet::ReadCursorRecord() {
    // Tries the record under the cursor, then the next, then the one before. Where the last record
    // was deleted, the first two can fail and the prior read shows its predecessor. Only when all
    // three fail does the data set count as empty.
    for (TGetMode mode : {TGetMode::gmCurrent, TGetMode::gmNext, TGetMode::gmPrior}) {
        if (FetchInto(moveBuffer_.get(), mode)) {
            std::swap(activeBuffer_, moveBuffer_);
            recordValid_ = cursorOnActive_ = true;
            bof_ = eof_ = false;
            return;
        }
    }
    recordValid_ = cursorOnActive_ = false;
    bof_ = eof_ = true;
}

void TDataSet::ReadEndRecord(bool first) {
    cursorOnActive_ = false;
    if (first) {
        InternalFirst();
    } else {
        InternalLast();
    }
    if (FetchInto(moveBuffer_.get(), first ? TGetMode::gmNext : TGetMode::gmPrior)) {
        std::swap(activeBuffer_, moveBuffer_);
        recordValid_ = cursorOnActive_ = true;
        // Only the end asked for is marked. With a single record, First gives bof_ true and eof_
        // false; eof_ becomes true when a later MoveBy runs off the end. An empty data set has
        // both set.
        bof_ = first;
        eof_ = !first;
    } else {
        recordValid_ = false;
        bof_ = eof_ = true;
    }
}

void TDataSet::ResyncFromCursor() {
    CheckActive();
    ReadCursorRecord();
    DataEvent(TDataEvent::deDataSetChange);
}

// ---------------------------------------------------------------------------------------
// Navigation.

void TDataSet::First() {
    CheckBrowseMode();
    Fire(BeforeScroll);
    ReadEndRecord(true);
    DataEvent(TDataEvent::deDataSetChange);
    Fire(AfterScroll);
}

void TDataSet::Last() {
    CheckBrowseMode();
    Fire(BeforeScroll);
    ReadEndRecord(false);
    DataEvent(TDataEvent::deDataSetChange);
    Fire(AfterScroll);
}

int TDataSet::MoveBy(int distance) {
    CheckBrowseMode();
    // On an empty data set both flags are set, so either direction returns 0 here. Nothing is
    // fired in these cases.
    if (distance == 0 || (distance > 0 && eof_) || (distance < 0 && bof_)) {
        return 0;
    }
    Fire(BeforeScroll);
    UpdateCursorPos();
    const TGetMode mode = distance > 0 ? TGetMode::gmNext : TGetMode::gmPrior;
    const int wanted = std::abs(distance);
    int moved = 0;
    bof_ = eof_ = false;
    // From record 3 of 5, MoveBy(5) reads records 4 and 5, fails on the third fetch, sets eof_ and
    // returns 2. Record 5 stays active, and the cleared cursorOnActive_ makes the next operation
    // bring the cursor back to it.
    while (moved < wanted) {
        if (!FetchInto(moveBuffer_.get(), mode)) {
            // The cursor ran off the end; the active record stays the last one reached.
            (distance > 0 ? eof_ : bof_) = true;
            cursorOnActive_ = false;
            break;
        }
        std::swap(activeBuffer_, moveBuffer_);
        recordValid_ = cursorOnActive_ = true;
        ++moved;
    }
    const int movedSigned = distance > 0 ? moved : -moved;
    DataEvent(TDataEvent::deDataSetScroll, movedSigned);
    Fire(AfterScroll);
    return movedSigned;
}

bool TDataSet::IsEmpty() const {
    return !recordValid_;
}

int TDataSet::RecordCount() {
    CheckActive();
    return InternalGetRecordCount();
}

int TDataSet::RecNo() {
    CheckActive();
    if (state_ == dsInsert) {
        return -1;
    }
    if (!recordValid_) {
        return 0;
    }
    UpdateCursorPos();
    return InternalGetRecNo();
}

void TDataSet::SetRecNo(int recNo) {
    CheckBrowseMode();
    if (recordValid_ && recNo == RecNo()) {
        return;
    }
    Fire(BeforeScroll);
    // Cleared before the move because the cursor may end up anywhere. If the number is refused,
    // the active record stays and the next UpdateCursorPos returns the cursor to it.
    cursorOnActive_ = false;
    if (InternalSetRecNo(recNo)) {
        ReadCursorRecord();
    }
    DataEvent(TDataEvent::deDataSetChange);
    Fire(AfterScroll);
}

// ---------------------------------------------------------------------------------------
// Bookmarks.

TBookmark TDataSet::GetBookmark() const {
    if (!Active() || !recordValid_ || activeBuffer_->bookmarkFlag != TBookmarkFlag::bfCurrent) {
        return {};
    }
    return GetBookmarkData(activeBuffer_.get());
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
    CheckBrowseMode();
    if (bookmark.empty()) {
        DatabaseError(SRecordNotFound, this);
    }
    Fire(BeforeScroll);
    cursorOnActive_ = false;
    if (!InternalGotoBookmark(bookmark)) {
        DatabaseError(SRecordNotFound, this);
    }
    ReadCursorRecord();
    DataEvent(TDataEvent::deDataSetChange);
    Fire(AfterScroll);
}

int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
    // An empty bookmark sorts after a filled one and equals another empty one. Other results of
    // CompareBookmarkData are reduced to -1, 0 or 1, so callers may compare with those values.
    if (a.empty() || b.empty()) {
        return a.empty() == b.empty() ? 0 : (a.empty() ? 1 : -1);
    }
    const int order = CompareBookmarkData(a, b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

bool TDataSet::BookmarkValid(const TBookmark& bookmark) {
    if (!Active() || bookmark.empty()) {
        return false;
    }
    return InternalBookmarkValid(bookmark);
}

bool TDataSet::InternalBookmarkValid(const TBookmark& bookmark) {
    UpdateCursorPos();
    // The test really moves the cursor to the bookmark. Without clearing the flag here, the second
    // UpdateCursorPos would do nothing and leave the cursor there.
    cursorOnActive_ = false;
    const bool valid = InternalGotoBookmark(bookmark);
    UpdateCursorPos();
    return valid;
}

// ---------------------------------------------------------------------------------------
// Record changes.

void TDataSet::Insert() {
    BeginInsertAppend(false);
}

void TDataSet::Append() {
    BeginInsertAppend(true);
}

void TDataSet::BeginInsertAppend(bool append) {
    CheckBrowseMode();
    CheckCanModify();
    Fire(BeforeInsert);
    Fire(BeforeScroll);
    if (append) {
        cursorOnActive_ = false;
        InternalLast();
    } else {
        UpdateCursorPos();
    }
    // The new buffer is allocated before the old one is moved away, so a failed allocation leaves
    // the shown record in place. The old buffer and its flags wait in the saved members for Cancel
    // or for the exception path below.
    std::unique_ptr<TRecordBuffer> fresh = AllocRecordBuffer();
    savedBuffer_ = std::move(activeBuffer_);
    activeBuffer_ = std::move(fresh);
    savedRecordValid_ = recordValid_;
    savedBof_ = bof_;
    savedEof_ = eof_;
    recordValid_ = true;
    bof_ = eof_ = false;
    try {
        InternalInsert();
        // Neither flag is bfCurrent, which keeps UpdateCursorPos from searching for a record not
        // yet stored and makes GetBookmark return an empty bookmark.
        activeBuffer_->bookmarkFlag = append ? TBookmarkFlag::bfEOF : TBookmarkFlag::bfInserted;
        activeBuffer_->calcValues.assign(calcFieldCount_, TVariant());
        InternalInitRecord(activeBuffer_.get());
        // The state has to change before the master's values and OnNewRecord, because
        // CheckFieldAssignment refuses assignments in dsBrowse.
        SetState(dsInsert);
        CopyMasterValues();
        Fire(OnNewRecord);
    } catch (...) {
        // The insert never happened: the record shown before is back in browse state.
        try {
            InternalCancel();
        } catch (...) {
        }
        RestoreSavedRecord();
        modified_ = false;
        SetState(dsBrowse);
        throw;
    }
    // Values from defaults, the master and OnNewRecord are no change by the user: an insert
    // nobody touched is cancelled, not posted, by the browse-mode check.
    modified_ = false;
    GetCalcFields(activeBuffer_.get());
    DataEvent(TDataEvent::deDataSetChange);
    Fire(AfterInsert);
    Fire(AfterScroll);
}

void TDataSet::CopyMasterValues() {
    if (!MasterLinkActive()) {
        return;
    }
    const std::vector<TField*> masters = masterLink_->DataSet()->GetFieldList(masterFields_);
    const std::vector<TField*> details = GetDetailLinkFields(masters.size());
    // Fields are paired by position and the shorter list ends the loop: with two master fields and
    // one detail field, only the first value is copied.
    for (size_t i = 0; i < masters.size() && i < details.size(); ++i) {
        details[i]->SetValue(masters[i]->Value());
    }
}

void TDataSet::RestoreSavedRecord() {
    activeBuffer_ = std::move(savedBuffer_);
    if (activeBuffer_ == nullptr) {
        activeBuffer_ = AllocRecordBuffer();
    }
    recordValid_ = savedRecordValid_;
    bof_ = savedBof_;
    eof_ = savedEof_;
    cursorOnActive_ = false;
}

void TDataSet::Edit() {
    CheckActive();
    if (state_ == dsEdit || state_ == dsInsert) {
        return;
    }
    // Editing an empty data set starts an insert, so BeforeInsert and AfterInsert fire instead of
    // the edit events.
    if (!recordValid_) {
        Insert();
        return;
    }
    CheckBrowseMode();
    CheckCanModify();
    Fire(BeforeEdit);
    UpdateCursorPos();
    InternalEdit();
    GetCalcFields(activeBuffer_.get());
    modified_ = false;
    SetState(dsEdit);
    DataEvent(TDataEvent::deRecordChange);
    Fire(AfterEdit);
}

void TDataSet::Post() {
    CheckActive();
    if (state_ == dsSetKey) {
        EndKeyEntry();
        return;
    }
    if (state_ != dsEdit && state_ != dsInsert) {
        return;
    }
    // Lets the controls write what is still being typed into the fields before BeforePost and the
    // required-field check look at them.
    DataEvent(TDataEvent::deUpdateRecord);
    Fire(BeforePost);
    // A BeforePost that cancelled (and did not abort) leaves nothing to post.
    if (state_ != dsEdit && state_ != dsInsert) {
        return;
    }
    CheckRequiredFields();
    UpdateCursorPos();
    // The state is still dsEdit or dsInsert here, so when the subclass refuses the record the
    // exception leaves it pending, ready to be corrected or cancelled.
    InternalPost();
    savedBuffer_.reset();
    modified_ = false;
    SetState(dsBrowse);
    ReadCursorRecord();
    DataEvent(TDataEvent::deDataSetChange);
    Fire(AfterPost);
}

void TDataSet::Cancel() {
    CheckActive();
    if (state_ == dsSetKey) {
        EndKeyEntry();
        return;
    }
    if (state_ != dsEdit && state_ != dsInsert) {
        return;
    }
    Fire(BeforeCancel);
    const bool wasInsert = state_ == dsInsert;
    InternalCancel();
    if (wasInsert) {
        RestoreSavedRecord();
    } else {
        // The edit changed the active buffer in place; re-reading brings the stored values.
        cursorOnActive_ = false;
    }
    modified_ = false;
    SetState(dsBrowse);
    // After cancelling an insert into an empty data set there is no record to read again, and it
    // is simply empty as before.
    if (recordValid_) {
        UpdateCursorPos();
        ReadCursorRecord();
    }
    DataEvent(TDataEvent::deDataSetChange);
    Fire(AfterCancel);
}

void TDataSet::Delete() {
    CheckActive();
    // A record being inserted is not stored yet, so deleting it means dropping it: the cancel
    // events fire, not BeforeDelete and AfterDelete.
    if (state_ == dsInsert || state_ == dsSetKey) {
        Cancel();
        return;
    }
    if (!recordValid_) {
        DatabaseError(SDataSetEmpty, this);
    }
    CheckCanModify();
    Fire(BeforeDelete);
    Fire(BeforeScroll);
    UpdateCursorPos();
    InternalDelete();
    modified_ = false;
    SetState(dsBrowse);
    ReadCursorRecord();
    DataEvent(TDataEvent::deDataSetChange);
    Fire(AfterDelete);
    Fire(AfterScroll);
}

void TDataSet::AppendRecord(const std::vector<TVariant>& values) {
    CheckActive();
    std::vector<TField*> dataFields;
    for (const auto& field : fields_.fields_) {
        if (!field->Calculated()) {
            dataFields.push_back(field.get());
        }
    }
    // Checked before Append, so a list that is too long leaves no insert pending.
    if (values.size() > dataFields.size()) {
        DatabaseError(FormatMessage(STooManyValues, {std::to_string(dataFields.size())}), this);
    }
    Append();
    for (size_t i = 0; i < values.size(); ++i) {
        // A null entry means the field is left alone, keeping what defaults, the master or
        // OnNewRecord gave it. With null and "x", only the second data field is assigned.
        if (!values[i].IsNull()) {
            dataFields[i]->SetValue(values[i]);
        }
    }
    Post();
}

void TDataSet::CheckBrowseMode() {
    CheckActive();
    // Every move and search passes through here first, so pending changes are settled before the
    // active record is replaced. Control edits are fetched before modified_ is tested, since they
    // may be the only change; then a modified record is posted and an untouched one cancelled.
    DataEvent(TDataEvent::deCheckBrowseMode);
    switch (state_) {
        case dsEdit:
        case dsInsert:
            DataEvent(TDataEvent::deUpdateRecord);
            if (modified_) {
                Post();
            } else {
                Cancel();
            }
            break;
        case dsSetKey:
            Post();
            break;
        default:
            break;
    }
}

void TDataSet::Refresh() {
    CheckBrowseMode();
    UpdateCursorPos();
    InternalRefresh();
    ReadCursorRecord();
    DataEvent(TDataEvent::deDataSetChange);
}

// The buffer is borrowed, not copied: it must outlive the key entry, because StateBuffer hands it
// to the fields until EndKeyEntry. Both Post and Cancel end the entry.
void TDataSet::BeginKeyEntry(TRecordBuffer* keyBuffer) {
    CheckBrowseMode();
    keyBuffer_ = keyBuffer;
    SetState(dsSetKey);
}

void TDataSet::EndKeyEntry() {
    if (state_ == dsSetKey) {
        keyBuffer_ = nullptr;
        SetState(dsBrowse);
    }
}

// ---------------------------------------------------------------------------------------
// Searching and random access.

std::vector<TVariant> TDataSet::ConvertSearchValues(const std::vector<TField*>& fields,
                                                    const std::vector<TVariant>& values,
                                                    std::string_view keyFields) const {
    // An empty field list is refused because RecordMatches, with nothing to compare, would accept
    // the first record. Converting the values once here also saves doing it for every record
    // scanned.
    if (fields.empty() || values.size() != fields.size()) {
        DatabaseError(FormatMessage(SValueCountMismatch, {std::string(keyFields)}), this);
    }
    std::vector<TVariant> converted;
    for (size_t i = 0; i < fields.size(); ++i) {
        converted.push_back(fields[i]->ConvertValue(values[i]));
    }
    return converted;
}

// All fields must match. Null matches only null, and the options affect text alone: with
// loPartialKey "Kes" finds "Kestrel", while a number must still be equal. An empty text with
// loPartialKey matches any text that is not null.
bool TDataSet::RecordMatches(const std::vector<TField*>& fields,
                             const std::vector<TVariant>& values, TLocateOptions options) const {
    for (size_t i = 0; i < fields.size(); ++i) {
        const TVariant actual = fields[i]->Value();
        const TVariant& wanted = values[i];
        if (wanted.IsNull() || actual.IsNull()) {
            if (wanted.IsNull() != actual.IsNull()) {
                return false;
            }
            continue;
        }
        if (actual.GetKind() == TVariant::Kind::Text && wanted.GetKind() == TVariant::Kind::Text) {
            std::string text = actual.Text();
            std::string pattern = wanted.Text();
            if ((options & loCaseInsensitive) != 0) {
                text = FoldAsciiCase(std::move(text));
                pattern = FoldAsciiCase(std::move(pattern));
            }
            const bool match =
                (options & loPartialKey) != 0 ? text.starts_with(pattern) : text == pattern;
            if (!match) {
                return false;
            }
        } else if (actual != wanted) {
            return false;
        }
    }
    return true;
}

// Scans from the first record in the active order, so the cost grows with the distance to the
// match. The dsFilter guard makes the fields read from the result buffer. After a match with
// syncCursor the cursor stays on the found record for the caller to adopt; otherwise it returns to
// the active one.
bool TDataSet::LocateRecord(const std::vector<TField*>& fields, const std::vector<TVariant>& values,
                            TLocateOptions options, bool syncCursor, TRecordBuffer* result) {
    cursorOnActive_ = false;
    InternalFirst();
    bool found = false;
    {
        TTempState testing(*this, dsFilter, &filterBuffer_, result);
        while (!found && FetchInto(result, TGetMode::gmNext)) {
            found = RecordMatches(fields, values, options);
        }
    }
    if (!found || !syncCursor) {
        UpdateCursorPos();
    }
    return found;
}

bool TDataSet::Locate(std::string_view keyFields, const std::vector<TVariant>& values,
                      TLocateOptions options) {
    CheckBrowseMode();
    const std::vector<TField*> fields = GetFieldList(keyFields);
    const std::vector<TVariant> wanted = ConvertSearchValues(fields, values, keyFields);
    Fire(BeforeScroll);
    UpdateCursorPos();
    if (!LocateRecord(fields, wanted, options, true, moveBuffer_.get())) {
        // The current record stays; the cursor is back on it.
        return false;
    }
    moveBuffer_->bookmarkFlag = TBookmarkFlag::bfCurrent;
    GetCalcFields(moveBuffer_.get());
    std::swap(activeBuffer_, moveBuffer_);
    recordValid_ = cursorOnActive_ = true;
    bof_ = eof_ = false;
    DataEvent(TDataEvent::deDataSetChange);
    Fire(AfterScroll);
    return true;
}

// Leaves the active record and cursor where they are and fires no scroll events, though a pending
// edit is settled first. The match is exact and case-sensitive. An empty result means no record
// was found; a found record gives one value per result field, null ones included.
std::vector<TVariant> TDataSet::Lookup(std::string_view keyFields,
                                       const std::vector<TVariant>& values,
                                       std::string_view resultFields) {
    CheckBrowseMode();
    const std::vector<TField*> fields = GetFieldList(keyFields);
    const std::vector<TVariant> wanted = ConvertSearchValues(fields, values, keyFields);
    const std::vector<TField*> results = GetFieldList(resultFields);
    UpdateCursorPos();
    if (!LocateRecord(fields, wanted, 0, false, searchBuffer_.get())) {
        return {};
    }
    searchBuffer_->bookmarkFlag = TBookmarkFlag::bfCurrent;
    GetCalcFields(searchBuffer_.get());
    std::vector<TVariant> found;
    // Borrows the dsCalcFields state only to make StateBuffer return the found record, so the
    // result fields can be read from it by the usual path.
    TTempState reading(*this, dsCalcFields, &calcBuffer_, searchBuffer_.get());
    for (TField* field : results) {
        found.push_back(field->Value());
    }
    return found;
}

// Fills the caller's buffer from another row and puts the cursor back on the active record. If the
// read throws, cursorOnActive_ is still false, so the next UpdateCursorPos makes up for the return
// skipped here.
bool TDataSet::GetRecordAt(int recNo, TRecordBuffer* buffer) {
    UpdateCursorPos();
    cursorOnActive_ = false;
    bool found = InternalSetRecNo(recNo);
    if (found) {
        const TGetResult result = GetRecord(buffer, TGetMode::gmCurrent, true);
        if (result == TGetResult::grError) {
            DatabaseError(SRecordReadError, this);
        }
        found = result == TGetResult::grOK;
    }
    UpdateCursorPos();
    return found;
}

// Record numbers start at 1. While the reader runs, the fields show that row and SetFieldValue
// refuses assignments; the active record is not replaced, so nothing is announced to the sources.
bool TDataSet::ReadRecordAt(int recNo, const std::function<void()>& reader) {
    CheckActive();
    if (recNo < 1) {
        return false;
    }
    // A buffer of its own, so that a reader may read further rows.
    std::unique_ptr<TRecordBuffer> buffer = AllocRecordBuffer();
    if (!GetRecordAt(recNo, buffer.get())) {
        return false;
    }
    buffer->bookmarkFlag = TBookmarkFlag::bfCurrent;
    GetCalcFields(buffer.get());
    TReadingOtherRecord reading(*this, buffer.get());
    reader();
    return true;
}

// ---------------------------------------------------------------------------------------
// Data sources, controls and the master link.

void TDataSet::DataEvent(TDataEvent event, intptr_t info) {
    // Pending control edits must reach the fields even while controls are disabled, or a
    // post made meanwhile would lose them.
    if (disableCount_ > 0 && event != TDataEvent::deUpdateRecord &&
        event != TDataEvent::deCheckBrowseMode) {
        // Held-back events are remembered only by kind, so a loop over a hundred records ends in
        // one deDataSetChange when controls are enabled again.
        if (event == TDataEvent::deUpdateState) {
            disabledStateChange_ = true;
        } else {
            disabledChange_ = true;
        }
        return;
    }
    SendToSources(event, info);
}

void TDataSet::SendToSources(TDataEvent event, intptr_t info) {
    const std::vector<TDataSource*> sources = dataSources_;
    for (TDataSource* source : sources) {
        // A source told earlier in this loop may have caused a later one to be removed, and
        // perhaps destroyed, so each pointer is looked up in the live list before use. Sources
        // added meanwhile wait for the next event.
        if (std::find(dataSources_.begin(), dataSources_.end(), source) != dataSources_.end()) {
            source->DataEvent(event, info);
        }
    }
}

void TDataSet::DisableControls() {
    if (disableCount_++ == 0) {
        disabledChange_ = disabledStateChange_ = false;
    }
}

void TDataSet::EnableControls() {
    // Calls nest, and only the last matching one sends; a call too many is ignored. The flags are
    // cleared before sending, so a handler that disables controls again starts afresh.
    if (disableCount_ == 0 || --disableCount_ > 0) {
        return;
    }
    const bool stateChanged = disabledStateChange_;
    const bool changed = disabledChange_ || disabledStateChange_;
    disabledChange_ = disabledStateChange_ = false;
    if (stateChanged) {
        SendToSources(TDataEvent::deUpdateState, 0);
    }
    if (changed) {
        SendToSources(TDataEvent::deDataSetChange, 0);
    }
}

void TDataSet::AddDataSource(TDataSource* source) {
    dataSources_.push_back(source);
}

void TDataSet::RemoveDataSource(TDataSource* source) {
    dataSources_.erase(std::remove(dataSources_.begin(), dataSources_.end(), source),
                       dataSources_.end());
}

TDataSource* TDataSet::MasterSource() const {
    return masterLink_ != nullptr ? masterLink_->DataSource() : nullptr;
}

bool TDataSet::IsLinkedTo(const TDataSource* source) const {
    // Follows the masters upwards: if this data set is the master of B, and B of C, a source on C
    // leads through B back here. SetMasterSource refuses such a source, as each move would
    // otherwise trigger the next without end.
    while (source != nullptr) {
        const TDataSet* dataSet = source->DataSet();
        if (dataSet == nullptr) {
            return false;
        }
        if (dataSet == this) {
            return true;
        }
        source = dataSet->MasterSource();
    }
    return false;
}

void TDataSet::SetMasterSource(TDataSource* source) {
    if (source != nullptr && IsLinkedTo(source)) {
        DatabaseError(SCircularDataLink, this);
    }
    // Forgetting the applied values makes the next comparison in MasterChanged fail even when the
    // new master holds equal values, so the link is applied afresh.
    appliedMasterValues_.reset();
    masterLink_->SetDataSource(source);
}

void TDataSet::SetMasterFields(const std::string& fields) {
    masterFields_ = fields;
    appliedMasterValues_.reset();
    if (!Active()) {
        return;
    }
    if (MasterLinkActive()) {
        MasterChanged();
    } else {
        MasterDisabled();
    }
}

bool TDataSet::MasterLinkActive() const {
    return masterLink_ != nullptr && masterLink_->Active() && !masterFields_.empty();
}

bool TDataSet::ApplyMasterValues() {
    const std::vector<TField*> masters = masterLink_->DataSet()->GetFieldList(masterFields_);
    // The values are remembered on every application, including the one during the open, so a
    // later notification with the same values is recognised by MasterChanged as no move.
    appliedMasterValues_ = MasterValuesOf(masters);
    return ApplyMasterLink(masters);
}

std::vector<TVariant> TDataSet::MasterValuesOf(const std::vector<TField*>& masters) {
    std::vector<TVariant> values;
    values.reserve(masters.size());
    for (const TField* master : masters) {
        values.push_back(master->Value());
    }
    return values;
}

void TDataSet::MasterChanged() {
    if (!Active() || !MasterLinkActive()) {
        return;
    }
    // The master entering edit state, posting or being read again with the same link value
    // is no move of the master: the detail's pending record (a new article being written
    // while its topic is renamed) stays pending.
    if (MasterValuesOf(masterLink_->DataSet()->GetFieldList(masterFields_)) ==
        appliedMasterValues_) {
        return;
    }
    // The pending detail record is posted or cancelled while the old master values still apply;
    // only then does the link move on.
    CheckBrowseMode();
    if (ApplyMasterValues()) {
        First();
    }
}

void TDataSet::MasterDisabled() {
    if (!Active()) {
        return;
    }
    // Without this, a master that comes back with the same values would look unchanged and the
    // link would not be applied again.
    appliedMasterValues_.reset();
    CheckBrowseMode();
    if (CancelMasterLink()) {
        First();
    }
}

}  // namespace kestrio::dataset
