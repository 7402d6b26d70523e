// The journal's layout: the epoch record, the applied-mark record, then the units.
//
//   epoch record   "KJNL", u32 version 1, u64 epoch
//   applied mark   u64 end, u32 crc32 of the boot identity, u32 crc32 of the end, the epoch
//                  and the boot's crc
//   unit           "UNIT", u32 write count, u64 epoch, u64 body length,
//                  body: per write u8 target, u8 cut, u16 0, u32 length, i64 offset, bytes
//                  u32 crc32 of everything before it, "CMIT"
//
// All numbers little-endian. A unit counts only with its epoch, its checksum and its mark.
#include "engine/storage/table_journal.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <random>

#include "engine/storage/engine_error.h"

namespace kestrio::engine {

namespace {

// Raising this makes Open treat an existing journal as having no valid header and start it over
// empty, without replaying its units.
constexpr uint32_t kJournalVersion = 1;
// 4 magic, 4 count, 8 epoch and 8 body length. Scan reads the fields at fixed offsets 4, 8 and 16,
// so this, Encode and Scan change together.
constexpr size_t kUnitHeaderSize = 24;
constexpr size_t kWriteHeaderSize = 16;
constexpr size_t kUnitTrailerSize = 8;
constexpr char kJournalMagic[4] = {'K', 'J', 'N', 'L'};
constexpr char kUnitMagic[4] = {'U', 'N', 'I', 'T'};
constexpr char kCommitMagic[4] = {'C', 'M', 'I', 'T'};

// Shifting emits the low byte first whatever the host's byte order: a uint32_t 0x01020304 is
// appended as 04 03 02 01. Negative offsets pass through uint64_t and come back unchanged from
// Get.
template <typename T>
void Put(std::vector<uint8_t>& out, T value) {
    for (size_t i = 0; i < sizeof(T); ++i)
        out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i)));
}

// Reads sizeof(T) bytes without a bounds check, so the caller makes sure they are there.
template <typename T>
T Get(const uint8_t* in) {
    uint64_t value = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        value |= static_cast<uint64_t>(in[i]) << (8 * i);
    return static_cast<T>(value);
}

void PutMagic(std::vector<uint8_t>& out, const char (&magic)[4]) {
    out.insert(out.end(), magic, magic + 4);
}

uint32_t Crc(const uint8_t* bytes, size_t n) {
    uint32_t crc = static_cast<uint32_t>(crc32(0L, Z_NULL, 0));
    while (n > 0) {
        // zlib takes the length as a uInt, which a size_t may not fit. Feeding chunks of at most 1
        // GiB through the running value gives the same checksum as one call.
        const uInt chunk = static_cast<uInt>(std::min<size_t>(n, 1u << 30));
        crc = static_cast<uint32_t>(crc32(crc, bytes, chunk));
        bytes += chunk;
        n -= chunk;
    }
    return crc;
}

// The body is built first because the header carries its length. The checksum is taken over header
// and body together, before the trailer goes on.
std::vector<uint8_t> Encode(const TJournalUnit& unit, uint64_t epoch) {
    std::vector<uint8_t> body;
    for (const TJournalWrite& w : unit) {
        Put<uint8_t>(body, w.file);
        Put<uint8_t>(body, w.cut ? 1 : 0);
        Put<uint16_t>(body, 0);
        Put<uint32_t>(body, static_cast<uint32_t>(w.bytes.size()));
        Put<int64_t>(body, w.offset);
        body.insert(body.end(), w.bytes.begin(), w.bytes.end());
    }
    std::vector<uint8_t> out;
    out.reserve(kUnitHeaderSize + body.size() + kUnitTrailerSize);
    PutMagic(out, kUnitMagic);
    Put<uint32_t>(out, static_cast<uint32_t>(unit.size()));
    Put<uint64_t>(out, epoch);
    Put<uint64_t>(out, body.size());
    out.insert(out.end(), body.begin(), body.end());
    Put<uint32_t>(out, Crc(out.data(), out.size()));
    PutMagic(out, kCommitMagic);
    return out;
}

// The writes of a body whose checksum held; false when its structure does not add up.
bool DecodeBody(const uint8_t* body, size_t length, uint32_t count, size_t targets,
                TJournalUnit& unit) {
    size_t at = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // at never passes length, since each advance follows a check that the bytes are there; so
        // this unsigned subtraction cannot wrap.
        if (length - at < kWriteHeaderSize)
            return false;
        TJournalWrite w;
        w.file = body[at];
        w.cut = body[at + 1] != 0;
        const uint32_t n = Get<uint32_t>(body + at + 4);
        w.offset = Get<int64_t>(body + at + 8);
        at += kWriteHeaderSize;
        // The file number later indexes targets_ in Apply, so it has to be in range here.
        if (w.file >= targets || w.offset < 0 || length - at < n)
            return false;
        w.bytes.assign(body + at, body + at + n);
        at += n;
        unit.push_back(std::move(w));
    }
    // Bytes left over after the counted writes reject the body too. On false, unit may already
    // hold some writes, and the caller drops it.
    return at == length;
}

}  // namespace

