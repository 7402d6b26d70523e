// TPhysicalFile: a file object over one operating-system file. The process holds one
// descriptor per file, shared by all handles; each handle reads and writes at its own
// position. Byte-range locks are taken in the operating system (against other
// processes) and recorded in the held-range list (against other handles of this
// process, which share the descriptor and so could not be told apart by the system).
#pragma once

#include "engine/storage/abstract_file.h"
#include "platform/os/file.h"

namespace kestrio::engine {

class TPhysicalFile : public TAbstractFile {
  public:
    TPhysicalFile(std::string fileName, bool temporary);
    ~TPhysicalFile() override;

    int64_t Size(int handle) override;
    int CreateFile() override;
    // Opens the existing file, read-write when it can, else read-only.
    int Open(bool exclusive) override;
    // The last handle closes the descriptor; a temporary file is deleted then.
    void CloseHandle(int handle) override;
    int Rename(const std::string& newName) override;
    int Delete() override;
    int64_t Read(int handle, void* buffer, size_t count) override;
    int64_t Write(int handle, const void* buffer, size_t count) override;
    bool Flush() override;
    bool LockRange(int handle, int64_t offset, int64_t length) override;
    bool UnlockRange(int handle, int64_t offset, int64_t length) override;

    int Descriptor() const { return file_.Descriptor(); }

  private:
    void CloseDescriptor();

    os::File file_;
};

}  // namespace kestrio::engine
