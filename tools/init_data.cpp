// init-data: the application tables from the shared schema, the administrator row written
// through an engine cursor, the search index's tables, and the Manager password read from a
// file or the terminal.
#include "tools/init_data.h"

#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>

#include "app/app_settings.h"
#include "app/application_schema.h"
#include "app/operator_passwords.h"
#include "app/search_index.h"
#include "engine/data_cursor.h"
#include "engine/data_directory.h"
#include "engine/data_session.h"
#include "engine/record_writer.h"
#include "engine/storage/table_files.h"
#include "platform/os/path.h"

namespace kestrio::tools {

namespace {

using app::TApplicationDatabase;

// Deletes the tables created so far unless the run completed.
class TCreatedTablesRollback {
  public:
    explicit TCreatedTablesRollback(std::string directory) : directory_(std::move(directory)) {}
    // Runs when InitData returns and also when an exception unwinds through it; unless Commit was
    // called, the recorded tables are deleted in the order they were created. Each deletion has
    // its own try block, so one that fails doesn't keep the next from being tried, and nothing may
    // escape, since a destructor that throws ends the program.
    ~TCreatedTablesRollback() {
        if (committed_)
            return;
        for (const std::string& table : created_) {
            try {
                engine::DeleteTableFiles(directory_, table);
            } catch (...) {
                // The original failure is the one to report.
            }
        }
    }
    void Created(const std::string& table) { created_.push_back(table); }
    void Commit() { committed_ = true; }

  private:
    std::string directory_;
    std::vector<std::string> created_;
    bool committed_ = false;
};

// Echo off on a terminal for as long as the guard lives.
class TEchoOffGuard {
  public:
    // active_ becomes true only when the old settings were read and the new ones took effect, so
    // the destructor restores just what was really saved. TCSAFLUSH also discards input typed
    // before the switch.
    explicit TEchoOffGuard(bool active) {
        if (active && tcgetattr(STDIN_FILENO, &saved_) == 0) {
            termios quiet = saved_;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
        }
    }
    ~TEchoOffGuard() {
        if (active_)
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
    }
    // Not copyable: a second guard would restore the terminal settings when it dies, while the
    // first still needs echo off.
    TEchoOffGuard(const TEchoOffGuard&) = delete;
    TEchoOffGuard& operator=(const TEchoOffGuard&) = delete;

