// Formatting and raising the component layer's messages.
#include "engine/component_messages.h"

#include <string_view>

#include "platform/dataset/database_error.h"

namespace kestrio::engine {

std::string FormatComponentMessage(const char* message, const std::string& argument) {
    // Substituted as text, never passed through printf: a name holding "%" stays a name.
    std::string text(message);
    if (auto at = text.find("%s"); at != std::string::npos) {
        text.replace(at, 2, argument);
    }
    return text;
}

void RaiseComponentError(const char* message, const std::string& argument) {
    throw dataset::EDatabaseError(FormatComponentMessage(message, argument));
}

}  // namespace kestrio::engine