namespace {
std::atomic<bool> journalEnabled{false};

// Read once, at the first call, and kept for the life of the process unless SetSystemBootIdentity
// replaces it. If the file cannot be read the identity stays empty.
std::string& BootIdentity() {
    static std::string identity = [] {
        std::ifstream in("/proc/sys/kernel/random/boot_id");
        std::string id;
        std::getline(in, id);
        return id;
    }();
    return identity;
}
}  // namespace

const std::string& SystemBootIdentity() {
    return BootIdentity();
}

void SetSystemBootIdentity(std::string identity) {
    BootIdentity() = std::move(identity);
}

void SetTableJournalEnabled(bool enabled) {
    journalEnabled = enabled;
}

bool TableJournalEnabled() {
    return journalEnabled;
}

std::string JournalFileName(const std::string& dataFileName) {
    const size_t dot = dataFileName.rfind('.');
    const size_t slash = dataFileName.find_last_of("\\/");
    // A dot inside a folder name is no extension: in "a.b\T" the dot is at 1 and the slash at 3,
    // so .JNL is appended to the whole name.
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? dataFileName.substr(0, dot) : dataFileName) + kJournalExtension;
}

// The target handlers are borrowed, not owned, and must outlive the journal's use of them.
TTableJournal::TTableJournal(std::string fileName, std::array<TFileHandler*, kMaxTargets> targets)
    : fileName_(std::move(fileName)), targets_(targets) {}

void TTableJournal::Open() {
    bool fresh = false;
    try {
        file_.Open(fileName_, false, false, false);
    } catch (const EVAROZIEngineError& e) {
        if (e.EngineCode != VAROZI_OSENOENT)
            throw;
        try {
            file_.CreateFile(fileName_, false, false);
            fresh = true;
        } catch (const EVAROZIEngineError&) {
            // Another process created it meanwhile and holds it open.
            file_.Open(fileName_, false, false, false);
        }
    }
    uint8_t epoch[16] = {};
    if (!fresh && file_.Size() >= kHeaderSize) {
        file_.ReadAt(0, epoch, sizeof epoch);
        if (std::memcmp(epoch, kJournalMagic, 4) == 0 &&
            Get<uint32_t>(epoch + 4) == kJournalVersion) {
            epoch_ = Get<uint64_t>(epoch + 8);
            return;
        }
    }
    // A journal cut short before its header held no committed unit.
    std::random_device random;
    // A random 64-bit start makes it very unlikely that units of an earlier journal carry this
    // epoch.
    WriteEpoch((static_cast<uint64_t>(random()) << 32) | random());
    file_.Flush();
}

void TTableJournal::Close() {
    file_.Close();
}

void TTableJournal::WriteEpoch(uint64_t epoch) {
    // Set before the mark is written, because MarkRecord mixes epoch_ into its checksum.
    epoch_ = epoch;
    std::vector<uint8_t> header;
    PutMagic(header, kJournalMagic);
    Put<uint32_t>(header, kJournalVersion);
    Put<uint64_t>(header, epoch);
    file_.WriteAt(0, header.data(), header.size());
    WriteAppliedMark(kHeaderSize);
    // The cut comes last. If a kill leaves the old units behind, their epoch no longer matches and
    // Scan stops at the first of them.
    file_.WriteAt(kHeaderSize, nullptr, 0);
}

int64_t TTableJournal::AppliedMark() {
    uint8_t mark[16];
    if (file_.ReadAt(16, mark, sizeof mark, true) != sizeof mark)
        return kHeaderSize;
    // Rebuilding the record from the stored end and comparing all 16 bytes tests the checksum, the
    // epoch and the boot at once.
    const std::vector<uint8_t> expected = MarkRecord(Get<int64_t>(mark));
    // Torn, or written before the system last started: replaying from the start is right.
    if (std::memcmp(mark, expected.data(), expected.size()) != 0)
        return kHeaderSize;
    return std::max<int64_t>(kHeaderSize, Get<int64_t>(mark));
}

// The epoch is not stored in the mark, only covered by its second checksum, so a mark from before
// a checkpoint fails the comparison in AppliedMark.
std::vector<uint8_t> TTableJournal::MarkRecord(int64_t end) const {
    const std::string& boot = SystemBootIdentity();
    const uint32_t bootCrc = Crc(reinterpret_cast<const uint8_t*>(boot.data()), boot.size());
    std::vector<uint8_t> check;
    Put<uint64_t>(check, static_cast<uint64_t>(end));
    Put<uint64_t>(check, epoch_);
    Put<uint32_t>(check, bootCrc);
    std::vector<uint8_t> mark;
    Put<uint64_t>(mark, static_cast<uint64_t>(end));
    Put<uint32_t>(mark, bootCrc);
    Put<uint32_t>(mark, Crc(check.data(), check.size()));
    return mark;
}

void TTableJournal::WriteAppliedMark(int64_t end) {
    const std::vector<uint8_t> mark = MarkRecord(end);
    file_.WriteAt(16, mark.data(), mark.size());
}

