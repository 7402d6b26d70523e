// The index-file header: creation, the checks at open, descriptor operations and writes.
#include "engine/storage/index_file.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "engine/storage/disk_layout.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/table_cipher.h"
#include "platform/text/collation.h"

namespace kestrio::engine {

namespace {

// Slots lie one after another, 120 bytes each, so slot 2 begins 240 bytes after slot 0. The slot
// is not checked: it must be from 0 to 32, or the caller reads or writes outside the descriptor
// area.
size_t SlotOffset(int slot) {
    return disk::idx::kDescriptorsAt + static_cast<size_t>(slot) * kIndexDescriptorSize;
}

}  // namespace

// ---- TIndexFileHeader ----

uint32_t TIndexFileHeader::ChangeCounter() const {
    return disk::Get<uint32_t>(bytes_.data(), disk::kChangeCounterAt);
}
void TIndexFileHeader::SetChangeCounter(uint32_t counter) {
    disk::Put(bytes_.data(), disk::kChangeCounterAt, counter);
}
int32_t TIndexFileHeader::NextPage() const {
    return disk::Get<int32_t>(bytes_.data(), disk::idx::kNextPageAt);
}
void TIndexFileHeader::SetNextPage(int32_t page) {
    disk::Put(bytes_.data(), disk::idx::kNextPageAt, page);
}
// Returns a copy. A change to it reaches the header through SetDescriptor, and in TIndexFile
// through SetSlot, which also marks the header as changed.
TIndexDescriptor TIndexFileHeader::Descriptor(int slot) const {
    return TIndexDescriptor(bytes_.data() + SlotOffset(slot));
}
int32_t TIndexFileHeader::RootPage(int slot) const {
    return TIndexDescriptor::RootPageOf(bytes_.data() + SlotOffset(slot));
}
void TIndexFileHeader::SetDescriptor(int slot, const TIndexDescriptor& descriptor) {
    std::memcpy(bytes_.data() + SlotOffset(slot), descriptor.Raw().data(), kIndexDescriptorSize);
}
int32_t TIndexFileHeader::RecordCount() const {
    return disk::Get<int32_t>(bytes_.data(), disk::idx::kRecordCountAt);
}
void TIndexFileHeader::SetRecordCount(int32_t count) {
    disk::Put(bytes_.data(), disk::idx::kRecordCountAt, count);
}

// ---- TIndexFile ----

namespace {

// Process-wide, so that no two file objects ever share a generation.
std::atomic<uint64_t> lastDescriptorGeneration{0};

// The index definitions of two headers, leaving out what every write changes (roots,
// free-page chains, the parameter chain).
bool SameIndexDefinitions(const TIndexFileHeader& a, const TIndexFileHeader& b) {
    if (a.SecondaryCount() != b.SecondaryCount() || a.NoPrimaryKey() != b.NoPrimaryKey()) {
        return false;
    }
    // All 33 slots are compared, including unused ones and the two system indexes. The page fields
    // are zeroed in local copies, so neither header is altered, and what remains is compared byte
    // for byte, the temporary flag included.
    for (int slot = 0; slot < kIndexSlotCount; ++slot) {
        TIndexDescriptor left = a.Descriptor(slot);
        TIndexDescriptor right = b.Descriptor(slot);
        for (TIndexDescriptor* d : {&left, &right}) {
            d->SetRootPage(0);
            d->SetFreePageHead(0);
            d->SetParameterChainPage(0);
        }
        if (left.Raw() != right.Raw()) {
            return false;
        }
    }
    return true;
}

}  // namespace

// The increment is atomic and yields the new value, so numbers start at 1 and do not repeat within
// the process. Whoever remembers a generation can tell by comparing it that the definitions may
// have changed; changes of root or free pages do not draw a new one.
void TIndexFile::NewDescriptorGeneration() {
    descriptorGeneration_ = ++lastDescriptorGeneration;
}

TIndexFile::TIndexFile() : pages_(pageStack_) {
    NewDescriptorGeneration();
}

TIndexFile::~TIndexFile() = default;

// Builds the whole header in memory, creates the file and then writes the header without raising
// the change counter. Page numbers start at 1, so 0 is left to mean "no page" in roots and chains.
void TIndexFile::CreateIndexFile(const std::string& fileName, const std::string& tableName,
                                 bool encrypted) {
    tableName_ = tableName;
    SetErrorName(tableName);
    encrypted_ = encrypted;
    header_ = TIndexFileHeader();
    header_.SetVersion(kTableFormatVersion);
    header_.SetNextPage(1);
    header_.SetDescriptor(kSysDeletedSlot, SysDeletedDescriptor());
    // A text index over no fields still carries its fixed key length, which VerifyDescriptors
    // expects in this slot even when the table has no text index.
    header_.SetDescriptor(kSysTextSlot, BuildTextIndexDescriptor({}, {}, tableName));
    // Until a primary index is set, slot 0 is empty: a table without a primary key.
    header_.SetNoPrimaryKey(true);
    headerChanged_ = true;
    NewDescriptorGeneration();
    // Cached pages are found by number alone, so pages left from a file this object handled before
    // would be taken for pages of the new one.
    DropPageCache();
    CreateFile(fileName, false, false);
    WriteHeaderBytes(false);
}

// Makes just the checks that need nothing beyond the header. Those that need the table's fields or
// the file's size are left to Verify, which the caller runs once it has the fields.
void TIndexFile::OpenIndexFile(const std::string& fileName, const std::string& tableName,
                               bool encrypted, bool exclusive) {
    tableName_ = tableName;
    SetErrorName(tableName);
    encrypted_ = encrypted;
    headerChanged_ = false;
    DropPageCache();
    Open(fileName, false, exclusive, false);
    ReadHeaderBytes(header_);
    NewDescriptorGeneration();
    if (header_.Version() != kTableFormatVersion) {
        RaiseEngineError(VAROZI_OLDVERSION, tableName_);
    }
    // Every user of the header walks the secondary slots by this count.
    if (header_.SecondaryCount() > kMaxSecondaryIndexes) {
        RaiseDamaged(VAROZI_HEADERCORRUPT);
    }
}

// The destination is filled before the length is known to be right. Apart from OpenIndexFile,
// callers therefore read into a local header, so that a failed read leaves header_ as it was.
void TIndexFile::ReadHeaderBytes(TIndexFileHeader& into) {
    // A file too short for its header reads short (no separate query of its size).
    if (ReadAt(0, into.Raw().data(), kIndexHeaderSize, true) != kIndexHeaderSize) {
        RaiseDamaged(VAROZI_HEADERCORRUPT);
    }
    // The same call with the same seed is made when the header is written; applying it a second
    // time restores the plain bytes.
    if (encrypted_) {
        ScrambleInPlace(into.Raw().data(), kIndexHeaderSize, kDataScrambleSeed);
    }
}

void TIndexFile::Verify(const std::vector<TFieldDescriptor>& fields) {
    VerifyDescriptors(fields);
    VerifyPageNumbers();
}

// Holds each stored descriptor against what the builders in index_descriptor.cpp would produce for
// these fields. It changes nothing, and the steps rely on corrupt() raising: code after a failed
// test uses the value that was tested.
void TIndexFile::VerifyDescriptors(const std::vector<TFieldDescriptor>& fields) {
    auto corrupt = [this]() { RaiseDamaged(VAROZI_HEADERCORRUPT); };
    if (header_.Version() != kTableFormatVersion) {
        RaiseEngineError(VAROZI_OLDVERSION, tableName_);
    }
    int secondaries = header_.SecondaryCount();
    if (secondaries > kMaxSecondaryIndexes) {
        corrupt();
    }

    TIndexDescriptor primary = header_.Descriptor(kPrimaryIndexSlot);
    // The primary index has no name. Uniqueness is demanded only when there is a key, because the
    // slot of a table without one is all zeros and so reads as non-unique.
    if (!primary.Name().empty() || (!header_.NoPrimaryKey() && !primary.Unique())) {
        corrupt();
    }

    std::vector<std::string> names;
    for (int slot = 1; slot <= secondaries; ++slot) {
        std::string name(disk::TrimBlanks(header_.Descriptor(slot).Name()));
        if (!IsValidNameStart(name)) {
            corrupt();
        }
        for (const std::string& other : names) {
            // Names are compared trimmed and without regard to case, as when an index is added; a
            // clash would make a lookup by name ambiguous.
            if (text::SameTextIgnoringCase(name, other)) {
                corrupt();
            }
        }
        names.push_back(name);
    }

    for (int slot = 0; slot <= secondaries; ++slot) {
        TIndexDescriptor d = header_.Descriptor(slot);
        if (d.FieldCount() > kMaxIndexFields) {
            corrupt();
        }
        // Used field numbers must come first, without gaps. Numbers 3, 0, 5 fail at the third
        // entry, which follows an empty one; a field count of 2 with numbers 3, 0 fails at the
        // second, which the count says is used.
        bool emptySeen = false;
        for (int i = 0; i < kMaxIndexFields; ++i) {
            bool used = d.FieldNumber(i) != 0;
            if ((used && emptySeen) || (!used && i < d.FieldCount())) {
                corrupt();
            }
            emptySeen = emptySeen || !used;
        }
        auto length = KeyPartsLength(d.FieldNumbers(), fields);
        bool keyless = slot == kPrimaryIndexSlot && header_.NoPrimaryKey();
        // A missing length is tested first, so the value is read only when there is one. A sum of
        // 0 means no fields, which is allowed solely for the primary slot of a table without a
        // key.
        if (!length || *length > kMaxKeyLength || (*length == 0 && !keyless)) {
            corrupt();
        }
        // The stored key length sizes every key and page entry: it must be what the data
        // file's fields make of the index (an index file of another table, or of another
        // version of this one, fails here).
        const int expected = *length == 0 ? 0 : *length + (d.Unique() ? 0 : kRowIdSuffixLength);
        // A non-unique index on one field of key width 20 must store 21 + 4 = 25, a unique one 21,
        // and a primary slot without a key 0.
        if (d.KeyLength() != expected) {
            corrupt();
        }
    }
    if (header_.Descriptor(kSysDeletedSlot).KeyLength() != kSysDeletedKeyLength ||
        header_.Descriptor(kSysTextSlot).KeyLength() != kSysTextKeyLength) {
        corrupt();
    }

    // A text index without fields passes, since the loop then has nothing to check. FieldNumbers
    // returns at most 16 entries even if the stored count is larger.
    TIndexDescriptor text = header_.Descriptor(kSysTextSlot);
    for (uint16_t number : text.FieldNumbers()) {
        if (number < 1 || number > fields.size() || !IsTextIndexable(fields[number - 1])) {
            corrupt();
        }
    }
}

void TIndexFile::VerifyPageNumbers() {
    auto corrupt = [this]() { RaiseDamaged(VAROZI_HEADERCORRUPT); };
    // The pages the header counts must be in the file (they are written before the header
    // that counts them); a count beyond it would send reads past its end.
    const int64_t pagesInFile =
        std::max<int64_t>(0, (Size() - static_cast<int64_t>(kIndexHeaderSize)) /
                                 static_cast<int64_t>(kIndexPageSize));
    // NextPage is the number the next new page will get, so the header counts one page fewer. With
    // 10 whole pages in the file, values from 1 to 11 are accepted; a file with more pages than
    // the header counts is accepted too.
    if (header_.NextPage() < 1 || header_.NextPage() - 1 > pagesInFile ||
        Size() > kMaxIndexFileBytes) {
        corrupt();
    }
    int32_t lastPage = header_.NextPage() - 1;
    // 0 is valid and means that there is no such page. All slots are checked, including those
    // beyond the secondary count, so no stored page number can point outside the counted pages.
    auto pageOk = [lastPage](int32_t page) { return page >= 0 && page <= lastPage; };
    for (int slot = 0; slot < kIndexSlotCount; ++slot) {
        TIndexDescriptor d = header_.Descriptor(slot);
        if (!pageOk(d.RootPage()) || !pageOk(d.FreePageHead()) || !pageOk(d.ParameterChainPage())) {
            corrupt();
        }
    }
}

// Marks the header as changed but draws no new generation. Callers that change an index definition
// do that themselves; those that merely move a root or chain leave it alone.
void TIndexFile::SetSlot(int slot, const TIndexDescriptor& descriptor) {
    header_.SetDescriptor(slot, descriptor);
    headerChanged_ = true;
}

void TIndexFile::SetPrimaryDescriptor(const TIndexDefinition& definition,
                                      const std::vector<TFieldDescriptor>& fields) {
    // A key counts as present only if the flag and the slot agree, so a primary key can be set
    // after CreateIndexFile but not replaced later.
    bool hasKey = !header_.NoPrimaryKey() && !header_.Descriptor(kPrimaryIndexSlot).IsEmpty();
    if (hasKey) {
        RaiseEngineError(VAROZI_PRIMARYKEYREDEFINE, tableName_);
    }
    // The descriptor is built before anything is stored, so a definition that is refused leaves
    // the header untouched. A definition without fields yields an empty descriptor, and the flag
    // then keeps saying that there is no key.
    TIndexDescriptor primary = BuildPrimaryIndexDescriptor(definition, fields, tableName_);
    SetSlot(kPrimaryIndexSlot, primary);
    header_.SetNoPrimaryKey(primary.IsEmpty());
    NewDescriptorGeneration();
}

// The result is in slot order, with slot 1 at position 0. The second bound keeps the loop out of
// the system slots, whatever the count says.
std::vector<TIndexDescriptor> TIndexFile::SecondaryDescriptors() const {
    std::vector<TIndexDescriptor> secondaries;
    for (int slot = 1; slot <= header_.SecondaryCount() && slot <= kMaxSecondaryIndexes; ++slot) {
        secondaries.push_back(header_.Descriptor(slot));
    }
    return secondaries;
}

int TIndexFile::AddSecondaryDescriptor(const TIndexDefinition& definition,
                                       const std::vector<TFieldDescriptor>& fields,
                                       bool temporary) {
    TIndexDescriptor descriptor =
        BuildSecondaryIndexDescriptor(definition, SecondaryDescriptors(), fields, tableName_);
    descriptor.SetTemporary(temporary);
    // The new index goes right after the last one. The builder has already refused when 30 are
    // present, so the slot is at most 30 and cannot reach Sys Deleted in slot 31.
    int slot = header_.SecondaryCount() + 1;
    SetSlot(slot, descriptor);
    header_.SetSecondaryCount(static_cast<uint8_t>(slot));
    NewDescriptorGeneration();
    return slot;
}

void TIndexFile::RemoveSecondaryDescriptor(int slot) {
    int count = header_.SecondaryCount();
    if (slot < 1 || slot > count) {
        RaiseEngineError(VAROZI_INVALIDINDEXDELETE, tableName_);
    }
    // Cached pages are filed by slot, and the slots after this one move down.
    WritePages();
    // The changed pages have to be written before this, while they still carry the slot number
    // that matches their descriptor; afterwards nothing of the old numbering is left in memory.
    DropPageCache();
    // Closes the gap. Removing slot 2 of 4 copies 3 to 2 and 4 to 3, then clears slot 4 and sets
    // the count to 3. Slot numbers held by callers for later indexes are stale from here on, which
    // the new generation signals.
    for (int i = slot; i < count; ++i) {
        header_.SetDescriptor(i, header_.Descriptor(i + 1));
    }
    header_.SetDescriptor(count, TIndexDescriptor());
    header_.SetSecondaryCount(static_cast<uint8_t>(count - 1));
    headerChanged_ = true;
    NewDescriptorGeneration();
}

void TIndexFile::SetTextIndexDescriptor(const std::vector<uint16_t>& fieldNumbers,
                                        const std::vector<TFieldDescriptor>& fields) {
    TIndexDescriptor text = BuildTextIndexDescriptor(fieldNumbers, fields, tableName_);
    TIndexDescriptor old = header_.Descriptor(kSysTextSlot);
    // The builder returns a descriptor without pages. Carrying the three page numbers over keeps
    // the existing tree, its free pages and the parameter chain reachable after the field list
    // changes.
    text.SetRootPage(old.RootPage());
    text.SetFreePageHead(old.FreePageHead());
    text.SetParameterChainPage(old.ParameterChainPage());
    SetSlot(kSysTextSlot, text);
    NewDescriptorGeneration();
}

// Changes a copy of the descriptor and stores it back, which marks the header for writing. The
// index definition stays the same, so the generation does too.
void TIndexFile::SetRootPage(int slot, int32_t page) {
    TIndexDescriptor d = header_.Descriptor(slot);
    d.SetRootPage(page);
    SetSlot(slot, d);
}

void TIndexFile::SetFreePageHead(int slot, int32_t page) {
    TIndexDescriptor d = header_.Descriptor(slot);
    d.SetFreePageHead(page);
    SetSlot(slot, d);
}

void TIndexFile::SetParameterChainPage(int32_t page) {
    TIndexDescriptor d = header_.Descriptor(kSysTextSlot);
    d.SetParameterChainPage(page);
    SetSlot(kSysTextSlot, d);
}

void TIndexFile::SetNextPage(int32_t page) {
    header_.SetNextPage(page);
    headerChanged_ = true;
}

void TIndexFile::SetRecordCount(int32_t count) {
    header_.SetRecordCount(count);
    headerChanged_ = true;
}

// Writes a copy of the header without the temporary indexes, while header_ keeps them. The counter
// is raised in header_ itself, so memory and file agree afterwards and RereadHeader does not take
// this object's own write for someone else's.
void TIndexFile::WriteHeaderBytes(bool incrementCounter) {
    if (incrementCounter) {
        header_.SetChangeCounter(header_.ChangeCounter() + 1);
    }
    header_.SetChangedMark(headerChanged_);
    // Temporary indexes live only in this process: the stored header leaves them out.
    TIndexFileHeader stored = header_;
    int kept = 0;
    // Permanent indexes move up over the temporary ones. With a permanent index in slots 1 and 3
    // and a temporary one in slot 2, the file gets the first in slot 1 and the third in slot 2,
    // has slots 3 to 30 cleared and a count of 2.
    for (int slot = 1; slot <= header_.SecondaryCount() && slot <= kMaxSecondaryIndexes; ++slot) {
        TIndexDescriptor d = header_.Descriptor(slot);
        if (!d.Temporary()) {
            stored.SetDescriptor(++kept, d);
        }
    }
    for (int slot = kept + 1; slot <= kMaxSecondaryIndexes; ++slot) {
        stored.SetDescriptor(slot, TIndexDescriptor());
    }
    stored.SetSecondaryCount(static_cast<uint8_t>(kept));
    // Scrambles the copy, so header_ stays readable in memory.
    if (encrypted_) {
        ScrambleInPlace(stored.Raw().data(), kIndexHeaderSize, kDataScrambleSeed);
    }
    WriteAt(0, stored.Raw().data(), kIndexHeaderSize);
    // Cleared after WriteAt has returned; if the write raises, the header still counts as changed
    // and is written by the next attempt.
    headerChanged_ = false;
    if (forceBufferFlush_) {
        Flush();
    }
}

void TIndexFile::WriteHeader(bool force) {
    if (headerChanged_ || force) {
        WriteHeaderBytes(true);
    }
}

// An equal counter means that nobody has written the header since, so the cached pages stay in
// use. Otherwise the stored header replaces the one in memory and the cache is dropped, so
// unwritten changes should be written or given up before the call.
bool TIndexFile::RereadHeader() {
    TIndexFileHeader fresh;
    ReadHeaderBytes(fresh);
    if (fresh.ChangeCounter() == header_.ChangeCounter()) {
        return false;
    }
    AdoptStoredHeader(fresh);
    return true;
}

// Only looks: unlike RereadHeader it leaves header_ and the page cache alone, so a caller can ask
// before deciding what to do with its own changes.
bool TIndexFile::StoredHeaderMoved() {
    TIndexFileHeader fresh;
    ReadHeaderBytes(fresh);
    return fresh.ChangeCounter() != header_.ChangeCounter();
}

// fresh is taken by value because this process's temporary indexes are added to it before it
// replaces header_.
void TIndexFile::AdoptStoredHeader(TIndexFileHeader fresh) {
    // Temporary indexes of this process stay known although the stored header omits them.
    int count = fresh.SecondaryCount();
    for (int slot = 1; slot <= header_.SecondaryCount() && slot <= kMaxSecondaryIndexes; ++slot) {
        TIndexDescriptor d = header_.Descriptor(slot);
        // A temporary index is placed after the stored ones: with 3 in the file, the first gets
        // slot 4, whatever slot it had before. If the stored header already fills all 30 slots,
        // the temporary index is no longer known.
        if (d.Temporary() && count < kMaxSecondaryIndexes) {
            fresh.SetDescriptor(++count, d);
        }
    }
    fresh.SetSecondaryCount(static_cast<uint8_t>(count));
    // Compared after the temporary indexes are merged in and before header_ is overwritten. The
    // generation thus changes if an index was added, removed or moved to another slot, but not if
    // only its pages changed.
    if (!SameIndexDefinitions(header_, fresh)) {
        NewDescriptorGeneration();
    }
    header_ = fresh;
    // Pages read under the old header may have been rewritten, freed or given to another index
    // since.
    DropPageCache();
}

// Adopts the stored header without comparing counters: this object's unwritten changes do not move
// the counter in the file, so RereadHeader would see equal values and keep them. The read comes
// first, so if it fails nothing has been discarded.
void TIndexFile::DiscardCachedChanges() {
    TIndexFileHeader fresh;
    ReadHeaderBytes(fresh);
    AdoptStoredHeader(fresh);
    headerChanged_ = false;
}

void TIndexFile::Write(const void* buffer, size_t n) {
    // While undo is active it has to be told the place and length before the bytes are replaced.
    // Seek(0, 1) asks for the current position without moving it, so the write below still lands
    // where the caller meant.
    if (undo_.Active()) {
        undo_.Before(*this, Seek(0, 1), n);
    }
    TFileHandler::Write(buffer, n);
}

// Removes the contents of all indexes, the two system ones included, but keeps their definitions,
// so no new generation is drawn. Page numbering starts again at 1, which is why cached pages must
// go before any new page is allocated.
void TIndexFile::Empty() {
    header_.SetNextPage(1);
    for (int slot = 0; slot < kIndexSlotCount; ++slot) {
        TIndexDescriptor d = header_.Descriptor(slot);
        d.SetRootPage(0);
        d.SetFreePageHead(0);
        d.SetParameterChainPage(0);
        header_.SetDescriptor(slot, d);
    }
    header_.SetRecordCount(0);
    headerChanged_ = true;
    DropPageCache();
    {
        // Write takes its place from the Seek before it, so the two run inside one section;
        // another user of the file in between could move the position.
        TFileSection section(*this);
        Seek(kIndexHeaderSize, 0);
        Write(nullptr, 0);
    }
    // Raises the change counter, so that other users of the file notice on their next RereadHeader
    // that their roots and cached pages are out of date.
    WriteHeaderBytes(true);
}

// ---- Pages ----

TPageFormat TIndexFile::PageFormat(int slot) const {
    return TPageFormat::Of(header_.Descriptor(slot), slot);
}

// Looks in the cache first and otherwise reads, unscrambles and decodes the page. The cache is
// keyed by page number alone, so the slot is compared separately: a page decoded in another
// index's key format must not be handed out.
TPageRef TIndexFile::GetPage(int slot, int32_t number) {
    TPageCache& cache = pages_;
    if (TPage* cached = cache.Find(number)) {
        if (cached->Slot() == slot) {
            return TPageRef(cached);
        }
        // Two indexes lead to one page: damage, which each index's own reading of the page
        // shows; one that is changed or in use cannot be read again.
        if (!cache.Drop(number)) {
            RaiseDamaged(VAROZI_INDEXCORRUPT);
        }
    }
    NoteBufferMiss();
    // Numbers come from other pages and from the header, so they are checked before being turned
    // into a file offset. With NextPage at 8, pages 1 to 7 are valid; 0 is the "no page" mark and
    // is refused here.
    if (number < 1 || number >= header_.NextPage()) {
        RaiseDamaged(VAROZI_INDEXCORRUPT);
    }
    // Trims to one below the limit to leave room for the page about to be inserted.
    cache.Trim(cachedPageLimit_ - 1);
    std::array<uint8_t, kIndexPageSize> bytes;
    ReadAt(PageOffset(number), bytes.data(), kIndexPageSize);
    if (encrypted_) {
        ScrambleInPlace(bytes.data(), kIndexPageSize, kDataScrambleSeed);
    }
    // Inserted only after the read has succeeded, so a failed read leaves no blank page in the
    // cache. If decoding fails the page is taken out again, or the next call would find it and
    // return it as good.
    TPage* page = cache.Insert(number);
    page->Reset(number, slot, PageFormat(slot));
    if (!page->Deserialize(bytes.data())) {
        cache.Remove(page);
        RaiseDamaged(VAROZI_INDEXCORRUPT);
    }
    return TPageRef(page);
}

// Reuses the head of the index's own free list if there is one and otherwise extends the
// numbering. Either way the page comes back empty and marked as changed.
TPageRef TIndexFile::AllocatePage(int slot) {
    TPageCache& cache = pages_;
    int32_t head = FreePageHead(slot);
    if (head != 0) {
        TPageRef page = GetPage(slot, head);
        if (page->Count() != 0) {
            // A page in use on the free list: handing it out would overwrite its entries.
            RaiseDamaged(VAROZI_INDEXCORRUPT);
        }
        // The link to the next free page has to be read before Reset prepares the page for its new
        // use.
        SetFreePageHead(slot, page->Next());
        page->Reset(head, slot, PageFormat(slot));
        page->SetChanged(true);
        return page;
    }
    int32_t number = header_.NextPage();
    // Tests both the highest page number and the byte at which the page would end. The test
    // precedes SetNextPage, so a refusal leaves the header as it was.
    if (number > kMaxIndexPageNumber ||
        PageOffset(number) + static_cast<int64_t>(kIndexPageSize) > kMaxIndexFileBytes) {
        RaiseEngineError(VAROZI_TABLEFULL, tableName_);
    }
    SetNextPage(number + 1);
    cache.Trim(cachedPageLimit_ - 1);
    TPage* page = cache.Insert(number);
    page->Reset(number, slot, PageFormat(slot));
    // The file does not grow here; the new page reaches it through WritePages. Without the mark an
    // untouched page would not be written, and the header could count a page that the file does
    // not hold, which VerifyPageNumbers refuses.
    page->SetChanged(true);
    return TPageRef(page);
}

// Puts the page at the front of its index's free list. If the list starts at 7, freeing page 12
// links 12 to 7 and makes 12 the head, so AllocatePage hands out 12 next. Slot and type are read
// before Reset and the type is put back; the entries must be gone, because AllocatePage treats a
// free page with entries as damage.
void TIndexFile::FreePage(TPage& page) {
    int slot = page.Slot();
    TPageType type = page.Type();
    page.Reset(page.Number(), slot, PageFormat(slot));
    page.SetType(type);
    page.SetNext(FreePageHead(slot));
    page.SetChanged(true);
    SetFreePageHead(slot, page.Number());
}

// Joins changed pages with consecutive numbers into one write: pages 4, 5, 6 and 9 take two
// writes, one of three pages and one of a single page.
void TIndexFile::WritePages() {
    std::vector<TPage*> changed = pages_.ChangedPages();
    std::vector<uint8_t> run;
    size_t first = 0;
    while (first < changed.size()) {
        size_t last = first + 1;
        while (last < changed.size() &&
               changed[last]->Number() == changed[last - 1]->Number() + 1) {
            ++last;
        }
        run.assign((last - first) * kIndexPageSize, 0);
        for (size_t i = first; i < last; ++i) {
            uint8_t* out = run.data() + (i - first) * kIndexPageSize;
            changed[i]->Serialize(out);
            // Scrambled page by page, since GetPage reads and unscrambles single pages. This
            // happens in the output buffer, so the cached page stays readable.
            if (encrypted_) {
                ScrambleInPlace(out, kIndexPageSize, kDataScrambleSeed);
            }
        }
        WriteAt(PageOffset(changed[first]->Number()), run.data(), run.size());
        // The marks are cleared after the run has been written. If WriteAt raises, its pages still
        // count as changed and a later call writes them again.
        for (size_t i = first; i < last; ++i) {
            changed[i]->SetChanged(false);
        }
        first = last;
    }
}

// Pages go before the header: if the work stops in between, the file holds pages the header does
// not count yet, which VerifyPageNumbers accepts, and not a header that counts pages the file
// lacks.
void TIndexFile::WriteChanges() {
    WritePages();
    WriteHeader();
}

size_t TIndexFile::ChangedPageCount() const {
    return pages_.ChangedCount();
}

// Trims to the full limit, while GetPage and AllocatePage go one lower because they are about to
// add a page.
void TIndexFile::TrimPageCache() {
    pages_.Trim(cachedPageLimit_);
}

// Does not write anything first. A caller that wants to keep changed pages has to call WritePages
// before, as RemoveSecondaryDescriptor does.
void TIndexFile::DropPageCache() {
    pages_.Clear();
}

}  // namespace kestrio::engine
