// kestrio-admin, the database utility: builds the program's initial data directory
// (init-data), creates tables from JSON definitions (encrypted ones with --password), describes
// existing ones as JSON, dumps their records as JSON lines and verifies them (exit 0 only when
// clean). --app opens encrypted tables with the program's own password settings.
//
// Exit status: 0 done, 1 any failure on data (an engine error, with the engine's message and a
// line saying which file or folder is at fault where that is known; a bad input line or
// definition), 2 a bad command line, 3 no record matched (edit, delete).
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "app/app_settings.h"
#include "app/application_schema.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/table_files.h"
#include "engine/varozi_table.h"
#include "platform/os/path.h"
#include "platform/os/system_error.h"
#include "tools/init_data.h"
#include "tools/rvf_commands.h"
#include "tools/search_command.h"
#include "tools/table_append.h"
#include "tools/table_definition.h"
#include "tools/table_dump.h"
#include "tools/table_edit.h"
#include "tools/table_info.h"
#include "tools/table_repair.h"
#include "tools/table_verify.h"

namespace {

// --app: the tables are opened with the program's own password settings (the defaults, or the
// KESTRIO_*_PASSWORD variables), as the program itself opens them.
bool useAppPasswords = false;

// Adds to whatever the caller has already collected, so a password given with --password stays
// ahead of the program's two. Without --app the list is left as it was. These two settings go in
// as they come, without the EnginePassword conversion that command-line passwords get.
void AddAppPasswords(std::vector<std::string>& passwords) {
    if (useAppPasswords) {
        passwords.push_back(kestrio::app::ArticlePasswordSetting());
        passwords.push_back(kestrio::app::OperatorPasswordSetting());
    }
}

// Gathers the three passwords into one request and then builds the tree. A thrown refusal at any
// step reaches main's handlers and gives exit status 1, or 2 for a usage error, before the success
// line is printed.
int InitData(const std::string& directory, const std::string& passwordFile, bool fileGiven) {
    kestrio::tools::TInitDataRequest request;
    request.directory = directory;
    request.articlePassword = kestrio::app::ArticlePasswordSetting();
    request.operatorPassword = kestrio::app::OperatorPasswordSetting();
    // Refuse before asking for a password that would not be used.
    kestrio::tools::RequireNewDataDirectory(directory);
    // Tells AskManagerPassword whether a person is typing or the input is piped. It is handed
    // std::cerr for its dialogue, so standard output stays free for the closing line.
    const bool terminal = isatty(STDIN_FILENO) != 0;
    request.managerPassword =
        fileGiven ? kestrio::tools::ReadManagerPasswordFile(passwordFile)
                  : kestrio::tools::AskManagerPassword(std::cin, std::cerr, terminal);
    kestrio::tools::InitData(request);
    std::cout << "created the tables tree, main, power and powerid, the operator Manager and the "
                 "search index (search_terms, search_articles) in "
              << directory << "\n";
    return 0;
}

// Every failure on data ends in this one status; the text on standard error tells the failures
// apart. The dump, verify and repair help texts describe refusals under the same value, so scripts
// may rely on it.
constexpr int kDataFailure = 1;
constexpr int kBadArguments = 2;

using TBadArguments = kestrio::tools::TUsageError;

// A definition file that cannot be read or parsed, a folder that is not there.
struct TFailureOnData : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The table's folder, so that a missing one is reported as such and not as a missing table.
void RequireFolder(const std::string& directory) {
    // The error_code overload keeps a failing status call from throwing: it yields false and ends
    // in the same message. A plain file under this name is refused too, since only a directory
    // passes.
    std::error_code error;
    if (!std::filesystem::is_directory(kestrio::os::ResolvePath(directory), error)) {
        throw TFailureOnData("the folder " + directory + " does not exist");
    }
}

// A missing .IDX is rebuilt by the engine's open, which writes a new file: info, dump and
// verify only read, so they leave that to repair (or to a command that changes the table).
void RequireIndexFileForReading(const std::string& directory, const std::string& table) {
    // TableFileNames gives the names as the engine builds them, and ResolvePath turns one into the
    // path used on disk. Both steps are needed before asking the file system, here and in
    // FailureDetail.
    const kestrio::engine::TTableFileNames names =
        kestrio::engine::TableFileNames(directory, table);
    const std::string index = kestrio::os::ResolvePath(names.index);
    std::error_code ignored;
    // A table that does not exist at all passes this check on purpose, so that the open which
    // follows reports it with the engine's own message. symlink_status looks at the name itself
    // and does not follow it, so a link counts as present even when its target is gone.
    if (kestrio::engine::TableExists(directory, table) &&
        !std::filesystem::exists(std::filesystem::symlink_status(index, ignored))) {
        throw TFailureOnData("the index file " + index +
                             " is missing; a reading command creates no files: run repair to "
                             "make it anew (its index definitions are lost)");
    }
}

// The engine names the table, not the file; say which of its files the failure is about.
std::string FailureDetail(const kestrio::engine::EVAROZIEngineError& error,
                          const std::string& directory, const std::string& table) {
    // Commands that work on no single table leave these empty: search sets only the directory, and
    // init-data keeps its directory in a variable of its own. The user then sees the engine's
    // message alone.
    if (directory.empty() || table.empty()) {
        return "";
    }
    const kestrio::engine::TTableFileNames names =
        kestrio::engine::TableFileNames(directory, table);
    // The engine's "not found" code does not say which file it missed, so the names are probed
    // again here, after the failure. With main.DAT and main.IDX in place and main.BLB gone, the
    // result is "missing: " and the path of main.BLB.
    if (error.EngineCode == kestrio::engine::VAROZI_OSENOENT) {
        std::string missing;
        // The data file must come first in this list, because the early exit below depends on it.
        // The pointer comparison there recognises the entry without comparing text.
        for (const std::string* name : {&names.data, &names.index, &names.blob}) {
            const std::string path = kestrio::os::ResolvePath(*name);
            std::error_code ignored;
            if (!std::filesystem::exists(std::filesystem::symlink_status(path, ignored))) {
                missing += (missing.empty() ? "" : ", ") + path;
            }
            if (name == &names.data && !missing.empty()) {
                break;  // without its data file the table does not exist at all
            }
        }
        // If the files are all there by now, nothing is claimed about them and only the engine's
        // message is shown.
        return missing.empty() ? "" : "missing: " + missing;
    }
    const uint16_t code = error.EngineCode;
    // Four codes mean damage, one for each kind of structure. The detail is built only when the
    // error carries a context text; without one, control falls through to the tests below, which
    // look at other values.
    if ((code == kestrio::engine::VAROZI_HEADERCORRUPT ||
         code == kestrio::engine::VAROZI_FILECORRUPT ||
         code == kestrio::engine::VAROZI_MEMOCORRUPT ||
         code == kestrio::engine::VAROZI_INDEXCORRUPT) &&
        !error.ContextText.empty()) {
        return "damaged: " + error.ContextText +
               " (verify lists what it finds; repair rebuilds what the records allow)";
    }
    // Only a symbolic link is explained here. A denial with another cause falls through and,
    // unless the disk test below applies, gives no second line.
    if (error.EngineCode == kestrio::engine::VAROZI_OSEACCES) {
        for (const std::string* name : {&names.data, &names.index, &names.blob}) {
            const std::string path = kestrio::os::ResolvePath(*name);
            std::error_code ignored;
            if (std::filesystem::is_symlink(path, ignored)) {
                return path + " is a symbolic link: no table file is written through one";
            }
        }
    }
    // This looks at the operating system's code and not at the engine's, so it applies whichever
    // engine error wraps the failed write. The file-size limit is mentioned because main ignores
    // SIGXFSZ, which turns a hit limit into an ordinary write error.
    if (error.SystemErrorCode == kestrio::os::ERROR_DISK_FULL) {
        return "the disk holding " + kestrio::os::ResolvePath(directory) +
               " is full (or the file-size limit is reached)";
    }
    return "";
}

// "-" reads the password from the first line of standard input, which keeps it off the
// command line where other users of the machine could see it.
std::string PasswordArgument(const std::string& given) {
    // Any other text is taken literally, an empty one included; whether it will do as a password
    // is decided further on.
    if (given != "-") {
        return given;
    }
    // Takes exactly one line and leaves the rest of standard input unread. With append --password
    // -, the first line is therefore the password and the records start on the second. Input that
    // has already ended gives an empty password, not an error.
    std::string line;
    std::getline(std::cin, line);
    return line;
}

// Turns both an unreadable file and malformed JSON into TFailureOnData, so the message names the
// file and the exit status is 1. Whether the JSON makes sense as a table is left to
// ParseTableDefinition.
nlohmann::json ReadDefinition(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        throw TFailureOnData("cannot read the definition file " + path);
    }
    try {
        // Parsing straight from the stream reads the whole file: anything but white space after
        // the first value is a parse error as well. A file holding just "{" ends in the handler
        // below.
        return nlohmann::json::parse(in);
    } catch (const nlohmann::json::parse_error& error) {
        throw TFailureOnData(path + " is not valid JSON: " + error.what());
    }
}

