// The byte layout of one input of the damaged-table fuzzer: the three files of a table packed
// into one buffer, so that libFuzzer mutates them together. The seed writer packs real tables
// into it; the fuzzer unpacks whatever bytes it is given.
//
//   byte 0      options: bit 0 the opening session holds kFuzzTablePassword,
//               bit 1 the table is opened exclusively, bit 2 no .BLB file is written,
//               bits 3-4 which command's path runs after the open (TFuzzCommand)
//   bytes 1-4   length of the .DAT bytes (little-endian)
//   bytes 5-8   length of the .IDX bytes (little-endian)
//   then        the .DAT bytes, the .IDX bytes, and the rest is the .BLB
//
// Lengths beyond the input are cut to what is there, so every input unpacks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrio::engine::testing {

inline constexpr char kFuzzTablePassword[] = "fuzz-pass";
inline constexpr char kFuzzTableName[] = "t";

enum TFuzzTableOption : uint8_t {
    kFuzzWithPassword = 1,
    kFuzzExclusive = 2,
    kFuzzWithoutBlobFile = 4,
};

// The kestrio-admin path the fuzzer runs on an input after opening and reading the table.
enum class TFuzzCommand : uint8_t { DumpAndVerify = 0, Append = 1, Repair = 2, All = 3 };

inline TFuzzCommand FuzzCommandOf(uint8_t options) {
    return static_cast<TFuzzCommand>((options >> 3) & 3);
}

struct TFuzzTableInput {
    uint8_t options = 0;
    std::vector<uint8_t> data, index, blob;
};

inline std::vector<uint8_t> PackFuzzTableInput(const TFuzzTableInput& input) {
    std::vector<uint8_t> packed{input.options};
    for (size_t length : {input.data.size(), input.index.size()}) {
        for (int shift = 0; shift < 32; shift += 8) {
            packed.push_back(static_cast<uint8_t>(length >> shift));
        }
    }
    for (const auto* part : {&input.data, &input.index, &input.blob}) {
        packed.insert(packed.end(), part->begin(), part->end());
    }
    return packed;
}

inline TFuzzTableInput UnpackFuzzTableInput(const uint8_t* bytes, size_t size) {
    TFuzzTableInput input;
    size_t position = 0;
    auto readByte = [&]() -> uint8_t { return position < size ? bytes[position++] : 0; };
    auto readLength = [&] {
        uint32_t length = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            length |= static_cast<uint32_t>(readByte()) << shift;
        }
        return length;
    };
    auto take = [&](size_t length) {
        length = std::min(length, size - position);
        std::vector<uint8_t> part(bytes + position, bytes + position + length);
        position += length;
        return part;
    };
    input.options = readByte();
    uint32_t dataLength = readLength();
    uint32_t indexLength = readLength();
    input.data = take(dataLength);
    input.index = take(indexLength);
    input.blob = take(size - position);
    return input;
}

}  // namespace kestrio::engine::testing
