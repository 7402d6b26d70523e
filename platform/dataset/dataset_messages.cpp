// Formatting and raising the framework's messages.
#include "platform/dataset/dataset_messages.h"

#include "platform/dataset/component.h"
#include "platform/dataset/database_error.h"

namespace kestrio::dataset {

// Fills message templates with text and throws the result as an EDatabaseError, prefixed with the
// component's name where there is one.
std::string FormatMessage(const char* message, std::initializer_list<std::string> arguments) {
    std::string text;
    std::string_view rest(message);
    auto argument = arguments.begin();
    for (auto at = rest.find("%s"); at != std::string_view::npos; at = rest.find("%s")) {
        text.append(rest.substr(0, at));
        // With too few arguments the remaining placeholders vanish, and surplus arguments are
        // ignored. Inserted text is never scanned again.
        if (argument != arguments.end()) {
            text.append(*argument++);
        }
        rest.remove_prefix(at + 2);
    }
    text.append(rest);
    return text;
}

// A null or nameless component gives the bare message.
void DatabaseError(const std::string& message, const TComponent* component) {
    if (component != nullptr && !component->Name().empty()) {
        throw EDatabaseError(component->Name() + ": " + message);
    }
    throw EDatabaseError(message);
}

}  // namespace kestrio::dataset
