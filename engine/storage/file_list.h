// TFileList: the process-wide list of open file objects. Every TFileHandler of the
// process reaches its file through it, so that all handlers of one file share one
// object (and, for a physical file, one operating-system descriptor). A file object is
// known by its trimmed name, compared ignoring case and separator spelling ('\' or '/'),
// together with its kind.
//
// Lock order: the list's lock is taken before a file object's critical section, never
// after; so a handler must not open, create, close, rename or delete files while it is
// inside a file's Enter/Leave.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/abstract_file.h"
#include "platform/os/critical_section.h"

namespace kestrio::engine {

class TFileList {
  public:
    using TPhysicalFileFactory =
        std::function<std::shared_ptr<TAbstractFile>(const std::string& fileName, bool temporary)>;

    // The one list of the process, created on first use and freed when it ends.
    static TFileList& Instance();

    // Each returns the new handle number (1 or above) and sets file, or returns a
    // negative engine code and leaves no handle behind.

    // Opens an existing file. A file already open refuses with -11013 when it or this
    // request is exclusive; a physical file not in the list is opened from disk; an
    // in-memory file not in the list does not exist (-11010).
    int Open(const std::string& fileName, TFileKind kind, bool exclusive, bool temporary,
             std::shared_ptr<TAbstractFile>& file);
    // Creates the file empty, replacing one of that name; -11013 while it is open.
    int CreateFile(const std::string& fileName, TFileKind kind, bool temporary,
                   std::shared_ptr<TAbstractFile>& file);
    // Picks a temporary name in the directory (TemporaryFileName) and creates the file
    // with the temporary flag, in one step under the list's lock.
    // fileName receives the name, also when the create fails.
    int CreateTemporaryFile(const std::string& directory, const std::string& extension,
                            TFileKind kind, std::shared_ptr<TAbstractFile>& file,
                            std::string& fileName);

    // Removes a handle. The last handle of a physical file takes the object off the list
    // (and closes the descriptor); an in-memory file stays with its contents.
    void Close(const std::shared_ptr<TAbstractFile>& file, int handle);

    // Deletes a file that no handle has open (-11013 otherwise); an in-memory file not
    // in the list gives -11010. 0 on success.
    int Delete(const std::string& fileName, TFileKind kind);

    // Renames a file. The caller may hold one handle on it (callerFile, the object it
    // has open, or nullptr); any other open handle refuses with -11013, as does a new
    // name held by another open file object. 0 on success.
    int Rename(const std::string& fileName, const std::string& newName, TFileKind kind,
               const TAbstractFile* callerFile);

    // The name for a new temporary file: directory + the first five digits of the
    // current thread's id + a sequence number from 0 + extension. The number grows while
    // a file object of the process holds the name, or (for a physical file) a file of
    // that name exists, which keeps a second process's temporary files safe as well.
    std::string TemporaryFileName(const std::string& directory, const std::string& extension,
                                  TFileKind kind = TFileKind::Physical);

    // A file object of that name is in the list (open, or an in-memory file kept).
    bool Contains(const std::string& fileName, TFileKind kind);
    size_t Count();

    // The physical file objects the list makes from now on come from this factory (a
    // test's fault-injecting files); an empty factory restores the operating system's.
    void SetPhysicalFileFactory(TPhysicalFileFactory factory);

    // The key under which a file name is compared: trimmed, separators as '/', case folded.
    static std::string NameKey(const std::string& fileName);
    // The name with leading and trailing blanks and control characters removed.
    static std::string TrimName(const std::string& fileName);

  private:
    TFileList() = default;
    std::shared_ptr<TAbstractFile> Find(const std::string& key, TFileKind kind);
    std::shared_ptr<TAbstractFile> FindAnyKind(const std::string& key);
    int CreateLocked(const std::string& fileName, TFileKind kind, bool temporary,
                     std::shared_ptr<TAbstractFile>& file);
    void Remove(const TAbstractFile* file);
    std::shared_ptr<TAbstractFile> NewFileObject(const std::string& name, TFileKind kind,
                                                 bool temporary) const;

    os::CriticalSection lock_;
    std::vector<std::shared_ptr<TAbstractFile>> files_;
    TPhysicalFileFactory physicalFactory_;
};

}  // namespace kestrio::engine
