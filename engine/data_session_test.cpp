// Tests of TDataSession: the password list and its rules, the password check loop, directory
// normalisation and sharing.
#include "engine/data_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/data_directory.h"
#include "engine/storage/engine_error.h"
#include "platform/os/file_system.h"

namespace kestrio::engine {
namespace {

using Passwords = std::vector<std::string>;

// Texts are compared byte for byte, so "secret" and "Secret" are two entries, while an empty text
// or an exact repeat is dropped without an error.
TEST(DataSessionTest, PasswordListKeepsOrderAndRefusesEmptyAndDuplicateTexts) {
    TDataSession session;
    session.AddTablePassword("secret");
    session.AddTablePassword("secret");
    session.AddTablePassword("");
    session.AddTablePassword("Secret");
    session.AddTablePassword("other");
    // Five adds leave three entries: the second "secret" and the empty text are ignored, and the
    // rest keep the order in which they were added.
    EXPECT_EQ(session.TablePasswords(), (Passwords{"secret", "Secret", "other"}));
    EXPECT_TRUE(session.HasTablePassword("Secret"));
    EXPECT_FALSE(session.HasTablePassword("SECRET"));

    // Added twice, removed once: it is gone, since the second add was ignored.
    session.RemoveTablePassword("secret");
    EXPECT_EQ(session.TablePasswords(), (Passwords{"Secret", "other"}));
    // Removing a text that is not listed changes nothing and does not throw.
    session.RemoveTablePassword("missing");
    EXPECT_EQ(session.TablePasswords().size(), 2u);
    session.ClearTablePasswords();
    EXPECT_TRUE(session.TablePasswords().empty());
}

TEST(DataSessionTest, LongPasswordsAreCutTo255BytesWithoutSplittingACharacter) {
    struct Case {
        std::string given;
        std::string kept;
    };
    const std::string han = "\xE4\xB8\xAD";  // one character, three bytes
    // The limit counts bytes, but the cut falls between characters. In the third row 254 + 3 bytes
    // make 257, and a cut at 255 would keep one byte of the character, so the whole character goes
    // and 254 bytes stay. In the fourth row 252 + 3 is exactly 255, so the character stays and
    // only "tail" is lost.
    const std::vector<Case> cases = {
        {std::string(300, 'p'), std::string(255, 'p')},
        {std::string(255, 'q'), std::string(255, 'q')},
        {std::string(254, 'r') + han, std::string(254, 'r')},
        {std::string(252, 's') + han + "tail", std::string(252, 's') + han},
    };
    for (const Case& c : cases) {
        TDataSession session;
        session.AddTablePassword(c.given);
        // Fatal on failure, because the next line reads element 0.
        ASSERT_EQ(session.TablePasswords().size(), 1u);
        EXPECT_EQ(session.TablePasswords()[0], c.kept) << c.given.size();
    }
    // The cut text is what the list holds: adding the long form again adds nothing.
    TDataSession session;
    session.AddTablePassword(std::string(300, 'p'));
    session.AddTablePassword(std::string(255, 'p'));
    EXPECT_EQ(session.TablePasswords().size(), 1u);
}

TEST(DataSessionTest, PasswordCheckAsksUntilAListedPasswordFitsOrTheRequestGivesUp) {
    TDataSession session;
    session.AddTablePassword("wrong");
    auto isRight = [](const std::string& password) { return password == "right"; };

    int asked = 0;
    // The request runs when no listed password fits. Returning true makes the check try the list
    // again, and returning false ends it with an error. The first call adds "still wrong", which
    // fails too, and the second adds "right", so the count stops at 2.
    session.PasswordRequest = [&] {
        ++asked;
        session.AddTablePassword(asked == 2 ? "right" : "still wrong");
        return true;
    };
    session.CheckTablePassword("\\data\\", "main", isRight);
    EXPECT_EQ(asked, 2);

    // Once listed, the password passes without asking.
    session.CheckTablePassword("\\data\\", "main", isRight);
    EXPECT_EQ(asked, 2);

    // The list has to be emptied first, since "right" is still on it and would pass before the
    // request is reached.
    session.ClearTablePasswords();
    session.PasswordRequest = [&] {
        ++asked;
        return false;
    };
    try {
        session.CheckTablePassword("\\data\\", "main", isRight);
        FAIL() << "no password was given";
    } catch (const EVAROZIEngineError& error) {
        EXPECT_EQ(error.EngineCode, VAROZI_NOTSUFFTABLERIGHTS);
        EXPECT_STREQ(error.what(),
                     "VAROZI Engine Error # 10498 Insufficient rights to the table 'main', a "
                     "password is required");
    }
    // One refusal is enough: the count goes from 2 to 3 and the request is not repeated.
    EXPECT_EQ(asked, 3);

    // Without any request installed the check gives up at once.
    session.PasswordRequest = nullptr;
    EXPECT_THROW(session.CheckTablePassword("", "main", isRight), EVAROZIEngineError);
}

TEST(DataSessionTest, DirectoriesAreNormalisedAndEmptyMeansTheStartupDirectory) {
    TDataSession session;
    std::string expectedStartup = os::CurrentDirectory();
    std::replace(expectedStartup.begin(), expectedStartup.end(), '/', '\\');
    // The separator is added only when missing, so a current directory of "/" is expected as one
    // backslash, not two.
    if (expectedStartup.back() != '\\') {
        expectedStartup += '\\';
    }
    EXPECT_EQ(session.StartupDirectory(), expectedStartup);
    EXPECT_EQ(session.EffectivePrivateDir(), expectedStartup);
    session.SetPrivateDir("\\tmp\\private\\");
    EXPECT_EQ(session.EffectivePrivateDir(), "\\tmp\\private\\");

    struct Case {
        std::string database;
        std::string directory;
        std::string normalised;
    };
    // A blank directory stands for the startup directory, except under the database name "Memory"
    // in either case shown, where it stays empty. Other directories are trimmed and end in exactly
    // one backslash, whether or not they were given with one.
    const std::vector<Case> cases = {
        {"db", "", expectedStartup},
        {"db", "   ", expectedStartup},
        {"Memory", "", ""},
        {"MEMORY", " ", ""},
        {"db", " .\\data ", ".\\data\\"},
        {"db", ".\\data\\", ".\\data\\"},
        {"Memory", "\\mem", "\\mem\\"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(session.NormalizeDirectory(c.database, c.directory), c.normalised)
            << c.database << " [" << c.directory << "]";
    }
}

TEST(DataSessionTest, DirectoriesAreSharedByPathIgnoringCaseAndDieWithTheLastReference) {
    TDataSession session;
    // Trimming and the added backslash turn the second spelling into ".\DATA\", which differs from
    // the first only in case, so both calls return one object with two references. Its path keeps
    // the spelling of the first open.
    TDataDirectory* first = session.OpenDataDirectory("a", ".\\data");
    TDataDirectory* second = session.OpenDataDirectory("b", " .\\DATA\\ ");
    TDataDirectory* other = session.OpenDataDirectory("c", ".\\other");
    EXPECT_EQ(first, second);
    EXPECT_NE(first, other);
    EXPECT_EQ(first->ReferenceCount(), 2);
    EXPECT_EQ(first->Path(), ".\\data\\");
    EXPECT_EQ(&first->Session(), &session);

    // The first close only lowers the count from 2 to 1, so both directories remain. The second
    // takes it to 0 and the object goes, after which neither first nor second may be used.
    session.CloseDataDirectory(first);
    EXPECT_EQ(session.Directories().size(), 2u);
    session.CloseDataDirectory(second);
    ASSERT_EQ(session.Directories().size(), 1u);
    EXPECT_EQ(session.Directories()[0].get(), other);
}

}  // namespace
}  // namespace kestrio::engine
