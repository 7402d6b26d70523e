// TVAROZITable: the framework's hooks over the engine cursor and its record writer, the
// crossing of values between the framework's representations (UTF-8 text, TDateTime) and the
// engine's record encodings, ranges, key search, Locate and the clone cursor for random access.
#include "engine/varozi_table.h"

#include <algorithm>
#include <cmath>

#include "engine/blob_stream.h"
#include "engine/component_messages.h"
#include "engine/data_cursor.h"
#include "engine/data_table.h"
#include "engine/record_writer.h"
#include "engine/session_list.h"
#include "engine/storage/blob_buffer.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/value_text.h"
#include "engine/varozi_database.h"
#include "engine/varozi_session.h"
#include "platform/dataset/data_source.h"
#include "platform/dataset/database_error.h"
#include "platform/dataset/dataset_messages.h"
#include "platform/dataset/date_time.h"
#include "platform/text/code_page.h"

namespace kestrio::engine {

namespace {

using dataset::TVariant;

// Kept as a double so that dividing whole milliseconds by it gives a fraction of a day; an integer
// divisor would turn each time of day before midnight into 0.
constexpr double kMillisecondsPerDayF = 86'400'000.0;

// The framework counts days from 1899-12-30, the engine from 0001-01-01 (day 1).
int32_t FrameworkEpochDay() {
    // Worked out once, on the first call. Counting 0001-01-01 as day 1, 1899-12-30 is day 693594,
    // the offset between the two day counts.
    static const int32_t epoch = *DayNumberOf(1899, 12, 30);
    return epoch;
}

// Drops the time of day and moves the day to the engine's count: 25569.75 (1970-01-01, 18:00)
// becomes 25569 + 693594 = 719163.
TDateValue DateOf(dataset::TDateTime value) {
    return {static_cast<int32_t>(std::lround(dataset::DatePart(value))) + FrameworkEpochDay()};
}

// Milliseconds of the time of day, rounded; a rounding that reaches midnight carries a day.
TTimestampParts MomentOf(dataset::TDateTime value) {
    TTimestampParts parts;
    parts.dayNumber = DateOf(value).dayNumber;
    // The 64-bit rounding comes first and the narrowing after it; one day of milliseconds fits
    // easily in 32 bits.
    parts.milliseconds =
        static_cast<int32_t>(std::llround(dataset::TimePart(value) * kMillisecondsPerDayF));
    // A time part of 0.999999999 gives 86,399,999.9 and rounds to 86,400,000, which is no valid
    // time of day. It becomes 0 milliseconds of the next day, so the result stays below one full
    // day.
    if (parts.milliseconds >= kMillisecondsPerDay) {
        parts.milliseconds -= kMillisecondsPerDay;
        ++parts.dayNumber;
    }
    return parts;
}

// The reverse of DateOf for whole days: 719163 gives 25569.0. Days before 1899-12-30 come out
// negative.
dataset::TDateTime FrameworkDate(int32_t dayNumber) {
    return static_cast<double>(dayNumber - FrameworkEpochDay());
}

// The milliseconds become the day fraction that TDateTime uses, so 21,600,000 (06:00) is passed on
// as 0.25.
dataset::TDateTime FrameworkMoment(int32_t dayNumber, int32_t milliseconds) {
    return dataset::CombineDateTime(FrameworkDate(dayNumber), milliseconds / kMillisecondsPerDayF);
}

// Tells the record writer and the assignment check which rules apply to a field write. Framework
// states without a case of their own count as browsing.
TRecordState RecordStateOf(dataset::TDataSetState state) {
    switch (state) {
        case dataset::dsEdit:
            return TRecordState::Edit;
        case dataset::dsInsert:
            return TRecordState::Insert;
        case dataset::dsSetKey:
            return TRecordState::SetKey;
        case dataset::dsCalcFields:
            return TRecordState::CalcFields;
        case dataset::dsFilter:
            return TRecordState::Filter;
        case dataset::dsNewValue:
            return TRecordState::NewValue;
        default:
            return TRecordState::Browse;
    }
}

// An unchecked downcast: the pointer must not be null and must point to a TVAROZIRecordBuffer, as
// made by AllocRecordBuffer or held in the key buffers of this class.
TVAROZIRecordBuffer& Buffer(dataset::TRecordBuffer* buffer) {
    return static_cast<TVAROZIRecordBuffer&>(*buffer);
}
const TVAROZIRecordBuffer& Buffer(const dataset::TRecordBuffer* buffer) {
    return static_cast<const TVAROZIRecordBuffer&>(*buffer);
}

// Copies byte by byte between the two bookmark types. An empty bookmark stays empty, which
// ReturnToActiveRecord relies on to recognise a record without a position.
dataset::TBookmark FrameworkBookmark(const TBookmark& bookmark) {
    return dataset::TBookmark(bookmark.begin(), bookmark.end());
}
TBookmark EngineBookmark(const dataset::TBookmark& bookmark) {
    return TBookmark(bookmark.begin(), bookmark.end());
}

// Strict conversion for values: text that the code page cannot hold raises an error naming the
// field and the offending text, so nothing is stored with characters replaced. LocateRecord
// catches this error and reports no match.
std::string EngineText(const std::string& utf8, const std::string& fieldName) {
    std::string unconvertible;
    std::optional<std::string> ansi = text::Utf8ToAnsi(utf8, &unconvertible);
    if (!ansi) {
        throw dataset::EDatabaseError(
            dataset::FormatMessage(SUnstorableText, {fieldName, unconvertible}));
    }
    return *ansi;
}

// Names the component is given in UTF-8; the engine compares them in its code page.
std::string EngineName(const std::string& utf8) {
    // Unlike EngineText this never fails on unconvertible text: the name is passed on as it came,
    // and the lookup that uses it decides what happens.
    std::optional<std::string> ansi = text::Utf8ToAnsi(utf8);
    return ansi ? *ansi : utf8;
}

// The length of the longest prefix of UTF-8 text that ends on a whole character.
size_t WholeCharacterPrefix(const std::vector<uint8_t>& bytes) {
    // The end is measured in bytes; only the last few bytes are examined, because a cut can split
    // no more than the final character.
    size_t end = bytes.size();
    size_t lead = end;
    // A UTF-8 character has at most four bytes, so its lead byte is found within four steps back
    // or the tail is not valid UTF-8.
    for (size_t back = 0; back < 4 && lead > 0; ++back) {
        --lead;
        // Continuation bytes have the bit pattern 10xxxxxx; the first byte without it starts the
        // last character.
        if ((bytes[lead] & 0xC0) != 0x80) {
            const uint8_t first = bytes[lead];
            // The lead byte tells the length of its character: below 0x80 one byte, from 0xF0
            // four, from 0xE0 three, otherwise two.
            const size_t need = first < 0x80 ? 1 : (first >= 0xF0 ? 4 : (first >= 0xE0 ? 3 : 2));
            // For the bytes 61 E2 82 the lead is at 1 and needs 3 bytes, but 1 + 3 exceeds 3, so
            // the prefix is 1. With AC added, 1 + 3 equals 4 and everything is kept.
            return lead + need <= end ? end : lead;
        }
    }
    // Empty input ends here with 0. A tail of nothing but continuation bytes is kept whole and
    // left to the conversion to accept or refuse.
    return end;
}

// A memo's text as the framework sees it: UTF-8 over the engine's code-page bytes. Reads
// convert the whole stored value; writes edit a UTF-8 copy and store it converted after each
// write, so a character the code page cannot hold fails that write and never reaches the
// value.
class TMemoTextStream : public dataset::TStream {
  public:
    // Takes ownership of the engine stream and reads it to its end at once, so later reads never
    // return to it. The position is set back to 0 because filling the copy left it at the end.
    TMemoTextStream(std::unique_ptr<TVAROZIBlobStream> inner, std::string fieldName)
        : inner_(std::move(inner)), fieldName_(std::move(fieldName)) {
        std::vector<uint8_t> stored = inner_->ReadRest();
        const std::string utf8 = text::AnsiToUtf8(
            std::string_view(reinterpret_cast<const char*>(stored.data()), stored.size()));
        text_.Write(utf8.data(), static_cast<int64_t>(utf8.size()));
        text_.SetPosition(0);
    }

