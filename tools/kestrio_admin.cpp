// kestrio-admin, the database utility: creates tables from JSON definitions (encrypted ones
// with --password), describes existing ones as JSON and dumps their records as JSON lines, verifies them (exit 0 only when clean). Engine
// failures print the engine's message and exit with 1; bad arguments and unusable definitions exit
// with 2.
#include <fstream>
#include <iostream>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "engine/storage/engine_error.h"
#include "engine/storage/table_files.h"
#include "tools/rvf_commands.h"
#include "tools/table_definition.h"
#include "tools/table_dump.h"
#include "tools/table_info.h"
#include "tools/table_verify.h"

namespace {

using kestrio::tools::TDefinitionError;

constexpr int kEngineFailure = 1;
constexpr int kBadArguments = 2;

struct TBadArguments : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "-" reads the password from the first line of standard input, which keeps it off the
// command line where other users of the machine could see it.
std::string PasswordArgument(const std::string& given) {
    if (given != "-") {
        return given;
    }
    std::string line;
    std::getline(std::cin, line);
    return line;
}

nlohmann::json ReadDefinition(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        throw TBadArguments("cannot read the definition file " + path);
    }
    try {
        return nlohmann::json::parse(in);
    } catch (const nlohmann::json::parse_error& error) {
        throw TBadArguments(path + " is not valid JSON: " + error.what());
    }
}

std::string EnginePassword(const std::string& given) {
    return kestrio::tools::ToEngineText(PasswordArgument(given), "the password");
}

int Create(const std::string& directory, const std::string& table, const std::string& definition,
           const std::string& password, bool passwordGiven) {
    kestrio::engine::TTableCreateRequest request =
        kestrio::tools::ParseTableDefinition(ReadDefinition(definition), directory, table);
    if (passwordGiven) {
        // The engine checks the password (1..15 characters once trimmed, 10015 otherwise).
        request.encrypted = true;
        request.password = EnginePassword(password);
    }
    if (kestrio::engine::TableExists(directory, table)) {
        kestrio::engine::RaiseEngineError(kestrio::engine::VAROZI_TABLEEXISTS, table);
    }
    kestrio::engine::CreateTableFiles(request);
    std::cout << "created table " << table << " in " << directory << "\n";
    return 0;
}

int Info(const std::string& directory, const std::string& table, const std::string& password,
         bool passwordGiven) {
    kestrio::engine::TOpenTableOptions options;
    if (passwordGiven) {
        options.passwords.push_back(EnginePassword(password));
    }
    auto files = kestrio::engine::TTableFiles::Open(directory, table, options);
    files->Verify();
    std::cout << kestrio::tools::DescribeTable(*files).dump(2) << "\n";
    return 0;
}

int Dump(const std::string& directory, const std::string& table, const std::string& password,
         bool passwordGiven) {
    std::vector<std::string> passwords;
    if (passwordGiven) {
        passwords.push_back(EnginePassword(password));
    }
    kestrio::tools::DumpTable(directory, table, passwords, std::cout);
    return 0;
}

int Verify(const std::string& directory, const std::string& table, const std::string& password,
           bool passwordGiven) {
    std::vector<std::string> passwords;
    if (passwordGiven) {
        passwords.push_back(EnginePassword(password));
    }
    return kestrio::tools::WriteVerifyReport(
        kestrio::tools::VerifyTable(directory, table, passwords), table, std::cout);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"kestrio-admin: the Kestrio database utility"};
    app.require_subcommand(1);

    std::string directory, table, definition, password;

    CLI::App* create = app.add_subcommand("create", "Create a table from a JSON definition");
    create->add_option("DIR", directory, "database directory")->required();
    create->add_option("TABLE", table, "table name")->required();
    create->add_option("DEF", definition, "JSON table definition file")->required();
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
    dump->footer(
        R"(Records in record-number order: {"_recno": n, "_rowid": n, then each field by name}.
Strings, fixed chars and memos are UTF-8 strings; integers, auto-increment, floats and
currency numbers; BCD a decimal string ("-12.50"); booleans true/false; dates "YYYY-MM-DD";
times "HH:MM:SS.mmm"; timestamps "YYYY-MM-DD HH:MM:SS.mmm"; bytes, variable bytes and other
BLOBs {"base64": "..."}; null null. A table whose .IDX is missing gets a new index file with
its system index and record count rebuilt from the records.)");

    CLI::App* verify = app.add_subcommand(
        "verify", "Check a table's indexes; print one line per problem and a summary");
    verify->add_option("DIR", directory, "database directory")->required();
    verify->add_option("TABLE", table, "table name")->required();
    CLI::Option* verifyPassword = verify->add_option(
        "--password", password, "password of an encrypted table (\"-\": read it from stdin)");
    verify->footer("Exit status: 0 when the table is clean, 1 when problems were found or the "
                   "table could not be checked.");

    kestrio::tools::TRvfCommands rvfCommands(app);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        int code = app.exit(error);
        return code == 0 ? 0 : kBadArguments;
    }

    try {
        if (rvfCommands.Parsed())
            return rvfCommands.Run();
        if (create->parsed()) {
            return Create(directory, table, definition, password, createPassword->count() > 0);
        }
        if (verify->parsed()) {
            return Verify(directory, table, password, verifyPassword->count() > 0);
        }
        if (dump->parsed()) {
            return Dump(directory, table, password, dumpPassword->count() > 0);
        }
        return Info(directory, table, password, infoPassword->count() > 0);
    } catch (const TBadArguments& error) {
        std::cerr << "kestrio-admin: " << error.what() << "\n";
        return kBadArguments;
    } catch (const TDefinitionError& error) {
        std::cerr << "kestrio-admin: " << error.what() << "\n";
        return kBadArguments;
    } catch (const kestrio::engine::EVAROZIEngineError& error) {
        std::cerr << error.what() << "\n";
        return kEngineFailure;
    } catch (const std::exception& error) {
        std::cerr << "kestrio-admin: " << error.what() << "\n";
        return kEngineFailure;
    }
}
