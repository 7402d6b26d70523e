// Table encryption: the byte scramble applied to every scrambled unit of the three table files
// (descriptor area, record slots, index header and pages, BLOB header and blocks, the
// description characters) and the password verifier stored in the data-file header.
//
// The scramble does not depend on the password: it keeps the files from being read as plain
// text, while the verifier decides who may open the table. Scrambling is a pure function of the
// bytes and the seed, so any thread may apply it; callers scramble into a separate output
// buffer on the way to the file so that cached units stay plain.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrio::engine {

struct TScrambleSeed {
    uint8_t low;
    uint8_t high;
};

// Engine-wide seeds, the same for every table: the data seed for every unit of the three files,
// the header-string seed for the description characters.
inline constexpr TScrambleSeed kDataScrambleSeed{0x6B, 0xD2};
inline constexpr TScrambleSeed kHeaderStringScrambleSeed{0x35, 0x9E};

// Scrambles n bytes from `in` into `out` (which may be `in`). Applying it twice with the same
// seed gives the original bytes back; every run starts from the seed's initial value.
void Scramble(const uint8_t* in, uint8_t* out, size_t n, TScrambleSeed seed);
inline void ScrambleInPlace(uint8_t* bytes, size_t n, TScrambleSeed seed) {
    Scramble(bytes, bytes, n, seed);
}
// A scrambled copy, for writing a cached unit without touching it.
std::vector<uint8_t> ScrambledCopy(const uint8_t* bytes, size_t n, TScrambleSeed seed);

constexpr size_t kPasswordVerifierLength = 15;
constexpr size_t kMaxPasswordLength = 15;
using TPasswordVerifier = std::array<uint8_t, kPasswordVerifierLength>;

// The password as the engine uses it: blanks at either end do not count.
std::string_view TrimPassword(std::string_view password);

// True when the trimmed password is 1..15 characters long, as an encrypted table needs.
bool IsAcceptablePassword(std::string_view password);

// The verifier of a password: a memory-hard password hash (Argon2id over a fixed engine salt),
// cut to 15 bytes. Computed once per password per process; later calls hit a cache that is
// keyed by a digest of the password, never by the password itself.
TPasswordVerifier ComputePasswordVerifier(std::string_view password);

// True when the password's verifier equals the stored one (compared in constant time).
bool PasswordMatches(const TPasswordVerifier& stored, std::string_view password);

}  // namespace kestrio::engine
