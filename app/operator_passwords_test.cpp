// The three stored-password cases, both hashed forms, and the widths that choose between them.
#include "app/operator_passwords.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace kestrio::app {
namespace {

// Exercises classification, matching and creation of stored passwords through the public functions
// alone. Most cases make a stored text with MakeStoredPassword and feed it back to
// StoredPasswordMatches, with the field width selecting the form. Salts are random, so the tests
// check lengths, prefixes and match results rather than fixed hashes.
TEST(OperatorPasswords, ClassifiesStoredValues) {
    struct Case {
        std::string stored;
        TStoredPasswordKind kind;
    };
    const Case cases[] = {
        {"", TStoredPasswordKind::Empty},
        {"secret", TStoredPasswordKind::Clear},
        {"$argon2id$v=19$m=65536,t=2,p=1$c2FsdA$aGFzaA", TStoredPasswordKind::Hashed},
        {"$k1$AAAAAAAABBBBBBBB", TStoredPasswordKind::Hashed},
        // Only the full-length compact text carries the compact marker's meaning.
        {"$k1$short", TStoredPasswordKind::Clear},
        {"$argon2i$v=19$m=4096", TStoredPasswordKind::Clear},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClassifyStoredPassword(c.stored), c.kind) << c.stored;
    }
}

TEST(OperatorPasswords, EmptyAndClearValuesMatchByEquality) {
    EXPECT_TRUE(StoredPasswordMatches("", ""));
    EXPECT_FALSE(StoredPasswordMatches("", "x"));
    // The comparison is by bytes, so non-ASCII text needs no conversion; the cases below differ in
    // letter case or length.
    EXPECT_TRUE(StoredPasswordMatches("密码1", "密码1"));
    EXPECT_FALSE(StoredPasswordMatches("abc", "ABC"));
    EXPECT_FALSE(StoredPasswordMatches("abc", "abcd"));
    EXPECT_FALSE(StoredPasswordMatches("abc", ""));
}

TEST(OperatorPasswords, EmptyPasswordIsStoredEmpty) {
    EXPECT_EQ(MakeStoredPassword("", 128), "");
    // Width 0 would be refused for any other password.
    EXPECT_EQ(MakeStoredPassword("", 0), "");
}

TEST(OperatorPasswords, WideFieldGetsStandardArgon2idText) {
    const std::string stored = MakeStoredPassword("trumpet 7", 128);
    EXPECT_TRUE(stored.starts_with("$argon2id$v=19$")) << stored;
    // The text keeps its own length in the 128-character field; it is not padded.
    EXPECT_EQ(static_cast<int>(stored.size()), kArgon2idStoredLength);
    EXPECT_EQ(ClassifyStoredPassword(stored), TStoredPasswordKind::Hashed);
    EXPECT_TRUE(StoredPasswordMatches(stored, "trumpet 7"));
    EXPECT_FALSE(StoredPasswordMatches(stored, "trumpet 8"));
    EXPECT_FALSE(StoredPasswordMatches(stored, ""));
    // Salted: the same password never gives the same text twice.
    EXPECT_NE(MakeStoredPassword("trumpet 7", 128), stored);
}

TEST(OperatorPasswords, NarrowFieldGetsCompactForm) {
    // Both ends of the compact range, 20 and 96, and a width between them; one character more
    // would select the standard form.
    for (int width : {20, 50, kArgon2idStoredLength - 1}) {
        const std::string stored = MakeStoredPassword("管理员", width);
        EXPECT_EQ(static_cast<int>(stored.size()), kCompactStoredLength) << width;
        EXPECT_TRUE(stored.starts_with("$k1$")) << stored;
        EXPECT_EQ(ClassifyStoredPassword(stored), TStoredPasswordKind::Hashed);
        EXPECT_TRUE(StoredPasswordMatches(stored, "管理员"));
        // The entry is a leading part of the real password, which must not be enough.
        EXPECT_FALSE(StoredPasswordMatches(stored, "管理"));
        EXPECT_EQ(stored.find("管理员"), std::string::npos);
    }
}

TEST(OperatorPasswords, DamagedHashedTextMatchesNothing) {
    std::string compact = MakeStoredPassword("pw", 20);
    // The replacement always differs from the old character. All 48 bits of the hash part are
    // significant, so the text still decodes, but to a different hash.
    compact[19] = compact[19] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(StoredPasswordMatches(compact, "pw"));
    std::string standard = MakeStoredPassword("pw", 128);
    // The marker survives the cut from 97 to 94 characters, so the text is still classified as
    // hashed and the refusal comes from verification.
    standard.resize(standard.size() - 3);
    EXPECT_FALSE(StoredPasswordMatches(standard, "pw"));
}

TEST(OperatorPasswords, FieldNarrowerThanCompactFormIsRefused) {
    // At 19 characters neither form fits, and the call throws instead of returning a shortened
    // text.
    EXPECT_THROW(MakeStoredPassword("pw", kCompactStoredLength - 1), std::runtime_error);
}

}  // namespace
}  // namespace kestrio::app
