// The program's settings, fixed at start-up: the two table passwords registered with the engine
// sessions before the article and operator databases connect, the data directory, the help
// file and the title. Nothing here depends on Qt, so kestrio-admin reads the same settings.
//
// The passwords have built-in defaults (the values the shipped tables were made with) and are
// read from the environment when set there; they are never logged, shown or written anywhere.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kestrio::app {

inline constexpr char kApplicationTitle[] = "Kestrio 1.01";
inline constexpr char kHelpFileName[] = "kestrio.hlp";
inline constexpr char kDefaultDataDirectory[] = "./data";

inline constexpr char kArticlePasswordVariable[] = "KESTRIO_ARTICLE_PASSWORD";
inline constexpr char kOperatorPasswordVariable[] = "KESTRIO_OPERATOR_PASSWORD";

// The password of `tree` and `main` (database dbkestrio).
std::string ArticlePasswordSetting();
// The password of `power` and `powerid` (database comm).
std::string OperatorPasswordSetting();

// The data directory: "./data" (relative to the working directory) unless changed at start-up.
const std::string& DataDirectorySetting();
void SetDataDirectorySetting(const std::string& directory);
// The data directory as an engine path: "\" separators and a trailing "\", still relative
// when it was given relative (the engine resolves it against the working directory).
std::string EngineDataDirectory();
// The same conversion for any directory.
std::string EngineDirectory(std::string directory);

// What the program's command line asks for.
struct TStartupOptions {
    std::string dataDirectory = kDefaultDataDirectory;
    // Skips the splash's 1500 ms wait (the splash is still shown); for tests.
    bool noSplashWait = false;
    // Arguments left for the window toolkit.
    std::vector<std::string> remaining;
};

// Reads `--data DIR` (also `--data=DIR`) and `--no-splash-wait`; anything else is kept in
// `remaining`. A `--data` without a directory gives nullopt and `error` says why.
std::optional<TStartupOptions> ParseStartupOptions(const std::vector<std::string>& arguments,
                                                   std::string& error);

}  // namespace kestrio::app
