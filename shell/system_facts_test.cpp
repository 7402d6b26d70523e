// Tests of the about box's machine facts: the memory and version lines and os-release parsing.
#include "shell/system_facts.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestrio::shell {
namespace {

// Checks the formatting functions and the os-release lookup against fixed strings, then reads the
// facts once from the machine the tests run on. The first three tests need nothing from the
// system. The last one needs a Linux kernel and a readable memory size.
TEST(SystemFactsTest, MemoryLabelIsWholeKilobytesWithoutSpaces) {
    struct Case {
        uint64_t bytes;
        std::string label;
    };
    // The division cuts and does not round: 2047 / 1024 gives 1 and 1023 / 1024 gives 0.
    const std::vector<Case> cases = {
        {512ull * 1024 * 1024, "物理内存总量：524288KB"},
        {1023, "物理内存总量：0KB"},
        {2047, "物理内存总量：1KB"},
        {64ull * 1024 * 1024 * 1024, "物理内存总量：67108864KB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatMemoryLabel(c.bytes), c.label) << c.bytes;
    }
}

TEST(SystemFactsTest, VersionLineIsVersionTwoSpacesThenTheNumbersRunTogether) {
    EXPECT_EQ(FormatOperatingSystemLine({"Debian 12", "Linux 6.1", "-rt"}),
              "Debian 12  Linux 6.1-rt");
    EXPECT_EQ(FormatOperatingSystemLine({}), "  ");
}

TEST(SystemFactsTest, OsReleaseValuesAreFoundByWholeKeyAndUnquoted) {
    // The text mixes line ends and quote styles, puts a longer key before PRETTY_NAME and ends
    // without a newline, so the last value runs to the end of the text.
    const std::string text =
        "NAME=\"Debian GNU/Linux\"\n"
        "PRETTY_NAME_SHORT=wrong\r\n"
        "PRETTY_NAME=\"Debian \\\"GNU\\\"/Linux 12\"\r\n"
        "ID=debian\n"
        "VARIANT='Work station'";
    EXPECT_EQ(OsReleaseValue(text, "PRETTY_NAME"), "Debian \"GNU\"/Linux 12");
    EXPECT_EQ(OsReleaseValue(text, "ID"), "debian");
    EXPECT_EQ(OsReleaseValue(text, "VARIANT"), "Work station");
    EXPECT_EQ(OsReleaseValue(text, "VERSION"), "");
    EXPECT_EQ(OsReleaseValue("", "ID"), "");
}

TEST(SystemFactsTest, TheRunningSystemReportsItsMemoryAndKernel) {
    const TMachineFacts facts = ReadMachineFacts();
    EXPECT_GT(facts.totalPhysicalMemoryBytes, 0u);
    EXPECT_EQ(facts.operatingSystem.versionNumber.rfind("Linux ", 0), 0u);
    EXPECT_TRUE(facts.registeredOwner.empty());
}

}  // namespace
}  // namespace kestrio::shell
