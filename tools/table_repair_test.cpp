// verify's data-file and BLOB-file checks and repair, over a real table with memo chains:
// slots, field bytes, free chains and BLOB blocks damaged on purpose are each reported; repair
// mends each, keeps the old files as backups, leaves verify clean and every intact record as
// it was; the command refuses while another process holds the table.
#include "tools/table_repair.h"
#include "tools/admin_test_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "engine/storage/index_key.h"
#include "engine/storage/index_tree.h"
#include "engine/storage/text_index.h"
#include "tests/storage/storage_fixture.h"

namespace kestrio::engine::testing {
namespace {

using Setting = TFieldSetting;

// Counts in the tests follow from this: deleting every fifth of 60 leaves 48 active and 12 deleted
// slots, and 47 records once one more is removed. A change here means changing those numbers too.
constexpr int kNotes = 60;
constexpr uint32_t kBlockSize = 64;  // 46 payload bytes: every body takes several blocks
// Offsets inside a block header.
constexpr size_t kBlockNextAt = 4;
// The identifier and the length that follows it take four bytes each, so the header ends at byte
// 18, which leaves 64 - 18 = 46 for payload.
constexpr size_t kBlockIdAt = 10;
constexpr size_t kBlockLengthAt = 14;

// Gives the four bytes as the table files store an integer, lowest byte first: 9999 (0x270F)
// becomes 0F 27 00 00.
std::vector<uint8_t> LittleEndian(int32_t value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

// The length grows with the number, and some expectations rest on it: note 4 has 12 + 64 = 76
// bytes and note 6 has 78, both two blocks of 46, while note 60 has 133 and needs three.
std::string BodyOf(int i) {
    return "note " + std::to_string(i) + " body " + std::string(static_cast<size_t>(60 + i), 'b');
}

class TableRepair : public StorageTest {
  protected:
    // 60 notes with memo bodies and a text index over them, every fifth deleted again.
    void CreateNotes(bool encrypted = false) {
        // Set before the table is opened further down, because Passwords() reads it.
        encrypted_ = encrypted;
        TTableCreateRequest request =
            Request("notes",
                    {Field("ID", ftAutoInc), Field("Title", ftString, 20), Field("Done", ftBoolean),
                     Field("Day", ftDate), Field("Amount", ftBCD, 2), Field("Body", ftMemo)});
        // Index fields are given by position counted from 1: 1 is ID, 2 is Title, 6 is Body. The
        // tests reach "ByTitle" as index slot 1, after the primary index in slot 0.
        request.primaryIndex = {"", {1}, ixPrimary};
        request.secondaryIndexes = {{"ByTitle", {2}, ixUnique}};
        request.textIndexFields = {6};
        request.blobBlockSize = kBlockSize;
        request.encrypted = encrypted;
        request.password = encrypted ? "pw" : "";
        CreateTableFiles(request);
        auto files = OpenFiles("notes", Passwords());
        TTableWriter writer(*files);
        for (int i = 1; i <= kNotes; ++i) {
            // In a fresh table the record number, the row id and i run in step. The delete loop
            // and the expected messages such as "record 3 (row id 3)" depend on that.
            int32_t recNo = writer.Insert(
                {Setting::Of("Title", "note " + std::to_string(i)), Setting::Of("Done", i % 2 == 0),
                 Setting::Of("Day", TDateValue{731632 + i}),
                 Setting::Of("Amount", *BcdFromText("12.5")), Setting::Blob("Body", BodyOf(i))});
            // The text index is filled here in a separate call, with the same body the record got;
            // a different text would leave the index at odds with the BLOB.
            TTextIndex(files->Index(), 0).InsertText(6, BodyOf(i), i, recNo);
        }
        // Slots are freed in rising order, so 60 ends up at the head of the free-record chain and
        // links to 55. Pointing slot 55 back at 60 therefore closes a circle.
        for (int recNo = 5; recNo <= kNotes; recNo += 5) {
            // The text is rebuilt from the number and must equal the inserted body, so that the
            // same words are taken out of the text index.
            TTextIndex(files->Index(), 0).DeleteText(6, BodyOf(recNo), recNo);
            writer.Delete(recNo);
        }
        // The tests patch and reopen the files on disk, so the changes must be written before the
        // fixture hands the table over.
        writer.Flush();
    }
    std::vector<std::string> Passwords() const {
        return encrypted_ ? std::vector<std::string>{"pw"} : std::vector<std::string>{};
    }
    tools::TVerifyReport Verify() { return tools::VerifyTable(dir_.Path(), "notes", Passwords()); }

    // Where things are, read through the engine before bytes are patched.
    int64_t FieldAt(int32_t recNo, const std::string& field) {
        // The result is the file offset of the field's null flag, and the value starts one byte
        // later, hence the "+ 1" in many patches. The writer serves only to look the field up by
        // name. The files close on return, before any byte is patched.
        auto files = OpenFiles("notes", Passwords());
        TTableWriter writer(*files);
        return files->Data().RecordOffset(recNo) + writer.FieldNamed(field).Offset();
    }
    TRecordBlobReference BodyReference(int32_t recNo) {
        auto files = OpenFiles("notes", Passwords());
        TTableWriter writer(*files);
        return BlobReferenceOf(files->Data().GetRecord(recNo).Data(), writer.FieldNamed("Body"));
    }
    // Follows the link in the first block's header. Even the shortest body, 73 bytes for note 1,
    // exceeds one block's 46, so an active note has a second block.
    int32_t SecondBlock(int32_t recNo) {
        auto files = OpenFiles("notes", Passwords());
        return files->Blob()->GetBlock(BodyReference(recNo).firstBlock).NextBlock();
    }
    // The deleted notes gave their blocks back, so this chain is not empty after CreateNotes.
    int32_t FreeBlockHead() { return OpenFiles("notes", Passwords())->Blob()->FreeBlockHead(); }
    // Blocks are numbered from 1 and start after 512 bytes: block 3 lies at 512 + 2 * 64 = 640.
    static size_t BlockAt(int32_t block) {
        return 512 + static_cast<size_t>(block - 1) * kBlockSize;
    }
    // Writes straight into the file, past the engine, so indexes and counts keep their old state.
    // The encrypted cases do their damage through the engine instead.
    void PatchData(int64_t offset, const std::vector<uint8_t>& bytes) {
        PatchFile(PathOf("notes.DAT"), static_cast<size_t>(offset), bytes);
    }
    void PatchBlob(size_t offset, const std::vector<uint8_t>& bytes) {
        PatchFile(PathOf("notes.BLB"), offset, bytes);
    }
    // Opens without a password, so it suits plain tables only. From this offset a slot holds the
    // status byte, at + 1 the record number (or the free-record link when deleted), and at + 5 the
    // row id.
    int64_t SlotAt(int32_t recNo) { return OpenFiles("notes")->Data().RecordOffset(recNo); }

    // Looks for a part of a line, so the expectations can leave out block numbers and other
    // details that depend on the layout.
    static bool Reports(const std::vector<std::string>& lines, const std::string& text) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    }
    static std::string Lines(const std::vector<std::string>& lines) {
        std::string all;
        for (const std::string& line : lines) {
            all += line + "\n";
        }
        return all;
    }
    // The dump in record-number order, whatever index the table still has.
    std::vector<nlohmann::json> Records() {
        std::vector<nlohmann::json> records = Dump("notes", Passwords());
        std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
            // The lambda's parameters are generic, so "template" is needed for get<int> to be
            // parsed as a template call.
            return a["_recno"].template get<int>() < b["_recno"].template get<int>();
        });
        return records;
    }

