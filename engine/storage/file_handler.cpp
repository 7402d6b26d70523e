// TFileHandler: exact-length I/O, error reporting and whole-file copies over the file
// objects of TFileList.
//
// A compressed copy is a run of frames, one per 64 KB chunk of the original: the
// chunk's length (u32, little-endian), the length of its zlib stream (u32) and the
// stream.
#include "engine/storage/file_handler.h"

#include <algorithm>

#include "engine/storage/compression.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/file_list.h"
#include "engine/storage/write_capture.h"
#include "platform/os/path.h"
#include "platform/os/system_error.h"

namespace kestrio::engine {

namespace {

// Carries out a handler's work on the file object it shares through TFileList: opening and
// creating go through Adopt, which turns a negative result into an engine error or takes over the
// object and its handle number. Read and Write then act at the handle's own position, and ReadAt
// and WriteAt join the seek to the transfer inside the object's critical section. While a capture
// is set, the held writes are laid over what the file contains and the real handle supplies just
// the position. The copies are built from these same calls, so CopyTo also copies writes still
// held in a capture.
constexpr size_t kFrameHeaderSize = 8;
// A chunk's stream is never much longer than the chunk; anything longer is damage.
constexpr size_t kMaxFrameStream = 2 * TFileHandler::kCopyChunkSize;

TFileKind KindOf(bool inMemory) {
    return inMemory ? TFileKind::InMemory : TFileKind::Physical;
}

// Lowest byte first, whatever the machine's byte order: a chunk of 18928 bytes (0x49F0) is stored
// as F0 49 00 00.
void PutU32(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Each byte is widened before the shift, because a top byte of 128 or more shifted by 24 would run
// into the sign bit of int.
uint32_t GetU32(const uint8_t* in) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(in[i]) << (8 * i);
    return value;
}

// Restores a handler's position when a copy is done or fails.
class PositionKeeper {
  public:
    // Seek(0, 1) moves nothing and returns the current position. It raises on a closed handler, so
    // both copies call RequireOpen first.
    explicit PositionKeeper(TFileHandler& handler)
        : handler_(handler), position_(handler.Seek(0, 1)) {}
    // The destructor may run while an engine error is unwinding, where a second exception would
    // end the process, so a failing seek is swallowed.
    ~PositionKeeper() {
        try {
            if (handler_.IsOpen())
                handler_.Seek(position_, 0);
        } catch (...) {
        }
    }

