// TPhysicalFile over os::File and the operating system's byte-range locks.
#include "engine/storage/physical_file.h"

#include "engine/storage/engine_error.h"
#include "platform/os/byte_range_lock.h"
#include "platform/os/file_system.h"
#include "platform/os/path.h"
#include "platform/os/system_error.h"

namespace kestrio::engine {

// Serves many handles from the single descriptor in file_. Read and Write look up the handle, work
// at its own position and move it on by what was transferred. A range lock has to pass heldRanges_
// first and then the operating system, and is recorded once both agree. Calls made through
// handles, and those that open, rename or delete the file, hold section_, so a handle's position,
// the held ranges and the descriptor change together. Failures come back as a negative code, -1 or
// false, depending on the method.
TPhysicalFile::TPhysicalFile(std::string fileName, bool temporary)
    : TAbstractFile(std::move(fileName), false, temporary) {}

TPhysicalFile::~TPhysicalFile() {
    CloseDescriptor();
}

// The handle is ignored, since all handles share one file and so one size.
int64_t TPhysicalFile::Size(int) {
    os::CriticalSectionGuard guard(section_);
    return file_.Size();
}

int TPhysicalFile::CreateFile() {
    os::CriticalSectionGuard guard(section_);
    if (!file_.Create(fileName_, temporary_))
        return NegativeCodeOfLastSystemError();
    readOnly_ = false;
    return 0;
}

int TPhysicalFile::Open(bool exclusive) {
    os::CriticalSectionGuard guard(section_);
    if (!file_.Open(fileName_, false,
                    exclusive ? os::File::Share::Exclusive : os::File::Share::Shared))
        return NegativeCodeOfLastSystemError();
    // Set only after a successful open, so a failed attempt leaves both flags as they were.
    readOnly_ = file_.ReadOnly();
    exclusive_ = exclusive;
    return 0;
}

void TPhysicalFile::CloseHandle(int handle) {
    os::CriticalSectionGuard guard(section_);
    // The system would keep a departing handle's locks for as long as the shared
    // descriptor stays open, shutting every other process out of them.
    for (const THeldRange& r : heldRanges_)
        if (r.handle == handle)
            os::UnlockRange(file_.Descriptor(), r.first, r.length);
    // Comes after the unlocking, which needs the handle's ranges and an open descriptor.
    TAbstractFile::CloseHandle(handle);
    if (handles_.empty())
        CloseDescriptor();
}

// Takes no lock itself; CloseHandle calls it with section_ already held. A second call finds the
// file closed and does nothing, so the destructor can follow a last CloseHandle.
void TPhysicalFile::CloseDescriptor() {
    if (!file_.IsOpen())
        return;
    const std::string path = file_.Path();
    file_.Close();
    if (temporary_)
        os::DeleteFile(path);
}

int TPhysicalFile::Rename(const std::string& newName) {
    os::CriticalSectionGuard guard(section_);
    const std::string from = file_.IsOpen() ? file_.Path() : fileName_;
    if (!os::RenameFile(from, newName))
        return NegativeCodeOfLastSystemError();
    fileName_ = newName;
    // An open file must learn its new path, because CloseDescriptor deletes a temporary file by
    // the path held in file_.
    if (file_.IsOpen())
        file_.SetPath(os::ResolvePath(newName));
    return 0;
}

int TPhysicalFile::Delete() {
    os::CriticalSectionGuard guard(section_);
    return os::DeleteFile(fileName_) ? 0 : NegativeCodeOfLastSystemError();
}

int64_t TPhysicalFile::Read(int handle, void* buffer, size_t count) {
    os::CriticalSectionGuard guard(section_);
    TFileHandle* h = FindHandle(handle);
    if (!h) {
        os::SetLastSystemError({os::ERROR_INVALID_HANDLE, true});
        return -1;
    }
    int64_t n = file_.ReadAt(h->position, buffer, count);
    if (n > 0)
        h->position += n;
    // A short read still returns its byte count, with end of file set beside it. Asking for 20
    // bytes at position 90 of a 100-byte file returns 10, leaves the position at 100 and sets
    // ERROR_HANDLE_EOF.
    if (n >= 0 && static_cast<size_t>(n) < count)
        os::SetLastSystemError({os::ERROR_HANDLE_EOF, true});
    return n;
}

int64_t TPhysicalFile::Write(int handle, const void* buffer, size_t count) {
    os::CriticalSectionGuard guard(section_);
    TFileHandle* h = FindHandle(handle);
    if (!h) {
        os::SetLastSystemError({os::ERROR_INVALID_HANDLE, true});
        return -1;
    }
    // Writing zero bytes cuts or extends the file to the handle's position, which itself does not
    // move.
    if (count == 0)
        return file_.Truncate(h->position) ? 0 : -1;
    int64_t n = file_.WriteAt(h->position, buffer, count);
    if (n > 0)
        h->position += n;
    return n;
}

bool TPhysicalFile::Flush() {
    os::CriticalSectionGuard guard(section_);
    return file_.Flush();
}

bool TPhysicalFile::LockRange(int handle, int64_t offset, int64_t length) {
    os::CriticalSectionGuard guard(section_);
    if (!FindHandle(handle)) {
        os::SetLastSystemError({os::ERROR_INVALID_HANDLE, true});
        return false;
    }
    if (!ValidRange(offset, length)) {
        os::SetLastSystemError({os::ERROR_INVALID_PARAMETER, true});
        return false;
    }
    // The last byte is inclusive: offset 100 with length 10 ends at 109, so a range starting at
    // 110 does not overlap.
    const int64_t last = offset + length - 1;
    if (OverlapsHeldRange(offset, last)) {
        os::SetLastSystemError({os::ERROR_LOCK_VIOLATION, true});
        return false;
    }
    if (!os::TryLockRange(file_.Descriptor(), offset, length))
        return false;
    // Recorded only once the system has granted the lock, so a refused range leaves no entry
    // behind.
    heldRanges_.push_back({offset, last, length, handle});
    return true;
}

bool TPhysicalFile::UnlockRange(int handle, int64_t offset, int64_t length) {
    os::CriticalSectionGuard guard(section_);
    std::ptrdiff_t index = FindHeldRange(handle, offset, length);
    if (index < 0) {
        os::SetLastSystemError({os::ERROR_NOT_LOCKED, true});
        return false;
    }
    // The system lock goes first; if that fails, the entry stays and the range still counts as
    // held. The index remains valid because section_ is held throughout.
    if (!os::UnlockRange(file_.Descriptor(), offset, length))
        return false;
    heldRanges_.erase(heldRanges_.begin() + index);
    return true;
}

}  // namespace kestrio::engine