    // Returns the exit code and the standard output; error text is not in the pair and is read
    // from the file "stderr" where a test needs it.
    std::pair<int, std::string> RunAdmin(const std::vector<std::string>& args) {
        tools::TAdminRun run = tools::RunAdmin(dir_.Path(), args);
        return {run.exitCode, run.out};
    }

    // Remembers how the last CreateNotes built the table, so later opens, dumps and repairs use
    // the matching password.
    bool encrypted_ = false;
};

TEST_F(TableRepair, ACleanTableWithBlobsPassesEveryChecker) {
    for (bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "encrypted" : "plain");
        CreateNotes(encrypted);
        tools::TVerifyReport report = Verify();
        EXPECT_TRUE(report.Clean()) << Lines(report.Problems());
        const std::string summary = report.Summary("notes");
        // The 12 deleted slots are the multiples of five up to 60; they still count as slots.
        EXPECT_NE(summary.find("data file: 60 record slots (48 active, 12 deleted)"),
                  std::string::npos)
            << summary;
        // One Body for each active record: the values of the 12 deleted notes must no longer be
        // counted.
        EXPECT_NE(summary.find(" free), 48 values"), std::string::npos) << summary;
    }
}

TEST_F(TableRepair, EachDataAndBlobDamageIsReported) {
    const struct {
        const char* name;
        // Damage is a function so that its offsets are looked up when it runs, after the case's
        // own table has been created.
        std::function<void()> damage;
        const char* expected;
    } cases[] = {
        {"a free-record chain in a circle", [&] { PatchData(SlotAt(55) + 1, LittleEndian(60)); },
         "data file: the free-record link of slot 55 leads back to slot 60"},
        {"a free-record link outside the file",
         [&] { PatchData(SlotAt(60) + 1, LittleEndian(9999)); },
         "the free-record link of slot 60 is 9999, outside the file"},
        {"an active slot with another record number",
         [&] { PatchData(SlotAt(3) + 1, LittleEndian(4)); },
         "record 3 (row id 3): the slot carries record number 4"},
        {"a status byte neither active nor deleted", [&] { PatchData(SlotAt(3), {7}); },
         "record 3 (row id 3): status byte 7"},
        {"a duplicate row id", [&] { PatchData(SlotAt(4) + 5, LittleEndian(3)); },
         "record 4 (row id 3): the row id is also record 3's"},
        {"a null flag of 7", [&] { PatchData(FieldAt(2, "Title"), {7}); },
         "record 2 (row id 2), field \"Title\": null flag 7"},
        {"a boolean of 2",
         [&] {
             // The value takes two bytes, low byte first, so both are written to make it exactly
             // 2.
             PatchData(FieldAt(2, "Done") + 1, {2, 0});
         },
         "field \"Done\": boolean value 2"},
        {"a day number 0", [&] { PatchData(FieldAt(2, "Day") + 1, LittleEndian(0)); },
         "field \"Day\": day number 0 lies outside"},
        {"a string without its zero byte",
         [&] { PatchData(FieldAt(2, "Title") + 1, std::vector<uint8_t>(21, 'x')); },
         "field \"Title\": the string has no zero byte within its 21 bytes"},
        {"a BCD digit above 9", [&] { PatchData(FieldAt(2, "Amount") + 3, {0x1A}); },
         "field \"Amount\": BCD digit 2 is 10"},
        {"a null field with value bytes", [&] { PatchData(FieldAt(2, "Day"), {0}); },
         "field \"Day\": null, but its value bytes are not zero"},
        {"a block of another BLOB in a chain",
         [&] { PatchBlob(BlockAt(SecondBlock(4)) + kBlockIdAt, LittleEndian(777)); },
         "record 4 (row id 4), field \"Body\": block"},
        {"a chain shorter than its length",
         [&] {
             // Body 4 has 76 bytes in two blocks, which hold 92 at most, so a length of 500 cannot
             // be met by the chain.
             PatchBlob(BlockAt(BodyReference(4).firstBlock) + kBlockLengthAt, LittleEndian(500));
         },
         "its first block gives the length 500"},
        {"a free-block chain in a circle",
         [&] { PatchBlob(BlockAt(FreeBlockHead()) + kBlockNextAt, LittleEndian(FreeBlockHead())); },
         "the free-block chain runs in a circle"},
        {"a used block on the free-block chain",
         [&] { PatchBlob(9, LittleEndian(BodyReference(4).firstBlock)); },
         "is also on the free-block chain"},
        {"an orphan chain",
         [&] {
             // Zeroes the null flag and the four bytes after it, so the record no longer refers to
             // its body. The two blocks stay in use with no owner; their identifier is 6 because
             // this was the sixth value stored.
             PatchData(FieldAt(6, "Body"), {0, 0, 0, 0, 0});
         },
         "orphan chain of BLOB identifier 6: 2 blocks from block"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a newly built table, so one damage cannot hide or cause the report
        // of another.
        CreateNotes();
        c.damage();
        tools::TVerifyReport report = Verify();
        // Other problems may be listed as well: a changed Title, for example, also disagrees with
        // its index key. Only the expected line is required.
        EXPECT_TRUE(Reports(report.Problems(), c.expected)) << "missing: " << c.expected << "\n"
                                                            << Lines(report.Problems());
    }
}

TEST_F(TableRepair, AHeaderDisagreeingWithTheFileSizeIsReported) {
    CreateNotes();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the table is opened.
    std::ofstream(PathOf("notes.DAT"), std::ios::app | std::ios::binary) << "abc";
    // The open checks refuse such a table; the checkers over the files name the fault.
    auto files = OpenFiles("notes");
    tools::TVerifyReport report = tools::CheckTable({files->Data(), files->Index(), files->Blob()});
    EXPECT_TRUE(Reports(report.Problems(), "data file: the record area ends in 3 bytes"))
        << Lines(report.Problems());
}

TEST_F(TableRepair, RepairMendsEachDamageAndKeepsEveryIntactRecord) {
    const struct {
        const char* name;
        bool encrypted;
        std::function<void()> damage;
        const char* repaired;  // a line of the repair holds it ("" : the found line suffices)
        const char* found;
        int changedRecord;  // 0: every record as before; else its Body is null afterwards
    } cases[] = {
        {"a broken free-record chain", false, [&] { PatchData(SlotAt(55) + 1, LittleEndian(60)); },
         "free-record chain laid anew", "leads back to slot 60", 0},
        {"a missing index key", true,
         [&] {
             // Takes one key out through the engine, which also works on an encrypted table. The
             // key is built from record 8's own bytes so that it matches the entry in the tree.
             auto files = OpenFiles("notes", Passwords());
             TKeyLayout layout(files->Index().Descriptor(1), 1, files->Data().Fields());
             TKeyBytes key = TKeyBuilder(layout, files->Data().Fields(), 0)
                                 .BuildKey(files->Data().GetRecord(8).Data());
             TIndexTree(files->Index(), 1, TKeyComparer(layout, 0)).Delete(key.data());
             // Without this the deletion would stay in memory and the file would still hold the
             // key.
             files->Index().WriteChanges();
         },
         "", "index slot 1 \"ByTitle\": no key for record 8", 0},
        {"a wrong record count", true,
         [&] {
             auto files = OpenFiles("notes", Passwords());
             // The table has 48 active records, so the stored count of 5 contradicts the slots.
             files->Index().SetRecordCount(5);
             files->Index().WriteHeader();
         },
         "", "the header counts 5 active records", 0},
        {"a damaged BLOB chain", false,
         [&] { PatchBlob(BlockAt(SecondBlock(4)) + kBlockIdAt, LittleEndian(777)); },
         "record 4 (row id 4), field \"Body\": BLOB reference cleared",
         "carries BLOB identifier 777", 4},
        {"an orphan chain", false,
         [&] {
             PatchData(FieldAt(6, "Body"), {0, 0, 0, 0, 0});
         },
         "orphan chain of BLOB identifier 6 (2 blocks", "orphan chain", 0},
        {"a deleted .IDX", false, [&] { std::filesystem::remove(PathOf("notes.IDX")); },
         "the index file was missing", "the file was missing", 0},
        {"a boolean of 2", false,
         [&] {
             // Repair turns a nonzero boolean into true. Record 2 is even and had Done true before
             // the damage, so the dump is expected to come out unchanged.
             PatchData(FieldAt(2, "Done") + 1, {2, 0});
         },
         "boolean value 2, neither 0 nor 1; set to true", "boolean value 2", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CreateNotes(c.encrypted);
        // Taken before the damage, since this is the content the repair has to bring back.
        std::vector<nlohmann::json> before = Records();
        c.damage();
        if (std::string(c.name) == "an orphan chain") {
            before = Records();  // the damage itself took the body away
        }
        tools::TRepairResult result = tools::RepairTable(dir_.Path(), "notes", Passwords());
        EXPECT_TRUE(Reports(result.found, c.found)) << Lines(result.found);
        if (*c.repaired != '\0') {
            EXPECT_TRUE(Reports(result.repairs, c.repaired)) << Lines(result.repairs);
        }
        EXPECT_TRUE(result.after.Clean()) << Lines(result.after.Problems());
        for (const char* backup : {"notes.DBK", "notes.IBK", "notes.BBK"}) {
            // With the index file removed beforehand there was nothing to copy, so no .IBK is
            // expected in this case.
            if (std::string(c.name) == "a deleted .IDX" && std::string(backup) == "notes.IBK") {
                continue;
            }
            EXPECT_TRUE(std::filesystem::exists(PathOf(backup))) << backup;
        }
        std::vector<nlohmann::json> after = Records();
        if (c.changedRecord != 0) {
            for (auto& record : before) {
                // A cleared BLOB reference costs the record its Body alone; its other fields must
                // still match.
                if (record["_recno"] == c.changedRecord) {
                    record["Body"] = nullptr;
                }
            }
        }
        EXPECT_EQ(after, before);
        // A second repair finds nothing left to do.
        tools::TRepairResult again = tools::RepairTable(dir_.Path(), "notes", Passwords());
        EXPECT_TRUE(again.found.empty()) << Lines(again.found);
        EXPECT_TRUE(again.repairs.empty()) << Lines(again.repairs);
        if (std::string(c.name) == "an orphan chain") {
            // The blocks repair put on the free chain are taken by the next values instead of
            // new ones at the end of the file.
            const auto size = std::filesystem::file_size(PathOf("notes.BLB"));
            {
                auto files = OpenFiles("notes", Passwords());
                TTableWriter writer(*files);
                // The value fills exactly 20 blocks, 20 * 46 = 920 bytes. The file keeps its size
                // only if all of them come from the free-block chain.
                writer.Insert({Setting::Of("Title", "after repair"),
                               Setting::Blob("Body", std::string(20 * (kBlockSize - 18), 'r'))});
                writer.Flush();
            }
            EXPECT_EQ(std::filesystem::file_size(PathOf("notes.BLB")), size);
        }
    }
}

// The patch changes the record but not the index, so the collision shows only when repair refills
// "ByTitle" from the slots: record 7 brings "note 7" first and record 8 then repeats it.
TEST_F(TableRepair, AKeyCollidingInAUniqueIndexDeletesTheLaterRecord) {
    CreateNotes();
    // Record 8's title becomes record 7's.
    PatchData(FieldAt(8, "Title") + 1, {'n', 'o', 't', 'e', ' ', '7', 0});
    tools::TRepairResult result = tools::RepairTable(dir_.Path(), "notes", {});
    EXPECT_TRUE(Reports(result.repairs,
                        "record 8 (row id 8): its key in index \"ByTitle\" is also "
                        "record 7's; the record is deleted"))
        << Lines(result.repairs);
    EXPECT_TRUE(result.after.Clean()) << Lines(result.after.Problems());
    std::vector<int> numbers = RecordNumbers(Records());
    EXPECT_EQ(std::count(numbers.begin(), numbers.end(), 8), 0);
    // 48 active records less the one deleted for its key.
    EXPECT_EQ(numbers.size(), 47u);
}

TEST_F(TableRepair, TheCommandRefusesWhileAnotherProcessHoldsTheTable) {
    CreateNotes();
    // Gives the repair after the release something to mend, which its output is then checked for.
    PatchData(SlotAt(55) + 1, LittleEndian(60));
    // Two pipes order the processes: the child writes to "ready" once it has the table open, and
    // the parent writes to "release" when the child may let go.
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    pid_t child = ::fork();
    if (child == 0) {
        // Opened after the fork: the child's own locks.
        auto files = TTableFiles::Open(dir_.Path(), "notes");
        char byte = 1;
        (void)!::write(ready[1], &byte, 1);
        (void)!::read(release[0], &byte, 1);
        ::_exit(0);
    }
    char byte = 0;
    // Blocks until the child has opened the table; without the wait the repair could run first and
    // succeed.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    auto refused = RunAdmin({"repair", dir_.Path(), "notes"});
    EXPECT_EQ(refused.first, 1);
    const std::vector<uint8_t> err = FileBytes("stderr");
    EXPECT_NE(std::string(err.begin(), err.end()).find("is open in another process"),
              std::string::npos);
    // No backup may exist, which shows that the refusal came before the copying step.
    EXPECT_FALSE(std::filesystem::exists(PathOf("notes.DBK")));
    (void)!::write(release[1], &byte, 1);
    // The child must have ended before the next repair, because its hold on the table lasts until
    // it exits.
    int status = 0;
    ::waitpid(child, &status, 0);

    auto repaired = RunAdmin({"repair", dir_.Path(), "notes"});
    EXPECT_EQ(repaired.first, 0) << repaired.second;
    EXPECT_NE(repaired.second.find("repaired: data file: free-record chain laid anew"),
              std::string::npos)
        << repaired.second;
    // The leading line break ties the match to the start of a line, so the summary must stand on a
    // line of its own.
    EXPECT_NE(repaired.second.find("\ntable notes: clean; checked data file:"), std::string::npos)
        << repaired.second;
    EXPECT_EQ(RunAdmin({"verify", dir_.Path(), "notes"}).first, 0);
}

}  // namespace
}  // namespace kestrio::engine::testing
