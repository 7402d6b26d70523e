// The BLOB file: the header, block I/O through the cache, block allocation and the free-block
// chain, and reading and writing whole values.
#include "engine/storage/blob_file.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_set>

#include "engine/storage/disk_layout.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/storage_types.h"
#include "engine/storage/table_cipher.h"

namespace kestrio::engine {

uint32_t TBlobFileHeader::ChangeCounter() const {
    return disk::Get<uint32_t>(bytes_.data(), disk::kChangeCounterAt);
}
void TBlobFileHeader::SetChangeCounter(uint32_t counter) {
    disk::Put(bytes_.data(), disk::kChangeCounterAt, counter);
}
int32_t TBlobFileHeader::FreeBlockHead() const {
    return disk::Get<int32_t>(bytes_.data(), disk::blb::kFreeBlockHeadAt);
}
void TBlobFileHeader::SetFreeBlockHead(int32_t block) {
    disk::Put(bytes_.data(), disk::blb::kFreeBlockHeadAt, block);
}
int32_t TBlobFileHeader::NextBlock() const {
    return disk::Get<int32_t>(bytes_.data(), disk::blb::kNextBlockAt);
}
void TBlobFileHeader::SetNextBlock(int32_t block) {
    disk::Put(bytes_.data(), disk::blb::kNextBlockAt, block);
}

int32_t NextBlobIdentifier(int32_t last) {
    return last <= 0 || last == std::numeric_limits<int32_t>::max() ? 1 : last + 1;
}

void TBlobFile::CreateBlobFile(const std::string& fileName, const std::string& tableName,
                               uint32_t blockSize, bool encrypted) {
    tableName_ = tableName;
    SetErrorName(tableName);
    blockSize_ = blockSize;
    encrypted_ = encrypted;
    header_ = TBlobFileHeader();
    header_.SetVersion(kTableFormatVersion);
    header_.SetNextBlock(1);
    headerChanged_ = true;
    takenFromFreeChain_.clear();
    ResetCache();
    CreateFile(fileName, false, false);
    WriteHeaderBytes(false);
}

void TBlobFile::OpenBlobFile(const std::string& fileName, const std::string& tableName,
                             uint32_t blockSize, bool encrypted, bool exclusive) {
    tableName_ = tableName;
    SetErrorName(tableName);
    blockSize_ = blockSize;
    encrypted_ = encrypted;
    headerChanged_ = false;
    takenFromFreeChain_.clear();
    if (blockSize < kMinBlobBlockSize || blockSize > kMaxBlobBlockSize) {
        // No size the engine creates: every block read would allocate and fill that much.
        RaiseEngineError(VAROZI_HEADERCORRUPT, tableName_);
    }
    ResetCache();
    Open(fileName, false, exclusive, false);
    ReadHeaderBytes(header_);
    if (header_.Version() != kTableFormatVersion) {
        RaiseEngineError(VAROZI_OLDVERSION, tableName_);
    }
}

void TBlobFile::ReadHeaderBytes(TBlobFileHeader& into) {
    // A file too short for its header reads short (no separate query of its size).
    if (ReadAt(0, into.Raw().data(), kBlobHeaderSize, true) != kBlobHeaderSize) {
        RaiseEngineError(VAROZI_HEADERCORRUPT, tableName_);
    }
    if (encrypted_) {
        ScrambleInPlace(into.Raw().data(), kBlobHeaderSize, kDataScrambleSeed);
    }
}

void TBlobFile::Verify() {
    if (header_.Version() != kTableFormatVersion) {
        RaiseEngineError(VAROZI_OLDVERSION, tableName_);
    }
    int32_t lastBlock = LastBlock();
    int32_t head = header_.FreeBlockHead();
    bool headOk = lastBlock <= 0 ? head == 0 : head >= 0 && head <= lastBlock;
    // The blocks the header counts must be in the file (they are written before the header);
    // the block size comes from the data file's header and is checked there.
    const int64_t blocksInFile =
        std::max<int64_t>(0, (Size() - static_cast<int64_t>(kBlobHeaderSize)) / BlockSize());
    if (lastBlock < 0 || !headOk || lastBlock > blocksInFile || Size() > kMaxFileSize) {
        RaiseDamaged(VAROZI_HEADERCORRUPT);
    }
}

void TBlobFile::SetFreeBlockHead(int32_t block) {
    header_.SetFreeBlockHead(block);
    headerChanged_ = true;
}

void TBlobFile::SetNextBlock(int32_t block) {
    header_.SetNextBlock(block);
    headerChanged_ = true;
}

void TBlobFile::WriteHeaderBytes(bool incrementCounter) {
    // The new header takes effect only once it is on the file: a failed write must not leave
    // a counter that another process's header could be mistaken for.
    TBlobFileHeader written = header_;
    if (incrementCounter) {
        written.SetChangeCounter(written.ChangeCounter() + 1);
    }
    written.SetChangedMark(headerChanged_);
    if (encrypted_) {
        auto stored = ScrambledCopy(written.Raw().data(), kBlobHeaderSize, kDataScrambleSeed);
        WriteAt(0, stored.data(), stored.size());
    } else {
        WriteAt(0, written.Raw().data(), kBlobHeaderSize);
    }
    header_ = written;
    headerChanged_ = false;
    // The header on the file no longer names the blocks taken from its chain.
    takenFromFreeChain_.clear();
    if (forceBufferFlush_) {
        Flush();
    }
}

void TBlobFile::WriteHeader(bool force) {
    if (headerChanged_ || force) {
        WriteHeaderBytes(true);
    }
}

bool TBlobFile::RereadHeader() {
    TBlobFileHeader fresh;
    ReadHeaderBytes(fresh);
    if (fresh.ChangeCounter() == header_.ChangeCounter()) {
        return false;
    }
    header_ = fresh;
    takenFromFreeChain_.clear();
    DropCachedBlocks();
    return true;
}

bool TBlobFile::StoredHeaderMoved() {
    TBlobFileHeader fresh;
    ReadHeaderBytes(fresh);
    return fresh.ChangeCounter() != header_.ChangeCounter();
}

void TBlobFile::Empty() {
    if (cache_) {
        cache_->Clear();
    }
    takenFromFreeChain_.clear();
    deferred_.clear();
    header_.SetFreeBlockHead(0);
    header_.SetNextBlock(1);
    headerChanged_ = true;
    {
        TFileSection section(*this);
        Seek(kBlobHeaderSize, 0);
        Write(nullptr, 0);
    }
    WriteHeaderBytes(true);
}

void TBlobFile::Close() {
    if (cache_) {
        cache_->Clear();
    }
    takenFromFreeChain_.clear();
    TFileHandler::Close();
}

// ---- Blocks ----

void TBlobFile::SetBlockBufferLimits(const TBlockBufferLimits& limits) {
    limits_ = limits;
    if (cache_) {
        size_t capacity = std::min(limits_.bytes / blockSize_, limits_.count);
        cache_->SetCapacity(capacity);
    }
}

void TBlobFile::ResetCache() {
    size_t capacity = std::min(limits_.bytes / blockSize_, limits_.count);
    cache_ = std::make_unique<TBlockCache>(blockSize_, capacity, tableName_);
}

TBlockCache& TBlobFile::RequireCache() {
    if (!cache_) {
        ResetCache();
    }
    return *cache_;
}

void TBlobFile::Corrupt() const {
    RaiseDamaged(VAROZI_MEMOCORRUPT);
}

void TBlobFile::CheckLink(int32_t block) const {
    if (block < 1 || block > LastBlock()) {
        Corrupt();
    }
}

void TBlobFile::CheckAppendLimits(int32_t block) const {
    int64_t end = static_cast<int64_t>(kBlobHeaderSize) + static_cast<int64_t>(block) * blockSize_;
    if (block > kMaxBlocks || end > kMaxFileSize) {
        RaiseEngineError(VAROZI_TABLEFULL, tableName_);
    }
}

TBlock& TBlobFile::AppendBlock() {
    int32_t number = NextBlock();
    CheckAppendLimits(number);
    TBlock& block = RequireCache().Insert(number);
    block.MarkChanged();
    SetNextBlock(number + 1);
    return block;
}

TBlock& TBlobFile::GetBlock(int32_t number, int32_t blocksWanted) {
    TBlockCache& cache = RequireCache();
    if (number == NextBlock()) {
        return AppendBlock();
    }
    CheckLink(number);
    if (TBlock* cached = cache.Find(number)) {
        return *cached;
    }
    // A miss right after the last read run reads on in bulk; anywhere else only what the
    // caller knows it needs, so that random access does not fill the cache with other
    // values' blocks.
    const int64_t bulk = std::max<int64_t>(1, kReadAheadBytes / blockSize_);
    int64_t count = blocksWanted > 0 ? std::min<int64_t>(blocksWanted, bulk)
                                     : (number == lastReadEnd_ ? bulk : 1);
    count = std::min<int64_t>(count, LastBlock() - number + 1);
    // Reading more than the cache keeps would evict what was just read.
    count = std::min<int64_t>(count, static_cast<int64_t>(cache.Capacity()));
    NoteBufferMiss();
    ReadBlocks(number, static_cast<int32_t>(count));
    TBlock* block = cache.Find(number);
    if (!block) {
        Corrupt();
    }
    return *block;
}

void TBlobFile::ReadBlocks(int32_t first, int32_t count) {
    TBlockCache& cache = RequireCache();
    std::vector<uint8_t> buffer(static_cast<size_t>(count) * blockSize_);
    // Blocks near the end may exist only in this cache so far (appended, not yet written), so
    // a short read is fine as long as the block asked for is whole.
    size_t got = ReadAt(BlockOffset(first), buffer.data(), buffer.size(), true);
    size_t whole = got / blockSize_;
    if (whole == 0) {
        RaiseEngineError(VAROZI_READERR, ErrorName());
    }
    lastReadEnd_ = first + static_cast<int32_t>(whole);
    // The block asked for goes in last, so that it is the most recent and outlives the rest.
    for (size_t i = whole; i-- > 0;) {
        int32_t number = first + static_cast<int32_t>(i);
        const uint8_t* stored = buffer.data() + i * blockSize_;
        if (TBlock* cached = cache.Peek(number)) {
            if (!cached->Changed() && cached->UseCount() == 0) {
                cached->LoadFrom(stored, encrypted_);
            }
            continue;
        }
        cache.Insert(number).LoadFrom(stored, encrypted_);
    }
}

void TBlobFile::ReadValuesAhead(const std::vector<TBlobReference>& values) {
    TBlockCache& cache = RequireCache();
    const int32_t last = LastBlock();
    // Blocks this may still read: a part of the cache, so that nothing read here is evicted
    // before its value is read.
    int64_t budget = std::min<int64_t>(kValuesAheadBytes / blockSize_,
                                       static_cast<int64_t>(cache.Capacity() / 4));
    std::vector<int32_t> firsts;
    for (const TBlobReference& value : values) {
        if (value.firstBlock >= 1 && value.firstBlock <= last &&
            cache.Peek(value.firstBlock) == nullptr) {
            firsts.push_back(value.firstBlock);
        }
    }
    std::sort(firsts.begin(), firsts.end());
    firsts.erase(std::unique(firsts.begin(), firsts.end()), firsts.end());
    firsts.resize(
        std::min<size_t>(firsts.size(), static_cast<size_t>(std::max<int64_t>(budget, 0))));
    if (firsts.empty()) {
        return;
    }
    NoteBufferMiss();
    for (size_t at = 0; at < firsts.size();) {
        size_t end = at + 1;
        while (end < firsts.size() && firsts[end] == firsts[end - 1] + 1) {
            ++end;
        }
        ReadBlocks(firsts[at], static_cast<int32_t>(end - at));
        at = end;
    }
    budget -= static_cast<int64_t>(firsts.size());
    // The rest of each chain, in runs. A link that does not fit ends the read-ahead of that
    // value; reading the value reports it.
    const size_t payload = PayloadSize();
    for (const TBlobReference& value : values) {
        const TBlock* first = cache.Peek(value.firstBlock);
        if (first == nullptr || first->BlobId() != value.blobId || first->TotalLength() < 0) {
            continue;
        }
        int64_t remaining =
            (static_cast<int64_t>(first->TotalLength()) + static_cast<int64_t>(payload) - 1) /
                static_cast<int64_t>(payload) -
            1;
        int32_t next = first->NextBlock();
        while (remaining > 0 && next >= 1 && next <= last) {
            const TBlock* block = cache.Peek(next);
            if (block == nullptr) {
                if (budget <= 0) {
                    return;
                }
                const int64_t count = std::min({remaining, budget, int64_t{last - next + 1}});
                ReadBlocks(next, static_cast<int32_t>(count));
                budget -= count;
                block = cache.Peek(next);
            }
            if (block == nullptr || block->BlobId() != value.blobId) {
                break;
            }
            --remaining;
            next = block->NextBlock();
        }
    }
}

bool TBlobFile::IsUsableFreeLink(int32_t link) {
    if (link < 1 || link > LastBlock() || takenFromFreeChain_.count(link) != 0) {
        return false;
    }
    const TBlock* cached = RequireCache().Peek(link);
    if (cached == nullptr && BlockOffset(link) + static_cast<int64_t>(blockSize_) > Size()) {
        return false;  // counted by the header, never written
    }
    // A block that carries an identifier holds (or held, unfinished) a value: taking it could
    // hand out blocks a record names.
    return (cached != nullptr ? cached->BlobId() : GetBlock(link, 1).BlobId()) == 0;
}

TBlock& TBlobFile::AllocateBlock() {
    int32_t head = FreeBlockHead();
    if (head != 0 && !IsUsableFreeLink(head)) {
        SetFreeBlockHead(0);  // what lies beyond is leaked, not followed
        head = 0;
    }
    if (head == 0) {
        return AppendBlock();
    }
    TBlock& block = GetBlock(head, 1);
    TBlockPin pin(block);  // reading the next free block must not evict this one
    takenFromFreeChain_.insert(head);
    const int32_t next = block.NextBlock();
    SetFreeBlockHead(next != 0 && IsUsableFreeLink(next) ? next : 0);
    block.Clear();
    block.MarkChanged();
    return block;
}

void TBlobFile::FreeBlock(TBlock& block) {
    TBlockPin pin(block);  // looking at the head must not evict this one
    int32_t head = FreeBlockHead();
    if (head != 0 && head != block.Number() && !IsUsableFreeLink(head)) {
        head = 0;
    }
    takenFromFreeChain_.erase(block.Number());
    // Zero header and payload: identifier 0 is the free mark, and what the value held is gone.
    block.Clear();
    block.SetNextBlock(head == block.Number() ? 0 : head);
    SetFreeBlockHead(block.Number());
    block.MarkChanged();
}

std::vector<TBlock*> TBlobFile::CollectChain(int32_t firstBlock, int32_t blobId,
                                             bool checkIdentifiers, std::vector<TBlockPin>& pins) {
    std::vector<TBlock*> chain;
    std::unordered_set<int32_t> seen;
    int64_t remaining = 0;  // blocks the value still needs, from the first block's length
    for (int32_t number = firstBlock; number != 0;) {
        CheckLink(number);
        if (!seen.insert(number).second) {
            Corrupt();  // the chain runs in a circle
        }
        TBlock& block = GetBlock(number, static_cast<int32_t>(std::clamp<int64_t>(
                                             remaining, 0, std::numeric_limits<int32_t>::max())));
        if (block.UseCount() > 0 || (checkIdentifiers && block.BlobId() != blobId)) {
            Corrupt();
        }
        if (chain.empty() && block.TotalLength() > 0) {
            remaining = (static_cast<int64_t>(block.TotalLength()) + PayloadSize() - 1) /
                        static_cast<int64_t>(PayloadSize());
        }
        --remaining;
        pins.emplace_back(block);
        chain.push_back(&block);
        number = block.NextBlock();
    }
    return chain;
}

void TBlobFile::FreeChain(int32_t firstBlock, int32_t blobId, bool checkIdentifiers) {
    std::vector<TBlockPin> pins;
    std::vector<TBlock*> chain = CollectChain(firstBlock, blobId, checkIdentifiers, pins);
    for (TBlock* block : chain) {
        Release(*block);
    }
}

void TBlobFile::FreeChains(const std::vector<TBlobReference>& chains) {
    // A block in two chains is still pinned by the first when the second reaches it: 8963.
    std::vector<TBlockPin> pins;
    std::vector<TBlock*> blocks;
    for (const TBlobReference& chain : chains) {
        if (chain.firstBlock != 0) {
            std::vector<TBlock*> one = CollectChain(chain.firstBlock, chain.blobId, true, pins);
            blocks.insert(blocks.end(), one.begin(), one.end());
        }
    }
    for (TBlock* block : blocks) {
        Release(*block);
    }
}

void TBlobFile::WriteRun(TBlock* const* blocks, size_t count) {
    std::vector<uint8_t> stored(count * blockSize_);
    for (size_t i = 0; i < count; ++i) {
        blocks[i]->StoreTo(stored.data() + i * blockSize_, encrypted_);
    }
    WriteAt(BlockOffset(blocks[0]->Number()), stored.data(), stored.size());
    for (size_t i = 0; i < count; ++i) {
        blocks[i]->ClearChanged();
    }
}

void TBlobFile::WriteRuns(const std::vector<TBlock*>& sorted) {
    const size_t maxRun = std::max<size_t>(1, kMaxWriteBytes / blockSize_);
    for (size_t start = 0; start < sorted.size();) {
        size_t end = start + 1;
        while (end < sorted.size() && end - start < maxRun &&
               sorted[end]->Number() == sorted[end - 1]->Number() + 1) {
            ++end;
        }
        WriteRun(sorted.data() + start, end - start);
        start = end;
    }
}

void TBlobFile::WriteChangedBlocks() {
    if (!cache_) {
        return;
    }
    // First what no header on the file leads to as free: new blocks past its count, blocks
    // just freed (the header that chains them comes after), blocks of values. Then the header,
    // and only then the blocks it stopped naming as free, so that a kill at any point leaves a
    // chain of blocks that are free on the file.
    std::vector<TBlock*> first;
    std::vector<TBlock*> afterHeader;
    for (TBlock* block : cache_->ChangedBlocks()) {
        (takenFromFreeChain_.count(block->Number()) != 0 ? afterHeader : first).push_back(block);
    }
    WriteRuns(first);
    if (!afterHeader.empty()) {
        if (!first.empty() && forceBufferFlush_) {
            Flush();  // the device must not see the header before what it leads to
        }
        WriteHeaderBytes(true);
        WriteRuns(afterHeader);
    }
    if ((!first.empty() || !afterHeader.empty()) && forceBufferFlush_) {
        Flush();
    }
}

void TBlobFile::TrimCache() {
    if (!cache_) {
        return;
    }
    cache_->EvictDownTo(cache_->Capacity());
    // Changed blocks wait outside the capacity, up to as many again; then they go in runs.
    if (cache_->ChangedCount() > cache_->Capacity()) {
        WriteChangedBlocks();
        cache_->EvictDownTo(cache_->Capacity());
    }
}

void TBlobFile::DropCachedBlocks() {
    if (cache_) {
        cache_->DropUnchanged();
    }
}

// ---- Values ----

std::vector<uint8_t> TBlobFile::ReadValue(const TBlobReference& stored) {
    std::vector<uint8_t> value;
    if (stored.firstBlock == 0) {
        return value;
    }
    CheckLink(stored.firstBlock);
    const size_t payload = PayloadSize();
    // The length is in the first block; a short value most likely lies in the blocks after it.
    TBlock* block =
        &GetBlock(stored.firstBlock,
                  static_cast<int32_t>(std::max<size_t>(1, kShortValueBytes / blockSize_)));
    if (block->BlobId() != stored.blobId) {
        RaiseEngineError(VAROZI_KEYORRECDELETED, tableName_);
    }
    if (block->TotalLength() < 0) {
        RaiseEngineError(VAROZI_INVALIDBLOBLEN, tableName_);
    }
    const size_t length = static_cast<size_t>(block->TotalLength());
    // A damaged length must not make us reserve more than the file can hold.
    value.reserve(std::min(length, payload * static_cast<size_t>(LastBlock())));
    int64_t blocksVisited = 1;
    for (;;) {
        if (block->UsedBytes() > payload) {
            RaiseEngineError(VAROZI_INVALIDBLOBLEN, tableName_);
        }
        size_t asked = std::min(payload, length - value.size());
        size_t given = std::min<size_t>(asked, block->UsedBytes());
        value.insert(value.end(), block->Payload(), block->Payload() + given);
        if (value.size() == length || given < asked || given == 0) {
            break;
        }
        int32_t next = block->NextBlock();
        CheckLink(next);
        if (++blocksVisited > LastBlock()) {
            Corrupt();  // more blocks than the file has: the chain runs in a circle
        }
        int64_t stillNeeded = static_cast<int64_t>((length - value.size() + payload - 1) / payload);
        block = &GetBlock(next, static_cast<int32_t>(std::min<int64_t>(
                                    stillNeeded, std::numeric_limits<int32_t>::max())));
        if (block->BlobId() != stored.blobId) {
            RaiseEngineError(VAROZI_KEYORRECDELETED, tableName_);
        }
    }
    if (value.size() != length) {
        RaiseEngineError(VAROZI_ENDOFBLOB, tableName_);
    }
    return value;
}

int32_t TBlobFile::WriteValue(const TBlobReference& old, int32_t newBlobId, const uint8_t* data,
                              size_t length) {
    if (length > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        RaiseEngineError(VAROZI_INVALIDBLOBLEN, tableName_);
    }
    // First everything that can fail, with nothing changed yet: the old chain read and
    // checked, the free blocks that will be taken read, the growth of the file checked.
    std::vector<TBlockPin> pins;
    std::vector<TBlock*> oldChain;
    if (old.firstBlock != 0) {
        oldChain = CollectChain(old.firstBlock, old.blobId, true, pins);
    }
    if (length == 0) {
        for (TBlock* block : oldChain) {
            Release(*block);
        }
        return 0;
    }
    const size_t payload = PayloadSize();
    const size_t needed = (length + payload - 1) / payload;
    const size_t reused = deferring_ ? 0 : std::min(needed, oldChain.size());
    size_t fromFreeChain = 0;
    {
        std::unordered_set<int32_t> seen;
        for (TBlock* block : oldChain) {
            seen.insert(block->Number());
        }
        // The same links AllocateBlock will follow: the walk stops where it would append. A
        // free chain in a circle or through the old value ends at the repeated block.
        for (int32_t number = FreeBlockHead(); fromFreeChain < needed - reused && number != 0 &&
                                               !seen.count(number) && IsUsableFreeLink(number);
             ++fromFreeChain) {
            seen.insert(number);
            TBlock& block = GetBlock(number, 1);
            pins.emplace_back(block);
            number = block.NextBlock();
        }
    }
    const size_t appended = needed - reused - fromFreeChain;
    if (appended > 0) {
        int64_t lastNew = static_cast<int64_t>(NextBlock()) + static_cast<int64_t>(appended) - 1;
        CheckAppendLimits(static_cast<int32_t>(std::min<int64_t>(lastNew, kMaxBlocks + 1LL)));
    }

    // Then the write itself, which takes only blocks already in the cache or new ones.
    TBlock* block = reused > 0 ? oldChain[0] : &AllocateBlock();
    const int32_t firstBlock = block->Number();
    block->SetPreviousBlock(0);
    block->SetBlobId(newBlobId);
    block->SetTotalLength(static_cast<int32_t>(length));
    size_t written = 0;
    for (size_t index = 1;; ++index) {
        size_t n = std::min(payload, length - written);
        std::memcpy(block->Payload(), data + written, n);
        std::memset(block->Payload() + n, 0, payload - n);
        block->SetUsedBytes(static_cast<uint16_t>(n));
        block->MarkChanged();
        written += n;
        if (written == length) {
            break;
        }
        TBlock* next = index < reused ? oldChain[index] : &AllocateBlock();
        block->SetNextBlock(next->Number());
        next->SetPreviousBlock(block->Number());
        next->SetBlobId(newBlobId);
        next->SetTotalLength(0);
        block = next;
    }
    block->SetNextBlock(0);
    for (size_t i = reused; i < oldChain.size(); ++i) {
        Release(*oldChain[i]);
    }
    return firstBlock;
}

// ---- Write order and undo ----

void TBlobFile::Release(TBlock& block) {
    if (deferring_) {
        deferred_.push_back(block.Number());
    } else {
        FreeBlock(block);
    }
}

void TBlobFile::DeferFrees() {
    deferring_ = true;
    deferred_.clear();
}

void TBlobFile::FreeDeferredBlocks() {
    deferring_ = false;
    std::vector<int32_t> blocks;
    blocks.swap(deferred_);
    // In file order: the reads of blocks no longer cached run forward.
    std::sort(blocks.begin(), blocks.end());
    for (int32_t number : blocks) {
        // Freeing clears the identifier: a reader still holding the old reference then finds
        // another one and knows the value was replaced (8708), as if it had been written over.
        FreeBlock(GetBlock(number, 1));
        // No record on the file names these blocks any more, so a long list of them may be
        // written as it goes (the header that chains them comes last).
        TrimCache();
    }
}

void TBlobFile::DropDeferredFrees() {
    deferring_ = false;
    deferred_.clear();
}

void TBlobFile::DiscardCachedChanges() {
    if (cache_) {
        cache_->Clear();
    }
    ReadHeaderBytes(header_);
    headerChanged_ = false;
    takenFromFreeChain_.clear();
    DropDeferredFrees();
}

void TBlobFile::Write(const void* buffer, size_t n) {
    if (undo_.Active()) {
        undo_.Before(*this, Seek(0, 1), n);
    }
    TFileHandler::Write(buffer, n);
}

}  // namespace kestrio::engine
