// The process-wide file list: lookup, sharing and lifetime of file objects.
#include "engine/storage/file_list.h"

#include <algorithm>
#include <cstdlib>

#include "engine/storage/engine_error.h"
#include "engine/storage/memory_file.h"
#include "engine/storage/physical_file.h"
#include "platform/os/file_system.h"
#include "platform/os/path.h"
#include "platform/os/system_error.h"
#include "platform/os/thread.h"

namespace kestrio::engine {

namespace {

// Keeps one object per open file, so that all handlers naming the same file share it, and decides
// who may open, replace, delete or rename it. Results are a handle number or zero on success and a
// negated engine code on failure, with the system error set here for refusals the list makes
// itself. The public operations hold lock_ throughout; the lookup helpers and CreateLocked expect
// the caller to hold it. Physical objects leave the list with their last handle, while in-memory
// ones stay until deleted.
int Refuse(int32_t windowsError, uint16_t code) {
    os::SetLastSystemError({windowsError, true});
    return -static_cast<int>(code);
}

}  // namespace

// The factory replaces physical objects only, and an unset one falls back to TPhysicalFile. The
// caller adds the object to the list once it has opened.
std::shared_ptr<TAbstractFile> TFileList::NewFileObject(const std::string& name, TFileKind kind,
                                                        bool temporary) const {
    if (kind == TFileKind::InMemory)
        return std::make_shared<TMemoryFile>(name, temporary);
    if (physicalFactory_)
        return physicalFactory_(name, temporary);
    return std::make_shared<TPhysicalFile>(name, temporary);
}

// Affects objects made from now on; files already listed keep the object they have.
void TFileList::SetPhysicalFileFactory(TPhysicalFileFactory factory) {
    os::CriticalSectionGuard guard(lock_);
    physicalFactory_ = std::move(factory);
}

TFileList& TFileList::Instance() {
    // Constructed on first use, and the language guarantees that this happens once even when
    // several threads arrive together.
    static TFileList list;
    return list;
}

std::string TFileList::TrimName(const std::string& fileName) {
    size_t begin = 0, end = fileName.size();
    // Control characters are trimmed along with blanks. The unsigned cast keeps bytes from 128 up,
    // which could be negative as char, from being cut off as well.
    while (begin < end && static_cast<unsigned char>(fileName[begin]) <= ' ')
        ++begin;
    while (end > begin && static_cast<unsigned char>(fileName[end - 1]) <= ' ')
        --end;
    return fileName.substr(begin, end - begin);
}

// Spellings that differ in surrounding blanks, separators or letter case, as the platform layer
// folds them, give one key. Lookups must compare keys and not raw names.
std::string TFileList::NameKey(const std::string& fileName) {
    return os::FoldFileNameCase(os::ToNativeSeparators(TrimName(fileName)));
}

std::shared_ptr<TAbstractFile> TFileList::Find(const std::string& key, TFileKind kind) {
    for (const auto& file : files_)
        if (file->Kind() == kind && NameKey(file->FileName()) == key)
            return file;
    return nullptr;
}

std::shared_ptr<TAbstractFile> TFileList::FindAnyKind(const std::string& key) {
    for (const auto& file : files_)
        if (NameKey(file->FileName()) == key)
            return file;
    return nullptr;
}

// Drops the list's own reference; the object lives on while a handler or a local still holds one.
void TFileList::Remove(const TAbstractFile* file) {
    std::erase_if(files_, [&](const auto& f) { return f.get() == file; });
}

int TFileList::Open(const std::string& fileName, TFileKind kind, bool exclusive, bool temporary,
                    std::shared_ptr<TAbstractFile>& file) {
    const std::string name = TrimName(fileName);
    os::CriticalSectionGuard guard(lock_);
    std::shared_ptr<TAbstractFile> existing = Find(NameKey(name), kind);
    if (existing) {
        os::CriticalSectionGuard fileGuard(existing->Section());
        // Exclusiveness counts from both sides: an exclusive holder refuses newcomers, and a
        // request for exclusive use is refused if there is any handle, even a shared one.
        if (existing->OpenCount() > 0 && (existing->Exclusive() || exclusive))
            return Refuse(os::ERROR_SHARING_VIOLATION, VAROZI_OSEACCES);
        if (existing->OpenCount() == 0)
            existing->Open(exclusive);  // a kept in-memory file
        // The `temporary` argument has no effect on an object already listed, which keeps the flag
        // it was created with.
        file = existing;
        return existing->AddHandle();
    }
    if (kind == TFileKind::InMemory)
        return Refuse(os::ERROR_FILE_NOT_FOUND, VAROZI_OSENOENT);
    std::shared_ptr<TAbstractFile> created = NewFileObject(name, kind, temporary);
    // The object is listed after a successful open, so a failure leaves no entry behind and `file`
    // untouched.
    int rc = created->Open(exclusive);
    if (rc < 0)
        return rc;
    files_.push_back(created);
    file = created;
    return created->AddHandle();
}

// Needs lock_ held. A listed object without handles, such as a kept in-memory file, is reused and
// emptied by its CreateFile, so the name never gets two entries.
int TFileList::CreateLocked(const std::string& name, TFileKind kind, bool temporary,
                            std::shared_ptr<TAbstractFile>& file) {
    std::shared_ptr<TAbstractFile> existing = Find(NameKey(name), kind);
    if (existing && existing->OpenCount() > 0)
        return Refuse(os::ERROR_SHARING_VIOLATION, VAROZI_OSEACCES);
    std::shared_ptr<TAbstractFile> target =
        existing ? existing : NewFileObject(name, kind, temporary);
    int rc = target->CreateFile();
    if (rc < 0)
        return rc;
    if (!existing)
        files_.push_back(target);
    file = target;
    return target->AddHandle();
}

int TFileList::CreateFile(const std::string& fileName, TFileKind kind, bool temporary,
                          std::shared_ptr<TAbstractFile>& file) {
    os::CriticalSectionGuard guard(lock_);
    return CreateLocked(TrimName(fileName), kind, temporary, file);
}

int TFileList::CreateTemporaryFile(const std::string& directory, const std::string& extension,
                                   TFileKind kind, std::shared_ptr<TAbstractFile>& file,
                                   std::string& fileName) {
    // Held from choosing the name to listing the file, so no other thread can pick the same name
    // in between. TemporaryFileName takes the lock again, which requires it to be re-entrant.
    os::CriticalSectionGuard guard(lock_);
    fileName = TemporaryFileName(directory, extension, kind);
    return CreateLocked(fileName, kind, true, file);
}

void TFileList::Close(const std::shared_ptr<TAbstractFile>& file, int handle) {
    if (!file)
        return;
    os::CriticalSectionGuard guard(lock_);
    file->CloseHandle(handle);
    // An in-memory object stays listed at zero handles, which is how a later Open finds it again.
    if (file->OpenCount() == 0 && file->Kind() == TFileKind::Physical)
        Remove(file.get());
}

int TFileList::Delete(const std::string& fileName, TFileKind kind) {
    const std::string name = TrimName(fileName);
    os::CriticalSectionGuard guard(lock_);
    std::shared_ptr<TAbstractFile> existing = Find(NameKey(name), kind);
    if (existing) {
        if (existing->OpenCount() > 0)
            return Refuse(os::ERROR_SHARING_VIOLATION, VAROZI_OSEACCES);
        int rc = existing->Delete();
        if (rc < 0)
            return rc;
        // Removed after the delete succeeded; on failure the object stays listed and can still be
        // reached.
        Remove(existing.get());
        return 0;
    }
    if (kind == TFileKind::InMemory)
        return Refuse(os::ERROR_FILE_NOT_FOUND, VAROZI_OSENOENT);
    // A physical file that nobody has open is not in the list, so a short-lived object outside it
    // does the work.
    return TPhysicalFile(name, false).Delete();
}

int TFileList::Rename(const std::string& fileName, const std::string& newName, TFileKind kind,
                      const TAbstractFile* callerFile) {
    const std::string name = TrimName(fileName);
    const std::string target = TrimName(newName);
    os::CriticalSectionGuard guard(lock_);
    std::shared_ptr<TAbstractFile> existing = Find(NameKey(name), kind);
    std::shared_ptr<TAbstractFile> holder = Find(NameKey(target), kind);
    // The holder may be the renamed file itself, when the new name differs in letter case alone;
    // that is no conflict.
    if (holder && holder != existing) {
        if (holder->OpenCount() > 0)
            return Refuse(os::ERROR_SHARING_VIOLATION, VAROZI_OSEACCES);
        if (kind == TFileKind::InMemory)  // a kept in-memory file is never replaced
            return Refuse(os::ERROR_ALREADY_EXISTS, VAROZI_OSUNKNOWN);
    }
    if (existing) {
        // One handle is allowed if it is the caller's: a count of 1 passes and 2 is refused. A
        // closed caller passes null, so then a single handle elsewhere is enough to refuse.
        const int callerHandles = existing.get() == callerFile ? 1 : 0;
        if (existing->OpenCount() > callerHandles)
            return Refuse(os::ERROR_SHARING_VIOLATION, VAROZI_OSEACCES);
        return existing->Rename(target);
    }
    if (kind == TFileKind::InMemory)
        return Refuse(os::ERROR_FILE_NOT_FOUND, VAROZI_OSENOENT);
    return TPhysicalFile(name, false).Rename(target);
}

std::string TFileList::TemporaryFileName(const std::string& directory, const std::string& extension,
                                         TFileKind kind) {
    std::string prefix = TrimName(directory);
    if (!prefix.empty() && prefix.back() != '\\' && prefix.back() != '/')
        prefix += '\\';
    // At most five digits of the thread number go before the counter: thread 1234567 with
    // extension ".tmp" tries "123450.tmp", then "123451.tmp". Threads sharing those digits are
    // kept apart by the counter.
    prefix += std::to_string(std::llabs(os::CurrentThreadId())).substr(0, 5);
    os::CriticalSectionGuard guard(lock_);
    for (unsigned long long number = 0;; ++number) {
        std::string name = prefix + std::to_string(number) + extension;
        // Names of both kinds are avoided, although the file system is asked for physical files
        // alone. The name is not reserved once the lock is released, so a caller that needs it to
        // stay free must hold the lock, as CreateTemporaryFile does.
        if (FindAnyKind(NameKey(name)))
            continue;
        if (kind == TFileKind::Physical && os::FileExists(name))
            continue;
        return name;
    }
}

// For a physical file this means open in this process, not present on disk; for an in-memory file
// it is true even without handles.
bool TFileList::Contains(const std::string& fileName, TFileKind kind) {
    os::CriticalSectionGuard guard(lock_);
    return Find(NameKey(fileName), kind) != nullptr;
}

size_t TFileList::Count() {
    os::CriticalSectionGuard guard(lock_);
    return files_.size();
}

}  // namespace kestrio::engine
