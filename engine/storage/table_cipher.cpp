// The scramble and the password verifier (libsodium's crypto_pwhash with Argon2id).
#include "engine/storage/table_cipher.h"

#include <sodium.h>

#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>

namespace kestrio::engine {

namespace {

// A fixed salt: the verifier must come out the same for one password in every process and on
// every machine, since it is what the table file stores.
constexpr unsigned char kVerifierSalt[crypto_pwhash_SALTBYTES] = {
    0x4B, 0x65, 0x73, 0x74, 0x72, 0x69, 0x6F, 0x2D, 0x74, 0x61, 0x62, 0x6C, 0x65, 0x2D, 0x70, 0x77,
};
// Modest limits: a table open costs one hash per registered password, once per process.
constexpr unsigned long long kVerifierOpsLimit = 2;
// This limit, the operations limit and the salt all enter the hash. Changing one of them gives
// every password a new verifier, and the ones already stored in tables no longer match.
constexpr size_t kVerifierMemLimit = 8u * 1024 * 1024;

using CacheKey = std::array<unsigned char, crypto_generichash_BYTES>;

// A static inside the function is built on first use, so it does not depend on the order in which
// globals are initialised.
std::mutex& CacheMutex() {
    static std::mutex mutex;
    return mutex;
}

// Hold CacheMutex while touching the map. Entries stay for the life of the process.
std::map<CacheKey, TPasswordVerifier>& Cache() {
    static std::map<CacheKey, TPasswordVerifier> cache;
    return cache;
}

// sodium_init runs once and its result is kept. It returns 1 when the library was already
// initialised, so only a negative value is a failure, and that is raised again on each call.
void EnsureSodium() {
    static const int initialised = sodium_init();
    if (initialised < 0) {
        throw std::runtime_error("libsodium could not be initialised");
    }
}

}  // namespace

// XORs each byte with a value that depends on the seed and the byte's offset alone; both counters
// wrap at 256. The data seed gives 0x6B ^ 0xD2 = 0xB9, then 0x6C ^ 0xD1 = 0xBD, so a first byte
// 0x41 becomes 0xF8. A unit must be restored from the same starting offset it was scrambled from.
void Scramble(const uint8_t* in, uint8_t* out, size_t n, TScrambleSeed seed) {
    uint8_t low = seed.low;
    uint8_t high = seed.high;
    for (size_t i = 0; i < n; ++i) {
        out[i] = static_cast<uint8_t>(in[i] ^ low ^ high);
        ++low;
        --high;
    }
}

std::vector<uint8_t> ScrambledCopy(const uint8_t* bytes, size_t n, TScrambleSeed seed) {
    std::vector<uint8_t> out(n);
    Scramble(bytes, out.data(), n, seed);
    return out;
}

std::string_view TrimPassword(std::string_view password) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative and be trimmed
    // as if they were blanks. Control characters below the space are removed too.
    while (!password.empty() && static_cast<uint8_t>(password.front()) <= ' ') {
        password.remove_prefix(1);
    }
    while (!password.empty() && static_cast<uint8_t>(password.back()) <= ' ') {
        password.remove_suffix(1);
    }
    return password;
}

// Length is counted in bytes and after trimming, so blanks at the ends do not use up the 15.
bool IsAcceptablePassword(std::string_view password) {
    std::string_view trimmed = TrimPassword(password);
    return !trimmed.empty() && trimmed.size() <= kMaxPasswordLength;
}

TPasswordVerifier ComputePasswordVerifier(std::string_view password) {
    EnsureSodium();
    std::string_view trimmed = TrimPassword(password);
    CacheKey key;
    crypto_generichash(key.data(), key.size(),
                       reinterpret_cast<const unsigned char*>(trimmed.data()), trimmed.size(),
                       nullptr, 0);
    {
        // The lock is released before the slow hash, so other threads are not held up. Two threads
        // may then compute the same password at once.
        std::lock_guard<std::mutex> guard(CacheMutex());
        auto found = Cache().find(key);
        if (found != Cache().end()) {
            return found->second;
        }
    }
    // crypto_pwhash gives at least 16 bytes; the header keeps 15.
    unsigned char hash[crypto_pwhash_BYTES_MIN < 16 ? 16 : crypto_pwhash_BYTES_MIN];
    if (crypto_pwhash(hash, sizeof hash, trimmed.data(), trimmed.size(), kVerifierSalt,
                      kVerifierOpsLimit, kVerifierMemLimit, crypto_pwhash_ALG_ARGON2ID13) != 0) {
        throw std::runtime_error("out of memory computing a password verifier");
    }
    TPasswordVerifier verifier;
    std::memcpy(verifier.data(), hash, verifier.size());
    // Clears all 16 bytes, including the one that is not part of the verifier, in a way the
    // optimiser does not remove.
    sodium_memzero(hash, sizeof hash);
    std::lock_guard<std::mutex> guard(CacheMutex());
    // If another thread stored the entry meanwhile, emplace leaves it; both values are equal
    // because the hash has no random input.
    Cache().emplace(key, verifier);
    return verifier;
}

// An empty or overlong password is not rejected here; it is hashed and compared like any other.
bool PasswordMatches(const TPasswordVerifier& stored, std::string_view password) {
    TPasswordVerifier computed = ComputePasswordVerifier(password);
    return sodium_memcmp(stored.data(), computed.data(), stored.size()) == 0;
}

}  // namespace kestrio::engine