    int64_t Read(void* buffer, int64_t count) override { return text_.Read(buffer, count); }
    // The new bytes go into a copy of the text first. Only after the whole text has been converted
    // is the stored value rewritten, and only after that does the copy replace the current text.
    int64_t Write(const void* buffer, int64_t count) override {
        const int64_t at = text_.Position();
        dataset::TMemoryStream edited(text_.Bytes());
        edited.SetPosition(at);
        edited.Write(buffer, count);
        const std::vector<uint8_t>& bytes = edited.Bytes();
        // A caller may split a character between two writes. The incomplete tail is left out of
        // the stored value but stays in the UTF-8 copy, so the next write completes it and stores
        // the whole character.
        const std::string whole(bytes.begin(), bytes.begin() + WholeCharacterPrefix(bytes));
        // This can throw, so it stands before the first change to the inner stream: a refused
        // character leaves the stored value, the text and the position as they were.
        const std::string ansi = EngineText(whole, fieldName_);
        inner_->Seek(0, dataset::TSeekOrigin::soBeginning);
        inner_->Write(ansi.data(), static_cast<int64_t>(ansi.size()));
        // The stored form can shrink while the UTF-8 length stays the same. Overwriting "ab" with
        // a two-byte accented letter leaves two UTF-8 bytes but one byte in a single-byte code
        // page, and the old second byte must go.
        inner_->Truncate();
        // Besides the text this takes over the position, which the write moved past the new bytes.
        text_ = std::move(edited);
        return count;
    }
    // Offsets and sizes count UTF-8 bytes of the edited text, not bytes of the stored value, and
    // the two differ as soon as the text holds characters beyond ASCII.
    int64_t Seek(int64_t offset, dataset::TSeekOrigin origin) override {
        return text_.Seek(offset, origin);
    }
    int64_t Size() override { return text_.Size(); }

