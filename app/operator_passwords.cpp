// Operator password forms: Argon2id through libsodium, and the compact form for narrow fields.
#include "app/operator_passwords.h"

#include <sodium.h>

#include <array>
#include <cstring>
#include <stdexcept>

namespace kestrio::app {
namespace {

// Turns an operator password into the text that is stored and checks a typed entry against such
// text. MakeStoredPassword picks the form from the field width; StoredPasswordMatches classifies
// the stored text first and then compares or verifies by kind. Both reach CompactHash for the
// narrow form, so a hash made by one can be recomputed by the other. EnsureSodium runs before
// hashing or drawing a salt.
constexpr std::string_view kArgon2idMarker = "$argon2id$";
constexpr std::string_view kCompactMarker = "$k1$";
constexpr size_t kCompactSaltBytes = 6;
constexpr size_t kCompactHashBytes = 6;
// Six bytes are 48 bits, exactly eight 6-bit characters. With the marker that gives 4 + 8 + 8 =
// 20, which must stay equal to kCompactStoredLength.
constexpr size_t kCompactEncodedPart = 8;  // base64 of 6 bytes, no padding
// Widens the compact salt to the 16 bytes Argon2 requires; being fixed, it adds no entropy,
// it only keeps the compact hashes apart from any other use of the same salt bytes.
constexpr std::array<unsigned char, crypto_pwhash_SALTBYTES - kCompactSaltBytes> kSaltTail = {
    'k', 'e', 's', 't', 'r', 'i', 'o', '-', 'p', 'w'};

// A repeated sodium_init returns 1, so only a negative result is a failure and calling this before
// each operation is fine.
void EnsureSodium() {
    if (sodium_init() < 0) {
        throw std::runtime_error("the password hashing library could not start");
    }
}

std::string EncodeBase64(const unsigned char* bytes, size_t length) {
    // The macro counts the terminating zero: 6 bytes need 9 characters here, and the resize below
    // brings the text back to 8.
    std::string text(sodium_base64_ENCODED_LEN(length, sodium_base64_VARIANT_URLSAFE_NO_PADDING),
                     '\0');
    sodium_bin2base64(text.data(), text.size(), bytes, length,
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    text.resize(std::strlen(text.c_str()));
    return text;
}

// Succeeds only when the text yields exactly `length` bytes and is consumed to its end. Because an
// end pointer is passed, libsodium does not itself reject trailing characters, hence the last
// comparison.
bool DecodeBase64(std::string_view text, unsigned char* bytes, size_t length) {
    size_t decoded = 0;
    const char* end = nullptr;
    return sodium_base642bin(bytes, length, text.data(), text.size(), nullptr, &decoded, &end,
                             sodium_base64_VARIANT_URLSAFE_NO_PADDING) == 0 &&
           decoded == length && end == text.data() + text.size();
}

// The compact hash of a password under 6 salt bytes.
std::array<unsigned char, kCompactHashBytes> CompactHash(std::string_view password,
                                                         const unsigned char* salt) {
    std::array<unsigned char, crypto_pwhash_SALTBYTES> fullSalt{};
    std::memcpy(fullSalt.data(), salt, kCompactSaltBytes);
    std::memcpy(fullSalt.data() + kCompactSaltBytes, kSaltTail.data(), kSaltTail.size());
    // Argon2 gives no fewer than 16 bytes; the form keeps the first six.
    std::array<unsigned char, crypto_pwhash_BYTES_MIN> out{};
    // The compact text records neither limits nor algorithm, so changing them, or kSaltTail, would
    // stop every compact password already stored from matching.
    if (crypto_pwhash(out.data(), out.size(), password.data(), password.size(), fullSalt.data(),
                      crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                      crypto_pwhash_ALG_ARGON2ID13) != 0) {
        throw std::runtime_error("out of memory while hashing a password");
    }
    std::array<unsigned char, kCompactHashBytes> hash{};
    std::memcpy(hash.data(), out.data(), hash.size());
    sodium_memzero(out.data(), out.size());
    return hash;
}

bool IsCompactForm(std::string_view stored) {
    return stored.size() == kCompactStoredLength && stored.starts_with(kCompactMarker);
}

// The caller must have checked IsCompactForm, as the offsets rely on its 20 characters.
// Undecodable text is a mismatch, not an exception.
bool CompactMatches(std::string_view stored, std::string_view entry) {
    std::array<unsigned char, kCompactSaltBytes> salt{};
    std::array<unsigned char, kCompactHashBytes> expected{};
    const std::string_view body = stored.substr(kCompactMarker.size());
    if (!DecodeBase64(body.substr(0, kCompactEncodedPart), salt.data(), salt.size()) ||
        !DecodeBase64(body.substr(kCompactEncodedPart), expected.data(), expected.size())) {
        return false;
    }
    const auto actual = CompactHash(entry, salt.data());
    return sodium_memcmp(actual.data(), expected.data(), expected.size()) == 0;
}

}  // namespace

TStoredPasswordKind ClassifyStoredPassword(std::string_view stored) {
    if (stored.empty()) {
        return TStoredPasswordKind::Empty;
    }
    // The standard form is recognised by prefix alone, so a truncated one still counts as hashed
    // and is never compared as clear text.
    if (stored.starts_with(kArgon2idMarker) || IsCompactForm(stored)) {
        return TStoredPasswordKind::Hashed;
    }
    return TStoredPasswordKind::Clear;
}

bool StoredPasswordMatches(std::string_view stored, std::string_view entry) {
    switch (ClassifyStoredPassword(stored)) {
        case TStoredPasswordKind::Empty:
            return entry.empty();
        case TStoredPasswordKind::Clear:
            // Sizes are compared first because sodium_memcmp reads entry.size() bytes from both
            // sides.
            return stored.size() == entry.size() &&
                   (entry.empty() || sodium_memcmp(stored.data(), entry.data(), entry.size()) == 0);
        case TStoredPasswordKind::Hashed:
            break;
    }
    EnsureSodium();
    if (IsCompactForm(stored)) {
        return CompactMatches(stored, entry);
    }
    // crypto_pwhash_str_verify wants a zero-terminated text.
    const std::string text(stored);
    // The salt and cost parameters are read from the stored text itself, so texts made with other
    // limits still verify.
    return crypto_pwhash_str_verify(text.c_str(), entry.data(), entry.size()) == 0;
}

std::string MakeStoredPassword(std::string_view password, int fieldWidth) {
    // Comes before the width checks, so an empty password is accepted for any width, even 0.
    if (password.empty()) {
        return {};
    }
    EnsureSodium();
    if (fieldWidth >= kArgon2idStoredLength) {
        std::array<char, crypto_pwhash_STRBYTES> text{};
        if (crypto_pwhash_str(text.data(), password.data(), password.size(),
                              crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
            throw std::runtime_error("out of memory while hashing a password");
        }
        std::string stored(text.data());
        // The text's length varies with the digits of its parameters, so the real size is checked
        // too; one that does not fit falls through to the compact form.
        if (static_cast<int>(stored.size()) <= fieldWidth) {
            return stored;
        }
    }
    if (fieldWidth < kCompactStoredLength) {
        throw std::runtime_error("the password field is too narrow for a hashed password");
    }
    std::array<unsigned char, kCompactSaltBytes> salt{};
    // A fresh salt for each call; it is stored beside the hash so that CompactMatches can repeat
    // the computation.
    randombytes_buf(salt.data(), salt.size());
    const auto hash = CompactHash(password, salt.data());
    return std::string(kCompactMarker) + EncodeBase64(salt.data(), salt.size()) +
           EncodeBase64(hash.data(), hash.size());
}

}  // namespace kestrio::app
