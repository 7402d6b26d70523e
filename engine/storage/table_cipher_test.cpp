// The scramble and the password verifier.
#include "engine/storage/table_cipher.h"

#include <gtest/gtest.h>

namespace kestrio::engine {
namespace {

// Zero bytes XORed with the sequence show the sequence itself. The 300 bytes go past 256, so the
// wrap of both counters is covered as well.
TEST(Scramble, ZerosShowTheSeedSequenceAndScramblingTwiceRestores) {
    const TScrambleSeed seed{0x10, 0x03};
    std::vector<uint8_t> bytes(300, 0);
    ScrambleInPlace(bytes.data(), bytes.size(), seed);
    uint8_t low = seed.low, high = seed.high;
    for (size_t i = 0; i < bytes.size(); ++i) {
        ASSERT_EQ(bytes[i], static_cast<uint8_t>(low ^ high)) << i;
        ++low;
        --high;
    }
    // The second run starts at the seed again; continuing the counters from the first run would
    // not restore the zeros.
    ScrambleInPlace(bytes.data(), bytes.size(), seed);
    EXPECT_EQ(bytes, std::vector<uint8_t>(300, 0));
}

// The two engine seeds already differ in their first value, 0xB9 against 0xAB, so the last
// comparison cannot be equal.
TEST(Scramble, EveryRunStartsFromTheSeedAndLeavesTheSourceAlone) {
    std::vector<uint8_t> plain = {'K', 'e', 's', 't', 'r', 'i', 'o'};
    std::vector<uint8_t> first = ScrambledCopy(plain.data(), plain.size(), kDataScrambleSeed);
    std::vector<uint8_t> second = ScrambledCopy(plain.data(), plain.size(), kDataScrambleSeed);
    EXPECT_EQ(first, second);
    EXPECT_NE(first, plain);
    EXPECT_EQ(plain, (std::vector<uint8_t>{'K', 'e', 's', 't', 'r', 'i', 'o'}));
    std::vector<uint8_t> other =
        ScrambledCopy(plain.data(), plain.size(), kHeaderStringScrambleSeed);
    EXPECT_NE(first, other);
}

TEST(PasswordVerifier, AcceptsOnlyItsOwnPassword) {
    TPasswordVerifier verifier = ComputePasswordVerifier("fifteen-chars-x");
    // This call is answered from the cache, so it checks that the cached verifier equals the
    // computed one.
    EXPECT_EQ(ComputePasswordVerifier("fifteen-chars-x"), verifier);
    EXPECT_TRUE(PasswordMatches(verifier, "fifteen-chars-x"));
    // Blanks are trimmed before hashing, so this is the same password; the next line changes only
    // the case of one letter.
    EXPECT_TRUE(PasswordMatches(verifier, "  fifteen-chars-x "));
    EXPECT_FALSE(PasswordMatches(verifier, "fifteen-chars-X"));
    EXPECT_FALSE(PasswordMatches(verifier, ""));
    // The verifier is a hash, not the password under some reversible transform.
    std::string asText(verifier.begin(), verifier.end());
    EXPECT_EQ(asText.find("fifteen"), std::string::npos);
}

// The second password has 17 characters but 15 after trimming, the longest allowed. The third has
// 16, and the last trims to nothing.
TEST(PasswordVerifier, LengthRule) {
    EXPECT_TRUE(IsAcceptablePassword("a"));
    EXPECT_TRUE(IsAcceptablePassword(" 123456789012345 "));
    EXPECT_FALSE(IsAcceptablePassword("1234567890123456"));
    EXPECT_FALSE(IsAcceptablePassword("   "));
}

}  // namespace
}  // namespace kestrio::engine