  private:
    std::unique_ptr<TVAROZIBlobStream> inner_;
    std::string fieldName_;
    dataset::TMemoryStream text_;
};

}  // namespace

TVAROZITable::TVAROZITable(dataset::TComponent* owner) : TDataSet(owner) {}

// The table has to close here, while this class still exists: once the base destructor runs,
// virtual calls no longer reach InternalClose of this class, and its cursor and database would not
// be given back in order.
TVAROZITable::~TVAROZITable() {
    CloseOnDestroy();
}

// ---- Properties ----

void TVAROZITable::CheckInactive() const {
    // The names and modes guarded by this check are read when the table opens, so a change on an
    // open table would leave the properties describing something other than the open cursor.
    if (Active()) {
        dataset::DatabaseError(dataset::SDataSetOpen, this);
    }
}

void TVAROZITable::SetDatabaseName(const std::string& name) {
    CheckInactive();
    databaseName_ = name;
}

void TVAROZITable::SetSessionName(const std::string& name) {
    CheckInactive();
    sessionName_ = name;
}

void TVAROZITable::SetTableName(const std::string& name) {
    CheckInactive();
    tableName_ = name;
}

void TVAROZITable::SetExclusive(bool value) {
    CheckInactive();
    exclusive_ = value;
}

void TVAROZITable::SetReadOnly(bool value) {
    CheckInactive();
    // Two values are kept: the requested one survives an open, while readOnly_ follows the cursor
    // during it and returns to the request on close.
    requestedReadOnly_ = readOnly_ = value;
}

std::string TVAROZITable::EngineVersion() const {
    return kEngineVersion;
}

void TVAROZITable::SetCopyOnAppend(bool value) {
    // May change while the table is open: the field serves the next InternalOpen, and an existing
    // writer is told at once.
    copyOnAppend_ = value;
    if (writer_) {
        writer_->SetCopyOnAppend(value);
    }
}

// Uses the effective state, so a table that the cursor could open only for reading refuses changes
// even when ReadOnly was never set.
bool TVAROZITable::CanModify() const {
    return !readOnly_;
}

// The index name and the index field list share one text and one flag, so setting either replaces
// the other.
void TVAROZITable::SetIndexName(const std::string& name) {
    ChangeIndex(name, false);
}

void TVAROZITable::SetIndexFieldNames(const std::string& names) {
    ChangeIndex(names, true);
}

void TVAROZITable::ChangeIndex(const std::string& text, bool byFields) {
    if (!Active()) {
        // With no cursor yet the choice is only recorded; InternalOpen applies it, and a wrong
        // name is reported there.
        indexText_ = text;
        indexByFields_ = byFields;
        return;
    }
    CheckBrowseMode();
    auto guard = session_->LockEngine();
    // Kept to put the properties back when the new index is refused.
    const std::string oldText = indexText_;
    const bool oldByFields = indexByFields_;
    indexText_ = text;
    indexByFields_ = byFields;
    // The clone still follows the old index order, so its row numbers would not match; GetRecordAt
    // makes a new one when it is next needed.
    rowCursor_.reset();
    // Selecting cancels the cursor's range, also when the name is refused.
    applied_ = {};
    try {
        // On failure the properties return to their old values and the rows are read again from
        // the cursor, but a range that was active before the call stays cancelled.
        SelectIndex();
    } catch (...) {
        indexText_ = oldText;
        indexByFields_ = oldByFields;
        ResyncFromCursor();
        throw;
    }
    // A master link is a range over the key fields of the selected index, so it has to be built
    // again for the new one and the view starts at its first row. Without a link the table
    // resynchronises with the cursor's position.
    if (MasterLinkActive()) {
        ApplyMasterValues();
        First();
    } else {
        ResyncFromCursor();
    }
}

void TVAROZITable::SelectIndex() {
    std::string name = EngineName(indexText_);
    if (indexByFields_ && !indexText_.empty()) {
        GetFieldList(indexText_);  // an unknown field name is the framework's own error
        // The engine selects indexes by name, so a field list is first turned into the name of an
        // index over those fields. Finding none is an error here, not a silent fall back to
        // another order.
        std::optional<std::string> found = cursor_->IndexNameForFields(name);
        if (!found) {
            dataset::DatabaseError(dataset::FormatMessage(dataset::SIndexNotFound, {indexText_}),
                                   this);
        }
        name = *found;
    }
    cursor_->CursorSetIndexName(name);
}

// ---- Opening and closing ----

void TVAROZITable::InternalOpen() {
    // Checked before the database is acquired, so this failure leaves nothing to give back.
    if (tableName_.empty()) {
        RaiseComponentError(STableNameMissing);
    }
    TVAROZISession& session = VAROZISessions().SessionByName(sessionName_);
    auto guard = session.LockEngine();
    // Raises the table count of the database. From here each path has to lead to one
    // ReleaseDatabase: the handler below on failure, InternalClose after a successful open.
    TVAROZIDatabase* database = session.AcquireDatabase(databaseName_, Owner());
    try {
        if (!database->Connected() || database->DataDirectory() == nullptr) {
            RaiseComponentError(SHandleError);
        }
        cursor_ = std::make_unique<TDataCursor>(*database->DataDirectory(), tableName_);
        cursor_->SetExclusive(exclusive_);
        // The cursor gets the request, not the effective value, so an earlier read-only open does
        // not carry over into this one.
        cursor_->SetReadOnly(requestedReadOnly_);
        cursor_->Open();
        // The cursor may end up read-only without being asked to, and CanModify has to follow what
        // it really got.
        readOnly_ = cursor_->ReadOnly();
        writer_ = std::make_unique<TRecordWriter>(*cursor_);
        writer_->SetCopyOnAppend(copyOnAppend_);
        // Passes on changes the writer makes on its own account. Those that SetFieldData causes
        // are held back by assigningField_, and a field number without a field component is
        // skipped.
        writer_->OnFieldChanged = [this](int fieldNumber) {
            if (!assigningField_) {
                if (dataset::TField* field = Fields().FieldByNumber(fieldNumber)) {
                    NotifyFieldChanged(field);
                }
            }
        };
        // A session_ that is not null marks the table as open for InternalClose, so it is set only
        // once the cursor and the writer exist.
        session_ = &session;
        database_ = database;
        // An index chosen while the table was closed takes effect here; a failure undoes the whole
        // open.
        if (!indexText_.empty()) {
            SelectIndex();
        }
        for (const TFieldDescriptor& descriptor : cursor_->Fields()) {
            const TFieldType type = FieldTypeOf(descriptor.Type());
            // The size stays 0 for types that take none. For BCD fields the framework's size means
            // the number of decimals, so the scale is given in its place.
            int size = 0;
            if (TakesSize(descriptor.Code())) {
                size = descriptor.Size();
            } else if (descriptor.Code() == stBCD) {
                size = descriptor.Scale();
            }
            dataset::TFieldDef& def = FieldDefs().Add(text::AnsiToUtf8(descriptor.Name()), type,
                                                      size, descriptor.Required());
            // Auto-increment and computed fields get their values from the engine, so the
            // application may not assign them.
            def.ReadOnly = descriptor.IsAutoIncrement() || descriptor.Computed();
        }
        for (const TCursorIndexInfo& index : cursor_->IndexDefinitions()) {
            dataset::TIndexOptions options = 0;
            // Index number 0 is the one reported as primary. The other flags are translated one by
            // one because the engine and the framework have separate option constants.
            if (index.number == 0) {
                options |= dataset::ixPrimary;
            }
            if (index.options & ixUnique) {
                options |= dataset::ixUnique;
            }
            if (index.options & ixDescending) {
                options |= dataset::ixDescending;
            }
            if (index.options & ixCaseInsensitive) {
                options |= dataset::ixCaseInsensitive;
            }
            IndexDefs().Add(text::AnsiToUtf8(index.name), text::AnsiToUtf8(index.fields), options);
        }
        // Registered last, so the handler below never has to unregister, and the database never
        // asks a half-opened table to close.
        database->RegisterUser(this);
    } catch (...) {
        // Undone in reverse order: the writer was built on the cursor, so it goes first, and the
        // cursor has to be gone before the database whose directory it uses is released.
        writer_.reset();
        cursor_.reset();
        session_ = nullptr;
        database_ = nullptr;
        session.ReleaseDatabase(database);
        readOnly_ = requestedReadOnly_;
        throw;
    }
}

void TVAROZITable::InternalFieldsCreated() {
    for (const TFieldDescriptor& descriptor : cursor_->Fields()) {
        dataset::TField* field = Fields().FieldByNumber(descriptor.FieldNumber());
        // The application may have created only some of the table's fields; the others are simply
        // left out.
        if (field == nullptr) {
            continue;
        }
        if (autoDisplayLabels_ && !descriptor.Description().empty()) {
            field->SetDisplayLabel(text::AnsiToUtf8(descriptor.Description()));
        }
        if (descriptor.IsAutoIncrement() || descriptor.Computed()) {
            field->SetReadOnly(true);
        }
    }
    // Gives the three key buffers blank images of the record size of this table, so that
    // ApplyRange and GotoKey have a full record to pass to the cursor even when no key was
    // entered.
    rangeStartKey_.image = rangeEndKey_.image = searchKey_.image = cursor_->NewRecordBuffer();
}

void TVAROZITable::InternalClose() {
    // Held in locals because the members are cleared before the last two calls need them.
    TVAROZISession* session = session_;
    TVAROZIDatabase* database = database_;
    // Nothing was opened, or a failed open has already undone itself.
    if (session == nullptr) {
        return;
    }
    auto guard = session->LockEngine();
    // The clone and the writer both depend on the main cursor's table, so they are destroyed
    // before it.
    rowCursor_.reset();
    writer_.reset();
    cursor_.reset();
    applied_ = {};
    session_ = nullptr;
    database_ = nullptr;
    readOnly_ = requestedReadOnly_;
    // Unregistering comes first because the release may destroy a temporary database, after which
    // the pointer is no longer valid.
    database->UnregisterUser(this);
    session->ReleaseDatabase(database);
}

std::unique_ptr<dataset::TRecordBuffer> TVAROZITable::AllocRecordBuffer() {
    auto buffer = std::make_unique<TVAROZIRecordBuffer>();
    // The image gets the record size of the open table, so a buffer belongs to the cursor that was
    // open when it was made.
    buffer->image = cursor_->NewRecordBuffer();
    return buffer;
}

// ---- Reading records ----

int TVAROZITable::ReadCurrent(TDataCursor& cursor, TVAROZIRecordBuffer& buffer) const {
    const int code = cursor.CursorCurrent();
    // On any other code the buffer keeps its old content, and the caller decides what the code
    // means.
    if (code == 0) {
        TakeCurrent(cursor, buffer);
    }
    return code;
}

// Copies image, record number and bookmark together from what the cursor already holds, without
// another read, so the three describe the same record.
void TVAROZITable::TakeCurrent(const TDataCursor& cursor, TVAROZIRecordBuffer& buffer) const {
    buffer.image = cursor.RecordBuffer();
    buffer.recordNumber = cursor.CurrentRecordNumber();
    buffer.bookmark = FrameworkBookmark(cursor.CurrentBookmark());
}

dataset::TGetResult TVAROZITable::GetRecord(dataset::TRecordBuffer* buffer, dataset::TGetMode mode,
                                            bool doCheck) {
    auto guard = session_->LockEngine();
    TVAROZIRecordBuffer& target = Buffer(buffer);
    int code = 0;
    try {
        switch (mode) {
            case dataset::TGetMode::gmNext:
                code = cursor_->CursorNext();
                break;
            case dataset::TGetMode::gmPrior:
                code = cursor_->CursorPrior();
                break;
            case dataset::TGetMode::gmCurrent:
                code = cursor_->CursorCurrent();
                break;
        }
        // The record the move read: a second operation could find it deleted meanwhile.
        if (code == 0) {
            TakeCurrent(*cursor_, target);
        }
    } catch (...) {
        // With doCheck false the caller wants a result instead of an exception, so read and lock
        // errors become grError too.
        if (doCheck) {
            throw;
        }
        return dataset::TGetResult::grError;
    }
    switch (code) {
        case 0:
            return dataset::TGetResult::grOK;
        case VAROZI_BOF:
            return dataset::TGetResult::grBOF;
        case VAROZI_EOF:
            return dataset::TGetResult::grEOF;
        case VAROZI_NOCURRREC:
        case VAROZI_KEYORRECDELETED:
            // No record here (an empty selection, or one deleted under the cursor): the
            // framework moves on to the neighbours.
            if (mode == dataset::TGetMode::gmCurrent) {
                // Returned with or without doCheck: a missing current record is an ordinary case.
                // For the next and prior modes the same codes count as errors.
                return dataset::TGetResult::grEOF;
            }
            [[fallthrough]];
        default:
            if (!doCheck) {
                return dataset::TGetResult::grError;
            }
            // Reached for codes without a result of their own when the caller asked for checks;
            // the error carries the table name.
            RaiseEngineError(static_cast<uint16_t>(code), cursor_->TableName());
    }
}

void TVAROZITable::InternalFirst() {
    auto guard = session_->LockEngine();
    cursor_->CursorFirst();
}

void TVAROZITable::InternalLast() {
    auto guard = session_->LockEngine();
    cursor_->CursorLast();
}

int TVAROZITable::InternalGetRecordCount() {
    auto guard = session_->LockEngine();
    return cursor_->CursorRecordCount();
}

int TVAROZITable::InternalGetRecNo() {
    auto guard = session_->LockEngine();
    return cursor_->CursorRecordNumber();
}

bool TVAROZITable::InternalSetRecNo(int recNo) {
    auto guard = session_->LockEngine();
    return cursor_->CursorGotoRecordNumber(recNo);
}

dataset::TBookmark TVAROZITable::GetBookmarkData(const dataset::TRecordBuffer* buffer) const {
    return Buffer(buffer).bookmark;
}

bool TVAROZITable::InternalGotoBookmark(const dataset::TBookmark& bookmark) {
    auto guard = session_->LockEngine();
    // False means the cursor did not reach the bookmarked record, for instance because it no
    // longer exists.
    return cursor_->CursorGotoBookmark(EngineBookmark(bookmark));
}

int TVAROZITable::CompareBookmarkData(const dataset::TBookmark& a, const dataset::TBookmark& b) {
    return cursor_->CursorCompareBookmarks(EngineBookmark(a), EngineBookmark(b));
}

int32_t TVAROZITable::PhysicalRecordNumber() const {
    const auto* buffer = static_cast<const TVAROZIRecordBuffer*>(StateBuffer());
    // InternalInitRecord marks a new record with -1, and that is reported as 0, the same as having
    // no buffer at all.
    return buffer != nullptr && buffer->recordNumber > 0 ? buffer->recordNumber : 0;
}

int32_t TVAROZITable::RowId() const {
    const uint8_t* image = RecordImage();
    // Read from the buffer of the current state, so it describes the record being shown or edited,
    // wherever the cursor stands.
    return image != nullptr ? RowIdOf(image) : 0;
}

const uint8_t* TVAROZITable::RecordImage() const {
    const dataset::TRecordBuffer* buffer = StateBuffer();
    return buffer != nullptr ? Buffer(buffer).image.data() : nullptr;
}

// ---- Changing records ----

void TVAROZITable::InternalInitRecord(dataset::TRecordBuffer* buffer) {
    auto guard = session_->LockEngine();
    TVAROZIRecordBuffer& target = Buffer(buffer);
    // The framework copies the master values itself, through the detail link fields.
    writer_->CursorInitRecord(target.image.data());
    // Marks the buffer as not yet stored. The empty bookmark also keeps ReturnToActiveRecord from
    // moving the cursor for it.
    target.recordNumber = -1;
    target.bookmark.clear();
}

void TVAROZITable::InternalEdit() {
    auto guard = session_->LockEngine();
    TVAROZIRecordBuffer& active = Buffer(ActiveBuffer());
    // The writer works directly on the image of the active buffer, and Post and CursorCancelEdit
    // are later given the same image, so the edit must stay in that buffer.
    writer_->CursorEdit(active.image.data());
}

void TVAROZITable::InternalPost() {
    auto guard = session_->LockEngine();
    TVAROZIRecordBuffer& active = Buffer(ActiveBuffer());
    writer_->Post(active.image.data());
    // A post can add a row or move it within the index order. The clone is dropped so that
    // GetRecordAt counts rows afresh; when the post throws, the clone is kept.
    rowCursor_.reset();
}

void TVAROZITable::InternalCancel() {
    auto guard = session_->LockEngine();
    // A cancel can arrive when there is no active buffer, and then the writer has no image to work
    // on.
    if (ActiveBuffer() != nullptr) {
        writer_->CursorCancelEdit(Buffer(ActiveBuffer()).image.data());
    }
}

void TVAROZITable::InternalDelete() {
    auto guard = session_->LockEngine();
    writer_->CursorDeleteRecord(true);
    // The rows after the deleted one move up, so the clone's row positions no longer hold.
    rowCursor_.reset();
}

void TVAROZITable::InternalRefresh() {
    auto guard = session_->LockEngine();
    cursor_->CursorRefresh();
    // The cursor that Locate searches with has a position and data of its own; without this
    // refresh it could go on searching old data. It is null when there is none.
    if (TDataCursor* clone = cursor_->LocateClone()) {
        clone->CursorRefresh();
    }
    rowCursor_.reset();
}

// ---- Field data ----

const TFieldDescriptor& TVAROZITable::Descriptor(const dataset::TField* field) const {
    // Works only for fields stored in the table and while it is open; calculated fields have to be
    // turned away first, as LocateRecord and CheckFieldAssignment do.
    return cursor_->Data().CheckedField(field->FieldNo());
}

TFieldValue TVAROZITable::ToEngineValue(const TFieldDescriptor& descriptor,
                                        const std::string& fieldName, const TVariant& value) const {
    // Null is handled before the type is looked at, so it is accepted for each kind of field;
    // whether the field may be null is not decided here.
    if (value.IsNull()) {
        return std::monostate{};
    }
    // Raises the framework's invalid value error with the value, the type and the field name. The
    // declared return type only lets the cases below write "return invalid()".
    auto invalid = [&]() -> TFieldValue {
        dataset::DatabaseError(
            dataset::FormatMessage(
                dataset::SInvalidValue,
                {value.ToText(), std::string(FieldTypeName(FieldTypeOf(descriptor.Type()))),
                 fieldName}),
            this);
    };
    switch (descriptor.Code()) {
        case stString:
            return EngineText(value.ToText(), fieldName);
        case stBoolean:
            if (auto flag = value.ToBoolean()) {
                return *flag;
            }
            return invalid();
        // All integer widths share one 64-bit form on the way to the engine.
        case stSmallint:
        case stInteger:
        case stWord:
        case stCardinal:
        case stLargeint:
            if (auto number = value.ToInteger()) {
                return *number;
            }
            return invalid();
        case stFloat:
            if (auto number = value.ToFloat()) {
                return *number;
            }
            return invalid();
        case stExtended:
            if (auto number = value.ToFloat()) {
                // The value passes through a double, so it carries the precision of a double, not
                // the full width of the extended type.
                return ExtendedFromDouble(*number);
            }
            return invalid();
        case stBCD: {
            std::optional<TBcd> bcd;
            // Text is read digit by digit into BCD, so a value such as "0.1", which no double
            // holds exactly, keeps its decimals. Other kinds go through a double and are fitted to
            // the scale of the field.
            if (value.GetKind() == TVariant::Kind::Text) {
                bcd = BcdFromText(value.Text());
            } else if (auto number = value.ToFloat()) {
                bcd = BcdFromDouble(*number, descriptor.Scale());
            }
            if (bcd) {
                return *bcd;
            }
            return invalid();
        }
        case stDate:
            if (auto moment = value.ToFloat()) {
                // The time of day is discarded, so any moment of a day stores the same date.
                return DateOf(*moment);
            }
            return invalid();
        case stTime:
            if (auto moment = value.ToFloat()) {
                // The date is discarded, including a day carried by rounding: a time less than
                // half a millisecond before midnight is stored as 0.
                return TTimeValue{MomentOf(*moment).milliseconds};
            }
            return invalid();
        case stTimestamp:
            if (auto moment = value.ToFloat()) {
                const TTimestampParts parts = MomentOf(*moment);
                return TTimestampValue{TimestampOf(parts.dayNumber, parts.milliseconds)};
            }
            return invalid();
        case stBlob:
            // A memo holds text and is converted to the code page like a string field; other BLOB
            // kinds are stored byte for byte.
            if (descriptor.Subtype() == sstMemo) {
                return EngineText(value.ToText(), fieldName);
            }
            return value.ToBytes();
        default:
            return value.ToBytes();
    }
}

bool TVAROZITable::GetFieldData(const dataset::TField* field, const dataset::TRecordBuffer* buffer,
                                TVariant& value) const {
    const TFieldDescriptor& descriptor = Descriptor(field);
    const uint8_t* image = Buffer(buffer).image.data();
    // The caller's value is reset first, so a null field never leaves the previous content in it.
    value = TVariant();
    if (descriptor.IsBlob()) {
        // Only the null state: the contents are read through a BLOB stream.
        const TBlobBuffer* open = writer_->Blobs().Find(descriptor.FieldNumber(), image);
        // A BLOB opened by the writer takes precedence over the stored record, because it may hold
        // changes not yet posted. Open with length 0 counts as null.
        const bool hasValue =
            open != nullptr ? open->Length() > 0 : !FieldIsNull(image, descriptor);
        if (hasValue) {
            // An empty byte value that only says "not null".
            value = TVariant(dataset::TBytes{});
        }
        return hasValue;
    }
    const TFieldValue stored = ReadFieldValue(image, descriptor);
    // Each engine type has its branch; the null alternative matches none of them, so value stays
    // null and the method returns false.
    std::visit(
        [&](const auto& held) {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, std::string>) {
                value = TVariant(text::AnsiToUtf8(held));
            } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, int64_t> ||
                                 std::is_same_v<T, double>) {
                value = TVariant(held);
            } else if constexpr (std::is_same_v<T, TBcd>) {
                // The framework receives BCD and extended values as doubles, so digits beyond the
                // precision of a double are not visible to it.
                value = TVariant(BcdToDouble(held));
            } else if constexpr (std::is_same_v<T, TExtended>) {
                value = TVariant(ExtendedToDouble(held));
            } else if constexpr (std::is_same_v<T, std::vector<uint8_t>>) {
                value = TVariant(dataset::TBytes(held));
            } else if constexpr (std::is_same_v<T, TDateValue>) {
                value = TVariant(FrameworkDate(held.dayNumber));
            } else if constexpr (std::is_same_v<T, TTimeValue>) {
                // A time alone is a fraction of a day without a date: 64,800,000 milliseconds
                // (18:00) gives 0.75.
                value = TVariant(held.milliseconds / kMillisecondsPerDayF);
            } else if constexpr (std::is_same_v<T, TTimestampValue>) {
                const TTimestampParts parts = SplitTimestamp(held.milliseconds);
                value = TVariant(FrameworkMoment(parts.dayNumber, parts.milliseconds));
            }
        },
        stored);
    return !value.IsNull();
}

