// The table file set on real files: creation with its checks, the open and the verification
// a cursor runs, the missing-index recovery, encryption and passwords, reading a table's
// information, renaming, backing up and deleting.
#include "engine/storage/table_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/storage/table_test_support.h"
#include "platform/os/file_system.h"
#include "platform/os/scratch_directory.h"
#include "platform/text/collation.h"

namespace kestrio::engine {
namespace {

using testing::AppendToFile;
using testing::EngineCodeOfCall;
using testing::Field;
using testing::PatchFile;
using testing::ReadFileBytes;

// Fixture for tests that run against real files in a scratch directory. A typical test builds the
// article table, opens it or patches bytes while it is closed, and compares the engine code of the
// next open with the expected one. GoogleTest makes a new fixture object per test, so each starts
// with its own directory object.
class TableFiles : public ::testing::Test {
  protected:
    // Four fields that between them touch every member of the set: the memo forces a .BLB, and the
    // two indexes fill slots of the .IDX. Tests change the returned request before creating the
    // table, so byte offsets used later rely on this field order.
    TTableCreateRequest ArticleTable(const std::string& name = "main") {
        TTableCreateRequest request;
        request.directory = dir_.Path();
        request.tableName = name;
        request.fields = {Field("ID", ftAutoInc), Field("Title", ftString, 100),
                          Field("Topic", ftInteger), Field("Content", ftMemo)};
        // Index definitions count fields from 1, so {1} is ID and the {3} below is Topic, whereas
        // request.fields[1] is Title. The primary index keeps an empty name; a named one is
        // rejected as a corrupt header on open.
        request.primaryIndex = {"", {1}, ixPrimary};
        request.secondaryIndexes = {{"ByTopic", {3}}};
        request.description = "articles";
        return request;
    }
    std::string PathOf(const std::string& file) const { return dir_ / file; }
    // The caller owns the open set. Tests reset it or let it leave scope before they patch,
    // recreate or delete the files, because an open set makes creation and deletion fail with
    // VAROZI_OSEACCES.
    std::unique_ptr<TTableFiles> OpenTable(const std::string& name = "main",
                                           TOpenTableOptions options = {}) {
        return TTableFiles::Open(dir_.Path(), name, options);
    }
    // Yields 0 when both the open and the verification succeed, otherwise the code raised by
    // whichever failed first. The set is a temporary destroyed at the end of the statement, so the
    // files are closed again on return and can be patched straight away.
    uint16_t OpenAndVerifyCode(const std::string& name = "main", TOpenTableOptions options = {}) {
        return EngineCodeOfCall([&] { OpenTable(name, options)->Verify(); });
    }

