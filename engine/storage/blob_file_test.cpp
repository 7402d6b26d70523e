// The BLOB file on real files: the header and its checks, block chains written and read back,
// reuse and freeing of blocks, the chain and identifier checks, read-ahead, the size limits,
// scrambling, failures of the operating system, a writer killed after any of its writes (whole
// or torn at a page), and free-block chains damaged on the file.
#include "engine/storage/blob_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>
#include <numeric>
#include <set>

#include "engine/storage/disk_layout.h"
#include "engine/storage/table_cipher.h"
#include "engine/storage/table_test_support.h"
#include "platform/os/scratch_directory.h"
#include "platform/os/test_process.h"

namespace kestrio::engine {
namespace {

using testing::EngineCodeOfCall;
using testing::PatchFile;
using testing::ReadFileBytes;

class BlobFileTest : public ::testing::Test {
  protected:
    std::string Path() const { return dir_ / "t.BLB"; }
    uint16_t OpenAndVerifyCode(bool encrypted = false) {
        return EngineCodeOfCall([&] {
            TBlobFile blob;
            blob.OpenBlobFile(Path(), "t", 2000, encrypted, false);
            blob.Verify();
        });
    }
    os::ScratchDirectory dir_;
};

TEST_F(BlobFileTest, CreatedHeaderAndItsChecks) {
    {
        TBlobFile blob;
        blob.CreateBlobFile(Path(), "t", 2000, false);
        EXPECT_EQ(blob.BlockOffset(1), 512);
        EXPECT_EQ(blob.BlockOffset(3), 512 + 2 * 2000);
    }
    std::vector<uint8_t> bytes = ReadFileBytes(Path());
    ASSERT_EQ(bytes.size(), 512u);
    EXPECT_EQ(bytes[8], 5);
    EXPECT_EQ(bytes[9], 0);
    EXPECT_EQ(bytes[13], 1);
    EXPECT_EQ(OpenAndVerifyCode(), 0);

    PatchFile(Path(), 13, {3});  // two blocks, which the file must hold
    EXPECT_EQ(OpenAndVerifyCode(), VAROZI_HEADERCORRUPT);
    testing::AppendToFile(Path(), 2 * 2000);
    PatchFile(Path(), 9, {2});  // a free head of 2 is fine, 3 is not
    EXPECT_EQ(OpenAndVerifyCode(), 0);
    PatchFile(Path(), 9, {3});
    EXPECT_EQ(OpenAndVerifyCode(), VAROZI_HEADERCORRUPT);
    PatchFile(Path(), 8, {4});
    EXPECT_EQ(OpenAndVerifyCode(), VAROZI_OLDVERSION);
}

TEST_F(BlobFileTest, EncryptedHeaderAndChangeCounter) {
    TBlobFile blob;
    blob.CreateBlobFile(Path(), "t", 2000, true);
    std::vector<uint8_t> bytes = ReadFileBytes(Path());
    ScrambleInPlace(bytes.data(), bytes.size(), kDataScrambleSeed);
    EXPECT_EQ(bytes[8], 5);
    EXPECT_EQ(bytes[13], 1);
    EXPECT_EQ(OpenAndVerifyCode(true), 0);

    TBlobFile other;
    other.OpenBlobFile(Path(), "t", 2000, true, false);
    blob.SetNextBlock(2);
    blob.WriteHeader();
    EXPECT_TRUE(other.RereadHeader());
    EXPECT_EQ(other.NextBlock(), 2);
    EXPECT_EQ(other.Header().ChangeCounter(), 1u);

    testing::AppendToFile(Path(), 2000);
    blob.Empty();
    EXPECT_EQ(ReadFileBytes(Path()).size(), 512u);
    EXPECT_TRUE(other.RereadHeader());
    EXPECT_EQ(other.NextBlock(), 1);
}

// ---- Values and blocks ----

std::vector<uint8_t> Pattern(size_t length, uint8_t seed = 1) {
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
    return bytes;
}

// Offsets of the block header fields.
enum BlockField : size_t { kPrev = 0, kNext = 4, kUsed = 8, kId = 10, kLength = 14 };

class BlobValues : public ::testing::Test {
  protected:
    std::string Path() const { return dir_ / "t.BLB"; }

