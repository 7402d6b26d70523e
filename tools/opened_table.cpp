// Opening a table's files for the admin commands.
#include "tools/opened_table.h"

#include "engine/data_table.h"
#include "engine/varozi_database.h"
#include "engine/varozi_session.h"

namespace kestrio::tools {

TOpenedTable::TOpenedTable(const std::string& directory, const std::string& tableName,
                           const std::vector<std::string>& passwords,
                           const std::string& sessionName) {
    session_ = new engine::TVAROZISession(&owner_);
    session_->SetSessionName(sessionName);
    for (const std::string& password : passwords) {
        session_->AddTablePassword(password);
    }
    database_ = new engine::TVAROZIDatabase(&owner_);
    database_->SetSessionName(sessionName);
    database_->SetDatabaseName(sessionName);
    database_->SetDirectory(directory);
    table_ = session_->OpenTable(*database_, tableName, false);
    table_->PrepareForFirstCursor();
}

TOpenedTable::~TOpenedTable() {
    if (table_ != nullptr) {
        try {
            session_->CloseTable(*database_, table_);
        } catch (...) {
            // The command has done its work or failed already; a failed close changes neither.
        }
    }
}

}  // namespace kestrio::tools
