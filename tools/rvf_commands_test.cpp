// The RVF commands on real files in a temporary directory: dump, text, round trip with and
// without binary mode, and the messages for streams that do not read.

#include "tools/rvf_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "document/default_style_sheet.h"
#include "document/rv_data.h"
#include "document/rv_style.h"
#include "document/rv_table.h"

namespace kestrio::tools {
namespace {

using namespace kestrio::doc;
namespace fs = std::filesystem;

// Calls the command functions directly, without the command line, and checks their return codes,
// their streams and the files they write. Each test works in a directory named after the process
// id and the test, so that runs side by side do not meet, and TearDown removes it with its
// content. Article() builds a valid stream in memory with the document library; a test stores it
// with WriteFile and passes the path to the commands.
class RvfCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        directory_ = fs::temp_directory_path() /
                     ("kestrio-rvf-" + std::to_string(::getpid()) + "-" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(directory_);
    }
    void TearDown() override { fs::remove_all(directory_); }

    std::string Path(const std::string& name) const { return (directory_ / name).string(); }
    void WriteFile(const std::string& name, const std::string& bytes) const {
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }
    std::string ReadFile(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // An article: Chinese text, a table with an ANSI cell, the article's options.
    std::string Article() const {
        // Declared before the data, which keeps a plain pointer to it, so that it is destroyed
        // after the data.
        auto style = CreateArticleStyleSheet();
        TCustomRVData data;
        data.OwnSettings().Style = style.get();
        data.OwnSettings().Options = rvoTagsArePChars;
        data.OwnSettings().RVFOptions = kArticleRVFOptions;
        data.AddTextW(1, 1, std::string(), u"\u6807\u9898");
        data.AddTextW(0, 0, std::string("http://k"), u"body");
        auto table = std::make_unique<TRVTableItemInfo>(&data, 1, 2);
        // The text goes in before the table is moved into the document, because the pointer is
        // empty afterwards. The first cell stays empty.
        table->Cells(0, 1)->AddTextW(0, 0, std::string(), u"cell");
        data.AddItem("", std::move(table));
        TRVLayoutInfo layout;
        layout.LeftMargin = 38;
        TRVBackground background;
        std::string bytes;
        EXPECT_TRUE(data.WriteRVF(bytes, false, &layout, &background, clWindow));
        return bytes;
    }

    fs::path directory_;
};

TEST_F(RvfCommands, DumpDescribesItemsStylesAndLayout) {
    WriteFile("a.rvf", Article());
    std::ostringstream out, err;
    // Stops the test on failure, since parsing the empty output would throw and hide the message
    // in err.
    ASSERT_EQ(RvfDump(Path("a.rvf"), out, err), 0) << err.str();
    nlohmann::json dump = nlohmann::json::parse(out.str());
    ASSERT_EQ(dump["items"].size(), 3u);
    EXPECT_EQ(dump["items"][0]["text"], "\u6807\u9898");
    EXPECT_EQ(dump["items"][0]["styleNo"], 1);
    EXPECT_EQ(dump["items"][1]["tag"], "http://k");
    EXPECT_EQ(dump["items"][2]["kind"], "table");
    EXPECT_EQ(dump["items"][2]["table"]["rows"][0]["cells"][1]["items"][0]["text"], "cell");
    EXPECT_EQ(dump["styles"]["textStyles"].size(), 17u);
    EXPECT_EQ(dump["layout"]["leftMargin"], 38);
    EXPECT_TRUE(dump["layout"]["loaded"].get<bool>());
}

TEST_F(RvfCommands, TextAndRoundTrip) {
    WriteFile("a.rvf", Article());
    std::ostringstream text, err;
    ASSERT_EQ(RvfText(Path("a.rvf"), text, err), 0);
    // Items are separated by a carriage return and line feed. The tab stands between the two
    // cells, so the empty first cell leaves it at the start of the line. The final newline is
    // added by RvfText.
    EXPECT_EQ(text.str(), "\u6807\u9898\r\nbody\r\n\tcell\n");

    ASSERT_EQ(RvfRoundTrip(Path("a.rvf"), Path("b.rvf"), kArticleRVFOptions, err), 0);
    // Written with the options it was made with, the stream comes back byte for byte.
    EXPECT_EQ(ReadFile("b.rvf"), ReadFile("a.rvf"));
    // 0x3F03 is 0x3F43 without the bit 0x40. The file's bytes then differ, but the dumps are
    // equal, so the same document is read from both.
    ASSERT_EQ(RvfRoundTrip(Path("a.rvf"), Path("hex.rvf"), 0x3F03, err), 0);
    std::ostringstream first, second;
    ASSERT_EQ(RvfDump(Path("a.rvf"), first, err), 0);
    ASSERT_EQ(RvfDump(Path("hex.rvf"), second, err), 0);
    EXPECT_EQ(first.str(), second.str());
    EXPECT_NE(ReadFile("hex.rvf"), ReadFile("a.rvf"));
}

TEST_F(RvfCommands, UnreadableStreamsGiveAMessageAndExitOne) {
    WriteFile("bad.rvf", "-8 1 2\r\n0 1 0 0 0 0\r\nfine\r\n0 5 0 0 0 0\r\ncut");
    std::ostringstream out, err;
    EXPECT_EQ(RvfDump(Path("bad.rvf"), out, err), 1);
    EXPECT_NE(err.str().find("is not a readable RVF stream"), std::string::npos);
    // The text "cut" has already been added when reading stops, so it counts along with "fine".
    EXPECT_NE(err.str().find("after 2 item(s)"), std::string::npos);
    EXPECT_TRUE(out.str().empty());
    EXPECT_EQ(RvfText(Path("bad.rvf"), out, err), 1);
    EXPECT_EQ(RvfRoundTrip(Path("bad.rvf"), Path("x.rvf"), kArticleRVFOptions, err), 1);
    // The round trip opens its output only after the input has loaded.
    EXPECT_FALSE(fs::exists(Path("x.rvf")));
    // A file that cannot be opened counts as a bad argument, not as an unreadable stream.
    EXPECT_EQ(RvfDump(Path("missing.rvf"), out, err), 2);
}

}  // namespace
}  // namespace kestrio::tools
