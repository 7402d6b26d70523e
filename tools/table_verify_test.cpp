// verify over real tables: a clean table (plain, encrypted, with a text index) passes; page
// damage patched into the .IDX bytes, keys taken out of or added to an index and a wrong record
// count are each reported, and the command exits 1 for them.
#include "tools/table_verify.h"
#include "tools/admin_test_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "engine/storage/index_key.h"
#include "engine/storage/index_tree.h"
#include "engine/storage/text_index.h"
#include "tests/storage/storage_fixture.h"

namespace kestrio::engine::testing {
namespace {

using Setting = TFieldSetting;

// Deleting every seventh record takes 1200 / 7 = 171 whole steps and leaves 1029 active. The
// expected texts below spell out 1200, 171, 1029 and counts one off from it, so a change here has
// to be carried into each of them.
constexpr int kRecords = 1200;
// Offsets in the index-file header and its descriptors.
constexpr size_t kDescriptorsAt = 14;
// Counted from the start of one index's descriptor, not from the start of the file: slot 0 has its
// free-page head at 14 + 90 = 104, and slot 1, whose descriptor lies 120 bytes further on, at 224.
constexpr size_t kFreeHeadInDescriptor = 90;
constexpr size_t kRecordCountAt = 3974;
// Counted from the start of a page: the bytes before it are the page header, which holds the
// previous-page link at byte 3. In a leaf of the primary index entry n, counted from 0, starts at
// 13 + 9 * n.
constexpr size_t kEntriesAt = 13;

// The lowest byte comes first, as the index file stores its numbers: 454 is 0x1C6 and becomes C6
// 01 00 00.
std::vector<uint8_t> LittleEndian(int32_t value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

// The tests share one pattern: CreateArticles writes a known table, PatchIndex or Change damages
// its index file, and Verify opens the table afresh. Each helper opens its own file set and lets
// it go on return, so every step works on what the one before left on disk.
class TableVerify : public StorageTest {
  protected:
    // 1200 articles, every seventh deleted again: a primary index of three leaves under a
    // root, a non-unique topic index, a unique compressed title index, deleted slots on the
    // free-record chain.
    void CreateArticles(bool encrypted = false, bool textIndex = false) {
        TTableCreateRequest request = Request(
            "articles",
            {Field("ID", ftAutoInc), Field("Topic", ftInteger), Field("Title", ftString, 20)});
        request.primaryIndex = {"", {1}, ixPrimary};
        // The place in this list decides the slot the tests name: the primary index is slot 0,
        // "ByTopic" slot 1 and "ByTitle" slot 2.
        request.secondaryIndexes = {{"ByTopic", {2}}, {"ByTitle", {3}, ixUnique, kcFull}};
        if (textIndex) {
            request.textIndexFields = {3};
        }
        request.encrypted = encrypted;
        request.password = encrypted ? "pw" : "";
        CreateTableFiles(request);
        auto files = OpenFiles("articles", Passwords(encrypted));
        TTableWriter writer(*files);
        // The table is new and filled in order, so the i-th insert gets record number i and row id
        // i. The delete loop, which rebuilds a title from its record number, and the expected
        // "record 5 (row id 5)" both lean on this.
        for (int i = 1; i <= kRecords; ++i) {
            int32_t recNo = writer.Insert({Setting::Of("Topic", int64_t{i % 13}),
                                           Setting::Of("Title", "title " + std::to_string(i))});
            if (textIndex) {
                TTextIndex(files->Index(), 0).InsertText(3, "title " + std::to_string(i), i, recNo);
            }
        }
        // Deleting starts only after the last insert, so no insert can take up a freed slot: 7, 14
        // and so on to 1197 stay deleted and the file keeps 1200 slots.
        for (int recNo = 7; recNo <= kRecords; recNo += 7) {
            if (textIndex) {
                TTextIndex(files->Index(), 0)
                    .DeleteText(3, "title " + std::to_string(recNo), recNo);
            }
            writer.Delete(recNo);
        }
        writer.Flush();
    }
    // An encrypted table opened with the empty list is refused, which is how the password test
    // gets its error.
    static std::vector<std::string> Passwords(bool encrypted) {
        return encrypted ? std::vector<std::string>{"pw"} : std::vector<std::string>{};
    }
    tools::TVerifyReport Verify(bool encrypted = false) {
        return tools::VerifyTable(dir_.Path(), "articles", Passwords(encrypted));
    }
    // Runs a change on the open file set and writes it out.
    void Change(const std::function<void(TTableFiles&)>& change) {
        // No password is given, so this works on plain tables only. Only the index file is written
        // out, which leaves the records as they were and the index at odds with them.
        auto files = OpenFiles("articles");
        change(*files);
        files->Index().WriteChanges();
    }
    TIndexTree Tree(TTableFiles& files, int slot) {
        TKeyLayout layout(files.Index().Descriptor(slot), slot, files.Data().Fields());
        return TIndexTree(files.Index(), slot, TKeyComparer(layout, 0));
    }
    // Builds the key from the stored record, not from the index, so it is the key an intact index
    // holds for that record. Record numbers divisible by 7 are deleted and have no such key.
    TKeyBytes KeyOf(TTableFiles& files, int slot, int32_t recNo) {
        TKeyLayout layout(files.Index().Descriptor(slot), slot, files.Data().Fields());
        return TKeyBuilder(layout, files.Data().Fields(), 0)
            .BuildKey(files.Data().GetRecord(recNo).Data());
    }
    // Pages of the primary index, read through the engine before the bytes are patched.
    struct TPrimaryPages {
        int32_t root = 0;
        int32_t firstLeaf = 0;
        int32_t secondLeaf = 0;
    };
    TPrimaryPages PrimaryPages() {
        auto files = OpenFiles("articles");
        TPrimaryPages pages;
        pages.root = files->Index().RootPage(kPrimaryIndexSlot);
        TPageRef root = files->Index().GetPage(kPrimaryIndexSlot, pages.root);
        EXPECT_EQ(root->Type(), ptRootNode);
        // The first two children of the root are taken as leaves, which holds while the primary
        // index is two levels deep, as CreateArticles makes it.
        pages.firstLeaf = root->Value(0);
        pages.secondLeaf = root->Value(1);
        return pages;
    }
    // Writes past the engine straight into the file, so nothing adjusts the page or its neighbours
    // to the new bytes.
    void PatchIndex(size_t offset, const std::vector<uint8_t>& bytes) {
        PatchFile(PathOf("articles.IDX"), offset, bytes);
    }
    // Page 0 is the file header, so index pages start with page 1 at byte 4096.
    static size_t PageAt(int32_t page) { return static_cast<size_t>(page) * 4096; }

    // The text has to stand within a single problem line; a match spread over two lines does not
    // count.
    static bool Reports(const tools::TVerifyReport& report, const std::string& text) {
        for (const std::string& line : report.Problems()) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    static std::string Lines(const tools::TVerifyReport& report) {
        std::string all;
        for (const std::string& line : report.Problems()) {
            all += line + "\n";
        }
        return all + report.Summary("articles");
    }

    // The real program: its exit code and standard output.
    std::pair<int, std::string> RunAdmin(const std::vector<std::string>& args,
                                         const std::string& input = "") {
        tools::TAdminRun run = tools::RunAdmin(dir_.Path(), args, input);
        return {run.exitCode, run.out};
    }
};

TEST_F(TableVerify, ACleanTablePassesPlainEncryptedAndWithATextIndex) {
    const struct {
        bool encrypted;
        bool textIndex;
    } cases[] = {{false, false}, {true, false}, {false, true}};
    for (auto c : cases) {
        SCOPED_TRACE(std::string(c.encrypted ? "encrypted" : "plain") +
                     (c.textIndex ? ", text index" : ""));
        CreateArticles(c.encrypted, c.textIndex);
        tools::TVerifyReport report = Verify(c.encrypted);
        EXPECT_TRUE(report.Clean()) << Lines(report);
        // Pages are numbered from 1 and NextPage is the first number not yet given out, so the
        // last page number is also the count.
        const int32_t pages = OpenFiles("articles", Passwords(c.encrypted))->Index().NextPage() - 1;
        EXPECT_EQ(report.Summary("articles"),
                  "table articles: clean; checked data file: 1200 record slots (1029 active, 171 "
                  "deleted), index file: 5 indexes, " +
                      std::to_string(pages) + " pages, 1200 record slots (1029 active)");
    }
}

TEST_F(TableVerify, AnEncryptedTableNeedsItsPassword) {
    CreateArticles(true);
    // A missing password is an engine error thrown out of the call, not a problem line in a
    // report.
    EXPECT_EQ(EngineCodeOfCall([&] { Verify(false); }), VAROZI_NOTSUFFTABLERIGHTS);
}

TEST_F(TableVerify, EachDamageIsReported) {
    const struct {
        const char* name;
        // Runs only after the loop has made the case's table, so the page numbers it looks up
        // belong to that table. The first case writes 454 because a leaf has room for (4096 - 13)
        // / 9 = 453 entries, so the count is wrong however the keys are spread.
        std::function<void()> damage;
        std::vector<std::string> expected;  // one line holds each
    } cases[] = {
        {"a node entry counting one key too many",
         [&] { PatchIndex(PageAt(PrimaryPages().root) + kEntriesAt + 5 + 4, LittleEndian(454)); },
         {"index slot 0 (primary), page", "entry 1 counts 454 keys, its subtree holds"}},
        {"two keys of a leaf swapped",
         [&] {
             const size_t leaf = PageAt(PrimaryPages().firstLeaf);
             // Both keys are taken from this copy before either is written back; reading the file
             // again between the two patches would store one key twice.
             std::vector<uint8_t> bytes = FileBytes("articles.IDX");
             // Uncompressed primary entries: 5 key bytes and a record number each.
             std::vector<uint8_t> second(bytes.begin() + leaf + kEntriesAt + 9,
                                         bytes.begin() + leaf + kEntriesAt + 14);
             std::vector<uint8_t> third(bytes.begin() + leaf + kEntriesAt + 18,
                                        bytes.begin() + leaf + kEntriesAt + 23);
             // Only the five key bytes move and the record numbers stay put, so the leaf starts
             // with the keys of rows 1, 3, 2 and the order breaks at the third entry.
             PatchIndex(leaf + kEntriesAt + 9, third);
             PatchIndex(leaf + kEntriesAt + 18, second);
         },
         {"keys out of order at entry 3", "index slot 0 (primary): no key for record"}},
        {"a leaf in use put on the free-page chain",
         [&] {
             // The root still leads to this leaf, so the page is now reached both ways, and it is
             // still full of keys.
             PatchIndex(kDescriptorsAt + kFreeHeadInDescriptor,
                        LittleEndian(PrimaryPages().secondLeaf));
         },
         {"page both in the tree and on the free-page chain", "free page holds entries"}},
        {"a page of one index on another's free-page chain",
         [&] {
             PatchIndex(kDescriptorsAt + 120 + kFreeHeadInDescriptor,
                        LittleEndian(PrimaryPages().secondLeaf));
         },
         {"belongs to both index slot 0 (primary) and index slot 1 \"ByTopic\""}},
        {"a broken level link",
         [&] { PatchIndex(PageAt(PrimaryPages().secondLeaf) + 3, LittleEndian(0)); },
         {"previous-page link 0, expected"}},
        {"a record's key missing from a secondary index",
         [&] {
             // The key ends in the row id, so this removes record 5 alone and not records 18 or
             // 31, which share its topic 5. One key fewer than 1029 gives 1028.
             Change([&](TTableFiles& files) { Tree(files, 1).Delete(KeyOf(files, 1, 5).data()); });
         },
         {"index slot 1 \"ByTopic\": no key for record 5 (row id 5)",
          "index slot 1 \"ByTopic\": holds 1028 keys, the records call for 1029"}},
        {"a key of no record in a secondary index",
         [&] {
             Change([&](TTableFiles& files) {
                 // Record 5 keeps its own key and the changed copy is added beside it, so no
                 // record lacks a key and the surplus shows only in the count, 1029 + 1 = 1030.
                 TKeyBytes key = KeyOf(files, 1, 5);
                 key.back() ^= 0x55;  // another row id
                 Tree(files, 1).Insert(key.data(), 5);
             });
         },
         {"index slot 1 \"ByTopic\": holds 1030 keys, the records call for 1029"}},
        {"a key leading to the wrong record",
         [&] {
             Change([&](TTableFiles& files) {
                 TKeyBytes key = KeyOf(files, 2, 8);
                 // The index is unique, so the old key has to go before the same key can be put in
                 // with another record number. The count stays at 1029, and only following the key
                 // to its record shows the damage.
                 Tree(files, 2).Delete(key.data());
                 Tree(files, 2).Insert(key.data(), 9);
             });
         },
         {"index slot 2 \"ByTitle\": the key of record 8 (row id 8) leads to record 9"}},
        {"a deleted slot missing from \"Sys Deleted\"",
         [&] {
             Change([&](TTableFiles& files) {
                 // Record 14 is one of the deleted ones (2 * 7), so its key carries the deleted
                 // status; this index holds a key for every slot, deleted or active.
                 Tree(files, kSysDeletedSlot).Delete(SysDeletedKey(rsDeleted, 14).data());
             });
         },
         {"index slot 31 \"Sys Deleted\": no key for record 14 (row id 14), deleted"}},
        {"a wrong record count in the header",
         [&] { PatchIndex(kRecordCountAt, LittleEndian(1032)); },
         {"the header counts 1032 active records, the data file holds 1029"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new table, so damage does not add up from one case to the next.
        CreateArticles();
        c.damage();
        tools::TVerifyReport report = Verify();
        EXPECT_FALSE(report.Clean());
        // Further problem lines are allowed, since one damaged spot can upset several checks at
        // once.
        for (const std::string& text : c.expected) {
            EXPECT_TRUE(Reports(report, text)) << "missing: " << text << "\n" << Lines(report);
        }
        std::ostringstream out;
        EXPECT_EQ(tools::WriteVerifyReport(report, "articles", out), 1);
        EXPECT_NE(out.str().find("problem"), std::string::npos);
    }
}

TEST_F(TableVerify, TextIndexKeysAreCheckedWordByWord) {
    CreateArticles(false, true);
    // The record keeps its title, so the index now lacks words the field still calls for. Two
    // missing keys and one line for the wrong key total make the three problems.
    Change([&](TTableFiles& files) { TTextIndex(files.Index(), 0).DeleteText(3, "title 3", 3); });
    tools::TVerifyReport report = Verify();
    // "title 3" is two words, and both keys went.
    EXPECT_EQ(report.Problems().size(), 3u) << Lines(report);
    EXPECT_TRUE(Reports(report,
                        "index slot 32 \"Sys Text\": no key for record 3 (row id 3), "
                        "word \"TITLE\" of field \"Title\""))
        << Lines(report);
    EXPECT_TRUE(Reports(report, "word \"3\"")) << Lines(report);
    EXPECT_TRUE(Reports(report, "keys, the records call for")) << Lines(report);
}

TEST_F(TableVerify, TheCommandExitsZeroOnlyWhenClean) {
    CreateArticles(true);
    // With "-" the password is read from standard input instead of the command line.
    auto clean = RunAdmin({"verify", dir_.Path(), "articles", "--password", "-"}, "pw\n");
    EXPECT_EQ(clean.first, 0) << clean.second;
    // The output has to begin with the summary, which also shows that no problem line came before
    // it.
    EXPECT_EQ(clean.second.rfind("table articles: clean; checked data file:", 0), 0u)
        << clean.second;

    // A refused table and a damaged one both exit with 1; the refusal is told apart by its message
    // on standard error.
    auto refused = RunAdmin({"verify", dir_.Path(), "articles"});
    EXPECT_EQ(refused.first, 1);
    const std::vector<uint8_t> refusal = FileBytes("stderr");
    EXPECT_NE(std::string(refusal.begin(), refusal.end()).find("10498"), std::string::npos);

    // This replaces the encrypted table with a plain one, so the next run needs no password.
    CreateArticles();
    PatchIndex(kRecordCountAt, LittleEndian(7));
    auto damaged = RunAdmin({"verify", dir_.Path(), "articles"});
    EXPECT_EQ(damaged.first, 1);
    // The wrong 7 appears only in the problem line: the summary still says 1029 active, because it
    // reports what was counted in the slots and not what the header claims.
    EXPECT_EQ(damaged.second,
              "index file: the header counts 7 active records, the data file holds 1029\n"
              "table articles: 1 problem found; checked data file: 1200 record slots (1029 active, "
              "171 deleted), index file: 5 indexes, " +
                  std::to_string(OpenFiles("articles")->Index().NextPage() - 1) +
                  " pages, 1200 record slots (1029 active)\n");
}

}  // namespace
}  // namespace kestrio::engine::testing