void TVAROZITable::SetFieldData(const dataset::TField* field, dataset::TRecordBuffer* buffer,
                                const TVariant& value) {
    auto guard = session_->LockEngine();
    const TFieldDescriptor& descriptor = Descriptor(field);
    TVAROZIRecordBuffer& target = Buffer(buffer);
    // Converted before the buffer or the flag is touched, so an invalid value leaves the record as
    // it was.
    const TFieldValue engineValue = ToEngineValue(descriptor, field->FieldName(), value);
    // Holds back the writer's OnFieldChanged during this call, since the framework already knows
    // about its own assignment. It has to be cleared on both ways out, or later changes made by
    // the writer would go unreported.
    assigningField_ = true;
    try {
        writer_->CursorSetField(field->FieldNo(), target.image.data(), engineValue,
                                RecordStateOf(State()));
    } catch (...) {
        assigningField_ = false;
        throw;
    }
    assigningField_ = false;
    // During key entry the buffer records how many leading key fields the search or range will
    // use.
    if (State() == dataset::dsSetKey) {
        const std::vector<uint16_t> keys = cursor_->KeyFieldNumbers();
        auto at = std::find(keys.begin(), keys.end(), descriptor.FieldNumber());
        // A field outside the current index is still written to the image but does not count
        // towards the key.
        if (at != keys.end()) {
            // With an index on A, B and C, assigning B raises the count to 2, and assigning A
            // afterwards leaves it at 2. The count therefore reaches to the last field assigned,
            // with unassigned ones before it taken from the blank image.
            target.keyFieldCount =
                std::max(target.keyFieldCount, static_cast<int>(at - keys.begin()) + 1);
        }
    }
}