    void Create(uint32_t blockSize = 512, bool encrypted = false) {
        blockSize_ = blockSize;
        encrypted_ = encrypted;
        TBlobFile blob;
        blob.CreateBlobFile(Path(), "t", blockSize, encrypted);
    }
    std::unique_ptr<TBlobFile> Open() {
        auto blob = std::make_unique<TBlobFile>();
        blob->OpenBlobFile(Path(), "t", blockSize_, encrypted_, false);
        return blob;
    }
    // Writes the value through a file of its own, blocks and header on disk afterwards.
    int32_t Store(const std::vector<uint8_t>& value, int32_t id, TBlobReference old = {}) {
        auto blob = Open();
        int32_t first = blob->WriteValue(old, id, value.data(), value.size());
        blob->WriteChangedBlocks();
        blob->WriteHeader();
        return first;
    }
    std::vector<uint8_t> Load(const TBlobReference& stored) { return Open()->ReadValue(stored); }
    int32_t BlockFieldOnDisk(int32_t block, size_t field, size_t width = 4) {
        std::vector<uint8_t> bytes = ReadFileBytes(Path());
        size_t at = 512 + static_cast<size_t>(block - 1) * blockSize_ + field;
        return width == 2 ? disk::Get<uint16_t>(bytes.data(), at)
                          : disk::Get<int32_t>(bytes.data(), at);
    }
    void PatchBlockField(int32_t block, size_t field, int32_t value, size_t width = 4) {
        std::vector<uint8_t> bytes(width);
        for (size_t i = 0; i < width; ++i)
            bytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
        PatchFile(Path(), 512 + static_cast<size_t>(block - 1) * blockSize_ + field, bytes);
    }
    // The free-block chain from the header, following the links on disk.
    std::vector<int32_t> FreeChain() {
        std::vector<int32_t> chain;
        for (int32_t n = Open()->FreeBlockHead(); n != 0 && chain.size() < 100;
             n = BlockFieldOnDisk(n, kNext))
            chain.push_back(n);
        return chain;
    }

