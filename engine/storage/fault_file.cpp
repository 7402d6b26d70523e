// The fault files and the crash images built from their record.
#include "engine/storage/fault_file.h"

#include <algorithm>
#include <stdexcept>

#include "engine/storage/file_list.h"
#include "platform/os/file.h"
#include "platform/os/file_system.h"
#include "platform/os/path.h"

namespace kestrio::engine {

namespace {

// Passes file creations, writes and flushes on to the physical file and, when a call succeeds,
// adds an event to one log shared by all files of a recorder. The recorder installs a factory in
// the process's file list, so new file objects report to that log. Start reads the starting
// contents and empties the log, the operation under test runs, and Crash replays a prefix of the
// log over in-memory copies of those contents before writing them to disk. Start names and event
// names both go through one path function, because the images are looked up by that exact string.
std::string PathOf(const std::string& fileName) {
    return os::ResolvePath(TFileList::TrimName(fileName));
}

// An absent file gives nullopt and an empty one an empty string. Crash depends on the difference:
// the first is deleted again, the second is written back with no bytes.
std::optional<std::string> ReadWhole(const std::string& path) {
    if (!os::FileExists(path))
        return std::nullopt;
    os::File file;
    if (!file.Open(path, true))
        throw std::runtime_error("fault recorder cannot read " + path);
    std::string contents(static_cast<size_t>(file.Size()), '\0');
    if (file.ReadAt(0, contents.data(), contents.size()) != static_cast<int64_t>(contents.size()))
        throw std::runtime_error("fault recorder cannot read " + path);
    return contents;
}

void WriteWhole(const std::string& path, const std::optional<std::string>& contents) {
    if (!contents) {
        if (os::FileExists(path))
            os::DeleteFile(path);
        return;
    }
    os::File file;
    if (!file.Create(path) || file.WriteAt(0, contents->data(), contents->size()) !=
                                  static_cast<int64_t>(contents->size()))
        throw std::runtime_error("fault recorder cannot write " + path);
}

// Plays one event onto an image. `bytes` says how much of a write lands: the full length in a
// normal replay, less for a torn one. With "AAAA", a write of "BB" at 1 and bytes = 1, the result
// is "ABAA".
void Apply(const TFaultEvent& event, std::optional<std::string>& image, size_t bytes) {
    switch (event.kind) {
        case TFaultEvent::Kind::Create:
            image = std::string();
            break;
        case TFaultEvent::Kind::Write: {
            if (!image)
                image = std::string();
            const size_t at = static_cast<size_t>(event.offset);
            // A write past the end fills the gap with zeros: 2 bytes at offset 6 of a 4-byte image
            // grow it to 8, with bytes 4 and 5 zero.
            if (image->size() < at + bytes)
                image->resize(at + bytes, '\0');
            image->replace(at, bytes, event.bytes, 0, bytes);
            break;
        }
        case TFaultEvent::Kind::Cut:
            if (!image)
                image = std::string();
            // The offset is the new length, so a cut beyond the present end lengthens the image
            // with zeros.
            image->resize(static_cast<size_t>(event.offset), '\0');
            break;
        case TFaultEvent::Kind::Sync:
            break;
    }
}

}  // namespace

// Files lock only their own section, so this mutex is what puts events of different files into one
// order.
void TFaultLog::Add(TFaultEvent event) {
    std::lock_guard lock(mutex_);
    if (recording_)
        events_.push_back(std::move(event));
}

// Returns a copy taken under the lock, so callers can walk it while files go on recording.
std::vector<TFaultEvent> TFaultLog::Events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

void TFaultLog::Restart() {
    std::lock_guard lock(mutex_);
    events_.clear();
    recording_ = true;
}

void TFaultLog::Stop() {
    std::lock_guard lock(mutex_);
    recording_ = false;
}

TFaultFile::TFaultFile(std::string fileName, bool temporary, std::shared_ptr<TFaultLog> log)
    : TPhysicalFile(std::move(fileName), temporary), log_(std::move(log)) {}

int TFaultFile::CreateFile() {
    // The section stays held over both the physical call and the log entry, so the log keeps this
    // file's events in the order they happened.
    os::CriticalSectionGuard guard(section_);
    const int rc = TPhysicalFile::CreateFile();
    if (rc == 0)
        log_->Add({TFaultEvent::Kind::Create, PathOf(fileName_), 0, {}});
    return rc;
}

int64_t TFaultFile::Write(int handle, const void* buffer, size_t count) {
    os::CriticalSectionGuard guard(section_);
    // The position is read before the physical write because the event needs the place where the
    // data starts.
    const TFileHandle* h = FindHandle(handle);
    const int64_t at = h ? h->position : 0;
    const int64_t n = TPhysicalFile::Write(handle, buffer, count);
    // A successful write of zero bytes cuts the file at the current position. Otherwise the n
    // bytes actually written are logged, not the count asked for, and a failed write leaves no
    // event.
    if (count == 0 && n == 0)
        log_->Add({TFaultEvent::Kind::Cut, PathOf(fileName_), at, {}});
    else if (n > 0)
        log_->Add({TFaultEvent::Kind::Write, PathOf(fileName_), at,
                   std::string(static_cast<const char*>(buffer), static_cast<size_t>(n))});
    return n;
}

bool TFaultFile::Flush() {
    os::CriticalSectionGuard guard(section_);
    const bool ok = TPhysicalFile::Flush();
    // A failed flush is not logged, since a Sync event makes earlier writes survive a power loss
    // in Crash.
    if (ok)
        log_->Add({TFaultEvent::Kind::Sync, PathOf(fileName_), 0, {}});
    return ok;
}

TFaultRecorder::TFaultRecorder() : log_(std::make_shared<TFaultLog>()) {
    // The factory holds its own reference to the log and not the recorder, so files it made never
    // reach back into the recorder.
    TFileList::Instance().SetPhysicalFileFactory(
        [log = log_](const std::string& name, bool temporary) -> std::shared_ptr<TAbstractFile> {
            return std::make_shared<TFaultFile>(name, temporary, log);
        });
}

TFaultRecorder::~TFaultRecorder() {
    TFileList::Instance().SetPhysicalFileFactory({});
}

// Nothing may write to these files while this runs: a change made after its file is read but
// before the log restarts would be in neither the images nor the record.
void TFaultRecorder::Start(const std::vector<std::string>& paths) {
    start_.clear();
    for (const std::string& name : paths) {
        const std::string path = PathOf(name);
        start_[path] = ReadWhole(path);
    }
    log_->Restart();
}

size_t TFaultRecorder::SyncCount() const {
    const std::vector<TFaultEvent> events = Events();
    return static_cast<size_t>(std::count_if(events.begin(), events.end(), [](const auto& e) {
        return e.kind == TFaultEvent::Kind::Sync;
    }));
}

// Works on copies of the record and the starting images, so one recording can be crashed
// repeatedly at different points. A count beyond the record means all of it.
void TFaultRecorder::Crash(size_t count, TCrashKind kind, size_t tornBytes) const {
    const std::vector<TFaultEvent> events = Events();
    count = std::min(count, events.size());
    // On a power loss a change survives only when a sync of its file came after it.
    std::map<std::string, size_t> lastSync;
    // Stores the index just past the last sync inside the prefix. With write 0, sync 1 and write 2
    // of one file the value is 2, so event 0 survives and event 2 does not.
    for (size_t i = 0; i < count; ++i)
        if (events[i].kind == TFaultEvent::Kind::Sync)
            lastSync[events[i].path] = i + 1;
    auto survives = [&](size_t i) {
        if (kind == TCrashKind::Kill)
            return true;
        auto it = lastSync.find(events[i].path);
        return it != lastSync.end() && i < it->second;
    };

    std::map<std::string, std::optional<std::string>> images = start_;
    for (size_t i = 0; i < count; ++i) {
        // The path is entered even when the event does not survive, so that a file created but
        // never synced is removed from disk.
        if (!images.contains(events[i].path))
            images[events[i].path] = std::nullopt;
        if (survives(i))
            Apply(events[i], images[events[i].path], events[i].bytes.size());
    }
    // The torn write lands under either crash kind, without needing a sync. If the next event is
    // not a write, tornBytes has no effect.
    if (tornBytes > 0 && count < events.size() && events[count].kind == TFaultEvent::Kind::Write) {
        const TFaultEvent& torn = events[count];
        Apply(torn, images[torn.path], std::min(tornBytes, torn.bytes.size()));
    }
    // Files first touched after the crash point still exist on disk from the real run, so they get
    // an absent image and are deleted. The check keeps an image that a torn write has just made.
    for (size_t i = count; i < events.size(); ++i)
        if (!images.contains(events[i].path))
            images[events[i].path] = std::nullopt;
    for (const auto& [path, image] : images)
        WriteWhole(path, image);
}

}  // namespace kestrio::engine
