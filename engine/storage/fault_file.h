// A fault-injecting file system for tests. While a TFaultRecorder lives, every physical
// file the process opens or creates is a TFaultFile: it reads and writes the disk as usual
// and records each write, cut and sync, in order, in the recorder. From that record the
// recorder rebuilds the files as a crash after any number of those events would have left
// them: a killed process (everything written is in the system's hands), or a power loss
// (only what a later sync of the same file covered), optionally with the next write torn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/storage/physical_file.h"

namespace kestrio::engine {

struct TFaultEvent {
    enum class Kind { Create, Write, Cut, Sync };
    Kind kind = Kind::Write;
    std::string path;
    int64_t offset = 0;  // Write: where; Cut: the new length
    std::string bytes;   // Write: what
};

enum class TCrashKind { Kill, PowerLoss };

// The record the fault files of one recorder share; they may outlive the recorder.
class TFaultLog {
  public:
    void Add(TFaultEvent event);
    std::vector<TFaultEvent> Events() const;
    // Empties the record and records from now on.
    void Restart();
    // Records nothing more until the next Restart.
    void Stop();

  private:
    mutable std::mutex mutex_;
    bool recording_ = true;
    std::vector<TFaultEvent> events_;
};

class TFaultFile : public TPhysicalFile {
  public:
    TFaultFile(std::string fileName, bool temporary, std::shared_ptr<TFaultLog> log);

    int CreateFile() override;
    int64_t Write(int handle, const void* buffer, size_t count) override;
    bool Flush() override;

  private:
    std::shared_ptr<TFaultLog> log_;
};

class TFaultRecorder {
  public:
    TFaultRecorder();   // installs the fault files in the process's file list
    ~TFaultRecorder();  // restores the operating system's files
    TFaultRecorder(const TFaultRecorder&) = delete;
    TFaultRecorder& operator=(const TFaultRecorder&) = delete;

    // Takes the present contents of these files (absent ones as absent) as the durable
    // starting point and empties the record. Files the record touches later that are not
    // among them start absent.
    void Start(const std::vector<std::string>& paths);

    // Ends the record, so that what the test does after the operation (crashes, reopening,
    // recovery) is not part of it.
    void Stop() { log_->Stop(); }
    std::vector<TFaultEvent> Events() const { return log_->Events(); }
    size_t EventCount() const { return Events().size(); }
    size_t SyncCount() const;

    // Rewrites on disk every file of the starting point and the record as the crash right
    // after the first `events` events leaves it; with tornBytes, the write that came next
    // lands with only its first tornBytes. No file of the set may be open.
    void Crash(size_t events, TCrashKind kind, size_t tornBytes = 0) const;

  private:
    std::shared_ptr<TFaultLog> log_;
    std::map<std::string, std::optional<std::string>> start_;  // by path
};

}  // namespace kestrio::engine