void TVAROZITable::CheckFieldAssignment(const dataset::TField* field) {
    // The engine has no descriptor for a calculated field, so the framework applies its own rules
    // to it.
    if (field->Calculated()) {
        TDataSet::CheckFieldAssignment(field);
        return;
    }
    // The qualification is needed: inside this class the plain name finds the method itself, not
    // the engine's function.
    engine::CheckFieldAssignment(RecordStateOf(State()), Descriptor(field), field->ReadOnly(),
                                 cursor_->KeyFieldNumbers());
}

uint8_t* TVAROZITable::StateImage() const {
    // The writable counterpart of RecordImage, for streams that change the record.
    dataset::TRecordBuffer* buffer = StateBuffer();
    return buffer != nullptr ? Buffer(buffer).image.data() : nullptr;
}

std::unique_ptr<dataset::TStream> TVAROZITable::InternalCreateBlobStream(
    dataset::TField* field, dataset::TBlobStreamMode mode) {
    auto guard = session_->LockEngine();
    uint8_t* image = StateImage();
    // Without a record buffer for the current state there is nothing the stream could be bound to.
    if (image == nullptr) {
        RaiseComponentError(SNotEditing);
    }
    // The framework and the engine each have a mode type with the same names, so the value is
    // translated, not cast.
    const TBlobStreamMode engineMode =
        mode == dataset::TBlobStreamMode::bmRead
            ? TBlobStreamMode::bmRead
            : (mode == dataset::TBlobStreamMode::bmWrite ? TBlobStreamMode::bmWrite
                                                         : TBlobStreamMode::bmReadWrite);
    // The stream works on this record image through the writer, so both have to outlive it.
    auto stream = std::make_unique<TVAROZIBlobStream>(*writer_, image, field->FieldNo(), engineMode,
                                                      field->ReadOnly());
    // Memo contents cross the code page boundary and get the converting wrapper; other BLOBs are
    // handed out as raw bytes.
    if (Descriptor(field).Subtype() == sstMemo) {
        return std::make_unique<TMemoTextStream>(std::move(stream), field->FieldName());
    }
    return stream;
}