// The "-" form is resolved first and the conversion comes after, so a typed and a piped password
// go through the same step. Each call with "-" uses up a line of standard input, so a command must
// call this no more than once.
std::string EnginePassword(const std::string& given) {
    return kestrio::tools::ToEngineText(PasswordArgument(given), "the password");
}

// The steps run from cheap to lasting: read and parse the definition, take the password, look for
// an existing table, and write files only at the end. A bad definition is therefore reported even
// when the table already exists.
int Create(const std::string& directory, const std::string& table, const std::string& definition,
           const std::string& password, bool passwordGiven) {
    kestrio::engine::TTableCreateRequest request =
        kestrio::tools::ParseTableDefinition(ReadDefinition(definition), directory, table);
    // The test is whether the option was given, not whether its text is empty. An empty --password
    // still asks for an encrypted table and is judged by the engine, so it cannot quietly produce
    // an unencrypted one.
    if (passwordGiven) {
        // The engine checks the password (1..15 characters once trimmed, 10015 otherwise).
        request.encrypted = true;
        request.password = EnginePassword(password);
    }
    // Raising the engine's own error keeps the message in the engine's form, with its number, as
    // for its other failures. It must come before CreateTableFiles, while nothing has been
    // written.
    if (kestrio::engine::TableExists(directory, table)) {
        kestrio::engine::RaiseEngineError(kestrio::engine::VAROZI_TABLEEXISTS, table);
    }
    kestrio::engine::CreateTableFiles(request);
    std::cout << "created table " << table << " in " << directory << "\n";
    return 0;
}

