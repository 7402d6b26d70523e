// Helpers for the tests of the file layer: the engine code a call raises.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/storage/engine_error.h"

namespace kestrio::engine {

struct RaisedError {
    uint16_t code = 0;  // 0: nothing was raised
    std::string table;
    std::string message;
};

inline RaisedError ErrorRaisedBy(const std::function<void()>& call) {
    try {
        call();
    } catch (const EVAROZIEngineError& e) {
        return {e.EngineCode, e.ContextTable, e.what()};
    }
    return {};
}

inline uint16_t CodeRaisedBy(const std::function<void()>& call) {
    return ErrorRaisedBy(call).code;
}

}  // namespace kestrio::engine
