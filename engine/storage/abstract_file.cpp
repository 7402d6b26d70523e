// The shared part of the file objects: handles, positions and lock bookkeeping.
#include "engine/storage/abstract_file.h"

#include <algorithm>

#include "engine/storage/engine_error.h"
#include "platform/os/system_error.h"

namespace kestrio::engine {

// Implements file handles, positions and byte-range locks in memory, for derived classes to use or
// override. AddHandle issues a number, Seek moves that handle's position, LockRange and
// UnlockRange edit the table of held ranges, and CloseHandle drops the handle with its ranges.
// Some of these methods call each other with the critical section already held, so it has to allow
// re-entry by the same thread. A failed seek or lock call leaves its reason as the last system
// error.
int NegativeCodeOfLastSystemError() {
    os::SystemError error = os::LastSystemError();
    return -static_cast<int>(EngineCodeOfSystemError(error.number, error.mapped));
}

TAbstractFile::TAbstractFile(std::string fileName, bool inMemory, bool temporary)
    : fileName_(std::move(fileName)), inMemory_(inMemory), temporary_(temporary) {}

TAbstractFile::~TAbstractFile() = default;

// The pointer refers into handles_, so it is good only until a handle is added or closed. Hold the
// section for as long as it is used, as Seek does.
TFileHandle* TAbstractFile::FindHandle(int handle) {
    os::CriticalSectionGuard guard(section_);
    for (TFileHandle& h : handles_)
        if (h.number == handle)
            return &h;
    return nullptr;
}

int64_t TAbstractFile::Size(int) {
    os::CriticalSectionGuard guard(section_);
    return logicalSize_;
}

int TAbstractFile::Open(bool exclusive) {
    os::CriticalSectionGuard guard(section_);
    exclusive_ = exclusive;
    return 0;
}

void TAbstractFile::CloseHandle(int handle) {
    os::CriticalSectionGuard guard(section_);
    // A range left behind would go on refusing overlapping locks from the handles still open.
    std::erase_if(heldRanges_, [&](const THeldRange& r) { return r.handle == handle; });
    std::erase_if(handles_, [&](const TFileHandle& h) { return h.number == handle; });
    if (handles_.empty())
        exclusive_ = false;
}

int TAbstractFile::Rename(const std::string& newName) {
    os::CriticalSectionGuard guard(section_);
    fileName_ = newName;
    return 0;
}

bool TAbstractFile::Flush() {
    return true;
}

int64_t TAbstractFile::Seek(int handle, int64_t offset, int origin) {
    os::CriticalSectionGuard guard(section_);
    TFileHandle* h = FindHandle(handle);
    if (!h) {
        os::SetLastSystemError({os::ERROR_INVALID_HANDLE, true});
        return -1;
    }
    int64_t base;
    switch (origin) {
        case 0:
            base = 0;
            break;
        case 1:
            base = h->position;
            break;
        case 2:
            base = Size(handle);
            if (base < 0)
                return -1;
            break;
        default:
            os::SetLastSystemError({os::ERROR_INVALID_PARAMETER, true});
            return -1;
    }
    // Base 10 with offset -11 gives -1 and is refused. The second test subtracts because base +
    // offset could overflow. A position past the end of the file is accepted, and a refused seek
    // leaves the old position in place.
    if ((offset < 0 && base + offset < 0) || (offset > 0 && base > INT64_MAX - offset)) {
        os::SetLastSystemError({os::ERROR_NEGATIVE_SEEK, true});
        return -1;
    }
    h->position = base + offset;
    return h->position;
}

bool TAbstractFile::LockRange(int handle, int64_t offset, int64_t length) {
    os::CriticalSectionGuard guard(section_);
    if (!FindHandle(handle)) {
        os::SetLastSystemError({os::ERROR_INVALID_HANDLE, true});
        return false;
    }
    if (!ValidRange(offset, length)) {
        os::SetLastSystemError({os::ERROR_INVALID_PARAMETER, true});
        return false;
    }
    const int64_t last = offset + length - 1;
    // Ranges held by the same handle count too, so locking a range twice through one handle fails.
    if (OverlapsHeldRange(offset, last)) {
        os::SetLastSystemError({os::ERROR_LOCK_VIOLATION, true});
        return false;
    }
    heldRanges_.push_back({offset, last, length, handle});
    return true;
}

bool TAbstractFile::UnlockRange(int handle, int64_t offset, int64_t length) {
    os::CriticalSectionGuard guard(section_);
    // Only an exact match releases: after locking offset 100, length 10, an unlock of offset 100,
    // length 5 fails.
    std::ptrdiff_t index = FindHeldRange(handle, offset, length);
    if (index < 0) {
        os::SetLastSystemError({os::ERROR_NOT_LOCKED, true});
        return false;
    }
    heldRanges_.erase(heldRanges_.begin() + index);
    return true;
}

int TAbstractFile::AddHandle() {
    os::CriticalSectionGuard guard(section_);
    // Numbers start at 1 and closing does not give them back, so a stale number does not come to
    // mean a newer handle.
    handles_.push_back({++lastHandle_, 0});
    return lastHandle_;
}

int TAbstractFile::OpenCount() const {
    os::CriticalSectionGuard guard(section_);
    return static_cast<int>(handles_.size());
}

std::vector<THeldRange> TAbstractFile::HeldRanges() const {
    os::CriticalSectionGuard guard(section_);
    return heldRanges_;
}

bool TAbstractFile::OverlapsHeldRange(int64_t first, int64_t last) const {
    // Both ends are inclusive: 100 to 109 overlaps 109 to 120 but not 110 to 120.
    return std::any_of(heldRanges_.begin(), heldRanges_.end(),
                       [&](const THeldRange& r) { return r.first <= last && first <= r.last; });
}

std::ptrdiff_t TAbstractFile::FindHeldRange(int handle, int64_t offset, int64_t length) const {
    for (size_t i = 0; i < heldRanges_.size(); ++i) {
        const THeldRange& r = heldRanges_[i];
        if (r.handle == handle && r.first == offset && r.length == length)
            return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
}

bool TAbstractFile::ValidRange(int64_t offset, int64_t length) {
    return offset >= 0 && length > 0 && offset <= INT64_MAX - length + 1;
}

}  // namespace kestrio::engine
