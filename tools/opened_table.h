// The admin commands' way to reach a table's files below the table component: a session of
// its own holding the given passwords, a database on the directory, and the shared TDataTable,
// opened with the first cursor's checks done and closed again when the object goes.
#pragma once

#include <string>
#include <vector>

#include "platform/dataset/component.h"

namespace kestrio::engine {
class TDataTable;
class TVAROZIDatabase;
class TVAROZISession;
}  // namespace kestrio::engine

namespace kestrio::tools {

class TOpenedTable {
  public:
    // Raises the engine's error when the table cannot be opened (10498 without its password).
    TOpenedTable(const std::string& directory, const std::string& tableName,
                 const std::vector<std::string>& passwords, const std::string& sessionName);
    ~TOpenedTable();
    TOpenedTable(const TOpenedTable&) = delete;
    TOpenedTable& operator=(const TOpenedTable&) = delete;

    engine::TDataTable& Table() const { return *table_; }

  private:
    dataset::TComponent owner_;
    engine::TVAROZISession* session_ = nullptr;
    engine::TVAROZIDatabase* database_ = nullptr;
    engine::TDataTable* table_ = nullptr;
};

}  // namespace kestrio::tools
