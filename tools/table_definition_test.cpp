// JSON table definitions: the mapping onto the creation request and the refusals.
#include "tools/table_definition.h"

#include <gtest/gtest.h>

namespace kestrio::tools {
namespace {

using nlohmann::json;

// Fields keep their order in the request and are numbered from one: ID is 1, 题目 is 2, Price is 3
// and Topic is 4. The index expectations further down rest on these numbers.
TEST(TableDefinition, MapsEveryKey) {
    json definition = json::parse(R"json({
        "description": "文章", "locale": "German (Standard)", "blockSize": 1024, "userVersion": [1, 2],
        "fields": [
            {"name": "ID", "type": "ftAutoInc"},
            {"name": "题目", "type": "ftString", "size": 100, "required": true, "default": "无",
             "min": "A", "max": "z", "case": "upper", "description": "标题"},
            {"name": "Price", "type": "ftBCD", "size": 2},
            {"name": "Topic", "type": "ftInteger"}],
        "indexes": [
            {"name": "", "fields": ["id"]},
            {"name": "ByTopic", "fields": ["Topic", "题目"], "unique": true, "descending": true,
             "caseInsensitive": true, "compression": "full"}]})json");
    auto request = ParseTableDefinition(definition, "/db", "main");
    EXPECT_EQ(request.directory, "/db");
    EXPECT_EQ(request.tableName, "main");
    EXPECT_EQ(request.description, "\xCE\xC4\xD5\xC2");  // 文章 in code page 936
    EXPECT_EQ(request.localeLanguage, 0x0407);
    EXPECT_EQ(request.localeSort, 0);
    EXPECT_EQ(request.blobBlockSize, 1024u);
    EXPECT_EQ(request.userMajorVersion, 1);
    EXPECT_EQ(request.userMinorVersion, 2);
    ASSERT_EQ(request.fields.size(), 4u);
    const auto& title = request.fields[1];
    // Each of the two characters takes two bytes in code page 936, so the name is compared as four
    // raw bytes and not as the UTF-8 text given above.
    EXPECT_EQ(title.Name(), "\xCC\xE2\xC4\xBF");
    EXPECT_EQ(title.Size(), 100);
    EXPECT_TRUE(title.Required());
    EXPECT_EQ(title.CharCase(), engine::ccUpperCase);
    EXPECT_EQ(title.DefaultValue(), "\xCE\xDE");
    EXPECT_EQ(title.MaxValue(), "z");
    EXPECT_TRUE(request.fields[0].IsAutoIncrement());
    // For ftBCD the "size" key sets the number of decimals, so it is read back through Scale.
    EXPECT_EQ(request.fields[2].Scale(), 2);
    // The index list says "id" while the field is called "ID": names match without regard to case,
    // and the match yields field number 1.
    EXPECT_EQ(request.primaryIndex.fieldNumbers, (std::vector<uint16_t>{1}));
    ASSERT_EQ(request.secondaryIndexes.size(), 1u);
    const auto& byTopic = request.secondaryIndexes[0];
    // Key order follows the index's own list and not the field order, so Topic comes before 题目 and
    // the result is 4, 2.
    EXPECT_EQ(byTopic.fieldNumbers, (std::vector<uint16_t>{4, 2}));
    EXPECT_EQ(byTopic.options, engine::ixUnique | engine::ixDescending | engine::ixCaseInsensitive);
    EXPECT_EQ(byTopic.compression, engine::kcFull);

    // A numeric locale is taken as an LCID: 2052 is 0x0804. This definition has no "fields" key,
    // which the parser accepts.
    json byNumber = json::parse(R"({"locale": 2052})");
    EXPECT_EQ(ParseTableDefinition(byNumber, "/db", "t").localeLanguage, 0x0804);
    // Everything left out falls back to a default. A GUID field takes no "size" and gets the fixed
    // 38 characters, and without "indexes" the primary index has no key fields.
    json defaults = json::parse(R"({"fields": [{"name": "G", "type": "ftGuid"}]})");
    auto plain = ParseTableDefinition(defaults, "/db", "t");
    EXPECT_EQ(plain.blobBlockSize, 512u);
    EXPECT_EQ(plain.localeLanguage, 0);
    EXPECT_EQ(plain.fields[0].Size(), 38);
    EXPECT_TRUE(plain.primaryIndex.fieldNumbers.empty());
}

TEST(TableDefinition, RefusesWhatTheEngineCannotBeAsked) {
    // Each text is well-formed JSON, so the refusal comes from the definition parser. ftString
    // without a size and ftInteger with one are both refused, 70000 does not fit in sixteen bits,
    // and the case with two unnamed indexes asks for a second primary index.
    const char* cases[] = {
        R"([1, 2])",
        R"({"feilds": []})",
        R"({"fields": [{"type": "ftInteger"}]})",
        R"({"fields": [{"name": "A", "type": "ftNumber"}]})",
        R"({"fields": [{"name": "A", "type": "ftCursor"}]})",
        R"({"fields": [{"name": "A", "type": "ftString"}]})",
        R"({"fields": [{"name": "A", "type": "ftInteger", "size": 4}]})",
        R"({"fields": [{"name": "A", "type": "ftString", "size": "10"}]})",
        R"({"fields": [{"name": "A", "type": "ftInteger", "required": "yes"}]})",
        R"({"fields": [{"name": "A", "type": "ftString", "size": 5, "case": "title"}]})",
        R"({"fields": [{"name": "한국어", "type": "ftInteger"}]})",
        R"({"description": "emoji 🙂"})",
        R"({"locale": "Klingon"})",
        R"({"userVersion": [1]})",
        R"({"userVersion": [1, 70000]})",
        R"({"fields": [{"name": "A", "type": "ftInteger"}], "indexes": [{"name": "", "fields": ["B"]}]})",
        R"({"fields": [{"name": "A", "type": "ftInteger"}], "indexes": [{"name": "", "fields": ["A"]}, {"name": "", "fields": ["A"]}]})",
        R"({"fields": [{"name": "A", "type": "ftInteger"}], "indexes": [{"name": "I", "fields": ["A"], "compression": "zip"}]})",
        R"({"fields": [{"name": "A", "type": "ftInteger"}], "indexes": [{"name": "I"}]})",
    };
    for (const char* text : cases) {
        // All cases share one assertion, so the trace is what tells which definition failed.
        SCOPED_TRACE(text);
        EXPECT_THROW(ParseTableDefinition(json::parse(text), "/db", "t"), TDefinitionError);
    }
}

}  // namespace
}  // namespace kestrio::tools
