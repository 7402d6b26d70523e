// TMemoryFile over a GrowableBuffer: 4096-byte growth steps, zero fill.
#include "engine/storage/memory_file.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "platform/os/system_error.h"

namespace kestrio::engine {

// Serves reads and writes from a growable buffer through handles that each carry their own
// position, with the buffer and logicalSize_ guarded by section_. A transfer starts at the
// handle's position and moves it by the bytes copied. Failures set the last system error and
// return -1, while a short read returns its count and sets the end-of-file error.
TMemoryFile::TMemoryFile(std::string fileName, bool temporary)
    : TAbstractFile(std::move(fileName), true, temporary) {}

int TMemoryFile::CreateFile() {
    os::CriticalSectionGuard guard(section_);
    buffer_.SetSize(0);
    logicalSize_ = 0;
    return 0;
}

int TMemoryFile::Delete() {
    return CreateFile();
}

int64_t TMemoryFile::Read(int handle, void* out, size_t count) {
    os::CriticalSectionGuard guard(section_);
    TFileHandle* h = FindHandle(handle);
    if (!h) {
        os::SetLastSystemError({os::ERROR_INVALID_HANDLE, true});
        return -1;
    }
    // A position at or past the end leaves nothing to read, so the result is 0 bytes with the
    // end-of-file error, not -1.
    int64_t available = h->position < logicalSize_ ? logicalSize_ - h->position : 0;
    size_t n = static_cast<size_t>(std::min<int64_t>(available, static_cast<int64_t>(count)));
    if (n > 0)
        std::memcpy(out, buffer_.Data() + h->position, n);
    h->position += static_cast<int64_t>(n);
    if (n < count)
        os::SetLastSystemError({os::ERROR_HANDLE_EOF, true});
    return static_cast<int64_t>(n);
}

int64_t TMemoryFile::Write(int handle, const void* in, size_t count) {
    os::CriticalSectionGuard guard(section_);
    TFileHandle* h = FindHandle(handle);
    if (!h) {
        os::SetLastSystemError({os::ERROR_INVALID_HANDLE, true});
        return -1;
    }
    const int64_t end = h->position + static_cast<int64_t>(count);
    if (end < h->position || static_cast<uint64_t>(end) > SIZE_MAX) {
        os::SetLastSystemError({os::ERROR_NOT_ENOUGH_MEMORY, true});
        return -1;
    }
    // A write of 0 bytes sets the size to the position, cutting or zero-extending; cut
    // bytes are gone, so growing again exposes zeros, never the old contents.
    const bool resize = count == 0 ? end != logicalSize_ : end > logicalSize_;
    if (resize) {
        try {
            // The size is recorded after the buffer has grown, so a failed allocation leaves
            // logicalSize_ and the handle's position as they were.
            buffer_.SetSize(static_cast<size_t>(end));
        } catch (const std::exception&) {  // bad_alloc, length_error
            os::SetLastSystemError({os::ERROR_NOT_ENOUGH_MEMORY, true});
            return -1;
        }
        logicalSize_ = end;
    }
    // Returning here keeps a null source away from memcpy and leaves the position where it was.
    if (count == 0)
        return 0;
    std::memcpy(buffer_.Data() + h->position, in, count);
    h->position = end;
    return static_cast<int64_t>(count);
}

}  // namespace kestrio::engine