// Works on the opened table files directly, without the TAdminTable component that the changing
// commands use. main has already refused a table without its index file, so the open here does not
// create one.
int Info(const std::string& directory, const std::string& table, const std::string& password,
         bool passwordGiven) {
    kestrio::engine::TOpenTableOptions options;
    if (passwordGiven) {
        options.passwords.push_back(EnginePassword(password));
    }
    AddAppPasswords(options.passwords);
    auto files = kestrio::engine::TTableFiles::Open(directory, table, options);
    // Runs before the description is printed, so if it throws, standard output stays empty and a
    // reader of the JSON does not get half an answer.
    files->Verify();
    std::cout << kestrio::tools::DescribeTable(*files).dump(2) << "\n";
    return 0;
}

// The options are taken by value because the parsed range is added to them here; the other members
// were filled in by the command line parser.
int Dump(const std::string& directory, const std::string& table, const std::string& password,
         bool passwordGiven, kestrio::tools::TDumpOptions options,
         const std::vector<std::string>& range) {
    std::vector<std::string> passwords;
    if (passwordGiven) {
        passwords.push_back(EnginePassword(password));
    }
    AddAppPasswords(passwords);
    // The parser accepts --range with exactly two values, so the size is 0 when it was not given
    // and 2 otherwise.
    if (range.size() == 2) {
        options.ranged = true;
        // Borrows the FIELD=VALUE parser to read a bare value; the "x" is a throwaway field name.
        // With --range 3 ABC the texts become "x=3" and "x=ABC", giving the number 3 and the
        // string "ABC", by the same rule as for --where and --set.
        options.rangeFrom = kestrio::tools::ParseFieldAssignment("x=" + range[0]).value;
        options.rangeTo = kestrio::tools::ParseFieldAssignment("x=" + range[1]).value;
    }
    kestrio::tools::DumpTable(directory, table, passwords, std::cout, options);
    return 0;
}

