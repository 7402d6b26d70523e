// kestrio-admin, the database utility: creates tables from JSON definitions and describes
// existing ones as JSON. Engine failures print the engine's message and exit with 1; bad
// arguments and unusable definitions exit with 2.
#include <fstream>
#include <iostream>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "engine/storage/engine_error.h"
#include "engine/storage/table_files.h"
#include "tools/rvf_commands.h"
#include "tools/table_definition.h"
#include "tools/table_info.h"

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

int Create(const std::string& directory, const std::string& table, const std::string& definition,
           bool passwordGiven) {
    if (passwordGiven) {
        throw TBadArguments(
            "--password: encrypted tables cannot be created yet (record slots, index pages and "
            "BLOB blocks are not scrambled so far); create the table without a password");
    }
    kestrio::engine::TTableCreateRequest request =
        kestrio::tools::ParseTableDefinition(ReadDefinition(definition), directory, table);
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
        options.passwords.push_back(
            kestrio::tools::ToEngineText(PasswordArgument(password), "the password"));
    }
    auto files = kestrio::engine::TTableFiles::Open(directory, table, options);
    files->Verify();
    std::cout << kestrio::tools::DescribeTable(*files).dump(2) << "\n";
    return 0;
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
        create->add_option("--password", password, "table password (not supported yet)");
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
            return Create(directory, table, definition, createPassword->count() > 0);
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
