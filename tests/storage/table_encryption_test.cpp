// Encrypted tables end to end: the password decides who may open and dump them, and nothing
// an application puts into one (field and index names, the description, string values and
// keys, BLOB text) can be read from any of its three files, in any of the encodings text is
// likely to be searched in; each unit still comes back when descrambled on its own.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/storage/blob_block.h"
#include "engine/storage/table_cipher.h"
#include "platform/text/code_page.h"
#include "tests/storage/storage_fixture.h"

namespace kestrio::engine::testing {
namespace {

using Setting = TFieldSetting;

constexpr char kPassword[] = "fifteen-chars-x";

std::string Engine(const std::string& utf8) {
    return *text::Utf8ToAnsi(utf8);
}

// The byte forms a plain text could take in a file: the engine's code page (936), UTF-8 and
// UTF-16 little-endian.
std::vector<std::string> Encodings(const std::string& utf8) {
    std::u16string wide = text::Utf8ToUtf16(utf8);
    std::string utf16(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
    return {*text::WideToMultiByteExact(936, wide), utf8, utf16};
}

bool Contains(const std::vector<uint8_t>& bytes, const std::string& needle) {
    // Compared as unsigned bytes: a plain char comparison would never match a byte above 127.
    const std::vector<uint8_t> wanted(needle.begin(), needle.end());
    return std::search(bytes.begin(), bytes.end(), wanted.begin(), wanted.end()) != bytes.end();
}

class EncryptedTables : public StorageTest {
  protected:
    // Texts that go into the table, in UTF-8.
    const std::vector<std::string> plainTexts = {
        "ArticleTitle",          "文章标题",          "ByArticleTitle", "按标题",
        "DescriptionOfArticles", "ConfidentialValue", "机密的标题",     "HiddenMemoText",
        "保密的备注内容",        "BinaryPayload"};

    void CreateArticles(const std::string& table, bool encrypted) {
        TTableCreateRequest request =
            Request(table, {Field("ID", ftAutoInc), Field(Engine("ArticleTitle"), ftString, 40),
                            Field(Engine("文章标题"), ftString, 40), Field("Body", ftMemo),
                            Field("Picture", ftGraphic)});
        request.primaryIndex = {"", {1}, ixPrimary};
        request.secondaryIndexes = {{Engine("ByArticleTitle"), {2}}, {Engine("按标题"), {3}}};
        request.description = "DescriptionOfArticles";
        request.encrypted = encrypted;
        request.password = encrypted ? kPassword : "";
        CreateTableFiles(request);

        auto files = OpenFiles(table, {kPassword});
        TTableWriter writer(*files);
        for (int i = 0; i < 3; ++i) {
            writer.Insert({Setting::Of(Engine("ArticleTitle"), Engine("ConfidentialValue")),
                           Setting::Of(Engine("文章标题"), Engine("机密的标题")),
                           Setting::Blob("Body", Engine("HiddenMemoText 保密的备注内容")),
                           Setting::Blob("Picture", "BinaryPayload")});
        }
        writer.Flush();
    }
    // Every plain text found in any file of the table, as "text in file".
    std::vector<std::string> PlainTextsFound(const std::string& table) {
        std::vector<std::string> found;
        for (const char* extension : {".DAT", ".IDX", ".BLB"}) {
            std::vector<uint8_t> bytes = FileBytes(table + extension);
            for (const std::string& plain : plainTexts) {
                for (const std::string& encoded : Encodings(plain)) {
                    if (Contains(bytes, encoded)) {
                        found.push_back(plain + " in " + extension);
                        break;
                    }
                }
            }
        }
        return found;
    }
};

TEST_F(EncryptedTables, OnlyTheirPasswordOpensAndDumpsThem) {
    CreateArticles("secret", true);
    std::vector<nlohmann::json> records = Dump("secret", {"wrong", kPassword});
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[2]["ArticleTitle"], "ConfidentialValue");
    EXPECT_EQ(records[2]["文章标题"], "机密的标题");
    EXPECT_EQ(records[2]["Body"], "HiddenMemoText 保密的备注内容");
    EXPECT_EQ(records[2]["Picture"]["base64"],
              tools::Base64Encode(reinterpret_cast<const uint8_t*>("BinaryPayload"), 13));

    for (const std::vector<std::string>& passwords :
         {std::vector<std::string>{}, {"fifteen-chars-X"}, {"fifteen-chars"}}) {
        EVAROZIEngineError error = EngineErrorOfCall([&] { Dump("secret", passwords); });
        EXPECT_EQ(error.EngineCode, VAROZI_NOTSUFFTABLERIGHTS);
        EXPECT_EQ(error.ContextTable, "secret");
    }

    TTableCreateRequest tooLong = Request("longer", {Field("Name", ftString, 10)});
    tooLong.encrypted = true;
    tooLong.password = "sixteen-chars-xy";
    EXPECT_EQ(EngineCodeOfCall([&] { CreateTableFiles(tooLong); }), VAROZI_INVALIDPASSWORD);
    EXPECT_FALSE(TableExists(dir_.Path(), "longer"));
}

TEST_F(EncryptedTables, NoTextTheyHoldCanBeFoundInTheirFiles) {
    CreateArticles("plain", false);
    CreateArticles("secret", true);
    // The search finds every text in a plain table, so its silence about the encrypted one
    // counts.
    std::vector<std::string> inPlain = PlainTextsFound("plain");
    for (const std::string& plain : plainTexts) {
        EXPECT_TRUE(std::any_of(
            inPlain.begin(), inPlain.end(),
            [&](const std::string& found) { return found.rfind(plain + " in ", 0) == 0; }))
            << plain << " not found in the plain table";
    }
    EXPECT_EQ(PlainTextsFound("secret"), std::vector<std::string>{});
    EXPECT_EQ(FileBytes("secret.IDX").size(), FileBytes("plain.IDX").size());
}

TEST_F(EncryptedTables, EveryUnitIsScrambledOnItsOwnFromTheSeed) {
    CreateArticles("plain", false);
    CreateArticles("secret", true);
    auto descrambled = [](std::vector<uint8_t> bytes, size_t from, size_t unit) {
        for (size_t at = from; at + unit <= bytes.size(); at += unit) {
            ScrambleInPlace(bytes.data() + at, unit, kDataScrambleSeed);
        }
        return bytes;
    };
    auto files = OpenFiles("plain");
    const size_t slotsAt = files->Data().RecordsOffset();
    const size_t recordSize = files->Data().Header().RecordSize();
    const size_t blobReferenceAt = files->Data().Field(4).Offset();
    files.reset();

    // .DAT: the descriptor area is one run and every slot another. The header differs only in
    // its flag, verifier, description characters and write time, so only the rest compares.
    std::vector<uint8_t> plainData = FileBytes("plain.DAT");
    std::vector<uint8_t> data = descrambled(FileBytes("secret.DAT"), slotsAt, recordSize);
    ScrambleInPlace(data.data() + 127, slotsAt - 127, kDataScrambleSeed);
    ASSERT_EQ(data.size(), plainData.size());
    EXPECT_TRUE(std::equal(data.begin() + 127, data.end(), plainData.begin() + 127));
    // Slots are scrambled from the seed each: the equal string fields of two records (after the
    // record header, before their BLOB references) are stored identically.
    std::vector<uint8_t> stored = FileBytes("secret.DAT");
    const size_t stringsEnd = blobReferenceAt;
    EXPECT_TRUE(std::equal(stored.begin() + slotsAt + 9, stored.begin() + slotsAt + stringsEnd,
                           stored.begin() + slotsAt + recordSize + 9));

    // .IDX: the header and every page are one run each.
    std::vector<uint8_t> index = descrambled(FileBytes("secret.IDX"), 0, 4096);
    std::vector<uint8_t> plainIndex = FileBytes("plain.IDX");
    ASSERT_EQ(index.size(), plainIndex.size());
    EXPECT_TRUE(std::equal(index.begin() + 4096, index.end(), plainIndex.begin() + 4096));
    EXPECT_TRUE(Contains(index, Engine("按标题")));

    // .BLB: the header, and each block as its 18-byte header and its payload.
    std::vector<uint8_t> blob = FileBytes("secret.BLB");
    ScrambleInPlace(blob.data(), 512, kDataScrambleSeed);
    for (size_t at = 512; at + 512 <= blob.size(); at += 512) {
        ScrambleInPlace(blob.data() + at, kBlockHeaderSize, kDataScrambleSeed);
        ScrambleInPlace(blob.data() + at + kBlockHeaderSize, 512 - kBlockHeaderSize,
                        kDataScrambleSeed);
    }
    std::vector<uint8_t> plainBlob = FileBytes("plain.BLB");
    ASSERT_EQ(blob.size(), plainBlob.size());
    EXPECT_TRUE(std::equal(blob.begin() + 4, blob.end(), plainBlob.begin() + 4));
}

}  // namespace
}  // namespace kestrio::engine::testing
