// Tests of held writes: a handler with a capture reads, sizes and seeks exactly as one that
// writes through, leaves its file untouched, and the journal's apply of the held writes
// ends in the same file.
#include "engine/storage/write_capture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

#include "engine/storage/file_test_support.h"
#include "platform/os/scratch_directory.h"

namespace kestrio::engine {
namespace {

// Drives two handlers over equal files with the same random cuts, writes and reads, one writing
// through and one holding its writes in a capture, and compares what they report after each step.
// The held file must stay as it was until the journal commits the captured writes, after which
// both files must be equal. A second test checks reads that run over a held cut, and discarding
// it.
std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(WriteCapture, HeldWritesReadAsWrittenThroughAndApplyToTheSameFile) {
    os::ScratchDirectory dir;
    const std::string start(3000, 's');
    std::ofstream(dir / "DIRECT", std::ios::binary) << start;
    std::ofstream(dir / "HELD", std::ios::binary) << start;
    TFileHandler direct, held;
    direct.Open(dir.Path() + "\\DIRECT", false, false, false);
    held.Open(dir.Path() + "\\HELD", false, false, false);
    TWriteCapture capture;
    capture.Begin(held.Size());
    held.SetCapture(&capture);

    // The fixed seed repeats the same steps on every run, so a failing step number can be
    // reproduced.
    std::mt19937 random(17);
    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE(step);
        const int64_t offset = static_cast<int64_t>(random() % 5000);
        switch (random() % 5) {
            case 0:
                // Zero bytes is a cut; offsets reach 4999 in a file of 3000, so a cut may also lie
                // past the end.
                direct.WriteAt(offset, nullptr, 0);
                held.WriteAt(offset, nullptr, 0);
                break;
            case 1:
            case 2: {
                const std::string bytes(1 + random() % 700, static_cast<char>('a' + step % 26));
                direct.WriteAt(offset, bytes.data(), bytes.size());
                held.WriteAt(offset, bytes.data(), bytes.size());
                break;
            }
            default: {
                const size_t n = 1 + random() % 900;
                std::string a(n, '?'), b(n, '?');
                const size_t gotA = direct.ReadAt(offset, a.data(), n, true);
                const size_t gotB = held.ReadAt(offset, b.data(), n, true);
                ASSERT_EQ(gotA, gotB);
                ASSERT_EQ(a.substr(0, gotA), b.substr(0, gotB));
                // Seeking from the end depends on the held size, and the seek by 0 from the
                // current position compares where that left both handlers.
                EXPECT_EQ(direct.Seek(-1, 2), held.Seek(-1, 2));
                EXPECT_EQ(direct.Seek(0, 1), held.Seek(0, 1));
            }
        }
        ASSERT_EQ(direct.Size(), held.Size());
    }
    EXPECT_EQ(Contents(dir / "HELD"), start);

    // With the capture still set, the journal's writes through this handler would be held again
    // instead of reaching the file.
    held.SetCapture(nullptr);
    TTableJournal journal(dir.Path() + "\\T.JNL", {&held, nullptr, nullptr});
    journal.Open();
    journal.Commit(capture.Take(0), false);
    EXPECT_FALSE(capture.Active());
    EXPECT_EQ(Contents(dir / "HELD"), Contents(dir / "DIRECT"));
}

TEST(WriteCapture, AReadPastTheHeldEndIsShort) {
    os::ScratchDirectory dir;
    std::ofstream(dir / "F", std::ios::binary) << "0123456789";
    TFileHandler handler;
    handler.Open(dir.Path() + "\\F", false, false, false);
    TWriteCapture capture;
    capture.Begin(handler.Size());
    handler.SetCapture(&capture);
    handler.WriteAt(4, nullptr, 0);
    char buffer[8];
    // The cut at 4 leaves 4 - 2 = 2 bytes to read, although the file itself still has 10.
    EXPECT_EQ(handler.ReadAt(2, buffer, 8, true), 2u);
    EXPECT_EQ(CodeRaisedBy([&] { handler.ReadAt(2, buffer, 8); }), VAROZI_READERR);
    handler.SetCapture(nullptr);
    capture.Discard();
    EXPECT_EQ(handler.Size(), 10);
}

}  // namespace
}  // namespace kestrio::engine
