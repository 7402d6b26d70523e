// `kestrio-admin init-data`: builds the program's initial data directory, the installer's job.
// It creates the four application tables (tree, main, power, powerid), encrypted with the
// program's two password settings, the administrator operator "Manager" in `power` with its
// password in the hashed form only, and the search index's two tables (article password). A
// directory that already holds any of the four tables is refused untouched.
#pragma once

#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrio::tools {

// A refusal or an unusable input of init-data (not an engine failure).
class TInitDataError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct TInitDataRequest {
    std::string directory = "./data";
    std::string managerPassword;   // clear; stored hashed, or empty for no password
    std::string articlePassword;   // tree, main
    std::string operatorPassword;  // power, powerid
};

// The application tables whose data file exists in `directory`, in schema order.
std::vector<std::string> ExistingApplicationTables(const std::string& directory);

// TInitDataError naming the tables when any of them is already in `directory`.
void RequireNewDataDirectory(const std::string& directory);

// Creates the directory when missing, then the four tables, the "Manager" row and the search
// index's tables. Refuses
// (TInitDataError) when any table is already there. When a step fails after the first table
// was created, the tables of this run are deleted again so the directory can be initialised
// once the cause is fixed; the failure then passes on.
void InitData(const TInitDataRequest& request);

// The Manager password from the first line of a file (line end removed).
std::string ReadManagerPasswordFile(const std::string& path);

// Asks for the Manager password twice on `out`, reading `in`; echo is switched off while a
// terminal is read. Differing entries fail with TInitDataError.
std::string AskManagerPassword(std::istream& in, std::ostream& out, bool inputIsTerminal);

}  // namespace kestrio::tools