  private:
    termios saved_{};
    bool active_ = false;
};

// getline has already taken the '\n', so for a line "pw\r\n" it is the '\r' that is left to remove
// here. Spaces and tabs stay, as they may belong to the password.
void StripLineEnd(std::string& line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
}

// The prompt is flushed first because the read blocks. The inner block limits the guard to the
// read: echo is back before anything more is printed, and also when the throw leaves the function.
std::string ReadSecretLine(std::istream& in, std::ostream& out, const char* prompt,
                           bool inputIsTerminal) {
    out << prompt << std::flush;
    std::string line;
    {
        TEchoOffGuard echoOff(inputIsTerminal);
        // Fails only when the input ends before any character: an empty line is accepted as an
        // empty password, and so is a last line without a line end.
        if (!std::getline(in, line))
            throw TInitDataError("no Manager password given");
    }
    // The Enter that ended the line was not echoed, so the cursor still stands behind the prompt.
    if (inputIsTerminal)
        out << "\n";
    StripLineEnd(line);
    return line;
}

// The session must hold the operator password before the cursor opens, because the table was
// created encrypted with it. The record is put together in a buffer and reaches the table only
// with CursorAppendRecord.
void AddManager(const std::string& directory, const std::string& operatorPassword,
                const std::string& managerPassword) {
    engine::TDataSession session;
    session.AddTablePassword(operatorPassword);
    engine::TDataDirectory* dataDirectory =
        session.OpenDataDirectory("comm", app::EngineDirectory(directory));
    engine::TDataCursor cursor(*dataDirectory, app::kPowerTable);
    cursor.Open();
    {
        engine::TRecordWriter writer(cursor);
        std::vector<uint8_t> buffer = cursor.NewRecordBuffer();
        writer.CursorInitRecord(buffer.data());
        writer.CursorSetField(cursor.FieldNumber(app::EngineName(app::kPowerName)), buffer.data(),
                              engine::TFieldValue(std::string(app::kAdministratorName)));
        writer.CursorSetField(cursor.FieldNumber(app::EngineName(app::kPowerCode)), buffer.data(),
                              engine::TFieldValue(int64_t{0}));
        std::string stored = app::MakeStoredPassword(managerPassword, app::kPowerPwdSize);
        // With an empty stored form the field is not set at all and stays as CursorInitRecord left
        // it, which reads back as an empty password.
        if (!stored.empty()) {
            writer.CursorSetField(cursor.FieldNumber(app::EngineName(app::kPowerPwd)),
                                  buffer.data(), engine::TFieldValue(stored));
        }
        writer.CursorAppendRecord(buffer.data());
    }
    // The cursor works on the data directory, so it is closed before the directory is.
    cursor.Close();
    session.CloseDataDirectory(dataDirectory);
}

// The search index's tables, with the mark of a finished build over the empty `main`.
void BuildSearchIndex(const std::string& directory, const std::string& articlePassword) {
    // A session of its own, holding the article password alone: the index is built over the
    // article tables.
    engine::TDataSession session;
    session.AddTablePassword(articlePassword);
    engine::TDataDirectory* dataDirectory =
        session.OpenDataDirectory("dbkestrio", app::EngineDirectory(directory));
    app::TSearchIndex(*dataDirectory, articlePassword).Build();
    session.CloseDataDirectory(dataDirectory);
}

}  // namespace

std::vector<std::string> ExistingApplicationTables(const std::string& directory) {
    std::vector<std::string> existing;
    for (const app::TSchemaTable& table : app::ApplicationTables()) {
        if (engine::TableExists(directory, table.name))
            existing.push_back(table.name);
    }
    return existing;
}

void RequireNewDataDirectory(const std::string& directory) {
    std::vector<std::string> existing = ExistingApplicationTables(directory);
    if (!existing.empty()) {
        std::string names;
        // Only the first name goes without a separator, so tree and main give "tree, main".
        for (const std::string& name : existing)
            names += (names.empty() ? "" : ", ") + name;
        throw TInitDataError(directory + " already holds the table(s) " + names +
                             "; nothing was changed");
    }
}

// The refusal comes before the rollback object exists, so tables found in the directory can't end
// up among those it deletes.
void InitData(const TInitDataRequest& request) {
    RequireNewDataDirectory(request.directory);
    // The operator table holds the password hashes: only the owner reads the folder, and the
    // table files the engine creates in it follow its mode (0600).
    std::error_code ignored;
    // True only when a directory was really made, so a folder that was there before keeps its
    // mode. An error is not reported here but by the is_directory check below, which also catches
    // a path naming an ordinary file.
    if (std::filesystem::create_directories(request.directory, ignored)) {
        std::filesystem::permissions(request.directory, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, ignored);
    }
    if (!std::filesystem::is_directory(request.directory)) {
        throw TInitDataError("cannot create the directory " + request.directory);
    }

    TCreatedTablesRollback rollback(request.directory);
    for (const app::TSchemaTable& table : app::ApplicationTables()) {
        const std::string& password = table.database == TApplicationDatabase::Articles
                                          ? request.articlePassword
                                          : request.operatorPassword;
        engine::CreateTableFiles(app::CreateRequestFor(table, request.directory, password));
        // Recorded once CreateTableFiles has returned: if power fails, the list holds tree and
        // main, and these two are deleted.
        rollback.Created(table.name);
    }
    AddManager(request.directory, request.operatorPassword, request.managerPassword);
    // Recorded before they exist, because Build makes them within one call and may fail between
    // them. If one was not reached, whatever its deletion throws is swallowed by the rollback.
    for (const app::TSchemaTable& table : app::SearchIndexTables()) {
        rollback.Created(table.name);
    }
    BuildSearchIndex(request.directory, request.articlePassword);
    // Also in a folder that was there before, whatever its mode.
    std::vector<app::TSchemaTable> tables = app::ApplicationTables();
    for (const app::TSchemaTable& table : app::SearchIndexTables()) {
        tables.push_back(table);
    }
    for (const app::TSchemaTable& table : tables) {
        const engine::TTableFileNames names = engine::TableFileNames(request.directory, table.name);
        // Errors go to the error code, so a table that has no file under one of the three names
        // doesn't stop the run.
        for (const std::string* name : {&names.data, &names.index, &names.blob}) {
            std::filesystem::permissions(
                os::ResolvePath(*name),
                std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                std::filesystem::perm_options::replace, ignored);
        }
    }
    // Must stay the last step: an exception from anything above, the index build included, still
    // deletes the tables of this run.
    rollback.Commit();
}

std::string ReadManagerPasswordFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw TInitDataError("cannot read the password file " + path);
    std::string line;
    std::getline(in, line);
    StripLineEnd(line);
    return line;
}

// Each entry is read under its own echo guard, and both are read before they are compared. The
// message that nothing was created holds as long as the caller asks before it runs InitData.
std::string AskManagerPassword(std::istream& in, std::ostream& out, bool inputIsTerminal) {
    std::string first =
        ReadSecretLine(in, out, "Password of the operator Manager: ", inputIsTerminal);
    std::string second = ReadSecretLine(in, out, "Repeat the password: ", inputIsTerminal);
    if (first != second)
        throw TInitDataError("the two passwords differ; nothing was created");
    return first;
}

}  // namespace kestrio::tools
