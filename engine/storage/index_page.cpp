// Index pages: the in-memory entry layout, the compression counts and the on-disk forms.
#include "engine/storage/index_page.h"

#include <algorithm>

#include "engine/storage/disk_layout.h"
#include "platform/os/invariant.h"

namespace kestrio::engine {

// Holds an index page as a flat array of equal-sized entries with whole keys and converts it to
// and from the packed bytes of the file. A page is given its format by Reset and its kind by
// SetType or Deserialize, then edited, and packed by Serialize. In a compressed leaf an entry's
// counts depend on the key before it, so setting, inserting or removing a key recounts the entries
// whose key or predecessor changed. usedBytes_ follows by subtracting an entry's old size while
// its old counts are still in place.
TPageFormat TPageFormat::Of(const TIndexDescriptor& descriptor, int slot) {
    TPageFormat format;
    format.keyLength = descriptor.KeyLength();
    format.compression = descriptor.Compression();
    // The suffix needs at least one key byte in front of it, so that bodyEnd in Serialize and
    // Deserialize stays positive. A five-byte key qualifies, a four-byte one does not.
    format.rowIdSuffix =
        slot != kSysDeletedSlot && !descriptor.Unique() && format.keyLength > kRowIdSuffixLength;
    format.subtreeCounts = slot != kSysTextSlot && !descriptor.NoSubtreeCounts();
    return format;
}

void TPage::Reset(int32_t number, int slot, const TPageFormat& format) {
    number_ = number;
    slot_ = slot;
    format_ = format;
    type_ = ptRootNode;
    // The entry size is derived from type_ and format_, so both must be set first.
    SetEntryBytes();
    count_ = 0;
    prev_ = next_ = 0;
    usedBytes_ = 0;
    ClearChanged();
    entries_.clear();
    // Only raw data pages hold bytes of their own.
    raw_.clear();
    raw_.shrink_to_fit();
}

// With entries present, only changes such as ptLeaf to ptRootLeaf pass, since those keep the entry
// size. A node entry takes k + 8 bytes and a leaf entry k + 4 or k + 6, so switching kind would
// make Entry address the wrong bytes.
void TPage::SetType(TPageType type) {
    KESTRIO_INVARIANT(count_ == 0 || (type == ptRootNode || type == ptNode) == IsNode(),
                      "a page changes between node and leaf only while empty");
    type_ = type;
    SetEntryBytes();
    if (type_ == ptRawData && raw_.empty()) {
        raw_.assign(kPageDataBytes, 0);
    }
}

// Overwriting the key leaves the two count bytes behind it alone, so RecomputeAround can still
// subtract the sizes from before the change. The follower is recounted because its leading count
// was measured against the old key.
void TPage::SetKey(int i, const uint8_t* key) {
    std::memcpy(Entry(i), key, format_.keyLength);
    if (CompressedLeaf()) {
        RecomputeAround(i);
    }
}

// Takes `at` from 0 to count_. The follower moves up with its old counts, so its old size can
// still be subtracted after the array has grown. The new entry has no old size to take off, so
// RecomputeAround would not do here.
void TPage::InsertEntry(int at, const uint8_t* key, int32_t value, int32_t subtreeCount) {
    const size_t bytes = EntryBytes();
    entries_.insert(entries_.begin() + static_cast<ptrdiff_t>(at * bytes), bytes, 0);
    ++count_;
    uint8_t* entry = Entry(at);
    std::memcpy(entry, key, format_.keyLength);
    SetValue(at, value);
    SetSubtreeCount(at, subtreeCount);
    if (CompressedLeaf()) {
        if (at + 1 < count_) {
            // The follower's counts were taken against another predecessor.
            usedBytes_ -= LeafEntryDiskBytes(at + 1);
        }
        ComputeCounts(at);
        usedBytes_ += LeafEntryDiskBytes(at);
        if (at + 1 < count_) {
            ComputeCounts(at + 1);
            usedBytes_ += LeafEntryDiskBytes(at + 1);
        }
    }
}

// Both old sizes come off before the erase, while the counts can still be read. Afterwards `at` is
// the former follower, which is recounted against its new predecessor.
void TPage::RemoveEntry(int at) {
    if (CompressedLeaf()) {
        usedBytes_ -= LeafEntryDiskBytes(at);
        if (at + 1 < count_) {
            usedBytes_ -= LeafEntryDiskBytes(at + 1);
        }
    }
    const size_t bytes = EntryBytes();
    auto first = entries_.begin() + static_cast<ptrdiff_t>(at * bytes);
    entries_.erase(first, first + static_cast<ptrdiff_t>(bytes));
    --count_;
    if (CompressedLeaf() && at < count_) {
        ComputeCounts(at);
        usedBytes_ += LeafEntryDiskBytes(at);
    }
}

// The target must be another page of the same kind, because the entries are copied byte for byte
// and both pages must agree on their size. Entries at the gap and at both ends of the inserted run
// get a new predecessor, so both pages are recounted in full.
void TPage::MoveEntries(int from, int n, TPage& target, int at) {
    if (n <= 0) {
        return;
    }
    const size_t bytes = EntryBytes();
    auto first = entries_.begin() + static_cast<ptrdiff_t>(from * bytes);
    auto last = first + static_cast<ptrdiff_t>(n * bytes);
    target.entries_.insert(target.entries_.begin() + static_cast<ptrdiff_t>(at * bytes), first,
                           last);
    target.count_ += n;
    entries_.erase(first, last);
    count_ -= n;
    RecomputeCompression();
    target.RecomputeCompression();
}

int32_t TPage::SubtreeKeyCount() const {
    if (!IsNode()) {
        return count_;
    }
    int32_t sum = 0;
    for (int i = 0; i < count_; ++i) {
        sum += SubtreeCount(i);
    }
    return sum;
}

bool TPage::Overfull() const {
    if (IsNode()) {
        return count_ > format_.NodeCapacity();
    }
    if (format_.Compressed()) {
        return usedBytes_ > kPageDataBytes;
    }
    return count_ > format_.LeafCapacity();
}

int TPage::DiskBytes() const {
    if (IsNode()) {
        return count_ * format_.NodeEntryBytes();
    }
    if (format_.Compressed()) {
        return usedBytes_;
    }
    return count_ * (format_.keyLength + 4);
}

// Example with a ten-byte key, kcFull and a row-id suffix: 1 2 3 0 0 0 followed by the row id,
// after a key starting 1 2 9, gives leading 2. The zeros are then counted backwards from offset 6
// and stop at the 3, so trailing is 3.
void TPage::ComputeCounts(int i) {
    const int k = format_.keyLength;
    const uint8_t* key = Entry(i);
    int leading = 0;
    if (i > 0 && (format_.compression == kcLeadingBytes || format_.compression == kcFull)) {
        const uint8_t* previous = Entry(i - 1);
        int limit = std::min(k, kMaxCompressionCount);
        while (leading < limit && key[leading] == previous[leading]) {
            ++leading;
        }
    }
    int trailing = 0;
    if (format_.compression == kcTrailingBytes || format_.compression == kcFull) {
        // The zeros are counted in the part after the shared bytes and before the suffix.
        int end = k;
        bool mayCompress = true;
        if (format_.rowIdSuffix) {
            end = k - kRowIdSuffixLength;
            // The shared bytes may reach into the suffix. Ten-byte keys that differ only in the
            // last row-id byte have leading 9, which leaves 1 byte, fewer than 5, so no trailing
            // zeros are taken.
            mayCompress = k - leading >= kRowIdSuffixLength + 1;
        }
        if (mayCompress) {
            // Stopping at `leading` keeps a shared zero byte from being counted twice, which would
            // make the entry's size too small.
            while (trailing < kMaxCompressionCount && end - trailing > leading &&
                   key[end - trailing - 1] == 0) {
                ++trailing;
            }
        }
    }
    uint8_t* entry = Entry(i);
    entry[k + 4] = static_cast<uint8_t>(leading);
    entry[k + 5] = static_cast<uint8_t>(trailing);
}

// One byte is added for each count stored and 4 for the record number. With kcFull, a ten-byte key
// with leading 6 and trailing 3 takes 2 + 10 - 6 - 3 + 4 = 7 bytes.
int TPage::LeafEntryDiskBytes(int i) const {
    const int k = format_.keyLength;
    switch (format_.compression) {
        case kcLeadingBytes:
            return 1 + k - Leading(i) + 4;
        case kcTrailingBytes:
            return 1 + k - Trailing(i) + 4;
        case kcFull:
            return 2 + k - Leading(i) - Trailing(i) + 4;
        default:
            return k + 4;
    }
}

void TPage::RecomputeAround(int i) {
    for (int j = i; j <= i + 1 && j < count_; ++j) {
        usedBytes_ -= LeafEntryDiskBytes(j);
        ComputeCounts(j);
        usedBytes_ += LeafEntryDiskBytes(j);
    }
}

void TPage::RecomputeCompression() {
    usedBytes_ = 0;
    if (!CompressedLeaf()) {
        return;
    }
    for (int i = 0; i < count_; ++i) {
        ComputeCounts(i);
        usedBytes_ += LeafEntryDiskBytes(i);
    }
}

// The entries must already fit in kPageDataBytes, as the packing loop has no bounds test. Zeroing
// the buffer first gives the space behind the entries fixed contents, so equal pages produce equal
// bytes.
void TPage::Serialize(uint8_t* out) const {
    std::memset(out, 0, kPageHeaderBytes + kPageDataBytes);
    out[disk::page::kTypeAt] = type_;
    disk::Put<uint16_t>(out, disk::page::kCountAt, static_cast<uint16_t>(count_));
    disk::Put<int32_t>(out, disk::page::kPreviousAt, prev_);
    disk::Put<int32_t>(out, disk::page::kNextAt, next_);
    disk::Put<uint16_t>(out, disk::page::kUsedBytesAt,
                        static_cast<uint16_t>(CompressedLeaf() ? usedBytes_ : 0));
    uint8_t* data = out + kPageHeaderBytes;
    if (type_ == ptRawData) {
        std::memcpy(data, raw_.data(), kPageDataBytes);
        return;
    }
    const int k = format_.keyLength;
    const int bodyEnd = format_.rowIdSuffix ? k - kRowIdSuffixLength : k;
    size_t at = 0;
    for (int i = 0; i < count_; ++i) {
        const uint8_t* key = Key(i);
        if (IsNode()) {
            std::memcpy(data + at, key, k);
            disk::Put<int32_t>(data, at + k, Value(i));
            at += k + 4;
            if (format_.subtreeCounts) {
                disk::Put<int32_t>(data, at, SubtreeCount(i));
                at += 4;
            }
            continue;
        }
        int from = 0, to = k;
        const bool leading = format_.compression == kcLeadingBytes || format_.compression == kcFull;
        const bool trailing =
            format_.compression == kcTrailingBytes || format_.compression == kcFull;
        if (leading) {
            from = Leading(i);
            data[at++] = Leading(i);
        }
        if (trailing) {
            data[at++] = Trailing(i);
        }
        if (trailing && Trailing(i) > 0) {
            // Shortened body; the suffix of a non-unique index follows it untouched.
            int bodyTo = bodyEnd - Trailing(i);
            std::memcpy(data + at, key + from, bodyTo - from);
            at += bodyTo - from;
            if (format_.rowIdSuffix) {
                std::memcpy(data + at, key + bodyEnd, kRowIdSuffixLength);
                at += kRowIdSuffixLength;
            }
        } else {
            std::memcpy(data + at, key + from, to - from);
            at += to - from;
        }
        disk::Put<int32_t>(data, at, Value(i));
        at += 4;
    }
}

// Reset must have set the format first, as the key length and compression are not in the page
// bytes. After a false result the page may hold partly filled entries and is not to be used.
bool TPage::Deserialize(const uint8_t* in) {
    type_ = static_cast<TPageType>(in[disk::page::kTypeAt]);
    SetEntryBytes();
    count_ = 0;
    entries_.clear();
    int count = disk::Get<uint16_t>(in, disk::page::kCountAt);
    prev_ = disk::Get<int32_t>(in, disk::page::kPreviousAt);
    next_ = disk::Get<int32_t>(in, disk::page::kNextAt);
    int storedUsed = disk::Get<uint16_t>(in, disk::page::kUsedBytesAt);
    usedBytes_ = 0;
    const uint8_t* data = in + kPageHeaderBytes;
    if (type_ > ptRawData) {
        return false;
    }
    if (type_ == ptRawData) {
        raw_.assign(data, data + kPageDataBytes);
        return count == 0;
    }
    raw_.clear();
    raw_.shrink_to_fit();
    const int k = format_.keyLength;
    if (k <= 0) {
        return false;
    }
    const int bodyEnd = format_.rowIdSuffix ? k - kRowIdSuffixLength : k;
    entries_.resize(static_cast<size_t>(count) * EntryBytes());
    count_ = count;
    const bool node = IsNode();
    const bool leading =
        !node && (format_.compression == kcLeadingBytes || format_.compression == kcFull);
    const bool trailing =
        !node && (format_.compression == kcTrailingBytes || format_.compression == kcFull);
    size_t at = 0;
    auto fits = [&at](size_t n) { return at + n <= static_cast<size_t>(kPageDataBytes); };
    for (int i = 0; i < count; ++i) {
        uint8_t* entry = Entry(i);
        std::memset(entry, 0, EntryBytes());
        if (node) {
            if (!fits(format_.NodeEntryBytes())) {
                return false;
            }
            std::memcpy(entry, data + at, k);
            SetValue(i, disk::Get<int32_t>(data, at + k));
            at += k + 4;
            if (format_.subtreeCounts) {
                SetSubtreeCount(i, disk::Get<int32_t>(data, at));
                at += 4;
            }
            continue;
        }
        int d = 0, t = 0;
        if (leading) {
            if (!fits(1)) {
                return false;
            }
            d = data[at++];
        }
        if (trailing) {
            if (!fits(1)) {
                return false;
            }
            t = data[at++];
        }
        // The first entry has no predecessor to share with. Shared and dropped bytes together may
        // not exceed the body, or the two would overlap; without a trailing count the shared part
        // may run through the suffix, up to the whole key.
        if (d > std::min(k, kMaxCompressionCount) || (i == 0 && d != 0) ||
            t > kMaxCompressionCount || (t > 0 && d + t > bodyEnd)) {
            return false;
        }
        if (d > 0) {
            std::memcpy(entry, Entry(i - 1), d);
        }
        // The t bytes before bodyEnd are not on disk; they stay zero from clearing the entry.
        if (t > 0) {
            int bodyTo = bodyEnd - t;
            if (bodyTo < d || !fits(bodyTo - d)) {
                return false;
            }
            std::memcpy(entry + d, data + at, bodyTo - d);
            at += bodyTo - d;
            if (format_.rowIdSuffix) {
                if (!fits(kRowIdSuffixLength)) {
                    return false;
                }
                std::memcpy(entry + bodyEnd, data + at, kRowIdSuffixLength);
                at += kRowIdSuffixLength;
            }
        } else {
            if (!fits(k - d)) {
                return false;
            }
            std::memcpy(entry + d, data + at, k - d);
            at += k - d;
        }
        if (!fits(4)) {
            return false;
        }
        SetValue(i, disk::Get<int32_t>(data, at));
        at += 4;
    }
    // The counts are ours to choose again; only a page that claims more than it can hold
    // is refused.
    RecomputeCompression();
    return storedUsed <= kPageDataBytes;
}

}  // namespace kestrio::engine
