// TMemoryFile: a file object whose contents live in the process's memory (in-memory
// tables). It stays in TFileList with its contents after its last handle closes, until
// it is deleted or the process ends. Locks exist only in the held-range list.
#pragma once

#include "engine/storage/abstract_file.h"
#include "engine/storage/growable_buffer.h"

namespace kestrio::engine {

class TMemoryFile : public TAbstractFile {
  public:
    TMemoryFile(std::string fileName, bool temporary);

    int CreateFile() override;  // empties the contents
    int Delete() override;      // frees the contents
    int64_t Read(int handle, void* buffer, size_t count) override;
    int64_t Write(int handle, const void* buffer, size_t count) override;

    size_t AllocatedSize() const { return buffer_.Capacity(); }

  private:
    GrowableBuffer buffer_;
};

}  // namespace kestrio::engine
