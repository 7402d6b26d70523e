// zlib compression of byte runs, used by the file layer for compressed whole-file copies.
// Failures raise the engine errors 15001 (compressing) and 15002 (uncompressing).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrio::engine {

// Deflates the bytes into one complete zlib stream (the engine always uses level 9).
std::vector<uint8_t> CompressBytes(const void* data, size_t size, int level = 9);

// Inflates one complete zlib stream. A damaged or truncated stream raises 15002, and so
// does one that inflates to more than sizeLimit bytes.
std::vector<uint8_t> DecompressBytes(const void* data, size_t size,
                                     size_t sizeLimit = static_cast<size_t>(-1));

}  // namespace kestrio::engine
