// The program's settings: the command line options, the password settings' environment
// overrides and the engine form of the data directory.
#include "app/app_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kestrio::app {
namespace {

TEST(StartupOptions, DataDirectoryAndSplashWaitAreReadTheRestIsKept) {
    struct Case {
        std::vector<std::string> arguments;
        std::string dataDirectory;
        bool noSplashWait;
        std::vector<std::string> remaining;
    };
    // The rows cover no arguments at all, both spellings of the data option, and foreign
    // arguments, which must come back in their original order with the known option taken out from
    // among them.
    const Case cases[] = {
        {{}, "./data", false, {}},
        {{"--data", "/srv/articles"}, "/srv/articles", false, {}},
        {{"--data=other", "--no-splash-wait"}, "other", true, {}},
        {{"-style", "fusion", "--no-splash-wait"}, "./data", true, {"-style", "fusion"}},
    };
    for (const Case& c : cases) {
        std::string error;
        std::optional<TStartupOptions> options = ParseStartupOptions(c.arguments, error);
        // Has to be a fatal check: the lines below dereference the optional.
        ASSERT_TRUE(options.has_value()) << error;
        EXPECT_EQ(options->dataDirectory, c.dataDirectory);
        EXPECT_EQ(options->noSplashWait, c.noSplashWait);
        EXPECT_EQ(options->remaining, c.remaining);
    }
    // The two spellings fail in different branches: "--data" because no argument follows it,
    // "--data=" because nothing is left after the prefix.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"--data"}, std::vector<std::string>{"--data="}}) {
        std::string error;
        EXPECT_FALSE(ParseStartupOptions(bad, error).has_value());
        EXPECT_NE(error.find("--data"), std::string::npos);
    }
}

// The environment belongs to the whole process, so both variables are cleared first, in case the
// shell running the test sets them, and again at the end for the tests that follow.
TEST(PasswordSettings, EnvironmentOverridesTheBuiltInValue) {
    ::unsetenv(kArticlePasswordVariable);
    ::unsetenv(kOperatorPasswordVariable);
    const std::string builtInArticle = ArticlePasswordSetting();
    const std::string builtInOperator = OperatorPasswordSetting();
    EXPECT_FALSE(builtInArticle.empty());
    EXPECT_NE(builtInArticle, builtInOperator);

    ::setenv(kArticlePasswordVariable, "rekeyed-a", 1);
    ::setenv(kOperatorPasswordVariable, "rekeyed-o", 1);
    // The settings are read anew on each call and nothing is cached, so the override shows at once
    // and line by line removal brings the built-in value back.
    EXPECT_EQ(ArticlePasswordSetting(), "rekeyed-a");
    EXPECT_EQ(OperatorPasswordSetting(), "rekeyed-o");
    ::unsetenv(kArticlePasswordVariable);
    ::unsetenv(kOperatorPasswordVariable);
    EXPECT_EQ(ArticlePasswordSetting(), builtInArticle);
}

TEST(DataDirectory, EngineFormUsesBackslashesAndStaysRelative) {
    EXPECT_EQ(EngineDirectory("./data"), ".\\data\\");
    EXPECT_EQ(EngineDirectory("/srv/articles/"), "\\srv\\articles\\");
    EXPECT_EQ(EngineDirectory(""), "");
    SetDataDirectorySetting("elsewhere");
    EXPECT_EQ(EngineDataDirectory(), "elsewhere\\");
    // The setting outlives the test, so the default is put back for others in the same process.
    // The checks above are non-fatal, so this runs even when one of them fails.
    SetDataDirectorySetting(kDefaultDataDirectory);
}

}  // namespace
}  // namespace kestrio::app
