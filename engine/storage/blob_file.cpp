// The BLOB-file header: creation, the checks at open and header writes.
#include "engine/storage/blob_file.h"

#include "engine/storage/disk_layout.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/storage_types.h"
#include "engine/storage/table_cipher.h"

namespace kestrio::engine {

uint32_t TBlobFileHeader::ChangeCounter() const {
    return disk::Get<uint32_t>(bytes_.data(), 0);
}
void TBlobFileHeader::SetChangeCounter(uint32_t counter) {
    disk::Put(bytes_.data(), 0, counter);
}
int32_t TBlobFileHeader::FreeBlockHead() const {
    return disk::Get<int32_t>(bytes_.data(), 9);
}
void TBlobFileHeader::SetFreeBlockHead(int32_t block) {
    disk::Put(bytes_.data(), 9, block);
}
int32_t TBlobFileHeader::NextBlock() const {
    return disk::Get<int32_t>(bytes_.data(), 13);
}
void TBlobFileHeader::SetNextBlock(int32_t block) {
    disk::Put(bytes_.data(), 13, block);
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
    Open(fileName, false, exclusive, false);
    ReadHeaderBytes(header_);
    if (header_.Version() != kTableFormatVersion) {
        RaiseEngineError(VAROZI_OLDVERSION, tableName_);
    }
}

void TBlobFile::ReadHeaderBytes(TBlobFileHeader& into) {
    if (Size() < static_cast<int64_t>(kBlobHeaderSize)) {
        RaiseEngineError(VAROZI_HEADERCORRUPT, tableName_);
    }
    ReadAt(0, into.Raw().data(), kBlobHeaderSize);
    if (encrypted_) {
        ScrambleInPlace(into.Raw().data(), kBlobHeaderSize, kDataScrambleSeed);
    }
}

void TBlobFile::Verify() {
    if (header_.Version() != kTableFormatVersion) {
        RaiseEngineError(VAROZI_OLDVERSION, tableName_);
    }
    int32_t lastBlock = header_.NextBlock() - 1;
    int32_t head = header_.FreeBlockHead();
    bool headOk = lastBlock <= 0 ? head == 0 : head >= 0 && head <= lastBlock;
    if (lastBlock < 0 || !headOk) {
        RaiseEngineError(VAROZI_HEADERCORRUPT, tableName_);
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
    if (incrementCounter) {
        header_.SetChangeCounter(header_.ChangeCounter() + 1);
    }
    header_.SetChangedMark(headerChanged_);
    if (encrypted_) {
        auto stored = ScrambledCopy(header_.Raw().data(), kBlobHeaderSize, kDataScrambleSeed);
        WriteAt(0, stored.data(), stored.size());
    } else {
        WriteAt(0, header_.Raw().data(), kBlobHeaderSize);
    }
    headerChanged_ = false;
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
    return true;
}

void TBlobFile::Empty() {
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

}  // namespace kestrio::engine
