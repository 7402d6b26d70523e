// The stored form of an operator's password (`pwd` of `power`) and how an entry is matched
// against it. Three cases: empty (no password; only an empty entry matches), hashed (a salted
// one-way form recognised by its marker prefix), and anything else, a password kept in clear
// by older data, which matches when equal and is replaced by the hashed form on the next
// successful login or password change. Plain C++ over libsodium, so the installer's
// `kestrio-admin init-data` uses the same code as the windows.
//
// Hashed forms:
//  - the standard Argon2id text of crypto_pwhash_str, "$argon2id$v=19$m=...,t=...,p=...$salt$hash",
//    used whenever the field is wide enough for it;
//  - a compact form for narrow fields (the 20-character `pwd` of older data files):
//    "$k1$" + 8 characters of salt + 8 characters of hash, both base64 (URL alphabet, no
//    padding) of 6 bytes: the hash is the first 6 bytes of Argon2id (interactive limits) of
//    the password with the 6 salt bytes widened to Argon2's 16 by a fixed tail. It is weaker
//    than the standard form, as 20 characters must be.
#pragma once

#include <string>
#include <string_view>

namespace kestrio::app {

enum class TStoredPasswordKind { Empty, Hashed, Clear };

// The length of the standard Argon2id text this module writes.
inline constexpr int kArgon2idStoredLength = 97;
// The length of the compact form.
inline constexpr int kCompactStoredLength = 20;

TStoredPasswordKind ClassifyStoredPassword(std::string_view stored);

// True when the entry matches the stored password by the three cases above.
bool StoredPasswordMatches(std::string_view stored, std::string_view entry);

// The form to store for a new password in a field of fieldWidth characters: "" for an empty
// password, the standard text when it fits, else the compact form. Throws std::runtime_error
// when the field is narrower than the compact form or hashing fails (out of memory).
std::string MakeStoredPassword(std::string_view password, int fieldWidth);

// The standard form for a field wide enough for it ("" for an empty password).
inline std::string HashOperatorPassword(const std::string& clear) {
    return MakeStoredPassword(clear, kArgon2idStoredLength);
}

}  // namespace kestrio::app