// ---- Searching ----

void TVAROZITable::ReturnToActiveRecord() {
    const dataset::TRecordBuffer* active = ActiveBuffer();
    // Puts the cursor back on the record the framework shows after a search has moved it. A record
    // not yet stored has no bookmark, and then the cursor stays where it is.
    if (active != nullptr && !Buffer(active).bookmark.empty()) {
        cursor_->CursorGotoBookmark(EngineBookmark(Buffer(active).bookmark));
    }
}

bool TVAROZITable::LocateRecord(const std::vector<dataset::TField*>& fields,
                                const std::vector<TVariant>& values,
                                dataset::TLocateOptions options, bool syncCursor,
                                dataset::TRecordBuffer* result) {
    auto guard = session_->LockEngine();
    std::string names;
    std::vector<TFieldValue> engineValues;
    for (size_t i = 0; i < fields.size(); ++i) {
        // One calculated field sends the whole search to the framework's scan, including the
        // conditions the engine could have handled.
        if (fields[i]->Calculated()) {
            // The engine knows no calculated field; the framework's scan does.
            return TDataSet::LocateRecord(fields, values, options, syncCursor, result);
        }
        const TFieldDescriptor& descriptor = Descriptor(fields[i]);
        // Builds the engine's field list, such as "City;Name", in the same order as the values.
        names += (i == 0 ? "" : ";") + descriptor.Name();
        try {
            engineValues.push_back(ToEngineValue(descriptor, fields[i]->FieldName(), values[i]));
        } catch (const dataset::EDatabaseError&) {
            return false;  // text the code page cannot hold is in no record
        }
    }
    TLocateOptions engineOptions;
    engineOptions.caseInsensitive = (options & dataset::loCaseInsensitive) != 0;
    engineOptions.partialKey = (options & dataset::loPartialKey) != 0;
    if (!cursor_->Locate(names, engineValues, engineOptions)) {
        return false;
    }
    // The record the search found, not a second read that could find it deleted meanwhile.
    TakeCurrent(*cursor_, Buffer(result));
    // The found record is already copied to the result, so a caller that only looks something up
    // gets the cursor back on the active record.
    if (!syncCursor) {
        ReturnToActiveRecord();
    }
    return true;
}

