// Little helpers for the on-disk forms shared by the three table files: little-endian
// integers at a byte offset and short strings (a length byte, the characters, a zero tail).
// The header and descriptor classes keep their raw bytes and read and write them through these.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kestrio::engine::disk {

template <typename T>
T Get(const uint8_t* bytes, size_t offset) {
    T value;
    std::memcpy(&value, bytes + offset, sizeof value);  // the targets are little-endian
    return value;
}

template <typename T>
void Put(uint8_t* bytes, size_t offset, T value) {
    std::memcpy(bytes + offset, &value, sizeof value);
}

// A short string of `capacity` characters occupies capacity + 1 bytes. A length byte beyond
// the capacity (a damaged file) reads as the whole area.
inline std::string GetShortString(const uint8_t* bytes, size_t offset, size_t capacity) {
    size_t length = bytes[offset];
    if (length > capacity) {
        length = capacity;
    }
    return std::string(reinterpret_cast<const char*>(bytes + offset + 1), length);
}

// Writes at most `capacity` bytes of `value` and zeroes the unused tail.
inline void PutShortString(uint8_t* bytes, size_t offset, size_t capacity, std::string_view value) {
    size_t length = value.size() < capacity ? value.size() : capacity;
    std::memset(bytes + offset, 0, capacity + 1);
    bytes[offset] = static_cast<uint8_t>(length);
    std::memcpy(bytes + offset + 1, value.data(), length);
}

// Trims bytes up to the blank at both ends, as engine names are trimmed. Safe for the engine's
// double-byte code page: its trail bytes never fall below 0x40.
inline std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && static_cast<uint8_t>(s.front()) <= ' ') {
        s.remove_prefix(1);
    }
    while (!s.empty() && static_cast<uint8_t>(s.back()) <= ' ') {
        s.remove_suffix(1);
    }
    return s;
}

// Cuts an engine string (bytes in the engine's ANSI code page) to at most `maxBytes` bytes
// without leaving the lead byte of a double-byte character behind.
std::string CutToWholeCharacters(std::string_view s, size_t maxBytes);

}  // namespace kestrio::engine::disk
