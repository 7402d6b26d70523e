// Tests of engine-path handling: case folding, wildcard matching and resolution of
// '\'-separated, case-insensitive paths against real directories.
#include "platform/os/path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/os/scratch_directory.h"

namespace kestrio::os {
namespace {

// Checks folding and wildcard matching on tables of names, and path resolution against a real
// directory holding Data/Main.DAT. The resolution tests ask for that file in other spellings and
// expect the one on disk back. They compare whole strings, so separators, "." components and
// unmatched names have to come out exactly as well.
TEST(FileNameCase, FoldsOnlyWholeAsciiLetters) {
    struct Case {
        std::string a, b;
        bool equal;
    };
    // In the last two rows 0x81 leads a two-byte character: its trail byte 0x41 must stay as it
    // is, while the 'X' that follows is an ordinary letter and folds.
    const Case cases[] = {
        {"MAIN.DAT", "main.dat", true},
        {"Main.Dat", "mAIN.dAT", true},
        {"main.dat", "main.da", false},
        {"main1.dat", "main2.dat", false},
        // UTF-8 "文章" in two cases of the ASCII tail
        {"\xE6\x96\x87\xE7\xAB\xA0.DAT", "\xE6\x96\x87\xE7\xAB\xA0.dat", true},
        // Code page 936: 0x81 0x41 and 0x81 0x61 are different characters whose trail
        // bytes happen to be 'A' and 'a'; they must stay different.
        {"\x81\x41.dat", "\x81\x61.dat", false},
        {"\x81\x41X.dat", "\x81\x41x.DAT", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileNamesEqual(c.a, c.b), c.equal) << c.a << " vs " << c.b;
}

TEST(FileNamePattern, MatchesWildcardsIgnoringCase) {
    struct Case {
        const char* name;
        const char* pattern;
        bool match;
    };
    // "m?n.dat" fails because '?' stands for exactly one byte and "main" has two between 'm' and
    // 'n'. "abc*d" fails because the star may match nothing, but the 'd' still needs a byte.
    const Case cases[] = {
        {"main.DAT", "*.dat", true},
        {"main.DAT", "*.idx", false},
        {"main.DAT", "main.*", true},
        {"main.DAT", "m??n.dat", true},
        {"main.DAT", "m?n.dat", false},
        {"main.DAT", "*", true},
        {"", "*", true},
        {"a.b.c", "*.c", true},
        {"abcabd", "*abd", true},
        {"abc", "abc*d", false},
        {"x", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchFileNamePattern(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
}

class ResolvePathTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Directory and file both have mixed-case names, so an all-lower or all-upper request
        // misses the exact spelling at both levels.
        ASSERT_EQ(::mkdir((dir / "Data").c_str(), 0777), 0);
        int fd = ::open((dir / "Data/Main.DAT").c_str(), O_CREAT | O_WRONLY, 0666);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    ScratchDirectory dir;
};

TEST_F(ResolvePathTest, FindsEachMissingComponentIgnoringCase) {
    const std::string existing = dir / "Data/Main.DAT";
    EXPECT_EQ(ResolvePath(existing), existing);
    EXPECT_EQ(ResolvePath(dir.Path() + "\\data\\MAIN.dat"), existing);
    // The "." stays in the result: resolution corrects names but does not shorten the path.
    EXPECT_EQ(ResolvePath(dir.Path() + "/DATA/./main.dat"), dir / "Data/./Main.DAT");
}

TEST_F(ResolvePathTest, KeepsTheGivenSpellingFromTheFirstUnmatchedComponent) {
    // "data" is corrected to "Data" even though the last component has no match, so a create lands
    // in the existing directory under the new name as spelled.
    EXPECT_EQ(ResolvePath(dir.Path() + "\\data\\New.DAT"), dir / "Data/New.DAT");
    // After "nodir" fails to match, "MAIN.dat" is not looked up and keeps its case.
    EXPECT_EQ(ResolvePath(dir.Path() + "\\nodir\\MAIN.dat"), dir / "nodir/MAIN.dat");
}

TEST_F(ResolvePathTest, ResolvesRelativePaths) {
    // The current directory belongs to the whole process, so it is saved here and restored before
    // the results are compared; a failed comparison then cannot leave later tests in a directory
    // about to be removed.
    char previous[4096];
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
    std::string relative = ResolvePath(".\\DATA\\main.dat");
    // Without a leading ".\" the first component is looked up with an empty directory prefix, a
    // separate case from the line above.
    std::string bare = ResolvePath("data\\main.dat");
    ASSERT_EQ(::chdir(previous), 0);
    EXPECT_EQ(relative, "./Data/Main.DAT");
    EXPECT_EQ(bare, "Data/Main.DAT");
}

TEST(FileNamePart, TakesTheLastComponentOfEitherSeparator) {
    EXPECT_EQ(FileNamePart(".\\data\\main.DAT"), "main.DAT");
    EXPECT_EQ(FileNamePart("/tmp/x/sort.TMP"), "sort.TMP");
    EXPECT_EQ(FileNamePart("plain"), "plain");
}

}  // namespace
}  // namespace kestrio::os
