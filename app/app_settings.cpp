// The program's settings: built-in password defaults overridable from the environment, the
// data directory and the start-up options.
#include "app/app_settings.h"

#include <algorithm>
#include <cstdlib>

namespace kestrio::app {

namespace {

// The values the installed tables are encrypted with. They are settings, not constants of the
// engine: an installation that re-keys its tables sets the variables instead.
constexpr char kDefaultArticlePassword[] = "wolbren5817";
constexpr char kDefaultOperatorPassword[] = "trumv6185";

// A variable that is set but empty still counts as set: getenv then returns a pointer to "", not
// null, so the result is an empty string and the fallback is not used. The value is copied at once
// because a later change of the environment may invalidate the pointer.
std::string FromEnvironment(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    return value != nullptr ? std::string(value) : std::string(fallback);
}

// The string is made on the first call, so the order in which static objects are initialised does
// not matter. Getter and setter share this one object, and a reference from DataDirectorySetting
// sees later changes. There is no lock: set it before other threads read it.
std::string& DataDirectoryStorage() {
    static std::string directory = kDefaultDataDirectory;
    return directory;
}

}  // namespace

std::string ArticlePasswordSetting() {
    return FromEnvironment(kArticlePasswordVariable, kDefaultArticlePassword);
}

std::string OperatorPasswordSetting() {
    return FromEnvironment(kOperatorPasswordVariable, kDefaultOperatorPassword);
}

const std::string& DataDirectorySetting() {
    return DataDirectoryStorage();
}

void SetDataDirectorySetting(const std::string& directory) {
    DataDirectoryStorage() = directory;
}

// Works on its own copy: "./data" becomes ".\data\", while a path that already ends in a separator
// gets no second one.
std::string EngineDirectory(std::string directory) {
    std::replace(directory.begin(), directory.end(), '/', '\\');
    // An empty path stays empty, since a lone "\" would name the root instead; the test also keeps
    // back() from being called on an empty string.
    if (!directory.empty() && directory.back() != '\\') {
        directory += '\\';
    }
    return directory;
}

std::string EngineDataDirectory() {
    return EngineDirectory(DataDirectorySetting());
}

// When an option is repeated the last one wins. `error` is written only on failure, and the
// options read up to then are dropped.
std::optional<TStartupOptions> ParseStartupOptions(const std::vector<std::string>& arguments,
                                                   std::string& error) {
    TStartupOptions options;
    constexpr std::string_view kDataPrefix = "--data=";
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--no-splash-wait") {
            options.noSplashWait = true;
        } else if (argument == "--data") {
            if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
                error = "--data needs a directory";
                return std::nullopt;
            }
            // Steps over the directory as well, so the next round does not file it under
            // `remaining`.
            options.dataDirectory = arguments[++i];
        } else if (argument.starts_with(kDataPrefix)) {
            // The prefix has 7 characters, so "--data=other" leaves "other" and a bare "--data="
            // leaves an empty string, refused below.
            options.dataDirectory = argument.substr(kDataPrefix.size());
            if (options.dataDirectory.empty()) {
                error = "--data needs a directory";
                return std::nullopt;
            }
        } else {
            options.remaining.push_back(argument);
        }
    }
    return options;
}

}  // namespace kestrio::app
