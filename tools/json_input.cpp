// Parsing user JSON with bounded nesting, and refusing NUL characters and duplicate keys.
#include "tools/json_input.h"

#include <set>
#include <string>
#include <vector>

#include "tools/table_dump.h"

namespace kestrio::tools {

namespace {

using nlohmann::json;

// A plain scan that keeps only a counter, so its own cost doesn't grow with the nesting. Brackets
// inside strings don't count, and a backslash shields the next character: in "a\"[" the string
// goes on past the inner quote. 32 open brackets pass, the 33rd throws.
void RequireBoundedNesting(std::string_view text) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonNesting) {
                throw TValueError("nested more than " + std::to_string(kMaxJsonNesting) +
                                  " levels deep");
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            // A closing bracket with nothing open is skipped, so the counter can't go negative;
            // the parser reports it.
            --depth;
        }
    }
}

void RequireNoNul(const std::string& text, const char* what) {
    if (text.find('\0') != std::string::npos) {
        throw TValueError(std::string("the ") + what + " \"" +
                          json(text).dump(-1, ' ', true, json::error_handler_t::replace) +
                          "\" holds a NUL character");
    }
}

}  // namespace

json ParseJsonInput(std::string_view text) {
    RequireBoundedNesting(text);
    // One set of keys for each object still open, the innermost last; arrays add none.
    std::vector<std::set<std::string>> openObjects;
    const json::parser_callback_t check = [&](int, json::parse_event_t event, json& parsed) {
        switch (event) {
            case json::parse_event_t::object_start:
                openObjects.emplace_back();
                break;
            case json::parse_event_t::object_end:
                openObjects.pop_back();
                break;
            case json::parse_event_t::key: {
                const std::string& key = parsed.get_ref<const std::string&>();
                RequireNoNul(key, "key");
                // Only the innermost object counts: {"a":{"a":1}} passes, {"a":1,"a":2} is
                // refused.
                if (!openObjects.back().insert(key).second) {
                    throw TValueError("the key \"" + key + "\" appears twice in one object");
                }
                break;
            }
            case json::parse_event_t::value:
                if (parsed.is_string()) {
                    RequireNoNul(parsed.get_ref<const std::string&>(), "string");
                }
                break;
            default:
                break;
        }
        // True keeps the element; false would drop it from the result.
        return true;
    };
    // Only syntax errors are translated; a TValueError from the callback passes through unchanged.
    try {
        return json::parse(text, check);
    } catch (const json::parse_error& error) {
        throw TValueError(std::string("not JSON: ") + error.what());
    }
}

}  // namespace kestrio::tools