// Status of edit and delete when no record matches.
constexpr int kNoMatch = 3;

// append, edit and delete: the table component, shared unless exclusive.
int ChangeRecords(const std::string& command, const std::string& directory,
                  const std::string& table, const std::string& password, bool passwordGiven,
                  bool exclusive, bool strictChangeDetection, const std::string& where,
                  const std::vector<std::string>& sets, const kestrio::tools::TInputRules& rules) {
    // As in the reading commands, the explicit password goes first and the program's settings
    // follow. For append this also takes the password line off standard input before the records
    // are read from there.
    std::vector<std::string> passwords;
    if (passwordGiven) {
        passwords.push_back(EnginePassword(password));
    }
    AddAppPasswords(passwords);
    // The command line is checked before the table is opened.
    kestrio::tools::TFieldAssignment match;
    std::vector<kestrio::tools::TFieldAssignment> changes;
    // append has no condition and no assignments, so an empty where must not reach the parser. For
    // the others, a text such as "novalue" throws a usage error here and the exit status is 2,
    // even if the table does not exist.
    if (command != "append") {
        match = kestrio::tools::ParseFieldAssignment(where);
        for (const std::string& set : sets) {
            // The assignments keep the order in which they were written on the command line.
            changes.push_back(kestrio::tools::ParseFieldAssignment(set));
        }
    }
    kestrio::tools::TAdminTable admin(directory, table, passwords, exclusive,
                                      strictChangeDetection);
    // The program's articles keep their search index in step (an exclusive table leaves that
    // to the next search, which finds the changes by the articles' stamps).
    std::optional<kestrio::tools::TArticleIndexUpkeep> upkeep;
    // All three conditions matter: the upkeep needs the article password, which comes from --app
    // here; it is skipped for an exclusive table; and only the main table is covered. With
    // --password alone, no upkeep is set up.
    if (useAppPasswords && !exclusive && table == kestrio::app::kMainTable) {
        // The optional lets the object live until the function returns, so it is in place while
        // the change below runs. It is declared after admin and is therefore destroyed before it,
        // while the table it was given still exists; keep that order.
        upkeep.emplace(admin.Table(), kestrio::app::ArticlePasswordSetting());
    }
    if (command == "append") {
        kestrio::tools::AppendRecords(admin.Table(), std::cin, std::cout, rules);
        return 0;
    }
    // Only edit and delete get here, and both report whether a record matched. The message for no
    // match goes to standard error and has its own status, so a script can tell it from a failure.
    const bool found =
        command == "edit"
            ? kestrio::tools::EditRecord(admin.Table(), match, changes, std::cout, rules)
            : kestrio::tools::DeleteRecord(admin.Table(), match, std::cout);
    if (!found) {
        std::cerr << "kestrio-admin: no record of " << table << " where " << where << "\n";
        return kNoMatch;
    }
    return 0;
}