    os::ScratchDirectory dir_;
    uint32_t blockSize_ = 512;
    bool encrypted_ = false;
};

TEST_F(BlobValues, ThousandBytesTakeThreeLinkedBlocks) {
    Create(512);
    std::vector<uint8_t> value = Pattern(1000);
    EXPECT_EQ(Store(value, 7), 1);
    EXPECT_EQ(ReadFileBytes(Path()).size(), 512u + 3 * 512);

    struct Expected {
        int32_t prev, next, used, length;
    };
    const Expected blocks[] = {{0, 2, 494, 1000}, {1, 3, 494, 0}, {2, 0, 12, 0}};
    for (int32_t n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        const Expected& e = blocks[n - 1];
        EXPECT_EQ(BlockFieldOnDisk(n, kPrev), e.prev);
        EXPECT_EQ(BlockFieldOnDisk(n, kNext), e.next);
        EXPECT_EQ(BlockFieldOnDisk(n, kUsed, 2), e.used);
        EXPECT_EQ(BlockFieldOnDisk(n, kId), 7);
        EXPECT_EQ(BlockFieldOnDisk(n, kLength), e.length);
    }
    EXPECT_EQ(Open()->NextBlock(), 4);
    EXPECT_EQ(Open()->Header().ChangeCounter(), 1u);
    EXPECT_EQ(Load({1, 7}), value);
    EXPECT_TRUE(Load({0, 7}).empty());
}

TEST_F(BlobValues, OneBlockOfSize2000MakesA2512ByteFile) {
    Create(2000);
    Store(Pattern(1982), 1);  // exactly one payload
    EXPECT_EQ(ReadFileBytes(Path()).size(), 2512u);
    EXPECT_EQ(Load({1, 1}), Pattern(1982));
}

// A value replaced in place: the old chain is reused in order, what is left of it goes onto
// the free-block chain, and what is missing comes from the free chain before the file grows.
TEST_F(BlobValues, ReplacingReusesTheOldChainAndFreesTheRest) {
    struct Case {
        const char* name;
        size_t oldLength;
        size_t newLength;
        int32_t newFirst;
        std::vector<int32_t> freeAfter;
        int32_t nextBlock;
    };
    const Case cases[] = {
        {"three blocks by one", 1000, 200, 1, {3, 2}, 4},
        {"three blocks by none", 1000, 0, 0, {3, 2, 1}, 4},
        {"one block by three", 200, 1000, 1, {}, 4},
        {"three blocks by three", 1000, 989, 1, {}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Create(512);
        int32_t first = Store(Pattern(c.oldLength), 1);
        int32_t newFirst = Store(Pattern(c.newLength, 9), 2, {first, 1});
        EXPECT_EQ(newFirst, c.newFirst);
        EXPECT_EQ(FreeChain(), c.freeAfter);
        EXPECT_EQ(Open()->NextBlock(), c.nextBlock);
        EXPECT_EQ(Load({newFirst, 2}), Pattern(c.newLength, 9));
    }
}

TEST_F(BlobValues, FreedBlocksServeTheNextAllocationsBeforeTheFileGrows) {
    Create(512);
    Store(Pattern(1000), 1);
    Store(Pattern(100), 2, {1, 1});  // frees 2 and 3
    auto blob = Open();
    std::vector<int32_t> allocated;
    for (int i = 0; i < 3; ++i) {
        TBlock& block = blob->AllocateBlock();
        EXPECT_EQ(block.NextBlock(), 0) << "an allocated block is cleared";
        allocated.push_back(block.Number());
    }
    EXPECT_EQ(allocated, (std::vector<int32_t>{3, 2, 4}));
    EXPECT_EQ(blob->FreeBlockHead(), 0);
    EXPECT_EQ(blob->NextBlock(), 5);
    blob.reset();

    // A new value written while blocks are free takes them too.
    Create(512);
    Store(Pattern(1000), 1);
    Store(Pattern(10), 2, {1, 1});
    EXPECT_EQ(Store(Pattern(600, 3), 3), 3);
    EXPECT_EQ(FreeChain(), std::vector<int32_t>{});
    EXPECT_EQ(Load({3, 3}), Pattern(600, 3));
    EXPECT_EQ(BlockFieldOnDisk(3, kNext), 2);
}

TEST_F(BlobValues, AReaderHoldingAnOldIdentifierIsToldTheValueChanged) {
    Create(512);
    Store(Pattern(1000), 1);
    auto reader = Open();
    EXPECT_EQ(reader->ReadValue({1, 1}), Pattern(1000));

    Store(Pattern(300, 5), 2, {1, 1});  // another session rewrites the value
    EXPECT_TRUE(reader->RereadHeader());
    EXPECT_EQ(EngineCodeOfCall([&] { reader->ReadValue({1, 1}); }), VAROZI_KEYORRECDELETED);
    EXPECT_EQ(reader->ReadValue({1, 2}), Pattern(300, 5));
}

// Damage to a stored three-block chain (1000 bytes, identifier 1), and what reading, freeing
// and replacing the value then raise. Nothing is changed by a refused free or replace.
TEST_F(BlobValues, DamagedChainsAreReported) {
    struct Case {
        const char* name;
        int32_t block;
        size_t field;
        int32_t value;
        size_t width;
        uint16_t read, free;
    };
    const Case cases[] = {
        {"second block carries another identifier", 2, kId, 5, 4, VAROZI_KEYORRECDELETED,
         VAROZI_MEMOCORRUPT},
        {"link beyond the last block", 1, kNext, 99, 4, VAROZI_MEMOCORRUPT, VAROZI_MEMOCORRUPT},
        {"chain ends before the length", 2, kNext, 0, 4, VAROZI_MEMOCORRUPT, 0},
        {"block gives fewer bytes than asked", 2, kUsed, 100, 2, VAROZI_ENDOFBLOB, 0},
        {"length beyond the chain", 1, kLength, 1200, 4, VAROZI_ENDOFBLOB, 0},
        {"used count beyond the payload", 2, kUsed, 495, 2, VAROZI_INVALIDBLOBLEN, 0},
        {"chain runs in a circle", 3, kNext, 1, 4, VAROZI_NONE, VAROZI_MEMOCORRUPT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Create(512);
        Store(Pattern(1000), 1);
        PatchBlockField(c.block, c.field, c.value, c.width);
        EXPECT_EQ(EngineCodeOfCall([&] { Load({1, 1}); }), c.read);

        auto blob = Open();
        EXPECT_EQ(EngineCodeOfCall([&] { blob->FreeChain(1, 1); }), c.free);
        if (c.free != 0) {
            EXPECT_EQ(blob->FreeBlockHead(), 0);
            EXPECT_FALSE(blob->HasChangedBlocks());
            std::vector<uint8_t> small = Pattern(10);
            EXPECT_EQ(EngineCodeOfCall([&] {
                          blob->WriteValue({1, 1}, 2, small.data(), 10);
                      }),
                      VAROZI_MEMOCORRUPT);
            EXPECT_FALSE(blob->HasChangedBlocks());
        }
    }
    // A first block of another value: reading is 8708, the reference outside the file 8963.
    Create(512);
    Store(Pattern(1000), 1);
    EXPECT_EQ(EngineCodeOfCall([&] { Load({1, 2}); }), VAROZI_KEYORRECDELETED);
    EXPECT_EQ(EngineCodeOfCall([&] { Load({4, 1}); }), VAROZI_MEMOCORRUPT);
}

TEST_F(BlobValues, ReadAheadBringsTheFollowingBlocksInOneRead) {
    struct Case {
        uint32_t blockSize;
        int32_t before;  // a block read first (0: none)
        int32_t block;
        int32_t wanted;
        size_t cachedAfter;
    };
    // 40 blocks of value in each file.
    const Case cases[] = {
        {512, 0, 1, 0, 1},        // random access: the block alone
        {512, 0, 20, 0, 1},       // the same in the middle of the file
        {512, 1, 2, 0, 1 + 32},   // right after the last read run: 16384 / 512
        {512, 35, 36, 0, 1 + 5},  // only what is left in the file
        {512, 0, 1, 3, 3},        // what the value still needs
        {512, 0, 1, 100, 32},     // at most 16384 bytes
        {8192, 1, 2, 0, 1 + 2},   // 16384 / 8192
        {32768, 1, 2, 0, 1 + 1},  // at least the block itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.blockSize) + "/" + std::to_string(c.block));
        Create(c.blockSize);
        Store(Pattern((c.blockSize - 18) * 40), 1);
        auto blob = Open();
        if (c.before != 0) {
            blob->GetBlock(c.before);
        }
        blob->GetBlock(c.block, c.wanted);
        EXPECT_EQ(blob->Cache()->Count(), c.cachedAfter);
    }

    // Blocks already cached are refreshed by a read only when unchanged and unused.
    Create(512);
    Store(Pattern(494 * 40), 1);
    auto blob = Open();
    TBlock& second = blob->GetBlock(2, 8);  // reads 2..9
    second.Payload()[0] = 0xEE;
    second.MarkChanged();
    TBlockPin pinned(blob->GetBlock(4));
    pinned->Payload()[0] = 0xDD;
    PatchFile(Path(), 512 + 2 * 512 + 18, {0xAB});  // block 3 changes behind the cache
    PatchFile(Path(), 512 + 3 * 512 + 18, {0xAC});  // block 4 too
    blob->GetBlock(1, 8);                           // reads 1..8
    EXPECT_EQ(blob->GetBlock(2).Payload()[0], 0xEE) << "changed block kept";
    EXPECT_EQ(blob->GetBlock(3).Payload()[0], 0xAB) << "unchanged block refreshed";
    EXPECT_EQ(blob->GetBlock(4).Payload()[0], 0xDD) << "block in use kept";
}

TEST_F(BlobValues, ValuesReadAheadComeWholeUnderOneMissCheck) {
    Create(512);
    // One block, three blocks, one block, empty-handed: a reference with a wrong identifier.
    const std::vector<std::vector<uint8_t>> values = {Pattern(100, 1), Pattern(1400, 2),
                                                      Pattern(494, 3)};
    std::vector<TBlobReference> references;
    for (size_t i = 0; i < values.size(); ++i) {
        const int32_t id = static_cast<int32_t>(i + 1);
        references.push_back({Store(values[i], id), id});
    }
    const TBlobReference foreign{references[1].firstBlock, 99};
    auto blob = Open();
    int misses = 0;
    blob->SetBufferMissHook([&] { ++misses; });

    blob->ReadValuesAhead({references[2], foreign, references[0], references[1]});
    EXPECT_EQ(misses, 1);
    EXPECT_EQ(blob->Cache()->Count(), 5u) << "every block of the three values, no others";
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(blob->ReadValue(references[i]), values[i]);
    }
    EXPECT_EQ(misses, 1) << "the reads find everything buffered";
    EXPECT_EQ(EngineCodeOfCall([&] { blob->ReadValue(foreign); }), VAROZI_KEYORRECDELETED);
    blob->ReadValuesAhead(references);
    EXPECT_EQ(misses, 1) << "nothing to read: no check either";
}

TEST_F(BlobValues, ATrimWritesTheChangedBlocksOnlyOnceTheyOutgrowTheCapacity) {
    Create(512);
    Store(Pattern(494 * 12), 1);
    auto blob = Open();
    blob->SetBlockBufferLimits({1 << 20, 4});
    auto change = [&](int32_t number) {
        TBlock& block = blob->GetBlock(number, 1);
        block.Payload()[0] = 0xEE;
        block.MarkChanged();
    };
    for (int32_t n = 8; n <= 11; ++n) {
        blob->GetBlock(n, 1);
    }
    change(1);
    blob->TrimCache();
    EXPECT_TRUE(blob->HasChangedBlocks()) << "unchanged blocks are no reason to write";
    for (int32_t n = 2; n <= 4; ++n) {
        change(n);
    }
    blob->TrimCache();
    EXPECT_TRUE(blob->HasChangedBlocks()) << "as many changed blocks as the capacity wait";
    change(5);
    blob->TrimCache();
    EXPECT_FALSE(blob->HasChangedBlocks());
    EXPECT_LE(blob->Cache()->Count(), 4u);
    EXPECT_EQ(BlockFieldOnDisk(5, 18, 2) & 0xFF, 0xEE);
}

TEST_F(BlobValues, TheFileStopsGrowingAtItsLimits) {
    struct Case {
        uint32_t blockSize;
        int32_t nextBlock;
        uint16_t code;
    };
    // The file may reach 4 000 000 000 bytes and no more.
    const Case cases[] = {
        {512, 7812499, VAROZI_NONE},  // ends at 512 + 7 812 499 x 512 = 4 000 000 000
        {512, 7812500, VAROZI_TABLEFULL},
        {65535, 61036, VAROZI_NONE},
        {65535, 61037, VAROZI_TABLEFULL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nextBlock);
        Create(c.blockSize);
        PatchFile(
            Path(), 13,
            {static_cast<uint8_t>(c.nextBlock), static_cast<uint8_t>(c.nextBlock >> 8),
             static_cast<uint8_t>(c.nextBlock >> 16), static_cast<uint8_t>(c.nextBlock >> 24)});
        auto blob = Open();
        EXPECT_EQ(EngineCodeOfCall([&] { blob->AllocateBlock(); }), c.code);
        EXPECT_EQ(blob->NextBlock(), c.nextBlock + (c.code == 0 ? 1 : 0));
    }
    // A value that would cross the limit is refused before anything changes.
    Create(512);
    PatchFile(Path(), 13, {146, 53, 119, 0});  // next block 7 812 498: room for two
    auto blob = Open();
    std::vector<uint8_t> value = Pattern(1000);
    EXPECT_EQ(EngineCodeOfCall([&] { blob->WriteValue({}, 1, value.data(), value.size()); }),
              VAROZI_TABLEFULL);
    EXPECT_EQ(blob->NextBlock(), 7812498);
    EXPECT_FALSE(blob->HasChangedBlocks());
    EXPECT_FALSE(blob->HeaderChanged());
}

TEST(BlobIdentifiers, CountUpAndWrapAfterTheLargest) {
    const std::pair<int32_t, int32_t> cases[] = {
        {0, 1}, {1, 2}, {2147483646, 2147483647}, {2147483647, 1}, {-5, 1}};
    for (auto [last, next] : cases)
        EXPECT_EQ(NextBlobIdentifier(last), next) << last;
}

TEST_F(BlobValues, EncryptedBlocksHoldNoPlainTextAndReadBack) {
    const std::string text =
        "Kestrio keeps the article text in its BLOB file, and nobody should read it there. ";
    std::string longText;
    while (longText.size() < 1500)
        longText += text;
    std::vector<uint8_t> value(longText.begin(), longText.end());

    Create(512, true);
    Store(value, 3);
    std::vector<uint8_t> stored = ReadFileBytes(Path());
    std::string file(stored.begin(), stored.end());
    EXPECT_EQ(file.find("Kestrio"), std::string::npos);
    EXPECT_EQ(file.find("article"), std::string::npos);
    EXPECT_EQ(Load({1, 3}), value);

    // Each block is two runs, each from the seed's start: header 18 bytes, then the payload.
    std::vector<uint8_t> block(stored.begin() + 512, stored.begin() + 1024);
    ScrambleInPlace(block.data(), kBlockHeaderSize, kDataScrambleSeed);
    ScrambleInPlace(block.data() + kBlockHeaderSize, 512 - kBlockHeaderSize, kDataScrambleSeed);
    EXPECT_EQ(disk::Get<int32_t>(block.data(), kNext), 2);
    EXPECT_EQ(disk::Get<int32_t>(block.data(), kId), 3);
    EXPECT_EQ(disk::Get<int32_t>(block.data(), kLength), static_cast<int32_t>(value.size()));
    EXPECT_EQ(std::string(block.begin() + 18, block.begin() + 18 + text.size()), text);
}

TEST_F(BlobValues, AReadTheSystemFailsNamesTheTable) {
    Create(512);
    Store(Pattern(1000), 1);
    ASSERT_EQ(::truncate(Path().c_str(), 512 + 512 + 100), 0);  // behind the engine's back
    auto blob = Open();
    EVAROZIEngineError error = testing::EngineErrorOfCall([&] { blob->ReadValue({1, 1}); });
    EXPECT_EQ(error.EngineCode, VAROZI_READERR);
    EXPECT_EQ(error.ContextTable, "t");
}

// The child cannot write beyond 1536 bytes (the header and two blocks): writing a three-block
// value fails with 9218, keeps every change, and succeeds once the limit is lifted.
TEST_F(BlobValues, AFailedWriteKeepsTheCachedChanges) {
    Create(512);
    os::TestProcess child([&](os::TestProcess&) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{1536, RLIM_INFINITY};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 10;
        auto blob = Open();
        std::vector<uint8_t> value = Pattern(1000);
        blob->WriteValue({}, 1, value.data(), value.size());
        EVAROZIEngineError error = testing::EngineErrorOfCall([&] { blob->WriteChangedBlocks(); });
        if (error.EngineCode != VAROZI_WRITEERR || error.ContextTable != "t")
            return 11;
        if (!blob->HasChangedBlocks() || !blob->HeaderChanged())
            return 12;
        limit.rlim_cur = RLIM_INFINITY;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 13;
        blob->WriteChangedBlocks();
        blob->WriteHeader();
        if (blob->HasChangedBlocks())
            return 14;
        return Load({1, 1}) == value ? 0 : 15;
    });
    EXPECT_EQ(child.Wait(), 0);
}

// ---- Kills and damaged free chains ----

// A BLOB file that stops writing where a killed writer would: after `budget` writes, the next
// one optionally torn at the first page boundary it crosses (the kernel copies a write page by
// page and a kill may land between two pages).
class TKilledBlobFile : public TBlobFile {
  public:
    struct TKilled {};
    TKilledBlobFile(int budget, bool tear) : budget_(budget), tear_(tear) {}
    void Write(const void* buffer, size_t n) override {
        if (n > 0 && writes_ == budget_) {
            const size_t toPage = static_cast<size_t>(4096 - Seek(0, 1) % 4096);
            if (tear_ && toPage < n) {
                TBlobFile::Write(buffer, toPage);
            }
            throw TKilled{};
        }
        ++writes_;
        TBlobFile::Write(buffer, n);
    }
    int Writes() const { return writes_; }

