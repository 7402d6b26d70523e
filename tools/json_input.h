// JSON that kestrio-admin takes from its users (append's lines, --where, --set and --range
// values) read under limits a hostile or broken input cannot get past: nesting at most
// kMaxJsonNesting deep (checked before the parser builds anything), no NUL character in a key
// or a string, and no key twice in one object (the parser would silently keep the last).
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace kestrio::tools {

// Far more than a record line needs (a field value is at most an object of one key); enough
// to keep a malicious line from exhausting the stack or memory.
constexpr int kMaxJsonNesting = 32;

// The parsed value; TValueError saying what is wrong (and at which byte for a syntax error).
nlohmann::json ParseJsonInput(std::string_view text);

}  // namespace kestrio::tools