// The check finishes before the report is written. The report function turns the findings into the
// exit status, so nothing here decides what counts as clean.
int Verify(const std::string& directory, const std::string& table, const std::string& password,
           bool passwordGiven) {
    std::vector<std::string> passwords;
    if (passwordGiven) {
        passwords.push_back(EnginePassword(password));
    }
    AddAppPasswords(passwords);
    return kestrio::tools::WriteVerifyReport(
        kestrio::tools::VerifyTable(directory, table, passwords), table, std::cout);
}

// repair: exclusive, so a table another process holds is refused (exit 1, nothing changed).
int Repair(const std::string& directory, const std::string& table, const std::string& password,
           bool passwordGiven) {
    std::vector<std::string> passwords;
    if (passwordGiven) {
        passwords.push_back(EnginePassword(password));
    }
    AddAppPasswords(passwords);
    // As in Verify, the writer of the report returns the exit status, while a refusal thrown by
    // RepairTable skips the report and goes to main's handlers.
    return kestrio::tools::WriteRepairReport(
        kestrio::tools::RepairTable(directory, table, passwords), table, std::cout);
}

// Unlike the table commands, this one takes a single password and not a list to try: --password
// wins, and --app is used only without it.
int Search(const std::string& directory, const std::string& query, const std::string& password,
           bool passwordGiven, size_t limit, bool rebuild) {
    kestrio::tools::TSearchRequest request;
    request.rebuild = rebuild;
    request.directory = directory;
    request.query = query;
    request.limit = limit;
    if (passwordGiven) {
        request.articlePassword = EnginePassword(password);
    } else if (useAppPasswords) {
        request.articlePassword = kestrio::app::ArticlePasswordSetting();
    } else {
        // With neither source the request is refused as a bad command line, exit status 2, before
        // any file is touched. The parser cannot express this rule itself, because --app belongs
        // to the whole program and --password to the subcommand.
        throw TBadArguments("search needs the article password: --app or --password");
    }
    kestrio::tools::SearchArticles(request, std::cout, std::cerr);
    return 0;
}

}  // namespace