  private:
    int budget_;
    bool tear_;
    int writes_ = 0;
};

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

class BlobKills : public BlobValues {
  protected:
    // Free chain 8 -> 7 -> 6; value A (identifier 1) in blocks 1-3, C (identifier 2) in 4-5.
    void CreateWithFreeBlocks() {
        Create(512);
        Store(Pattern(1400), 1);
        Store(Pattern(700, 2), 2);
        Store(Pattern(0), 4, {Store(Pattern(1000, 3), 3), 3});
        ASSERT_EQ(FreeChain(), (std::vector<int32_t>{8, 7, 6}));
    }
    // A's replacement by a 5-block value in the order a shared table writes it: the new
    // blocks and the header, the record (not modelled here: `recordAt` is the number of writes
    // before it), then the old blocks freed. Returns the new first block.
    static int32_t Replace(TBlobFile& blob, const std::function<int()>& writes, int* recordAt) {
        const std::vector<uint8_t> value = Pattern(2000, 5);
        blob.DeferFrees();
        int32_t first = blob.WriteValue({1, 1}, 5, value.data(), value.size());
        blob.WriteChangedBlocks();
        blob.WriteHeader(true);
        *recordAt = writes();
        blob.FreeDeferredBlocks();
        blob.WriteChangedBlocks();
        blob.WriteHeader(true);
        return first;
    }
    // What the file holds must open, keep every value a record may name, offer a free chain of
    // blocks that are inside the file, marked free and named by no value, and serve a new value
    // without harm to the others.
    void ExpectSound(const std::vector<std::pair<TBlobReference, std::vector<uint8_t>>>& live) {
        ASSERT_EQ(OpenAndVerify(), 0);
        const int32_t stored =
            static_cast<int32_t>((ReadFileBytes(Path()).size() - 512) / blockSize_);
        auto blob = Open();
        EXPECT_LE(blob->LastBlock(), stored) << "the header counts blocks the file lacks";
        std::set<int32_t> named;
        for (const auto& [reference, value] : live) {
            EXPECT_EQ(blob->ReadValue(reference), value);
            for (int32_t n = reference.firstBlock; n != 0; n = BlockFieldOnDisk(n, kNext))
                named.insert(n);
        }
        std::set<int32_t> seen;
        for (int32_t n = blob->FreeBlockHead(); n != 0; n = BlockFieldOnDisk(n, kNext)) {
            ASSERT_TRUE(n >= 1 && n <= std::min(blob->LastBlock(), stored)) << "free link " << n;
            ASSERT_TRUE(seen.insert(n).second) << "the free chain returns to " << n;
            EXPECT_EQ(BlockFieldOnDisk(n, kId), 0) << "free block " << n << " is not marked free";
            EXPECT_EQ(named.count(n), 0u) << "free block " << n << " holds a value";
        }
        blob.reset();
        const std::vector<uint8_t> next = Pattern(3000, 7);
        const int32_t first = Store(next, 9);
        for (const auto& [reference, value] : live)
            EXPECT_EQ(Load(reference), value);
        EXPECT_EQ(Load({first, 9}), next);
    }
    uint16_t OpenAndVerify() {
        return EngineCodeOfCall([&] {
            TBlobFile blob;
            blob.OpenBlobFile(Path(), "t", blockSize_, false, false);
            blob.Verify();
        });
    }
};

// A kill after every write of a replacement, whole or torn: until the record is written it
// names the old value, afterwards the new one; both must stay readable where named, and the
// free chain sound.
TEST_F(BlobKills, EveryPointOfAKillLeavesASoundFreeChain) {
    CreateWithFreeBlocks();
    const std::vector<uint8_t> before = ReadFileBytes(Path());
    int recordAt = 0;
    int total = 0;
    int32_t newFirst = 0;
    {
        TKilledBlobFile blob(1000, false);
        blob.OpenBlobFile(Path(), "t", 512, false, false);
        newFirst = Replace(
            blob, [&] { return blob.Writes(); }, &recordAt);
        total = blob.Writes();
    }
    ASSERT_GT(recordAt, 0);
    ASSERT_GT(total, recordAt);
    const std::pair<TBlobReference, std::vector<uint8_t>> valueA{{1, 1}, Pattern(1400)};
    const std::pair<TBlobReference, std::vector<uint8_t>> valueC{{4, 2}, Pattern(700, 2)};
    const std::pair<TBlobReference, std::vector<uint8_t>> valueNew{{newFirst, 5}, Pattern(2000, 5)};
    for (bool tear : {false, true}) {
        for (int budget = 0; budget <= total; ++budget) {
            SCOPED_TRACE(std::string(tear ? "torn" : "whole") + " writes, killed after " +
                         std::to_string(budget));
            // A record written just at the kill point may name either value.
            std::vector<std::vector<std::pair<TBlobReference, std::vector<uint8_t>>>> records;
            if (budget <= recordAt)
                records.push_back({valueA, valueC});
            if (budget >= recordAt)
                records.push_back({valueNew, valueC});
            for (const auto& live : records) {
                WriteBytes(Path(), before);
                {
                    TKilledBlobFile blob(budget, tear);
                    blob.OpenBlobFile(Path(), "t", 512, false, false);
                    int unused = 0;
                    try {
                        Replace(
                            blob, [&] { return blob.Writes(); }, &unused);
                    } catch (const TKilledBlobFile::TKilled&) {
                    }
                }
                ExpectSound(live);
            }
        }
    }
}

// Free chains damaged on the file: a link that leaves the file or reaches a block holding a
// value ends the chain; the blocks beyond are left unused and the new value goes into blocks
// of its own, at the end of the file if need be.
TEST_F(BlobKills, ADamagedFreeChainEndsWhereItLeavesTheFreeBlocks) {
    struct Case {
        const char* name;
        std::function<void()> damage;
        int32_t nextBlockAfter;  // after a 4-block value
    };
    const Case cases[] = {
        {"a free link past the end of the file", [this] { PatchBlockField(7, kNext, 99); }, 11},
        {"a free link the header counts but the file lacks",
         [this] {
             PatchBlockField(7, kNext, 11);
             PatchFile(Path(), 13, {12});
         },
         14},
        {"a free link at a block of a value", [this] { PatchBlockField(7, kNext, 2); }, 11},
        {"the head at a block of a value", [this] { PatchFile(Path(), 9, {4}); }, 13},
        {"the free chain in a circle", [this] { PatchBlockField(6, kNext, 8); }, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CreateWithFreeBlocks();
        c.damage();
        const std::vector<uint8_t> value = Pattern(1900, 9);
        const int32_t first = Store(value, 6);
        EXPECT_EQ(Load({1, 1}), Pattern(1400));
        EXPECT_EQ(Load({4, 2}), Pattern(700, 2));
        EXPECT_EQ(Load({first, 6}), value);
        EXPECT_EQ(Open()->NextBlock(), c.nextBlockAfter);
        ExpectSound({{{1, 1}, Pattern(1400)}, {{4, 2}, Pattern(700, 2)}, {{first, 6}, value}});
    }
}

}  // namespace
}  // namespace kestrio::engine
