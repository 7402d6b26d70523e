// TDataDirectory: sharing tables by name inside one directory of an engine session.
#include "engine/data_directory.h"

#include <algorithm>

#include "engine/data_session.h"
#include "engine/data_table.h"
#include "engine/storage/disk_layout.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/table_files.h"
#include "platform/os/path.h"
#include "platform/text/collation.h"

namespace kestrio::engine {

// A new directory starts with one reference, so the session calls AddReference only when it shares
// an existing one. The session is held by reference and must outlive the directory.
TDataDirectory::TDataDirectory(TDataSession& session, std::string path)
    : session_(session), path_(std::move(path)) {}

// Tables go in reverse order of opening whatever their use counts, so pointers handed out by
// OpenTable dangle afterwards.
TDataDirectory::~TDataDirectory() {
    while (!tables_.empty()) {
        tables_.pop_back();
    }
}

std::string TDataDirectory::TableFileName(const std::string& tableName) {
    std::string name(disk::TrimBlanks(os::FileNamePart(disk::TrimBlanks(tableName))));
    const std::string_view extension = kDataExtension;
    // The size test keeps the subtraction from wrapping on short names. One extension is removed
    // at most: "a.dat.dat" gives "a.dat".
    if (name.size() >= extension.size() &&
        text::SameTextIgnoringCase(std::string_view(name).substr(name.size() - extension.size()),
                                   extension)) {
        name.resize(name.size() - extension.size());
    }
    return name;
}

// Only trims the name, so a path or extension must be removed with TableFileName first. An
// in-memory table and a disk table of the same name are separate entries.
TDataTable* TDataDirectory::FindTable(const std::string& tableName, bool inMemory) const {
    std::string name(disk::TrimBlanks(tableName));
    for (const auto& table : tables_) {
        if (table->InMemory() == inMemory && text::SameTextIgnoringCase(table->Name(), name)) {
            return table.get();
        }
    }
    return nullptr;
}

TDataTable* TDataDirectory::OpenTable(const std::string& tableName, bool inMemory, bool exclusive) {
    std::string name = TableFileName(tableName);
    if (TDataTable* open = FindTable(name, inMemory); open != nullptr && open->OpenCount() > 0) {
        // The conflict works both ways: an exclusive holder shuts out later openers, and an
        // exclusive request fails while anyone else uses the table.
        if (open->Exclusive() || exclusive) {
            RaiseEngineError(VAROZI_OSEACCES, {}, {}, path_, open->Name(), {}, {}, {});
        }
        open->AddUse();
        return open;
    }
    auto table = std::make_unique<TDataTable>(*this, name, inMemory, exclusive);
    table->Open();
    // Listed only after Open succeeds, so an exception destroys the table and leaves the list as
    // it was. The returned pointer survives later growth of the vector, which moves the owning
    // pointers and not the tables.
    tables_.push_back(std::move(table));
    return tables_.back().get();
}

TDataFileHeader TDataDirectory::ReadTableHeader(const std::string& tableName) {
    std::string name = TableFileName(tableName);
    TDataFileHeader header = ReadTableInfo(path_, name);
    TDataTable::CheckPassword(*this, name, header);
    return header;
}

void TDataDirectory::CloseTable(TDataTable* table) {
    // Matches by address without dereferencing, so null or a table not listed here is ignored.
    auto it = std::find_if(tables_.begin(), tables_.end(),
                           [table](const auto& open) { return open.get() == table; });
    if (it == tables_.end()) {
        return;
    }
    if ((*it)->ReleaseUse() == 0) {
        // Closing writes what an exclusive table still buffers; that may fail, and the table
        // leaves the directory either way.
        std::unique_ptr<TDataTable> closing = std::move(*it);
        // Ownership has already moved out, because erasing the entry would otherwise destroy the
        // table before Close could run.
        tables_.erase(it);
        closing->Close();
    }
}

}  // namespace kestrio::engine