// Works in two stages: the subcommands are declared and the arguments parsed into local variables,
// then the one chosen command is run. The stages have separate try blocks because a parse error
// gives status 2, while a failure in the second stage is sorted by its type.
int main(int argc, char** argv) {
    CLI::App app{"kestrio-admin: the Kestrio database utility"};
    // Exactly one subcommand must be given. The dispatch below relies on this when it falls
    // through to info at the end.
    app.require_subcommand(1);

    // The subcommands share these variables. That works because only one of them is parsed in a
    // run, so only its options write here.
    std::string directory, table, definition, password;

    CLI::App* create = app.add_subcommand("create", "Create a table from a JSON definition");
    create->add_option("DIR", directory, "database directory")->required();
    create->add_option("TABLE", table, "table name")->required();
    create->add_option("DEF", definition, "JSON table definition file")->required();
    // The option object is kept so that its count can tell "not given" from "given as an empty
    // text", which the shared password string cannot. Each subcommand needs its own pointer, since
    // the count belongs to the option.
    CLI::Option* createPassword =
        create->add_option("--password", password,
                           "create the table encrypted with this password, 1..15 characters "
                           "(\"-\": read it from stdin)");
    create->footer(R"(The definition: {"description": "...", "locale": "ANSI Standard" or an LCID,
  "blockSize": 512, "userVersion": [1, 0],
  "fields": [{"name": "ID", "type": "ftAutoInc"}, {"name": "Title", "type": "ftString",
    "size": 100, "required": true, "default": "...", "min": "...", "max": "...",
    "case": "upper", "description": "..."}],
  "indexes": [{"name": "", "fields": ["ID"]}, {"name": "ByTopic", "fields": ["Topic"],
    "unique": false, "descending": false, "caseInsensitive": false, "compression": "none"}]}
The index named "" is the primary index. Names and texts are UTF-8.)");

    CLI::App* info = app.add_subcommand("info", "Print a table's headers and descriptors as JSON");
    info->add_option("DIR", directory, "database directory")->required();
    info->add_option("TABLE", table, "table name")->required();
    CLI::Option* infoPassword = info->add_option(
        "--password", password, "password of an encrypted table (\"-\": read it from stdin)");
    info->footer(kestrio::tools::TableInfoKeys());

    CLI::App* dump =
        app.add_subcommand("dump", "Print every active record as one JSON object per line");
    dump->add_option("DIR", directory, "database directory")->required();
    dump->add_option("TABLE", table, "table name")->required();
    CLI::Option* dumpPassword = dump->add_option(
        "--password", password, "password of an encrypted table (\"-\": read it from stdin)");
    // Filled from two sides: the parser sets the index name and the flags, and Dump adds the range
    // after turning its two texts into values.
    kestrio::tools::TDumpOptions dumpOptions;
    std::vector<std::string> dumpRange;
    dump->add_option("--index", dumpOptions.indexName, "dump in the order of this index");
    dump->add_option("--range", dumpRange,
                     "FROM TO: only the records whose index's first field lies in FROM..TO "
                     "(inclusive, JSON values)")
        ->expected(2);
    dump->add_flag("--count", dumpOptions.countOnly, "print only the number of records selected");
    dump->add_flag("--exclusive", dumpOptions.exclusive, "open the table exclusively");
    dump->footer(
        R"(Records in the order of the index (the primary index by default, record-number order
without one): {"_recno": n, "_rowid": n, then each field by name}.
Strings, fixed chars and memos are UTF-8 strings; integers, auto-increment, floats and
currency numbers; BCD a decimal string ("-12.50"); booleans true/false; dates "YYYY-MM-DD";
times "HH:MM:SS.mmm"; timestamps "YYYY-MM-DD HH:MM:SS.mmm"; bytes, variable bytes and other
BLOBs {"base64": "..."}; null null. A table whose .IDX is missing is refused: dump creates
no files (repair makes a new index file).)");

    CLI::App* verify = app.add_subcommand(
        "verify",
        "Check a table's data, index and BLOB files; print one line per problem and a summary");
    verify->add_option("DIR", directory, "database directory")->required();
    verify->add_option("TABLE", table, "table name")->required();
    CLI::Option* verifyPassword = verify->add_option(
        "--password", password, "password of an encrypted table (\"-\": read it from stdin)");
    verify->footer(
        "Exit status: 0 when the table is clean, 1 when problems were found or the "
        "table could not be checked.");

    CLI::App* repair = app.add_subcommand(
        "repair", "Rebuild a table's free-record chain, indexes and BLOB chains from its records");
    repair->add_option("DIR", directory, "database directory")->required();
    repair->add_option("TABLE", table, "table name")->required();
    CLI::Option* repairPassword = repair->add_option(
        "--password", password, "password of an encrypted table (\"-\": read it from stdin)");
    repair->footer(
        "The old files are copied to a new backup set (.DBK, .IBK, .BBK, or .DBK.1 and on) and "
        "never written; working copies are repaired beside the table and replace it only when "
        "they verify clean. Refuses (exit 1) while another process has the table open or when "
        "the disk lacks room for the copies. Exit status: 0 when the table is clean "
        "afterwards, 1 otherwise.");

    // append, edit, delete: through the table component, shared (locking) unless --exclusive.
    std::string where;
    std::vector<std::string> sets;
    bool exclusive = false;
    bool strictChangeDetection = false;
    kestrio::tools::TInputRules inputRules;
    // Pairs each subcommand with its own password option, so the dispatch loop at the end can ask
    // the right one whether a password was given.
    std::vector<std::pair<CLI::App*, CLI::Option*>> changeCommands;
    for (const char* name : {"append", "edit", "delete"}) {
        // A std::string, so that the comparisons below compare text; comparing the const char*
        // with a literal would compare addresses.
        const std::string command = name;
        CLI::App* sub = app.add_subcommand(
            command, command == "append" ? "Append the records of JSON lines on standard input"
                     : command == "edit" ? "Change the first record where FIELD=VALUE"
                                         : "Delete the first record where FIELD=VALUE");
        // The variables bound here are declared outside the loop because the parser writes to them
        // later, during app.parse. The subcommands and options themselves belong to app and
        // outlive the loop too.
        sub->add_option("DIR", directory, "database directory")->required();
        sub->add_option("TABLE", table, "table name")->required();
        CLI::Option* subPassword = sub->add_option(
            "--password", password, "password of an encrypted table (\"-\": read it from stdin)");
        sub->add_flag("--exclusive", exclusive, "open the table exclusively");
        sub->add_flag("--strict-change-detection", strictChangeDetection,
                      "look for other processes' writes at every read, under the read lock "
                      "(the program looks only when its buffers miss)");
        if (command != "append") {
            sub->add_option("--where", where, "FIELD=VALUE of the record to find")->required();
        }
        if (command == "edit") {
            sub->add_option("--set", sets, "FIELD=VALUE to assign (repeatable)")->required();
        }
        // Only append and edit store values, so delete has nothing to cut.
        if (command != "delete") {
            sub->add_flag("--truncate", inputRules.truncate,
                          "cut strings and bytes longer than their field instead of refusing "
                          "them");
        }
        sub->footer(
            command == "append"
                ? R"(Each line: {"field": value, ...} in dump's value convention; a BLOB may be
{"file": "path"} (a regular file). Prints per record {"<auto-increment field>": n}, or
{"_rowid": n}. The first line that cannot be stored stops the run (exit status 1, the line
and field named); the records before it stay.)"
                : "VALUE is JSON when it reads as JSON (3, \"3\", null), else a string. "
                  "Exit status 3 when no record matches.");
        changeCommands.emplace_back(sub, subPassword);
    }

    // Bound to the file-level flag and declared on the program itself, since it concerns many
    // subcommands. AddAppPasswords, ChangeRecords and Search read it after parsing.
    app.add_flag("--app", useAppPasswords,
                 "open encrypted tables with the program's password settings "
                 "(KESTRIO_ARTICLE_PASSWORD, KESTRIO_OPERATOR_PASSWORD, else the built-in ones)");
    app.fallthrough();

    // Kept apart from the shared directory string because DIR is optional here and has a default.
    // If they were one variable, the default would also be sitting in the commands that require
    // DIR.
    std::string initDirectory = kestrio::app::kDefaultDataDirectory, managerPasswordFile;
    CLI::App* initData = app.add_subcommand(
        "init-data",
        "Create the program's tables and the operator Manager in a new data directory");
    initData->add_option("DIR", initDirectory, "data directory (default ./data)");
    CLI::Option* managerPasswordOption = initData->add_option(
        "--manager-password-file", managerPasswordFile,
        "read the Manager's password from the first line of this file instead of asking twice");
    initData->footer(
        "Refuses a directory that already holds any of the tables. The tables are "
        "encrypted with the program's password settings.");

    std::string query;
    size_t searchLimit = 100;
    CLI::App* search = app.add_subcommand(
        "search", "Print the articles matching a query as JSON lines, best match first");
    search->add_option("DIR", directory, "data directory")->required();
    search
        ->add_option("QUERY", query,
                     "words, Chinese text, \"quoted phrases\"; every term must match")
        ->required();
    CLI::Option* searchPassword = search->add_option(
        "--password", password,
        "the article password (\"-\": read it from stdin); --app uses the program's setting");
    search->add_option("--limit", searchLimit, "print at most this many articles (default 100)");
    bool searchRebuild = false;
    search->add_flag("--rebuild", searchRebuild,
                     "index every article anew first (after changes to main made by other means "
                     "than the program); no other copy may use the directory meanwhile");
    search->footer(R"(Each line: {"id", "title", "topic", "topicPath", "begin", "deadline", "score",
"snippet", "marks"}; marks are [start, length] in characters of the snippet. A data directory
made before the search index existed is indexed first (progress on stderr).)");

    // Must be built before app.parse, since it is given app to work with, and must live until Run
    // is called below.
    kestrio::tools::TRvfCommands rvfCommands(app);

    // A file-size limit (ulimit -f) then fails the write like a full disk, with a message,
    // instead of killing the process halfway through a change.
    ::signal(SIGXFSZ, SIG_IGN);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        int code = app.exit(error);
        // A request for help also arrives as a ParseError, and app.exit returns 0 for it after
        // printing the text. CLI11's various non-zero codes are all folded into 2, the documented
        // status for a bad command line.
        return code == 0 ? 0 : kBadArguments;
    }

    try {
        if (rvfCommands.Parsed())
            return rvfCommands.Run();
        // Handled before the folder check: init-data does not set the shared directory, which is
        // still empty here, and the directory it is to fill need not be there yet.
        if (initData->parsed()) {
            return InitData(initDirectory, managerPasswordFile, managerPasswordOption->count() > 0);
        }
        // From here on every command needs an existing folder. Checking it first means that a
        // mistyped folder is not reported as a missing table, and that create does not get to work
        // on it.
        RequireFolder(directory);
        if (search->parsed()) {
            return Search(directory, query, password, searchPassword->count() > 0, searchLimit,
                          searchRebuild);
        }
        if (create->parsed()) {
            return Create(directory, table, definition, password, createPassword->count() > 0);
        }
        // Limited to the commands that promise to create no files. repair and the changing
        // commands are left out because they may make a new index file.
        if (info->parsed() || dump->parsed() || verify->parsed()) {
            RequireIndexFileForReading(directory, table);
        }
        if (verify->parsed()) {
            return Verify(directory, table, password, verifyPassword->count() > 0);
        }
        if (repair->parsed()) {
            return Repair(directory, table, password, repairPassword->count() > 0);
        }
        if (dump->parsed()) {
            return Dump(directory, table, password, dumpPassword->count() > 0, dumpOptions,
                        dumpRange);
        }
        // The name passed on is the text the subcommand was declared with, and ChangeRecords
        // compares it with "append" and "edit". Renaming a subcommand means changing those
        // comparisons as well.
        for (const auto& [sub, subPassword] : changeCommands) {
            if (sub->parsed()) {
                return ChangeRecords(sub->get_name(), directory, table, password,
                                     subPassword->count() > 0, exclusive, strictChangeDetection,
                                     where, sets, inputRules);
            }
        }
        // No test is needed: exactly one subcommand was parsed and the others have returned by
        // now, so it must be info.
        return Info(directory, table, password, infoPassword->count() > 0);
    } catch (const TBadArguments& error) {
        std::cerr << "kestrio-admin: " << error.what() << "\n";
        return kBadArguments;
    } catch (const kestrio::engine::EVAROZIEngineError& error) {
        // Printed without the program's name, so the engine's message appears exactly as the
        // engine words it; the tests compare this line in full. A detail, when there is one,
        // follows on a second line with the prefix.
        std::cerr << error.what() << "\n";
        if (const std::string detail = FailureDetail(error, directory, table); !detail.empty()) {
            std::cerr << "kestrio-admin: " << detail << "\n";
        }
        return kDataFailure;
    } catch (const std::exception& error) {
        // Bad input lines and values, definitions, init-data's refusals, missing folders.
        std::cerr << "kestrio-admin: " << error.what() << "\n";
        // This handler is the broadest and has to stay last, or it would catch usage errors and
        // engine errors before their own handlers and lose the status 2 and the detail line.
        return kDataFailure;
    }
}
