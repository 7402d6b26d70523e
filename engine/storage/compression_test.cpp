// Tests of the zlib helpers: round trips of typical inputs and the errors of damaged ones.
#include "engine/storage/compression.h"

#include <gtest/gtest.h>

#include <random>

#include "engine/storage/engine_error.h"

namespace kestrio::engine {
namespace {

// Round-trips byte runs through CompressBytes and DecompressBytes and checks which engine code
// damaged or refused input raises. Inputs come from fixed seeds, so each run sees the same bytes,
// and CodeOf turns a raised engine error into its number so that a test can compare it.
std::vector<uint8_t> RandomBytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = static_cast<uint8_t>(gen());
    return v;
}

// Returns 0 when the call raises nothing, so expecting 0 means expecting success. Only engine
// errors are caught; another exception leaves through here and fails the test.
uint16_t CodeOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const EVAROZIEngineError& e) {
        return e.EngineCode;
    }
    return 0;
}

TEST(Compression, RoundTripsEmptyRepetitiveAndIncompressibleData) {
    const std::vector<std::vector<uint8_t>> inputs = {
        {},
        std::vector<uint8_t>(65536, 'a'),
        RandomBytes(65536, 1),  // larger once deflated: the output has to grow
        RandomBytes(3, 2),
    };
    for (const auto& input : inputs) {
        std::vector<uint8_t> packed = CompressBytes(input.data(), input.size());
        EXPECT_EQ(DecompressBytes(packed.data(), packed.size()), input) << input.size();
    }
    std::vector<uint8_t> same(65536, 'a');
    EXPECT_LT(CompressBytes(same.data(), same.size()).size(), 1024u);
}

TEST(Compression, DamagedStreamsRaiseUncompressError) {
    std::vector<uint8_t> input = RandomBytes(5000, 3);
    std::vector<uint8_t> packed = CompressBytes(input.data(), input.size());
    std::vector<uint8_t> flipped = packed;
    flipped[flipped.size() / 2] ^= 0xFF;
    const std::vector<uint8_t> garbage = {1, 2, 3, 4, 5};

    EXPECT_EQ(CodeOf([&] { DecompressBytes(packed.data(), packed.size() / 2); }),
              VAROZI_UNCOMPRESS);
    EXPECT_EQ(CodeOf([&] { DecompressBytes(flipped.data(), flipped.size()); }), VAROZI_UNCOMPRESS);
    EXPECT_EQ(CodeOf([&] { DecompressBytes(garbage.data(), garbage.size()); }), VAROZI_UNCOMPRESS);
    // With no input and room left in the output, inflate cannot reach the end of a stream, so
    // empty input counts as truncated.
    EXPECT_EQ(CodeOf([&] { DecompressBytes(nullptr, 0); }), VAROZI_UNCOMPRESS);
    // The limit is inclusive: the stream holds 5000 bytes, so 4999 refuses it and 5000 lets it
    // through.
    EXPECT_EQ(CodeOf([&] { DecompressBytes(packed.data(), packed.size(), 4999); }),
              VAROZI_UNCOMPRESS);
    EXPECT_EQ(CodeOf([&] { DecompressBytes(packed.data(), packed.size(), 5000); }), 0);
}

TEST(Compression, InvalidLevelRaisesCompressError) {
    uint8_t byte = 0;
    EXPECT_EQ(CodeOf([&] { CompressBytes(&byte, 1, 42); }), VAROZI_COMPRESS);
}

}  // namespace
}  // namespace kestrio::engine