    os::ScratchDirectory dir_;
};

TEST(TableFileNamesTest, ExtensionsDirectoriesAndPaths) {
    struct Case {
        const char* directory;
        const char* table;
        const char* data;
        const char* blob;
    };
    // The directory's own slashes stay as given while the joining separator is a backslash, which
    // is not doubled when already present. "main.txt" keeps its foreign extension and becomes
    // "main.txt.DAT". "/other/main" and "c:main" count as paths, so "/db" does not appear in their
    // results.
    const Case cases[] = {
        {"/db", "main", "/db\\main.DAT", "/db\\main.BLB"},
        {"/db\\", " main.dat ", "/db\\main.DAT", "/db\\main.BLB"},
        {"/db", "main.Dat", "/db\\main.DAT", "/db\\main.BLB"},
        {"/db", "main.txt", "/db\\main.txt.DAT", "/db\\main.txt.BLB"},
        {"/db", "/other/main", "\\other\\main.DAT", "\\other\\main.BLB"},
        {"/db", "c:main", "c:main.DAT", "c:main.BLB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        TTableFileNames names = TableFileNames(c.directory, c.table);
        EXPECT_EQ(names.data, c.data);
        EXPECT_EQ(names.blob, c.blob);
    }
    TTableFileNames backup = BackupFileNames("/db", "main.dat");
    EXPECT_EQ(backup.data, "/db\\main.DBK");
    EXPECT_EQ(backup.index, "/db\\main.IBK");
    EXPECT_EQ(backup.blob, "/db\\main.BBK");
}

TEST_F(TableFiles, CreatesTheSetAndOpensIt) {
    CreateTableFiles(ArticleTable("main.dat"));
    // The header takes 127 bytes and each field descriptor 768, so four fields and no records give
    // 127 + 3072 = 3199 bytes. The patch offsets in later tests follow from this layout.
    EXPECT_EQ(ReadFileBytes(PathOf("main.DAT")).size(), 127u + 4 * 768);
    EXPECT_EQ(ReadFileBytes(PathOf("main.IDX")).size(), 4096u);
    EXPECT_EQ(ReadFileBytes(PathOf("main.BLB")).size(), 512u);

    // Created as "main.dat" but opened as "main": both spellings must lead to the same files.
    auto files = OpenTable();
    files->Verify();
    const TDataFileHeader& header = files->Data().Header();
    EXPECT_EQ(header.Version(), 5);
    EXPECT_EQ(header.ChangeCounter(), 0u);
    EXPECT_EQ(header.RecordSize(), 9 + 102 + 5 + 9);
    EXPECT_EQ(header.FieldCount(), 4);
    EXPECT_EQ(header.BlobFieldCount(), 1);
    // Record numbers start at 1, so an empty table holds 1 here and the number of record slots is
    // this value minus one.
    EXPECT_EQ(header.NextRecordNumber(), 1);
    EXPECT_EQ(header.EngineBuild(), 32500);
    EXPECT_EQ(header.Description(), "articles");
    // Field() counts from 1, so 2 is Title. Index descriptors count from 0: slot 0 is the primary
    // key, slot 1 the first secondary, and the system indexes have slots of their own.
    EXPECT_EQ(files->Data().Field(2).Name(), "Title");
    EXPECT_EQ(files->Index().Descriptor(0).KeyLength(), 5);
    EXPECT_EQ(files->Index().SecondaryCount(), 1);
    EXPECT_EQ(files->Index().Descriptor(1).Name(), "ByTopic");
    EXPECT_EQ(files->Index().Descriptor(kSysDeletedSlot).Name(), "Sys Deleted");
    EXPECT_EQ(files->Index().Descriptor(kSysTextSlot).Name(), "Sys Text");
    EXPECT_FALSE(files->Index().NoPrimaryKey());
    ASSERT_NE(files->Blob(), nullptr);
    EXPECT_EQ(files->Blob()->BlockSize(), 512u);
    EXPECT_FALSE(files->IndexRecreated());
}

TEST_F(TableFiles, TableWithoutBlobsOrKeyHasNoBlobFileAndIsMarkedKeyless) {
    TTableCreateRequest request = ArticleTable();
    // Removes the memo, the table's only BLOB field, which is what decides that no .BLB is
    // created.
    request.fields.pop_back();
    request.primaryIndex = {};
    CreateTableFiles(request);
    EXPECT_FALSE(os::FileExists(PathOf("main.BLB")));
    auto files = OpenTable();
    files->Verify();
    EXPECT_EQ(files->Blob(), nullptr);
    EXPECT_TRUE(files->Index().NoPrimaryKey());
    EXPECT_TRUE(files->Index().Descriptor(0).IsEmpty());
}

TEST_F(TableFiles, RecordAreaMustMatchTheNextRecordNumber) {
    TTableCreateRequest request = ArticleTable();
    // Without fields a record is just 9 bytes, which keeps the slot arithmetic below simple. The
    // indexes have to go as well, since they would refer to fields that no longer exist.
    request.fields.clear();
    request.primaryIndex = {};
    request.secondaryIndexes.clear();
    CreateTableFiles(request);
    EXPECT_EQ(OpenTable()->Data().Header().RecordSize(), 9);

    // Three 9-byte records and a next record number of 4: consistent.
    AppendToFile(PathOf("main.DAT"), 27);
    // The next record number is a 4-byte little-endian value at offset 13. With 27 bytes after the
    // header there are 27 / 9 = 3 slots, and 3 + 1 = 4 matches.
    PatchFile(PathOf("main.DAT"), 13, {4, 0, 0, 0});
    EXPECT_EQ(OpenAndVerifyCode(), 0);

    // A value of 3 accounts for two slots and leaves a third that is not marked deleted; the 5
    // below asks for four slots where three exist. Both directions must be rejected.
    PatchFile(PathOf("main.DAT"), 13, {3, 0, 0, 0});
    EXPECT_EQ(OpenAndVerifyCode(), VAROZI_HEADERCORRUPT);
    PatchFile(PathOf("main.DAT"), 13, {5, 0, 0, 0});
    EXPECT_EQ(OpenAndVerifyCode(), VAROZI_HEADERCORRUPT);

    PatchFile(PathOf("main.DAT"), 13, {4, 0, 0, 0});
    PatchFile(PathOf("main.DAT"), 9, {4, 0, 0, 0});  // free chain head beyond the last slot
    EXPECT_EQ(OpenAndVerifyCode(), VAROZI_HEADERCORRUPT);
    // The free chain head at offset 9 may name the last slot, 3, but not 4. Zero, set below, means
    // an empty chain.
    PatchFile(PathOf("main.DAT"), 9, {3, 0, 0, 0});
    EXPECT_EQ(OpenAndVerifyCode(), 0);

    // A slot past the header's count that is still marked deleted is an append whose process
    // died before the header was written: the table opens, and the slot is taken again.
    PatchFile(PathOf("main.DAT"), 9, {0, 0, 0, 0});
    PatchFile(PathOf("main.DAT"), 13, {3, 0, 0, 0});
    // With no descriptors the records begin at offset 127, so 127 + 18 is the first byte of the
    // third slot, its deleted mark. Only a single such slot past the count is tolerated, as the
    // next step shows.
    PatchFile(PathOf("main.DAT"), 127 + 18, {1});
    EXPECT_EQ(OpenAndVerifyCode(), 0);
    PatchFile(PathOf("main.DAT"), 13, {2, 0, 0, 0});  // two slots past the count
    EXPECT_EQ(OpenAndVerifyCode(), VAROZI_HEADERCORRUPT);
    PatchFile(PathOf("main.DAT"), 13, {4, 0, 0, 0});

    // The record area becomes 27 + 5 = 32 bytes, which is not a multiple of 9, so the size check
    // fails although the next record number fits the three whole slots.
    AppendToFile(PathOf("main.DAT"), 5);  // not a whole record
    EXPECT_EQ(OpenAndVerifyCode(), VAROZI_HEADERCORRUPT);
}

TEST_F(TableFiles, DamagedFilesFailTheOpenChecks) {
    struct Case {
        const char* what;
        const char* file;
        size_t offset;
        std::vector<uint8_t> bytes;
        uint16_t code;
    };
    // Start of the second field descriptor, Title: the 127-byte header plus one 768-byte
    // descriptor, or 895. Its size is patched 86 bytes further in.
    const size_t titleDescriptor = 127 + 768;
    // Multi-byte values are little-endian: {0x01, 0x04} is 1025 fields, and {0x7E, 0} is a record
    // size of 126 where the fields add up to 125. In the .IDX, descriptors are 120 bytes each from
    // offset 14, so 14 + 120 + 54 = 188 holds the first field number of ByTopic. Root page 1 is
    // out of range because the new index file has only its 4096-byte header.
    const Case cases[] = {
        {"data version", "main.DAT", 8, {4}, VAROZI_OLDVERSION},
        {"string size 251", "main.DAT", titleDescriptor + 86, {251}, VAROZI_HEADERCORRUPT},
        {"field count above 1024", "main.DAT", 23, {0x01, 0x04}, VAROZI_HEADERCORRUPT},
        {"record size", "main.DAT", 21, {0x7E, 0}, VAROZI_HEADERCORRUPT},
        {"index version", "main.IDX", 8, {6}, VAROZI_OLDVERSION},
        {"named primary", "main.IDX", 14, {1, 'P'}, VAROZI_HEADERCORRUPT},
        {"secondary name from digit", "main.IDX", 14 + 120 + 1, {'9'}, VAROZI_HEADERCORRUPT},
        {"secondary on a missing field", "main.IDX", 14 + 120 + 54, {9}, VAROZI_HEADERCORRUPT},
        {"secondary on the memo", "main.IDX", 14 + 120 + 54, {4}, VAROZI_HEADERCORRUPT},
        {"root beyond the last page", "main.IDX", 14 + 86, {1}, VAROZI_HEADERCORRUPT},
        {"31 secondaries", "main.IDX", 13, {31}, VAROZI_HEADERCORRUPT},
        {"BLOB version", "main.BLB", 8, {0}, VAROZI_OLDVERSION},
        {"BLOB free head without blocks", "main.BLB", 9, {1}, VAROZI_HEADERCORRUPT},
        {"header shorter than 127 bytes", nullptr, 0, {}, VAROZI_HEADERCORRUPT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case damages a fresh set, so faults cannot add up. On the first pass there is
        // nothing to delete, which is allowed because only existing members are removed.
        DeleteTableFiles(dir_.Path(), "main");
        CreateTableFiles(ArticleTable());
        // Proves the set sound before the damage, so the code checked afterwards can only come
        // from this case's patch.
        EXPECT_EQ(OpenAndVerifyCode(), 0);
        if (c.file) {
            PatchFile(PathOf(c.file), c.offset, c.bytes);
        } else {
            // 100 bytes is less than the 127-byte header, so there is not even a whole header to
            // read.
            std::filesystem::resize_file(PathOf("main.DAT"), 100);
        }
        EXPECT_EQ(OpenAndVerifyCode(), c.code);
    }
}

TEST_F(TableFiles, CreationChecksRunInOrderAndWriteNothingOnFailure) {
    struct Case {
        const char* what;
        std::function<void(TTableCreateRequest&)> change;
        uint16_t code;
    };
    // Several requests break more than one rule, so the expected code also pins the order of
    // checks. The 1025 fields all share the name "F" and the 31 indexes the name "I", yet the
    // count limits must be reported. Index names are compared without regard to case, which makes
    // "BYTOPIC" a duplicate of "ByTopic".
    const Case cases[] = {
        {"encrypted without password", [](auto& r) { r.encrypted = true; }, VAROZI_INVALIDPASSWORD},
        {"password of 16 characters",
         [](auto& r) {
             r.encrypted = true;
             r.password = "1234567890123456";
             r.fields.clear();  // the password is checked before the fields
         },
         VAROZI_INVALIDPASSWORD},
        {"uninstalled locale", [](auto& r) { r.localeLanguage = 0x7F7F; }, VAROZI_CANNOTLOADLDDRV},
        {"1025 fields", [](auto& r) { r.fields.assign(1025, Field("F", ftInteger)); },
         VAROZI_FLDLIMIT},
        {"31 secondaries",
         [](auto& r) {
             r.secondaryIndexes.assign(31, {"I", {3}});
         },
         VAROZI_INDEXLIMIT},
        {"block size 63", [](auto& r) { r.blobBlockSize = 63; }, VAROZI_BLOBLIMIT},
        {"string size 251", [](auto& r) { r.fields[1].SetSize(251); }, VAROZI_INVALIDFLDTYPE},
        {"secondary on the memo",
         [](auto& r) {
             r.secondaryIndexes = {{"ByContent", {4}}};
         },
         VAROZI_SEARCHCOLREQD},
        {"two secondaries of one name",
         [](auto& r) {
             r.secondaryIndexes = {{"ByTopic", {3}}, {"BYTOPIC", {2}}};
         },
         VAROZI_INDEXEXISTS},
        {"text index on an integer", [](auto& r) { r.textIndexFields = {3}; },
         VAROZI_SEARCHCOLREQD},
        {"129 BLOB fields",
         [](auto& r) {
             // The 128 fields added here join the Content memo, giving 129 BLOB fields. The total
             // of 132 fields stays far below the field limit, so the BLOB count is what fails.
             for (int i = 0; i < 128; ++i)
                 r.fields.push_back(Field("B" + std::to_string(i), ftBlob));
         },
         VAROZI_BLOBLIMIT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TTableCreateRequest request = ArticleTable();
        c.change(request);
        EXPECT_EQ(EngineCodeOfCall([&] { CreateTableFiles(request); }), c.code);
        // The cases share one directory without any cleanup between them, so a file left by one
        // failed creation would also show up in the cases after it.
        EXPECT_FALSE(os::FileExists(PathOf("main.DAT")));
        EXPECT_FALSE(os::FileExists(PathOf("main.IDX")));
    }
    TTableCreateRequest widest = ArticleTable();
    // The largest accepted string size, next to the rejected 251 above.
    widest.fields[1].SetSize(250);
    EXPECT_EQ(EngineCodeOfCall([&] { CreateTableFiles(widest); }), 0);
}

TEST_F(TableFiles, LocaleIsCheckedAtCreationAndOpen) {
    const uint16_t chinesePrc = 0x0804;
    // Creation refuses a locale that the machine does not have, so the test stops here rather than
    // failing later with a misleading code.
    ASSERT_TRUE(text::IsValidLocale(chinesePrc));
    TTableCreateRequest request = ArticleTable();
    request.localeLanguage = chinesePrc;
    CreateTableFiles(request);
    auto files = OpenTable();
    files->Verify();
    EXPECT_EQ(files->Data().Header().LocaleId(), 0x0804u);
    files.reset();

    // Offset 103 holds the two-byte language, here overwritten with the uninstalled 0x7F7F. The
    // set was closed just before, so the next open reads the changed header from disk.
    PatchFile(PathOf("main.DAT"), 103, {0x7F, 0x7F});
    EXPECT_EQ(OpenAndVerifyCode(), VAROZI_CANNOTLOADLDDRV);
}

TEST_F(TableFiles, MissingIndexFileIsRecreatedEmptyAndFlagged) {
    CreateTableFiles(ArticleTable());
    ASSERT_TRUE(os::DeleteFile(PathOf("main.IDX")));
    {
        auto files = OpenTable();
        EXPECT_TRUE(files->IndexRecreated());
        // Passes although the index is empty, because verification skips an index file recreated
        // by the same open.
        files->Verify();
        // The user's index definitions were stored only in the lost file. Recovery therefore
        // brings back neither the primary key nor ByTopic, just the system indexes.
        EXPECT_TRUE(files->Index().Descriptor(0).IsEmpty());
        EXPECT_EQ(files->Index().SecondaryCount(), 0);
        EXPECT_EQ(files->Index().Descriptor(kSysDeletedSlot).Name(), "Sys Deleted");
    }
    EXPECT_EQ(ReadFileBytes(PathOf("main.IDX")).size(), 4096u);
    // The recreated file is a sound index file of a table without a primary key.
    auto again = OpenTable();
    // The flag belongs to the open that recreated the file and is not stored, so a caller has to
    // act on it during that first open.
    EXPECT_FALSE(again->IndexRecreated());
    // This time the index file was found rather than recreated, so its checks really run.
    again->Verify();
}

TEST_F(TableFiles, MissingDataFileIsAnError) {
    EXPECT_EQ(EngineCodeOfCall([&] { OpenTable("nothing"); }), VAROZI_OSENOENT);
}

TEST_F(TableFiles, FailedOpenClosesTheMembersAlreadyOpened) {
    CreateTableFiles(ArticleTable());
    // The BLOB file is opened last, so by the time its absence is noticed the data and index files
    // are already open and have to be released.
    ASSERT_TRUE(os::DeleteFile(PathOf("main.BLB")));
    EXPECT_EQ(EngineCodeOfCall([&] { OpenTable(); }), VAROZI_OSENOENT);
    // Nothing of the failed open is left holding the files: an exclusive open succeeds.
    TBlobFile blob;
    // Puts back the missing member with the table's own name and the request's default block size
    // of 512, so that the whole set can be opened and verified again.
    blob.CreateBlobFile(PathOf("main.BLB"), "main", 512, false);
    blob.Close();
    TOpenTableOptions exclusive;
    // An exclusive open is the stricter probe: a handle left behind by the failed open would make
    // it fail.
    exclusive.exclusive = true;
    EXPECT_EQ(EngineCodeOfCall([&] { OpenTable("main", exclusive)->Verify(); }), 0);
}

TEST_F(TableFiles, CreatingOverAnOpenTableIsRefusedAndKeepsIt) {
    CreateTableFiles(ArticleTable());
    auto open = OpenTable();
    // The refusal must come before any member is replaced. The existence checks and the final open
    // with verification show that the old set survived whole.
    EXPECT_EQ(EngineCodeOfCall([&] { CreateTableFiles(ArticleTable()); }), VAROZI_OSEACCES);
    EXPECT_TRUE(os::FileExists(PathOf("main.DAT")));
    EXPECT_TRUE(os::FileExists(PathOf("main.IDX")));
    open.reset();
    EXPECT_EQ(OpenAndVerifyCode(), 0);
}

TEST_F(TableFiles, ExclusiveOpenConflictsInsideTheProcess) {
    CreateTableFiles(ArticleTable());
    TOpenTableOptions exclusive;
    exclusive.exclusive = true;
    auto first = OpenTable("main", exclusive);
    // The second open asks for shared access and is still refused, even in the same process. Once
    // the first set is destroyed, the same call succeeds.
    EXPECT_EQ(EngineCodeOfCall([&] { OpenTable(); }), VAROZI_OSEACCES);
    first.reset();
    EXPECT_EQ(EngineCodeOfCall([&] { OpenTable(); }), 0);
}

TEST_F(TableFiles, EncryptedTableNeedsItsPassword) {
    TTableCreateRequest request = ArticleTable();
    request.encrypted = true;
    // Fifteen characters is the longest password accepted, as sixteen is rejected at creation. The
    // stored verifier has the same length, checked below.
    request.password = "fifteen-chars-x";
    CreateTableFiles(request);

    TOpenTableOptions withPassword;
    // One match anywhere in the list is enough; the wrong password ahead of it does no harm.
    withPassword.passwords = {"other", "fifteen-chars-x"};
    auto files = OpenTable("main", withPassword);
    files->Verify();
    EXPECT_TRUE(files->Data().Header().Encrypted());
    EXPECT_EQ(files->Data().Header().PasswordVerifierLength(), 15);
    EXPECT_EQ(files->Data().Header().Description(), "articles");
    EXPECT_EQ(files->Data().Field(2).Name(), "Title");
    EXPECT_EQ(files->Index().Descriptor(1).Name(), "ByTopic");
    files.reset();

    EXPECT_EQ(OpenAndVerifyCode("main"), VAROZI_NOTSUFFTABLERIGHTS);
    TOpenTableOptions wrong;
    // Differs only in the case of its last letter, so the comparison must be case-sensitive.
    wrong.passwords = {"fifteen-chars-X"};
    EXPECT_EQ(OpenAndVerifyCode("main", wrong), VAROZI_NOTSUFFTABLERIGHTS);
}

TEST_F(TableFiles, NoPlainNameOfAnEncryptedTableIsInItsFiles) {
    TTableCreateRequest request = ArticleTable();
    request.encrypted = true;
    request.password = "secret";
    request.fields[1].SetName("ArticleTitle");
    request.secondaryIndexes = {{"ArticlesByTopic", {3}}};
    request.description = "PlainDescription";
    CreateTableFiles(request);
    for (const char* file : {"main.DAT", "main.IDX", "main.BLB"}) {
        std::vector<uint8_t> bytes = ReadFileBytes(PathOf(file));
        // Built from the byte range, not from a C string, so zero bytes in the binary content do
        // not cut the search short.
        std::string content(bytes.begin(), bytes.end());
        for (const char* plain : {"ArticleTitle", "Topic", "ArticlesByTopic", "PlainDescription",
                                  "Sys Deleted", "secret"}) {
            EXPECT_EQ(content.find(plain), std::string::npos) << plain << " in " << file;
        }
    }
    // A plain table keeps its names readable and its verifier empty.
    request.encrypted = false;
    request.tableName = "plain";
    // The request still carries the password "secret", but with `encrypted` off it is ignored, and
    // the verifier length at header offset 87 stays zero.
    CreateTableFiles(request);
    std::vector<uint8_t> bytes = ReadFileBytes(PathOf("plain.DAT"));
    std::string content(bytes.begin(), bytes.end());
    EXPECT_NE(content.find("ArticleTitle"), std::string::npos);
    EXPECT_NE(content.find("PlainDescription"), std::string::npos);
    EXPECT_EQ(bytes[87], 0);
}

TEST_F(TableFiles, TableInformationWithoutOpening) {
    TTableCreateRequest request = ArticleTable();
    request.userMajorVersion = 3;
    request.userMinorVersion = 7;
    request.blobBlockSize = 2000;
    CreateTableFiles(request);
    TDataFileHeader info = ReadTableInfo(dir_.Path(), "main");
    EXPECT_EQ(info.Version(), 5);
    EXPECT_EQ(info.UserMajorVersion(), 3);
    EXPECT_EQ(info.UserMinorVersion(), 7);
    EXPECT_EQ(info.BlobBlockSize(), 2000u);
    EXPECT_EQ(info.Description(), "articles");

    PatchFile(PathOf("main.DAT"), 8, {4});
    // Opening this table would raise VAROZI_OLDVERSION, whereas reading its information succeeds
    // and reports version 4. Callers must check the version before using other values, since those
    // all come back as zero.
    TDataFileHeader old = ReadTableInfo(dir_.Path(), "main");
    EXPECT_EQ(old.Version(), 4);
    TDataFileHeader expected;
    expected.SetVersion(4);
    EXPECT_EQ(old.Raw(), expected.Raw());
}

TEST_F(TableFiles, RenameBackupAndDelete) {
    CreateTableFiles(ArticleTable());
    RenameTableFiles(dir_.Path(), "main", "articles");
    for (const char* file : {"articles.DAT", "articles.IDX", "articles.BLB"}) {
        EXPECT_TRUE(os::FileExists(PathOf(file))) << file;
    }
    EXPECT_FALSE(TableExists(dir_.Path(), "main"));
    // Shows that the renamed files still work together as one set, beyond merely existing under
    // the new names.
    OpenTable("articles")->Verify();

    MoveTableFilesToBackup(dir_.Path(), "articles");
    for (const char* file : {"articles.DBK", "articles.IBK", "articles.BBK"}) {
        EXPECT_TRUE(os::FileExists(PathOf(file))) << file;
    }
    EXPECT_FALSE(TableExists(dir_.Path(), "articles"));

    // The backup freed the table name, so a new set can be created under it while the backup files
    // remain.
    CreateTableFiles(ArticleTable("articles"));
    {
        auto open = OpenTable("articles");
        // An open set blocks its own deletion. The inner scope closes it, after which the same
        // call removes all three members.
        EXPECT_EQ(EngineCodeOfCall([&] { DeleteTableFiles(dir_.Path(), "articles"); }),
                  VAROZI_OSEACCES);
    }
    DeleteTableFiles(dir_.Path(), "articles");
    EXPECT_FALSE(os::FileExists(PathOf("articles.DAT")));
    EXPECT_FALSE(os::FileExists(PathOf("articles.IDX")));
    EXPECT_FALSE(os::FileExists(PathOf("articles.BLB")));
}

}  // namespace
}  // namespace kestrio::engine