bool TVAROZITable::GetRecordAt(int recNo, dataset::TRecordBuffer* buffer) {
    auto guard = session_->LockEngine();
    // A second cursor reads rows by number, so that drawing a grid does not move the main cursor.
    // It is made on first use and kept until the index, range or data changes.
    if (!rowCursor_) {
        rowCursor_ = cursor_->CursorClone();
        rowCursor_->CursorSetIndexName(cursor_->IndexName());
        // The clone needs the same index and range as the main cursor, or row 5 here would be a
        // different record from row 5 there.
        if (applied_.active) {
            rowCursor_->CursorSetRange(applied_.start.data(), applied_.startCount,
                                       applied_.end.data(), applied_.endCount);
        }
    }
    // No such row in the current order and range; the buffer is left unchanged.
    if (!rowCursor_->CursorGotoRecordNumber(recNo)) {
        return false;
    }
    TakeCurrent(*rowCursor_, Buffer(buffer));
    return true;
}

// ---- Ranges and key search ----

bool TVAROZITable::ApplyCursorRange(const std::vector<uint8_t>& start, int startCount,
                                    const std::vector<uint8_t>& end, int endCount) {
    // Asking for the range already in force changes nothing, and the false result lets callers
    // such as SetRange keep their position. Both images and both field counts have to match.
    if (applied_.active && applied_.start == start && applied_.end == end &&
        applied_.startCount == startCount && applied_.endCount == endCount) {
        return false;
    }
    cursor_->CursorSetRange(start.data(), startCount, end.data(), endCount);
    // Recorded only after the cursor has accepted the range, so applied_ never describes a range
    // that was refused.
    applied_ = {true, start, end, startCount, endCount};
    rowCursor_.reset();
    return true;
}