  private:
    TFileHandler& handler_;
    int64_t position_;
};

}  // namespace

TFileHandler::TFileHandler() = default;

TFileHandler::~TFileHandler() {
    try {
        Close();
    } catch (...) {
    }
}

// Cuts at the last dot: "data\orders.old.dat" gives "orders.old". A dot in first place is kept, so
// ".dat" stays ".dat" instead of becoming an empty name.
std::string TFileHandler::TableNameOf(const std::string& fileName) {
    std::string name(os::FileNamePart(TFileList::TrimName(fileName)));
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name;
}

// An explicit name survives later opens and renames, because SetFileName leaves it alone while
// errorNameSet_ is true. An empty name goes back to the one derived from the current file.
void TFileHandler::SetErrorName(std::string tableName) {
    errorNameSet_ = !tableName.empty();
    errorName_ = errorNameSet_ ? std::move(tableName) : TableNameOf(fileName_);
}

void TFileHandler::SetFileName(std::string fileName) {
    fileName_ = std::move(fileName);
    if (!errorNameSet_)
        errorName_ = TableNameOf(fileName_);
}

void TFileHandler::Raise(uint16_t code) const {
    RaiseEngineError(code, errorName_);
}

void TFileHandler::RaiseDamaged(uint16_t code) const {
    RaiseEngineError(code, {}, {}, {}, errorName_, {}, {},
                     inMemory_ ? fileName_ : os::ResolvePath(fileName_));
}

// The system error has to be fetched before anything else here, as another system call could
// overwrite it.
void TFileHandler::RaiseSystemError() const {
    os::SystemError error = os::LastSystemError();
    Raise(EngineCodeOfSystemError(error.number, error.mapped));
}

// Also sets the system error, so that code looking at it after the exception finds an invalid
// handle and not a leftover from some earlier call.
void TFileHandler::RequireOpen() const {
    if (file_)
        return;
    os::SetLastSystemError({os::ERROR_INVALID_HANDLE, true});
    Raise(VAROZI_OSEBADF);
}

// The limit applies to the trimmed name and counts bytes: 255 pass, 256 raise. Being static, it
// derives the error name from the argument and not from a handler.
std::string TFileHandler::CheckedName(const std::string& fileName) {
    std::string name = TFileList::TrimName(fileName);
    if (name.size() > kMaxFileNameLength) {
        // Cutting the name would reach a different file.
        os::SetLastSystemError({os::ERROR_PATH_NOT_FOUND, true});
        RaiseEngineError(VAROZI_OSENOENT, TableNameOf(name));
    }
    return name;
}

// Expects a handler that is already closed. The result is either a handle number or an engine code
// negated by the list.
void TFileHandler::Adopt(const std::string& fileName, bool inMemory, bool exclusive, bool temporary,
                         int result, std::shared_ptr<TAbstractFile> file) {
    // The name is set before the result is tested, so that a failed open reports the file that was
    // asked for. The handler then stays closed but keeps the new name.
    SetFileName(fileName);
    inMemory_ = inMemory;
    exclusive_ = exclusive;
    temporary_ = temporary;
    readOnly_ = false;
    if (result < 0)
        Raise(static_cast<uint16_t>(-result));
    file_ = std::move(file);
    handle_ = result;
    // Both flags are read back from the object, which may have been opened earlier by another
    // handler with a different temporary flag, or been openable for reading only.
    readOnly_ = file_->ReadOnly();
    temporary_ = file_->Temporary();
}

void TFileHandler::Open(const std::string& fileName, bool inMemory, bool exclusive,
                        bool temporary) {
    Close();
    std::string name = CheckedName(fileName);
    std::shared_ptr<TAbstractFile> file;
    int rc = TFileList::Instance().Open(name, KindOf(inMemory), exclusive, temporary, file);
    Adopt(name, inMemory, exclusive, temporary, rc, std::move(file));
}

void TFileHandler::Close() {
    if (!file_)
        return;
    // The member is emptied before the list is called, so the handler counts as closed even if
    // that call throws, and a second Close does nothing. The file name is kept, which DeleteFile
    // and RenameFile rely on.
    std::shared_ptr<TAbstractFile> file = std::move(file_);
    file_.reset();
    TFileList::Instance().Close(file, handle_);
    handle_ = 0;
}

void TFileHandler::CreateFile(const std::string& fileName, bool inMemory, bool temporary) {
    Close();
    std::string name = CheckedName(fileName);
    std::shared_ptr<TAbstractFile> file;
    int rc = TFileList::Instance().CreateFile(name, KindOf(inMemory), temporary, file);
    Adopt(name, inMemory, false, temporary, rc, std::move(file));
}

void TFileHandler::CreateTemporaryFile(const std::string& directory, const std::string& extension,
                                       bool inMemory) {
    Close();
    std::shared_ptr<TAbstractFile> file;
    std::string name;
    int rc = TFileList::Instance().CreateTemporaryFile(directory, extension, KindOf(inMemory), file,
                                                       name);
    Adopt(name, inMemory, false, true, rc, std::move(file));
}

void TFileHandler::DeleteFile() {
    // This handler's own handle must go first, since the list refuses to delete a file with open
    // handles. If another handler still has the file open, the delete raises and this handler
    // remains closed.
    Close();
    TFileHandler::DeleteFile(fileName_, inMemory_);
}

void TFileHandler::DeleteFile(const std::string& fileName, bool inMemory) {
    int rc = TFileList::Instance().Delete(CheckedName(fileName), KindOf(inMemory));
    if (rc < 0)
        RaiseEngineError(static_cast<uint16_t>(-rc), TableNameOf(fileName));
}

void TFileHandler::RenameFile(const std::string& newName) {
    std::string name = CheckedName(newName);
    // Passing the object lets the list discount this handler's own handle; it is null when closed.
    // The stored name changes after success alone, so a refused rename is reported under the old
    // name.
    int rc = TFileList::Instance().Rename(fileName_, name, KindOf(inMemory_), file_.get());
    if (rc < 0)
        Raise(static_cast<uint16_t>(-rc));
    SetFileName(name);
}

// The caller keeps `reported` between calls, so no percentage is announced twice. With step 20,
// going from 43 to 87 percent announces 60 and 80.
void TFileHandler::ReportProgress(const ProgressCallback& progress, unsigned step, int64_t done,
                                  int64_t total, int& reported) const {
    if (!progress || step == 0 || step > 100)
        return;
    // An empty file counts as fully done, which also avoids dividing by zero.
    const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 100;
    while (reported + static_cast<int>(step) <= percent) {
        reported += static_cast<int>(step);
        progress(reported);
    }
    // A step that does not divide 100 never lands on it: step 30 gives 30, 60, 90, and the closing
    // 100 comes from here.
    if (percent == 100 && reported < 100) {
        reported = 100;
        progress(100);
    }
}

void TFileHandler::CopyTo(const std::string& target, bool compress, ProgressCallback progress,
                          unsigned progressStep) {
    RequireOpen();
    PositionKeeper keeper(*this);
    TFileHandler copy;
    // Copying a file onto itself fails here without harm, because the list refuses to create a
    // file that has open handles.
    copy.CreateFile(target, inMemory_, false);
    const int64_t total = Size();
    std::vector<uint8_t> chunk(kCopyChunkSize);
    int reported = 0;
    for (int64_t offset = 0; offset < total;) {
        // A file of 150000 bytes goes in chunks of 65536, 65536 and 18928. The chunk is never
        // empty, which matters because a write of length 0 would truncate.
        const size_t n = static_cast<size_t>(std::min<int64_t>(kCopyChunkSize, total - offset));
        ReadAt(offset, chunk.data(), n);
        if (compress) {
            std::vector<uint8_t> stream = CompressBytes(chunk.data(), n, 9);
            uint8_t header[kFrameHeaderSize];
            PutU32(header, static_cast<uint32_t>(n));
            PutU32(header + 4, static_cast<uint32_t>(stream.size()));
            copy.Write(header, sizeof header);
            copy.Write(stream.data(), stream.size());
        } else {
            copy.Write(chunk.data(), n);
        }
        offset += static_cast<int64_t>(n);
        ReportProgress(progress, progressStep, offset, total, reported);
    }
    // For an empty file the loop never ran, so this call produces the whole series of steps.
    // Otherwise 100 was already reported and it adds nothing.
    ReportProgress(progress, progressStep, total, total, reported);
    // Closed explicitly so that an exception reaches the caller; the destructor would swallow it.
    copy.Close();
}

void TFileHandler::CopyFrom(const std::string& source, bool compress, ProgressCallback progress,
                            unsigned progressStep) {
    RequireOpen();
    TFileHandler original;
    original.Open(source, inMemory_, false, false);
    // The list hands out one object per file, so comparing pointers catches the same file under a
    // differently spelled name.
    if (original.FileObject() == file_) {
        // Copying a file onto itself would empty it before reading it.
        os::SetLastSystemError({os::ERROR_SHARING_VIOLATION, true});
        Raise(VAROZI_OSEACCES);
    }
    const int64_t total = original.Size();
    // Sized for the longest stream a frame may claim, so the length check in the loop also keeps
    // the read inside the buffer.
    std::vector<uint8_t> buffer(compress ? kMaxFrameStream : kCopyChunkSize);

    // Hands each chunk of the original to sink, with the bytes of the source consumed.
    auto forEachChunk = [&](const std::function<void(const uint8_t*, size_t, int64_t)>& sink) {
        for (int64_t offset = 0; offset < total;) {
            if (!compress) {
                const size_t n =
                    static_cast<size_t>(std::min<int64_t>(kCopyChunkSize, total - offset));
                original.ReadAt(offset, buffer.data(), n);
                offset += static_cast<int64_t>(n);
                sink(buffer.data(), n, offset);
                continue;
            }
            uint8_t header[kFrameHeaderSize];
            if (total - offset < static_cast<int64_t>(kFrameHeaderSize))
                Raise(VAROZI_UNCOMPRESS);
            original.ReadAt(offset, header, sizeof header);
            const uint32_t rawLength = GetU32(header);
            const uint32_t streamLength = GetU32(header + 4);
            offset += static_cast<int64_t>(kFrameHeaderSize);
            // Both lengths come from the file and are checked before they are used: the first
            // bounds the expansion, the second must fit the buffer and what is left of the source.
            if (rawLength > kCopyChunkSize || streamLength > kMaxFrameStream ||
                streamLength > total - offset)
                Raise(VAROZI_UNCOMPRESS);
            original.ReadAt(offset, buffer.data(), streamLength);
            offset += streamLength;
            std::vector<uint8_t> bytes = DecompressBytes(buffer.data(), streamLength, rawLength);
            if (bytes.size() != rawLength)
                Raise(VAROZI_UNCOMPRESS);
            sink(bytes.data(), bytes.size(), offset);
        }
    };

    // A damaged compressed copy is found before the file is emptied, not half way.
    if (compress)
        forEachChunk([](const uint8_t*, size_t, int64_t) {});

    // Taken after the checking pass, when nothing has been changed yet.
    PositionKeeper keeper(*this);
    // A write of length 0 truncates, so this empties the file before the first chunk arrives.
    WriteAt(0, nullptr, 0);
    int64_t written = 0;
    int reported = 0;
    // Progress is measured in source bytes, because for a compressed copy the expanded total is
    // not known beforehand. `written` counts expanded bytes and so runs apart from `consumed`.
    forEachChunk([&](const uint8_t* bytes, size_t n, int64_t consumed) {
        WriteAt(written, bytes, n);
        written += static_cast<int64_t>(n);
        ReportProgress(progress, progressStep, consumed, total, reported);
    });
    ReportProgress(progress, progressStep, total, total, reported);
}

size_t TFileHandler::Read(void* buffer, size_t n, bool allowShort) {
    RequireOpen();
    if (capture_ != nullptr)
        return ReadCaptured(static_cast<uint8_t*>(buffer), n, allowShort);
    int64_t got = file_->Read(handle_, buffer, n);
    // The negative case is tested first, since the cast would turn -1 into a huge count that
    // passes as complete.
    if (got < 0 || (static_cast<size_t>(got) < n && !allowShort))
        Raise(VAROZI_READERR);
    return static_cast<size_t>(got);
}

// Builds the bytes in three layers: zeros, then what the file has, then the held writes. With a
// 100-byte file, a captured size of 160 and position 80, a request for 80 takes 20 bytes from the
// file and starts the other 60 as zeros.
size_t TFileHandler::ReadCaptured(uint8_t* buffer, size_t n, bool allowShort) {
    TFileSection section(*this);
    const int64_t position = Seek(0, 1);
    const int64_t available = std::max<int64_t>(0, capture_->Size() - position);
    const size_t got = static_cast<size_t>(std::min<int64_t>(available, static_cast<int64_t>(n)));
    if (got < n && !allowShort)
        Raise(VAROZI_READERR);
    std::fill(buffer, buffer + got, uint8_t{0});
    const int64_t onFile = std::max<int64_t>(0, file_->Size(handle_) - position);
    const size_t fromFile =
        static_cast<size_t>(std::min<int64_t>(onFile, static_cast<int64_t>(got)));
    if (fromFile > 0 && file_->Read(handle_, buffer, fromFile) != static_cast<int64_t>(fromFile))
        Raise(VAROZI_READERR);
    capture_->Overlay(position, buffer, got);
    // The file read advanced the handle by `fromFile` at most, so the position is set to cover the
    // whole range returned.
    Seek(position + static_cast<int64_t>(got), 0);
    return got;
}

void TFileHandler::Write(const void* buffer, size_t n) {
    RequireOpen();
    if (capture_ != nullptr) {
        TFileSection section(*this);
        const int64_t position = Seek(0, 1);
        capture_->Write(position, buffer, n);
        // The file itself was not written, so the handle is moved by hand to where a real write
        // would have left it.
        Seek(position + static_cast<int64_t>(n), 0);
        return;
    }
    int64_t put = file_->Write(handle_, buffer, n);
    if (put < 0 || static_cast<size_t>(put) != n)
        Raise(VAROZI_WRITEERR);
}

void TFileHandler::Flush() {
    RequireOpen();
    if (capture_ != nullptr)
        return;
    if (!file_->Flush())
        Raise(VAROZI_WRITEERR);
}

int64_t TFileHandler::Seek(int64_t offset, int origin) {
    RequireOpen();
    // The real file may be shorter or longer than its captured state, so the end is taken from the
    // capture: with size 160, Seek(-10, 2) becomes an absolute seek to 150.
    if (capture_ != nullptr && origin == 2) {
        offset += capture_->Size();
        origin = 0;
    }
    int64_t position = file_->Seek(handle_, offset, origin);
    if (position < 0)
        RaiseSystemError();
    return position;
}

int64_t TFileHandler::Size() {
    RequireOpen();
    if (capture_ != nullptr)
        return capture_->Size();
    int64_t size = file_->Size(handle_);
    if (size < 0)
        RaiseSystemError();
    return size;
}

// A closed handler gets false here, the same answer as a range held elsewhere, and no error is
// raised.
bool TFileHandler::LockRange(int64_t offset, int64_t length) {
    return file_ && file_->LockRange(handle_, offset, length);
}

bool TFileHandler::UnlockRange(int64_t offset, int64_t length) {
    return file_ && file_->UnlockRange(handle_, offset, length);
}

void TFileHandler::Enter() {
    RequireOpen();
    file_->Enter();
    // Recorded after entering, so a failed Enter leaves no entry for Leave to undo. The stored
    // reference keeps the object alive if the handler closes meanwhile.
    entered_.push_back(file_);
}

void TFileHandler::Leave() {
    if (entered_.empty())
        return;
    // The latest entry is left first, matching nested sections. A Leave without an Enter is
    // ignored, as the guard's destructor needs when the list is empty.
    std::shared_ptr<TAbstractFile> file = std::move(entered_.back());
    entered_.pop_back();
    file->Leave();
}

size_t TFileHandler::ReadAt(int64_t offset, void* buffer, size_t n, bool allowShort) {
    // Read may enter the same section again, which works because it is re-entrant. Afterwards the
    // position stands behind the bytes read.
    TFileSection section(*this);
    Seek(offset, 0);
    return Read(buffer, n, allowShort);
}

void TFileHandler::WriteAt(int64_t offset, const void* buffer, size_t n) {
    TFileSection section(*this);
    Seek(offset, 0);
    Write(buffer, n);
}

}  // namespace kestrio::engine