// Reads whole units in file order and stops at the first that fails a check; nothing behind it
// counts. The start must be a unit's boundary, or no unit is found and end stays at from.
TTableJournal::TScan TTableJournal::Scan(int64_t from) {
    TScan scan;
    scan.end = from;
    const int64_t size = file_.Size();
    int64_t at = from;
    while (size - at >= static_cast<int64_t>(kUnitHeaderSize + kUnitTrailerSize)) {
        uint8_t head[kUnitHeaderSize];
        file_.ReadAt(at, head, sizeof head);
        const uint64_t bodyLength = Get<uint64_t>(head + 16);
        // The length is checked before it sizes the buffer, so a garbage value cannot ask for a
        // huge allocation. With 116 bytes left the body may take 116 - 24 - 8 = 84; the loop
        // condition keeps the subtraction from wrapping.
        if (std::memcmp(head, kUnitMagic, 4) != 0 || Get<uint64_t>(head + 8) != epoch_ ||
            bodyLength > static_cast<uint64_t>(size - at) - kUnitHeaderSize - kUnitTrailerSize)
            break;
        std::vector<uint8_t> bytes(kUnitHeaderSize + bodyLength + kUnitTrailerSize);
        file_.ReadAt(at, bytes.data(), bytes.size());
        const uint8_t* trailer = bytes.data() + kUnitHeaderSize + bodyLength;
        if (std::memcmp(trailer + 4, kCommitMagic, 4) != 0 ||
            Get<uint32_t>(trailer) != Crc(bytes.data(), kUnitHeaderSize + bodyLength))
            break;
        TJournalUnit unit;
        if (!DecodeBody(bytes.data() + kUnitHeaderSize, bodyLength, Get<uint32_t>(head + 4),
                        kMaxTargets, unit))
            break;
        scan.units.emplace_back(at, std::move(unit));
        at += static_cast<int64_t>(bytes.size());
        scan.end = at;
    }
    return scan;
}

// The order within a unit matters: cutting "index-abcdefgh" to 6 and then writing "keys" at 6
// gives "index-keys". Offsets and lengths are absolute, so applying a unit again is harmless.
void TTableJournal::Apply(const TJournalUnit& unit) {
    for (const TJournalWrite& w : unit) {
        TFileHandler* target = targets_[w.file];
        // Decoding only checks the number against kMaxTargets, so a unit can still name a file
        // this table does not have.
        if (target == nullptr)
            RaiseEngineError(VAROZI_FILECORRUPT, TFileHandler::TableNameOf(fileName_));
        target->WriteAt(w.offset, w.cut ? nullptr : w.bytes.data(), w.cut ? 0 : w.bytes.size());
    }
}

void TTableJournal::Commit(const TJournalUnit& unit, bool durable) {
    // A unit appended after a torn tail would never be found.
    if (AppliedMark() != file_.Size())
        Recover();
    const std::vector<uint8_t> bytes = Encode(unit, epoch_);
    // Taken after Recover, which may have shortened the file.
    const int64_t at = file_.Size();
    file_.WriteAt(at, bytes.data(), bytes.size());
    // The sync stands between append and apply, so the unit is on disk before any table file
    // changes.
    if (durable)
        file_.Flush();
    Apply(unit);
    // Moved only after Apply, so a kill in between leaves the unit to be applied again. A unit of
    // 116 bytes appended at 32 moves the mark to 148.
    WriteAppliedMark(at + static_cast<int64_t>(bytes.size()));
}

// A torn tail alone gives false, as there is nothing to apply; the next Commit drops it.
bool TTableJournal::NeedsRecovery() {
    const int64_t mark = AppliedMark();
    return mark < file_.Size() && !Scan(mark).units.empty();
}

size_t TTableJournal::Recover(bool fromStart) {
    // Scans from the header even when the mark is further on, because the unit starts are needed
    // to test whether the mark is a boundary.
    const TScan scan = Scan(kHeaderSize);
    int64_t mark = fromStart ? kHeaderSize : AppliedMark();
    // A mark that is no unit's boundary (its unit was lost with the power) starts over.
    const bool boundary =
        mark == scan.end || std::any_of(scan.units.begin(), scan.units.end(),
                                        [&](const auto& u) { return u.first == mark; });
    if (!boundary)
        mark = kHeaderSize;
    size_t applied = 0;
    for (const auto& [offset, unit] : scan.units) {
        if (offset >= mark) {
            Apply(unit);
            ++applied;
        }
    }
    if (file_.Size() > scan.end)
        file_.WriteAt(scan.end, nullptr, 0);
    // Mark and file size now agree, so the next Commit appends without recovering again.
    WriteAppliedMark(scan.end);
    return applied;
}

// Does not replay anything: units not yet applied are dropped, so they must have gone through
// Commit or Recover first.
void TTableJournal::Checkpoint() {
    // The table files are synced before the epoch changes, because after that the units can no
    // longer restore writes lost from them.
    for (TFileHandler* target : targets_)
        if (target != nullptr)
            target->Flush();
    WriteEpoch(epoch_ + 1);
    file_.Flush();
}

}  // namespace kestrio::engine
