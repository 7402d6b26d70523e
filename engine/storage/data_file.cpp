// The data-file header and TDataFile: reading, checking and writing the header and the field
// descriptors; reading, allocating, freeing and writing record slots; field access under the
// table's locale.
#include "engine/storage/data_file.h"

#include <time.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/storage/disk_layout.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/index_file.h"
#include "engine/storage/value_text.h"
#include "platform/os/invariant.h"
#include "platform/text/collation.h"

namespace kestrio::engine {

namespace {

// The header's time is a day count from 1899-12-30 shifted down once more by that day's own
// number, as the engine has always stored it.
constexpr int32_t kDayNumberOf18991230 = 693594;

// Two walks are needed because the cache keeps its changed slots apart from the recency order.
// Peek is used so that the check itself does not alter that order.
bool NoSlotInUse(const TRecordCache& cache) {
    for (int32_t recordNumber : cache.RecentlyUsedOrder()) {
        if (cache.Peek(recordNumber)->InUse()) {
            return false;
        }
    }
    for (const TRecord* record : cache.ChangedRecords()) {
        if (record->InUse()) {
            return false;
        }
    }
    return true;
}

}  // namespace

TClock SystemClock() {
    return [] { return std::chrono::system_clock::now(); };
}

// Works in local time with the time of day as a fraction. For 2000-01-01 06:00 the day lies 36526
// after 1899-12-30, so the result is 36526 + 0.25 - 693594 = -657067.75.
double HeaderTimestampOf(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    auto sinceEpoch = duration_cast<milliseconds>(when.time_since_epoch());
    // Rounding down rather than towards zero keeps the millisecond part within 0 to 999 for times
    // before 1970 too: -1 ms becomes second -1 plus 999 ms.
    time_t seconds = static_cast<time_t>(floor<std::chrono::seconds>(sinceEpoch).count());
    int64_t milliseconds = sinceEpoch.count() - static_cast<int64_t>(seconds) * 1000;
    struct tm local {};
    localtime_r(&seconds, &local);
    auto day = DayNumberOf(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    double dayTime =
        ((local.tm_hour * 60.0 + local.tm_min) * 60.0 + local.tm_sec + milliseconds / 1000.0) /
        86400.0;
    // If no day number can be formed, the day part becomes 0 and the time of day alone counts.
    double sinceDelphiEpoch = (day.value_or(kDayNumberOf18991230) - kDayNumberOf18991230) + dayTime;
    return sinceDelphiEpoch - kDayNumberOf18991230;
}

// ---- TDataFileHeader ----

TDataFileHeader::TDataFileHeader(const uint8_t* raw) {
    std::memcpy(bytes_.data(), raw, kDataHeaderSize);
}

uint32_t TDataFileHeader::ChangeCounter() const {
    return disk::Get<uint32_t>(bytes_.data(), disk::kChangeCounterAt);
}
void TDataFileHeader::SetChangeCounter(uint32_t counter) {
    disk::Put(bytes_.data(), disk::kChangeCounterAt, counter);
}
uint32_t TDataFileHeader::StoredBlobBlockSize() const {
    return disk::Get<uint32_t>(bytes_.data(), disk::dat::kBlobBlockSizeAt);
}
// A stored 0 stands for the default size. Code that needs the bytes exactly as they are on file
// uses StoredBlobBlockSize instead.
uint32_t TDataFileHeader::BlobBlockSize() const {
    uint32_t stored = StoredBlobBlockSize();
    return stored == 0 ? kDefaultBlobBlockSize : stored;
}
void TDataFileHeader::SetBlobBlockSize(uint32_t size) {
    disk::Put(bytes_.data(), disk::dat::kBlobBlockSizeAt, size);
}
int32_t TDataFileHeader::FreeRecordHead() const {
    return disk::Get<int32_t>(bytes_.data(), disk::dat::kFreeRecordHeadAt);
}
void TDataFileHeader::SetFreeRecordHead(int32_t recNo) {
    disk::Put(bytes_.data(), disk::dat::kFreeRecordHeadAt, recNo);
}
int32_t TDataFileHeader::NextRecordNumber() const {
    return disk::Get<int32_t>(bytes_.data(), disk::dat::kNextRecordAt);
}
void TDataFileHeader::SetNextRecordNumber(int32_t recNo) {
    disk::Put(bytes_.data(), disk::dat::kNextRecordAt, recNo);
}
int32_t TDataFileHeader::LastRowId() const {
    return disk::Get<int32_t>(bytes_.data(), disk::dat::kLastRowIdAt);
}
void TDataFileHeader::SetLastRowId(int32_t rowId) {
    disk::Put(bytes_.data(), disk::dat::kLastRowIdAt, rowId);
}
uint16_t TDataFileHeader::RecordSize() const {
    return disk::Get<uint16_t>(bytes_.data(), disk::dat::kRecordSizeAt);
}
void TDataFileHeader::SetRecordSize(uint16_t size) {
    disk::Put(bytes_.data(), disk::dat::kRecordSizeAt, size);
}
uint16_t TDataFileHeader::FieldCount() const {
    return disk::Get<uint16_t>(bytes_.data(), disk::dat::kFieldCountAt);
}
void TDataFileHeader::SetFieldCount(uint16_t count) {
    disk::Put(bytes_.data(), disk::dat::kFieldCountAt, count);
}
uint16_t TDataFileHeader::BlobFieldCount() const {
    return disk::Get<uint16_t>(bytes_.data(), disk::dat::kBlobFieldCountAt);
}
void TDataFileHeader::SetBlobFieldCount(uint16_t count) {
    disk::Put(bytes_.data(), disk::dat::kBlobFieldCountAt, count);
}
double TDataFileHeader::LastWriteTime() const {
    return disk::Get<double>(bytes_.data(), disk::dat::kLastWriteTimeAt);
}
void TDataFileHeader::SetLastWriteTime(double time) {
    disk::Put(bytes_.data(), disk::dat::kLastWriteTimeAt, time);
}

std::string TDataFileHeader::Description() const {
    std::string text =
        disk::GetShortString(bytes_.data(), disk::dat::kDescriptionAt, kMaxDescriptionLength);
    // The scramble is its own inverse: the same call with the same seed hides the text in
    // SetDescription and restores it here. It covers the characters alone, not the length stored
    // ahead of them.
    if (Encrypted()) {
        ScrambleInPlace(reinterpret_cast<uint8_t*>(text.data()), text.size(),
                        kHeaderStringScrambleSeed);
    }
    return text;
}

void TDataFileHeader::SetDescription(std::string_view description) {
    // The text is cut before it is scrambled, since character boundaries can no longer be found in
    // scrambled bytes.
    std::string text = disk::CutToWholeCharacters(description, kMaxDescriptionLength);
    if (Encrypted()) {
        ScrambleInPlace(reinterpret_cast<uint8_t*>(text.data()), text.size(),
                        kHeaderStringScrambleSeed);
    }
    disk::PutShortString(bytes_.data(), disk::dat::kDescriptionAt, kMaxDescriptionLength, text);
}

TPasswordVerifier TDataFileHeader::PasswordVerifier() const {
    TPasswordVerifier verifier{};
    // The first byte of the area holds the length, so the verifier itself starts one byte later.
    // SetPasswordVerifier writes both parts.
    std::memcpy(verifier.data(), bytes_.data() + disk::dat::kVerifierAt + 1, verifier.size());
    return verifier;
}

void TDataFileHeader::SetPasswordVerifier(const TPasswordVerifier& verifier) {
    bytes_[disk::dat::kVerifierAt] = static_cast<uint8_t>(verifier.size());
    std::memcpy(bytes_.data() + disk::dat::kVerifierAt + 1, verifier.data(), verifier.size());
}

void TDataFileHeader::ClearPasswordVerifier() {
    std::memset(bytes_.data() + disk::dat::kVerifierAt, 0, disk::dat::kVerifierAreaSize);
}

uint16_t TDataFileHeader::LocaleLanguage() const {
    return disk::Get<uint16_t>(bytes_.data(), disk::dat::kLocaleLanguageAt);
}
uint16_t TDataFileHeader::LocaleSort() const {
    return disk::Get<uint16_t>(bytes_.data(), disk::dat::kLocaleSortAt);
}
void TDataFileHeader::SetLocale(uint16_t language, uint16_t sort) {
    disk::Put(bytes_.data(), disk::dat::kLocaleLanguageAt, language);
    disk::Put(bytes_.data(), disk::dat::kLocaleSortAt, sort);
}
uint16_t TDataFileHeader::UserMajorVersion() const {
    return disk::Get<uint16_t>(bytes_.data(), disk::dat::kUserMajorAt);
}
uint16_t TDataFileHeader::UserMinorVersion() const {
    return disk::Get<uint16_t>(bytes_.data(), disk::dat::kUserMinorAt);
}
void TDataFileHeader::SetUserVersions(uint16_t major, uint16_t minor) {
    disk::Put(bytes_.data(), disk::dat::kUserMajorAt, major);
    disk::Put(bytes_.data(), disk::dat::kUserMinorAt, minor);
}
int32_t TDataFileHeader::LastBlobId() const {
    return disk::Get<int32_t>(bytes_.data(), disk::dat::kLastBlobIdAt);
}
void TDataFileHeader::SetLastBlobId(int32_t id) {
    disk::Put(bytes_.data(), disk::dat::kLastBlobIdAt, id);
}
int32_t TDataFileHeader::EngineBuild() const {
    return disk::Get<int32_t>(bytes_.data(), disk::dat::kEngineBuildAt);
}

// Records when, by which engine build and for what reason the header was written. It changes the
// bytes in memory, so it has to run before they go to the file.
void TDataFileHeader::StampWrite(double time, bool causedByChange) {
    SetLastWriteTime(time);
    bytes_[disk::dat::kChangedMarkAt] = causedByChange ? 1 : 0;
    disk::Put(bytes_.data(), disk::dat::kEngineBuildAt, kEngineBuild);
    disk::Put(bytes_.data(), disk::dat::kBuildTailAt, int32_t{0});
}

// ---- TDataFile ----

TDataFile::TDataFile() : clock_(SystemClock()) {}

TDataFile::~TDataFile() = default;

// Faults in the header, the descriptors or the file size are raised here. A bad slot number or a
// broken free chain raises VAROZI_FILECORRUPT instead.
void TDataFile::Corrupt() const {
    RaiseDamaged(VAROZI_HEADERCORRUPT);
}

// The file is laid out as header, field descriptors, record slots. The start of the slots
// therefore depends on the field count, which must be right before an offset is computed.
int64_t TDataFile::RecordsOffset() const {
    return static_cast<int64_t>(kDataHeaderSize) +
           static_cast<int64_t>(kFieldDescriptorSize) * header_.FieldCount();
}

// Slots count from 1: with records of 100 bytes, slot 3 starts 200 bytes after RecordsOffset().
// The widening to 64 bits comes before the multiplication, so large tables do not overflow it.
int64_t TDataFile::RecordOffset(int32_t recNo) const {
    return RecordsOffset() + static_cast<int64_t>(recNo - 1) * header_.RecordSize();
}

void TDataFile::CreateTable(const std::string& fileName, const std::string& tableName,
                            const TDataFileHeader& header,
                            const std::vector<TFieldDescriptor>& fields) {
    tableName_ = tableName;
    SetErrorName(tableName);
    header_ = header;
    fields_ = fields;
    // The count is taken from the descriptors passed in, whatever the given header says, because
    // RecordsOffset() and later opens rely on it.
    header_.SetFieldCount(static_cast<uint16_t>(fields_.size()));
    header_.SetChangeCounter(0);
    // Both marks are set because WriteDescriptors returns at once without its mark, and the
    // header's mark is stored as the reason for the write.
    headerChanged_ = true;
    descriptorsChanged_ = true;
    ResetRecordCache();
    CreateFile(fileName, false, false);
    // Written without counting up, so a new table starts with change counter 0.
    WriteHeaderBytes(false);
    WriteDescriptors();
}

void TDataFile::OpenTable(const std::string& fileName, const std::string& tableName,
                          bool exclusive) {
    tableName_ = tableName;
    SetErrorName(tableName);
    headerChanged_ = false;
    descriptorsChanged_ = false;
    fields_.clear();
    Open(fileName, false, exclusive, false);
    ReadHeaderBytes(header_);
    // The version is checked before other header values are used, as their meaning depends on the
    // format.
    if (header_.Version() != kTableFormatVersion) {
        RaiseEngineError(VAROZI_OLDVERSION, tableName_);
    }
    // Everything after divides by the record size or reads the descriptor area.
    if (header_.FieldCount() > kMaxFields || Size() < RecordsOffset() ||
        header_.RecordSize() < kRecordHeaderSize) {
        Corrupt();
    }
    std::vector<uint8_t> area(kFieldDescriptorSize * header_.FieldCount());
    ReadAt(kDataHeaderSize, area.data(), area.size());
    if (header_.Encrypted()) {
        // The descriptors are scrambled as one continuous area, not one by one, so they must be
        // read and restored as a whole, just as WriteDescriptors stores them.
        ScrambleInPlace(area.data(), area.size(), kDataScrambleSeed);
    }
    fields_.reserve(header_.FieldCount());
    for (size_t i = 0; i < header_.FieldCount(); ++i) {
        fields_.emplace_back(area.data() + i * kFieldDescriptorSize);
    }
    // Has to follow the reading of the header, because the cache's capacity is worked out from the
    // record size. The deeper checks are left to Verify, which is not called here.
    ResetRecordCache();
}

void TDataFile::ReadHeaderBytes(TDataFileHeader& into) {
    // A file too short for its header reads short (no separate query of its size).
    if (ReadAt(0, into.Raw().data(), kDataHeaderSize, true) != kDataHeaderSize) {
        Corrupt();
    }
}

void TDataFile::Verify() {
    VerifyDescriptors();
    VerifySlotCounts();
}

void TDataFile::VerifyDescriptors() {
    if (header_.Version() != kTableFormatVersion) {
        RaiseEngineError(VAROZI_OLDVERSION, tableName_);
    }
    // Language 0 passes without a lookup; another language must form a locale the platform knows.
    if (header_.LocaleLanguage() != 0 && !text::IsValidLocale(header_.LocaleId())) {
        RaiseEngineError(VAROZI_CANNOTLOADLDDRV, tableName_);
    }
    // The count is compared with the descriptors in memory as well, since offsets use the one and
    // field access the other.
    if (header_.FieldCount() > kMaxFields || header_.FieldCount() != fields_.size()) {
        Corrupt();
    }
    VerifyStoredFields(fields_, header_.RecordSize(), tableName_);
    // The BLOB file is opened, and BLOB values are read, by the header's count.
    const auto blobFields = std::count_if(fields_.begin(), fields_.end(),
                                          [](const TFieldDescriptor& f) { return f.IsBlob(); });
    if (blobFields != header_.BlobFieldCount()) {
        Corrupt();
    }
}

void TDataFile::VerifySlotCounts() {
    if (Size() > kMaxDataFileSize) {
        Corrupt();  // larger than any table the engine writes
    }

    int64_t dataArea = Size() - RecordsOffset();
    int64_t recordSize = header_.RecordSize();
    // The size test comes before the remainder, so a record size of 0 cannot cause a division by
    // zero. The slots must fill the area exactly, with no partial slot at the end.
    if (dataArea < 0 || recordSize < kRecordHeaderSize || dataArea % recordSize != 0) {
        Corrupt();
    }
    int64_t slots = dataArea / recordSize;
    // With 5 slots on file, a next number of 6 is the normal state. A next number of 5 is accepted
    // if slot 5 is still marked deleted: the count drops to 4, and 5 = 4 + 1 passes the test
    // below.
    if (header_.NextRecordNumber() == slots && TrailingSlotIsUnfinishedAppend(slots)) {
        --slots;
    }
    // A free head of 0 means that no slot is free. Otherwise it must name a slot on the file;
    // whether that slot is really deleted is checked when it is about to be reused.
    if (header_.NextRecordNumber() != slots + 1 || header_.FreeRecordHead() < 0 ||
        header_.FreeRecordHead() > slots) {
        Corrupt();
    }
}

// An append writes its new slot, still marked deleted, before the header that counts it; a
// process that dies between the two leaves one such slot past the header's count. The next
// append takes that slot again, so it is no damage, and the table must still open.
bool TDataFile::TrailingSlotIsUnfinishedAppend(int64_t slots) {
    if (slots < 1) {
        return false;
    }
    std::vector<uint8_t> slot(header_.RecordSize());
    if (ReadAt(RecordOffset(static_cast<int32_t>(slots)), slot.data(), slot.size(), true) !=
        slot.size()) {
        return false;
    }
    if (header_.Encrypted()) {
        // The status byte is scrambled along with the rest of the slot, so it can be judged only
        // after this step.
        ScrambleInPlace(slot.data(), slot.size(), kDataScrambleSeed);
    }
    return slot[0] == 1;
}

// The one place that writes the header. The counter may wrap from its highest value to 0 without
// harm, because readers compare it for being different, not for being larger.
void TDataFile::WriteHeaderBytes(bool incrementCounter) {
    if (incrementCounter) {
        header_.SetChangeCounter(header_.ChangeCounter() + 1);
    }
    // Uses headerChanged_ as the reason for the write, so the mark may be cleared only afterwards.
    // Clearing it after WriteAt also keeps it set when the write raises an error.
    header_.StampWrite(HeaderTimestampOf(clock_()), headerChanged_);
    WriteAt(0, header_.Raw().data(), kDataHeaderSize);
    headerChanged_ = false;
    if (forceBufferFlush_) {
        Flush();
    }
}

void TDataFile::WriteHeader(bool force) {
    if (headerChanged_ || force) {
        WriteHeaderBytes(true);
    }
}

// Takes over the stored header when its counter differs. That replaces header values changed in
// memory and not yet written, so call this before such changes are made.
bool TDataFile::RereadHeader() {
    TDataFileHeader fresh;
    ReadHeaderBytes(fresh);
    if (fresh.ChangeCounter() == header_.ChangeCounter()) {
        return false;
    }
    header_ = fresh;
    // Another process wrote: cached slots may be stale.
    DropRecordCache();
    return true;
}

// Makes the same comparison as RereadHeader but adopts nothing: the header in memory and the
// cached slots stay as they are.
bool TDataFile::StoredHeaderMoved() {
    TDataFileHeader fresh;
    ReadHeaderBytes(fresh);
    return fresh.ChangeCounter() != header_.ChangeCounter();
}

void TDataFile::WriteDescriptors() {
    if (!descriptorsChanged_) {
        return;
    }
    std::vector<uint8_t> area(kFieldDescriptorSize * fields_.size());
    for (size_t i = 0; i < fields_.size(); ++i) {
        std::memcpy(area.data() + i * kFieldDescriptorSize, fields_[i].Raw().data(),
                    kFieldDescriptorSize);
        // The tail of a descriptor in memory may carry run-time data; it is never stored.
        std::memset(area.data() + i * kFieldDescriptorSize + 248, 0, kFieldDescriptorSize - 248);
    }
    // The scrambling is done on the copy in area, so fields_ stays readable in memory.
    if (header_.Encrypted()) {
        ScrambleInPlace(area.data(), area.size(), kDataScrambleSeed);
    }
    if (!area.empty()) {
        WriteAt(kDataHeaderSize, area.data(), area.size());
    }
    descriptorsChanged_ = false;
    if (forceBufferFlush_) {
        Flush();
    }
}

// This setter and those below change the header in memory and mark it. Nothing reaches the file
// until WriteHeader or WriteHeaderBytes runs, so several changes can share one write.
void TDataFile::SetFreeRecordHead(int32_t recNo) {
    header_.SetFreeRecordHead(recNo);
    headerChanged_ = true;
}

void TDataFile::SetNextRecordNumber(int32_t recNo) {
    header_.SetNextRecordNumber(recNo);
    headerChanged_ = true;
}

void TDataFile::SetLastRowId(int32_t rowId) {
    header_.SetLastRowId(rowId);
    headerChanged_ = true;
}

int32_t TDataFile::NextRowId() {
    int32_t last = header_.LastRowId();
    // After 2147483647 the numbering starts again at 1, which avoids a signed overflow and keeps 0
    // and negative ids from being issued.
    int32_t next = last == INT32_MAX ? 1 : last + 1;
    SetLastRowId(next);
    return next;
}

void TDataFile::RaiseLastRowId(int32_t rowId) {
    // The last id can only go up here. With a last id of 50, a row id of 80 makes the next issued
    // one 81, while a row id of 20 changes nothing.
    if (rowId > header_.LastRowId()) {
        SetLastRowId(rowId);
    }
}

void TDataFile::SetLastBlobId(int32_t id) {
    header_.SetLastBlobId(id);
    headerChanged_ = true;
}

void TDataFile::SetDescription(std::string_view description) {
    header_.SetDescription(description);
    headerChanged_ = true;
}

void TDataFile::SetPasswordVerifier(const TPasswordVerifier& verifier) {
    header_.SetPasswordVerifier(verifier);
    headerChanged_ = true;
}

void TDataFile::SetUserVersions(uint16_t major, uint16_t minor) {
    header_.SetUserVersions(major, minor);
    headerChanged_ = true;
}

void TDataFile::ReplaceFieldDescription(int fieldNumber, const TFieldDescriptor& from) {
    // Field numbers start at 1, and at() throws for a number outside the table. Just the
    // attributes set below are taken over; the rest of the descriptor stays as it was.
    TFieldDescriptor& field = fields_.at(fieldNumber - 1);
    field.SetName(from.Name());
    field.SetSubtype(from.Subtype());
    field.SetDescription(from.Description());
    field.SetRequired(from.Required());
    field.SetDefaultValue(from.DefaultValue());
    field.SetMinValue(from.MinValue());
    field.SetMaxValue(from.MaxValue());
    descriptorsChanged_ = true;
}

void TDataFile::Empty() {
    // Every record goes, changed or not.
    cache_.Clear();
    // Free chain, slot count, row ids and change counter go back to their starting values; the
    // other header values are kept. Slot 1 will be the next one appended.
    header_.SetFreeRecordHead(0);
    header_.SetNextRecordNumber(1);
    header_.SetLastRowId(0);
    header_.SetChangeCounter(0);
    headerChanged_ = true;
    descriptorsChanged_ = true;
    WriteHeaderBytes(false);
    WriteDescriptors();
    {
        TFileSection section(*this);
        Seek(RecordsOffset(), 0);
        // A write of zero bytes cuts the file off at the current position, here right after the
        // descriptors. It goes through this class's own Write, so an active undo log saves the
        // removed bytes first.
        Write(nullptr, 0);
    }
    if (forceBufferFlush_) {
        Flush();
    }
}

// ---- record slots ----

void TDataFile::ResetRecordCache() {
    cache_.Clear();
    cache_.SetErrorName(tableName_);
    SetRecordCacheLimits(recordBufferBytes_, recordBufferCount_);
}

void TDataFile::SetRecordCacheLimits(size_t bufferBytes, size_t bufferCount) {
    recordBufferBytes_ = bufferBytes;
    recordBufferCount_ = bufferCount;
    // At least 1, so the division also works while no header has been read and the record size is
    // still 0.
    size_t recordSize = std::max<size_t>(header_.RecordSize(), 1);
    // The tighter of the two limits counts: 1,000,000 bytes with 100-byte records would allow
    // 10,000 slots, but a count of 8,000 keeps it at 8,000.
    cache_.SetCapacity(std::min(bufferBytes / recordSize, bufferCount));
}

void TDataFile::Close() {
    // Posting writes everything as it goes, so this only finishes what an interrupted caller
    // left; slots and header go together, so that the file's slot count stays consistent.
    if (IsOpen() && !ReadOnly()) {
        // The last write takes every changed slot, noted or not.
        WriteRecords(cache_.ChangedRecords());
        WriteDescriptors();
        // Must come after the records, because WriteRun marks the header as changed; written
        // earlier, the header would miss that and other processes would not learn of the new
        // slots.
        WriteHeader();
    }
    cache_.Clear();
    TFileHandler::Close();
}

// The returned reference points into the cache. A later call can evict the slot, so a caller that
// works on it across other calls holds it with a TRecordUse or marks it changed.
TRecord& TDataFile::GetRecord(int32_t recNo, TReadDirection direction, int32_t rangeLimit) {
    int32_t next = header_.NextRecordNumber();
    // The number one past the last slot is allowed and means an append. With 10 slots, 11 creates
    // a new slot, while 0 and 12 are errors.
    if (recNo <= 0 || recNo > next) {
        RaiseDamaged(VAROZI_FILECORRUPT);
    }
    if (TRecord* cached = cache_.Find(recNo)) {
        return *cached;
    }
    if (recNo == next) {
        return AppendRecord(recNo);
    }
    NoteBufferMiss();
    ReadRecords(recNo, direction, rangeLimit);
    // Looked up again because ReadRecords fills the cache and returns nothing; its eviction spares
    // the slot asked for.
    TRecord* read = cache_.Find(recNo);
    if (read == nullptr) {
        RaiseDamaged(VAROZI_FILECORRUPT);
    }
    return *read;
}

TRecord& TDataFile::AppendRecord(int32_t recNo) {
    // This is the end of the new slot, not its start, so a slot that would cross the size limit is
    // refused. The check comes before the cache or the header is touched, so a full table is left
    // unchanged.
    int64_t endOfSlot = RecordsOffset() + static_cast<int64_t>(recNo) * header_.RecordSize();
    if (recNo > kMaxRecordSlots || endOfSlot > kMaxDataFileSize) {
        RaiseEngineError(VAROZI_TABLEFULL, tableName_);
    }
    TRecord& record = cache_.Add(recNo, header_.RecordSize());
    // The slot exists only in the cache until it is written, so it must not be evicted.
    cache_.MarkChanged(record);
    SetNextRecordNumber(recNo + 1);
    cache_.EvictDownTo(cache_.Capacity(), &record);
    return record;
}

// Reads several slots at once when the caller moves through the table in order, and a single one
// otherwise. The order is judged against the run read last: after slots 11 to 20, a forward
// request for 21 or a backward one for 10 continues it, but 30 does not.
void TDataFile::ReadRecords(int32_t recNo, TReadDirection direction, int32_t rangeLimit) {
    const size_t recordSize = header_.RecordSize();
    const bool inOrder = direction == TReadDirection::Forward
                             ? recNo >= lastReadFirst_ && recNo <= lastReadLast_ + 1
                             : recNo >= lastReadFirst_ - 1 && recNo <= lastReadLast_;
    int32_t perRead = 1;
    if (inOrder) {
        // At least one slot, and no more than the cache holds, as the surplus would be evicted
        // again right away.
        perRead = static_cast<int32_t>(
            std::clamp<size_t>(kRecordReadAheadBytes / recordSize, 1, cache_.Capacity()));
    }
    // The limit caps the read-ahead for callers that need just a few more slots; 0 or less means
    // no limit.
    if (rangeLimit > 0) {
        perRead = std::min(perRead, rangeLimit);
    }
    int32_t first = recNo;
    int32_t last = recNo;
    // The slot asked for is at the near end of the run: with 8 slots per read, forward from 21
    // reads 21 to 28 and backward from 10 reads 3 to 10. Both ends are held within the existing
    // slots.
    if (direction == TReadDirection::Forward) {
        last = std::min(SlotCount(), recNo + perRead - 1);
    } else {
        first = std::max(1, recNo - perRead + 1);
    }
    size_t count = static_cast<size_t>(last - first + 1);
    transfer_.resize(count * recordSize);
    // Slots appended but not yet written lie beyond the end of the file: a short read is
    // fine as long as it holds the slot asked for.
    size_t got = ReadAt(RecordOffset(first), transfer_.data(), transfer_.size(), true);
    size_t whole = got / recordSize;
    // Reading backward, the slot asked for comes last in the run. For slots 3 to 10 with 10
    // wanted, all 8 must have arrived in full; reading forward, one is enough.
    if (whole < static_cast<size_t>(recNo - first + 1)) {
        RaiseEngineError(VAROZI_READERR, tableName_);
    }
    lastReadFirst_ = first;
    // Remembers what really arrived rather than what was asked for, so the next test for reading
    // in order starts from the right place.
    lastReadLast_ = first + static_cast<int32_t>(whole) - 1;
    LoadSlots(first, whole);
    // The slot asked for ends up the most recently used, its neighbours right behind it.
    TRecord* wanted = cache_.Find(recNo);
    cache_.EvictDownTo(cache_.Capacity(), wanted);
}

// Moves count slots from transfer_ into the cache, the first of them being slot number first. The
// cache may exceed its capacity afterwards; both callers evict once they are done.
void TDataFile::LoadSlots(int32_t first, size_t count) {
    const size_t recordSize = header_.RecordSize();
    const bool encrypted = header_.Encrypted();
    for (size_t i = 0; i < count; ++i) {
        int32_t number = first + static_cast<int32_t>(i);
        uint8_t* slot = transfer_.data() + i * recordSize;
        TRecord* cached = cache_.Peek(number);
        // A changed slot holds what is to be written, an in-use one what a caller works on.
        if (cached != nullptr && (cached->Changed() || cached->InUse())) {
            continue;
        }
        if (encrypted) {
            // Slots are scrambled one at a time from the same seed, unlike the descriptors, so a
            // single slot can be read or written without its neighbours.
            ScrambleInPlace(slot, recordSize, kDataScrambleSeed);
        }
        // An active slot's link is set to its own number. A deleted slot keeps the stored link,
        // because that leads to the next free slot.
        if (slot[kRecordStatusAt] == rsActive) {
            SetRecordLink(slot, number);
        }
        // A slot already cached is refreshed in place; adding it again would give two entries for
        // one number.
        TRecord& record = cached != nullptr ? *cached : cache_.Add(number, recordSize);
        std::memcpy(record.Data(), slot, recordSize);
    }
}

void TDataFile::ReadRecordsAhead(std::vector<int32_t> recNos) {
    const int32_t slots = SlotCount();
    // Only slots on the file: one past them is an append still in the cache.
    std::erase_if(recNos, [&](int32_t recNo) {
        return recNo <= 0 || recNo > slots || cache_.Peek(recNo) != nullptr;
    });
    // More than a fraction of the cache would evict what was just read before its use.
    recNos.resize(std::min(recNos.size(), std::max<size_t>(1, cache_.Capacity() / 4)));
    if (recNos.empty()) {
        return;
    }
    // The list was shortened before this sort, so the numbers the caller put first are the ones
    // kept. Of 300 numbers with a capacity of 400, the first 100 remain.
    std::sort(recNos.begin(), recNos.end());
    // A duplicate would break a run of neighbours and cause a second read of the same slot.
    recNos.erase(std::unique(recNos.begin(), recNos.end()), recNos.end());
    NoteBufferMiss();
    const size_t recordSize = header_.RecordSize();
    for (size_t at = 0; at < recNos.size();) {
        size_t end = at + 1;
        // Neighbouring numbers become one read: 4, 5 and 9 are read as 4 to 5 and then 9.
        while (end < recNos.size() && recNos[end] == recNos[end - 1] + 1) {
            ++end;
        }
        transfer_.resize((end - at) * recordSize);
        size_t got = ReadAt(RecordOffset(recNos[at]), transfer_.data(), transfer_.size(), true);
        // The division drops a partial slot at the end of a short read. Slots that did not arrive
        // are simply not cached, and GetRecord reads them when they are needed.
        LoadSlots(recNos[at], got / recordSize);
        at = end;
    }
    cache_.EvictDownTo(cache_.Capacity());
}

TRecord& TDataFile::AllocateRecord(const TIndexFile& index, bool issueRowId) {
    return AllocateRecord(index.NoPrimaryKey(), issueRowId);
}

// Checks the head of the free chain and the slot it links to before either is relied on.
// AllocateRecord wipes the head and makes its link the new head, so a wrong number here would
// destroy a live record now or at the next allocation.
int32_t TDataFile::CheckedFreeRecordHead() {
    auto freeOrEnd = [this](int32_t recNo) {
        // 0 ends the chain. The range test stands before GetRecord, which would otherwise append a
        // slot when given the number after the last one.
        return recNo == 0 || (recNo >= 1 && recNo <= SlotCount() && GetRecord(recNo).Deleted());
    };
    const int32_t head = header_.FreeRecordHead();
    if (!freeOrEnd(head) || (head != 0 && !freeOrEnd(GetRecord(head).Link()))) {
        RaiseDamaged(VAROZI_FILECORRUPT);
    }
    return head;
}

TRecord& TDataFile::AllocateRecord(bool noPrimaryKey, bool issueRowId) {
    const int32_t head = header_.FreeRecordHead();
    // Without a primary key the free chain is not used, and the slot comes from the end of the
    // table.
    const int32_t reused = noPrimaryKey ? 0 : CheckedFreeRecordHead();
    TRecord* record = &GetRecord(reused != 0 ? reused : header_.NextRecordNumber());
    // Holds the slot in use until the method returns, so that it cannot be evicted while it is
    // being filled.
    TRecordUse use(*record);
    // Reusing a slot takes it off the front of the chain: if the head is 7 and slot 7 links to 3,
    // the new head is 3. The link has to be read now, because the wipe below destroys it.
    int32_t newHead = record->Deleted() ? record->Link() : 0;
    if (newHead != head) {
        SetFreeRecordHead(newHead);
    }
    int32_t recNo = record->RecordNumber();
    // Clears the old record's fields and its deleted mark together. The link is then set to the
    // slot's own number, as LoadSlots does for active slots.
    std::memset(record->Data(), 0, record->Size());
    SetRecordLink(record->Data(), recNo);
    if (issueRowId) {
        SetRowId(record->Data(), NextRowId());
    }
    // Marking the slot changed puts it among those WriteChangedRecords will write and keeps it in
    // the cache until then.
    cache_.MarkChanged(*record);
    return *record;
}

void TDataFile::FreeRecord(int32_t recNo) {
    TRecord& record = GetRecord(recNo);
    // Freeing a slot twice would link it to itself or to a later part of the chain and so turn the
    // chain into a loop.
    if (record.Deleted()) {
        RaiseEngineError(VAROZI_KEYORRECDELETED, tableName_);
    }
    record.Data()[kRecordStatusAt] = rsDeleted;
    // The slot goes to the front of the chain: with the head at 3, freeing 7 gives slot 7 the link
    // 3 and makes 7 the head. The old head must be stored in the link before it is replaced. The
    // field data stays in place until the slot is reused.
    SetRecordLink(record.Data(), header_.FreeRecordHead());
    SetFreeRecordHead(recNo);
    cache_.MarkChanged(record);
}

void TDataFile::MarkRecordChanged(TRecord& record) {
    // A record that is no longer in the cache would not be found by the next write, so its change
    // would be lost without notice; this raises an error instead.
    if (!cache_.Holds(record)) {
        RaiseDamaged(VAROZI_FILECORRUPT);
    }
    cache_.MarkChanged(record);
}

void TDataFile::WriteChangedRecords() {
    // The cache keeps its changed slots apart: no walk over a cache of a quarter of a million
    // slots after every post.
    WriteRecords(cache_.ChangedRecords());
}

void TDataFile::WriteRecords(const std::vector<TRecord*>& changed) {
    if (changed.empty()) {
        return;
    }
    // Neighbouring slots go out in one write: 4, 5, 6 and 9 take two. This relies on the list
    // being in number order; any other order would still be written correctly, but in more pieces.
    for (size_t start = 0; start < changed.size();) {
        size_t end = start + 1;
        while (end < changed.size() &&
               changed[end]->RecordNumber() == changed[end - 1]->RecordNumber() + 1) {
            ++end;
        }
        WriteRun(changed.data() + start, end - start);
        start = end;
    }
    // Flushed once after all runs. The header is merely marked by then, so the caller still has to
    // write it.
    if (forceBufferFlush_) {
        Flush();
    }
}

void TDataFile::WriteRun(TRecord* const* run, size_t count) {
    const size_t recordSize = header_.RecordSize();
    const uint8_t* out;
    // A single slot of an unencrypted table is written straight from the cache. Otherwise the run
    // is gathered in transfer_, which also keeps the scrambled bytes out of the cached records.
    if (count == 1 && !header_.Encrypted()) {
        out = run[0]->Data();
    } else {
        transfer_.resize(count * recordSize);
        for (size_t i = 0; i < count; ++i) {
            uint8_t* slot = transfer_.data() + i * recordSize;
            if (header_.Encrypted()) {
                Scramble(run[i]->Data(), slot, recordSize, kDataScrambleSeed);
            } else {
                std::memcpy(slot, run[i]->Data(), recordSize);
            }
        }
        out = transfer_.data();
    }
    WriteAt(RecordOffset(run[0]->RecordNumber()), out, count * recordSize);
    // The marks are cleared after the write has gone through; if it raises an error, the slots
    // remain changed and can be written again.
    for (size_t i = 0; i < count; ++i) {
        run[i]->ClearChanged();
    }
    // Other processes learn of the write from the header's change counter.
    MarkHeaderChanged();
}

void TDataFile::TrimRecordCache() {
    // Changed slots cannot be evicted, so writing them first is what lets the cache shrink to its
    // capacity.
    WriteChangedRecords();
    cache_.EvictDownTo(cache_.Capacity());
}

void TDataFile::DropRecordCache() {
    // Changed slots stay even with a target of 0, since they have yet to be written. Use Clear on
    // the cache where they must go as well.
    cache_.EvictDownTo(0);
}

// ---- field access ----

const TFieldDescriptor& TDataFile::CheckedField(int fieldNumber) const {
    // The test for numbers below 1 comes first, because a negative number would turn into a huge
    // one in the conversion to size_t.
    if (fieldNumber < 1 || static_cast<size_t>(fieldNumber) > fields_.size()) {
        RaiseFieldError(VAROZI_INVALIDFIELDNAME, tableName_, std::to_string(fieldNumber));
    }
    return fields_[fieldNumber - 1];
}

TFieldWriteOptions TDataFile::WriteOptions(bool force) const {
    return {header_.LocaleId(), force, tableName_};
}

bool TDataFile::GetFieldValue(int fieldNumber, const uint8_t* record, void* value) const {
    return engine::GetFieldValue(record, CheckedField(fieldNumber), value);
}

// Works on the bytes the caller passes and does not mark a slot as changed. After changing a
// cached record this way, the caller has to call MarkRecordChanged, or the change is not written.
bool TDataFile::SetFieldValue(int fieldNumber, uint8_t* record, const void* value, size_t length,
                              bool force) const {
    return engine::SetFieldValue(record, CheckedField(fieldNumber), value, length,
                                 WriteOptions(force));
}

bool TDataFile::SetFieldValue(const TFieldDescriptor& field, uint8_t* record, const void* value,
                              size_t length, bool force) const {
    return engine::SetFieldValue(record, field, value, length, WriteOptions(force));
}

bool TDataFile::SetFieldNull(int fieldNumber, uint8_t* record, bool force) const {
    return engine::SetFieldNull(record, CheckedField(fieldNumber), WriteOptions(force));
}

// ---- undo of a failed operation ----

void TWriteUndoLog::Begin(TFileHandler& file) {
    images_.clear();
    // The starting size is what Undo returns to. Bytes past it need no saved copy, as they are
    // simply cut off again.
    size_ = file.Size();
    active_ = true;
}

void TWriteUndoLog::Before(TFileHandler& file, int64_t offset, size_t count) {
    if (!active_ || offset >= size_) {
        return;
    }
    // Saves just the part that existed at Begin. With a size of 1000, a write of 200 bytes at 900
    // saves bytes 900 to 999; a zero-byte write at 900, which cuts the file, saves the same range.
    const int64_t end = count == 0 ? size_ : std::min(size_, offset + static_cast<int64_t>(count));
    TImage image{offset, std::vector<uint8_t>(static_cast<size_t>(end - offset))};
    // Keep the position the write is about to use.
    const int64_t position = file.Seek(0, 1);
    const size_t got = file.ReadAt(offset, image.bytes.data(), image.bytes.size(), true);
    // If the file has been cut since Begin, less comes back than was asked for. The missing bytes
    // are held by the image taken before that cut.
    image.bytes.resize(got);
    file.Seek(position, 0);
    images_.push_back(std::move(image));
}

void TWriteUndoLog::Undo(TFileHandler& file) {
    // Switched off first, so that the restoring writes are not logged themselves, which would also
    // change images_ during the walk over it.
    active_ = false;
    // Newest first: where the same bytes were written twice, the older image is put back last, and
    // that one holds the state at Begin.
    for (auto it = images_.rbegin(); it != images_.rend(); ++it) {
        file.WriteAt(it->offset, it->bytes.data(), it->bytes.size());
    }
    // Removes what was appended since Begin. A file that was cut instead has already grown back
    // through its images.
    if (file.Size() > size_) {
        file.WriteAt(size_, nullptr, 0);
    }
    images_.clear();
}

void TWriteUndoLog::End() {
    // The operation succeeded, so its writes stand and the saved images are no longer needed.
    active_ = false;
    images_.clear();
}

void TDataFile::Write(const void* buffer, size_t n) {
    // The old bytes must be saved before the base class overwrites them. Seek(0, 1) moves nothing
    // and returns the position the write will use.
    if (undo_.Active()) {
        undo_.Before(*this, Seek(0, 1), n);
    }
    TFileHandler::Write(buffer, n);
}

void TDataFile::DiscardCachedChanges() {
    // Clearing the cache destroys its records, so a reference still held by a caller would be left
    // dangling.
    KESTRIO_INVARIANT(NoSlotInUse(cache_), "no slot is in use when the cache forgets its changes");
    cache_.Clear();
    // The header is taken from the file again, so the file must already be back in the state that
    // is wanted, for instance after the undo log has restored it.
    ReadHeaderBytes(header_);
    headerChanged_ = false;
}

}  // namespace kestrio::engine
