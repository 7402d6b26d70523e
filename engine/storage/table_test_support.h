// Helpers shared by the table-file tests: the engine code a call fails with, and short ways to
// build field descriptors.
#pragma once

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/storage/engine_error.h"
#include "engine/storage/field_descriptor.h"

namespace kestrio::engine::testing {

// The engine code the call raised, 0 when it returned normally.
inline uint16_t EngineCodeOfCall(const std::function<void()>& call) {
    try {
        call();
    } catch (const EVAROZIEngineError& error) {
        return error.EngineCode;
    }
    return 0;
}

// The context of the engine error the call raised (fails the test when none is raised).
inline EVAROZIEngineError EngineErrorOfCall(const std::function<void()>& call) {
    try {
        call();
    } catch (const EVAROZIEngineError& error) {
        return error;
    }
    return EVAROZIEngineError(0, 0, 0, {});
}

inline TFieldDescriptor Field(std::string_view name, TFieldType type, int size = 0) {
    return MakeFieldDescriptor(0, name, type, size, "t");
}

// Whole-file access for tests that inspect or damage table files behind the engine's back.
inline std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void PatchFile(const std::string& path, size_t offset, const std::vector<uint8_t>& bytes) {
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

inline void AppendToFile(const std::string& path, size_t count, uint8_t value = 0) {
    std::ofstream file(path, std::ios::binary | std::ios::app);
    std::vector<char> bytes(count, static_cast<char>(value));
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace kestrio::engine::testing
