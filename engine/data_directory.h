// TDataDirectory: one database directory open in an engine session, shared by every database
// component of that session that names the same path, and the TDataTable objects open in it.
// A table's files are found here by name; one TDataTable serves every opener of the same
// table name in the session, and exclusive opens conflict with any other use.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/storage/data_file.h"

namespace kestrio::engine {

class TDataSession;
class TDataTable;

class TDataDirectory {
  public:
    TDataDirectory(TDataSession& session, std::string path);
    // Closes the tables still open in the directory.
    ~TDataDirectory();

    TDataDirectory(const TDataDirectory&) = delete;
    TDataDirectory& operator=(const TDataDirectory&) = delete;

    // The normalised path: trimmed, ending in "\" unless empty.
    const std::string& Path() const { return path_; }
    TDataSession& Session() const { return session_; }

    int ReferenceCount() const { return references_; }
    void AddReference() { ++references_; }
    int ReleaseReference() { return --references_; }

    // Opens a table of this directory by name, or shares the one already open under that name
    // (ignoring case and surrounding blanks) and in-memory flag. Another use of an exclusively
    // opened table, or an exclusive open of a table in use, fails with 11013. The table's
    // password is checked when it is encrypted (10498 when none is given). Failures leave
    // nothing open.
    TDataTable* OpenTable(const std::string& tableName, bool inMemory, bool exclusive);
    // Drops one use of the table; the last one closes its files.
    void CloseTable(TDataTable* table);

    // A table's data-file header read without opening the table, after the same password
    // check an open makes.
    TDataFileHeader ReadTableHeader(const std::string& tableName);

    TDataTable* FindTable(const std::string& tableName, bool inMemory) const;
    const std::vector<std::unique_ptr<TDataTable>>& Tables() const { return tables_; }

    // The name a table is known by in its directory: the file-name part of what a table
    // component gives, trimmed, with a trailing ".DAT" (any case) removed.
    static std::string TableFileName(const std::string& tableName);

  private:
    TDataSession& session_;
    std::string path_;
    int references_ = 1;
    std::vector<std::unique_ptr<TDataTable>> tables_;
};

}  // namespace kestrio::engine