bool TVAROZITable::CancelCursorRange() {
    // False tells the caller that no range was active and no rows need to be read again.
    if (!applied_.active) {
        return false;
    }
    cursor_->CursorCancelRange();
    applied_ = {};
    rowCursor_.reset();
    return true;
}

dataset::TField* TVAROZITable::KeyField(size_t position) const {
    const std::vector<uint16_t> keys = cursor_->KeyFieldNumbers();
    // Positions count from 0 in the current index, so giving more values than it has key fields
    // fails here.
    if (position >= keys.size()) {
        RaiseComponentError(SFieldIndexError);
    }
    dataset::TField* field = Fields().FieldByNumber(keys[position]);
    // The index uses a field for which the application created no component; the error names that
    // field.
    if (field == nullptr) {
        RaiseComponentError(SIndexFieldAccess,
                            text::AnsiToUtf8(cursor_->Data().CheckedField(keys[position]).Name()));
    }
    return field;
}

std::vector<TFieldValue> TVAROZITable::KeyValues(const std::vector<TVariant>& values) const {
    std::vector<TFieldValue> engineValues;
    for (size_t i = 0; i < values.size(); ++i) {
        const dataset::TField* field = KeyField(i);
        // ConvertValue first brings the value to the type of the field, then ToEngineValue to the
        // stored form, so a key compares as the field itself would.
        engineValues.push_back(
            ToEngineValue(Descriptor(field), field->FieldName(), field->ConvertValue(values[i])));
    }
    return engineValues;
}

void TVAROZITable::SetRange(const std::vector<TVariant>& startValues,
                            const std::vector<TVariant>& endValues) {
    CheckBrowseMode();
    auto guard = session_->LockEngine();
    // The two ends may have different numbers of values, so each is passed on with its own count.
    // The buffers of SetRangeStart and SetRangeEnd are left alone.
    const std::vector<uint8_t> start = cursor_->KeyRecord(KeyValues(startValues));
    const std::vector<uint8_t> end = cursor_->KeyRecord(KeyValues(endValues));
    if (ApplyCursorRange(start, static_cast<int>(startValues.size()), end,
                         static_cast<int>(endValues.size()))) {
        First();
    }
}

void TVAROZITable::BeginKeyBuffer(TVAROZIRecordBuffer& key) {
    CheckBrowseMode();
    // Each key entry starts from a blank image and a count of 0, so values of an earlier key do
    // not leak into the new one. SetFieldData then raises the count as fields are assigned.
    key.image = cursor_->NewRecordBuffer();
    key.keyFieldCount = 0;
    BeginKeyEntry(&key);
}

void TVAROZITable::SetRangeStart() {
    BeginKeyBuffer(rangeStartKey_);
}

void TVAROZITable::SetRangeEnd() {
    BeginKeyBuffer(rangeEndKey_);
}

void TVAROZITable::ApplyRange() {
    CheckBrowseMode();
    auto guard = session_->LockEngine();
    // Uses whatever SetRangeStart and SetRangeEnd last collected. The buffers are kept, so the
    // same range can be applied again after CancelRange.
    if (ApplyCursorRange(rangeStartKey_.image, rangeStartKey_.keyFieldCount, rangeEndKey_.image,
                         rangeEndKey_.keyFieldCount)) {
        First();
    }
}

void TVAROZITable::CancelRange() {
    CheckBrowseMode();
    auto guard = session_->LockEngine();
    if (CancelCursorRange()) {
        // Removing the limits leaves the current record valid, so the table stays near it and does
        // not jump to the first row as it does when a range is applied.
        ResyncFromCursor();
    }
}

void TVAROZITable::SetKey() {
    BeginKeyBuffer(searchKey_);
}

bool TVAROZITable::GotoKey() {
    CheckBrowseMode();
    auto guard = session_->LockEngine();
    // Only the first keyFieldCount fields of the key take part. A failed search may have moved the
    // cursor, so it is brought back to the active record and the display does not change.
    if (!cursor_->CursorFindKey(searchKey_.image.data(), searchKey_.keyFieldCount)) {
        ReturnToActiveRecord();
        return false;
    }
    ResyncFromCursor();
    return true;
}

bool TVAROZITable::FindKey(const std::vector<TVariant>& values) {
    CheckBrowseMode();
    auto guard = session_->LockEngine();
    // The values replace the key entered through SetKey, so a later GotoKey searches for them
    // again.
    searchKey_.image = cursor_->KeyRecord(KeyValues(values));
    searchKey_.keyFieldCount = static_cast<int>(values.size());
    // GotoKey takes the engine lock again while it is held here, so the lock has to allow nesting
    // on one thread.
    return GotoKey();
}

// ---- Master-detail ----

std::vector<dataset::TField*> TVAROZITable::GetDetailLinkFields(size_t count) {
    std::vector<dataset::TField*> fields;
    for (size_t i = 0; i < count; ++i) {
        // Pairs by position: the first master field is linked to the first key field of the
        // current index, and so on. More master fields than key fields raise an error.
        fields.push_back(KeyField(i));
    }
    return fields;
}

bool TVAROZITable::ApplyMasterLink(const std::vector<dataset::TField*>& masterFields) {
    auto guard = session_->LockEngine();
    std::vector<TVariant> values;
    for (const dataset::TField* master : masterFields) {
        values.push_back(master->Value());
    }
    const std::vector<uint8_t> key = cursor_->KeyRecord(KeyValues(values));
    const int count = static_cast<int>(values.size());
    // The same key serves as both ends, leaving the records whose leading key fields equal the
    // master values: a master value of 1001 shows just the rows with 1001. False means the master
    // values did not change, so the detail rows can stay.
    return ApplyCursorRange(key, count, key, count);
}

bool TVAROZITable::CancelMasterLink() {
    auto guard = session_->LockEngine();
    // The link and an application range use the same cursor range, so this cancels whichever is in
    // force.
    return CancelCursorRange();
}

}  // namespace kestrio::engine
