// TDataSession: settings, the password list and the directories of one engine session.
#include "engine/data_session.h"

#include <algorithm>

#include "engine/data_directory.h"
#include "engine/storage/disk_layout.h"
#include "engine/storage/engine_error.h"
#include "platform/os/file_system.h"
#include "platform/text/collation.h"

namespace kestrio::engine {

namespace {

// Compared ignoring case, and only when the database gives no directory.
constexpr char kMemoryDatabase[] = "Memory";

// Never leaves the lead bytes of a UTF-8 character without its continuation bytes: the
// component layer hands passwords over as UTF-8.
std::string CutToLength(const std::string& text, size_t limit) {
    if (text.size() <= limit) {
        return text;
    }
    size_t end = limit;
    // Steps back while the first byte to be dropped is a continuation byte. With limit 255 and a
    // two-byte character at 254 and 255, end moves to 254 and the whole character goes. Reading
    // text[end] is in range because the text is longer than limit.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

}  // namespace

std::string WithBackslashes(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

TDataSession::TDataSession() {
    startupDirectory_ = WithBackslashes(std::string(disk::TrimBlanks(os::CurrentDirectory())));
    // An empty current directory stays empty instead of turning into a lone backslash.
    if (!startupDirectory_.empty() && startupDirectory_.back() != '\\') {
        startupDirectory_ += '\\';
    }
}

TDataSession::~TDataSession() {
    // Directories go in reverse order of opening; each closes the tables still open in it.
    while (!directories_.empty()) {
        // Reference counts are ignored here. Doing this in the destructor body means the session's
        // members still exist while directories, which refer back to it, are destroyed.
        directories_.pop_back();
    }
}

void TDataSession::AddTablePassword(const std::string& password) {
    if (password.empty()) {
        return;
    }
    // Cut before the duplicate test, so two passwords that share their first 255 bytes share one
    // entry.
    std::string entry = CutToLength(password, kMaxPasswordLength);
    if (!HasTablePassword(entry)) {
        passwords_.push_back(std::move(entry));
    }
}

void TDataSession::RemoveTablePassword(const std::string& password) {
    auto it = std::find(passwords_.begin(), passwords_.end(), password);
    if (it != passwords_.end()) {
        // Erasing one match is enough, since AddTablePassword keeps the list free of duplicates.
        passwords_.erase(it);
    }
}

bool TDataSession::HasTablePassword(const std::string& password) const {
    return std::find(passwords_.begin(), passwords_.end(), password) != passwords_.end();
}

// The loop ends only by a match or by the raised error. isPassword must not change the list,
// because it is called while the list is being iterated; PasswordRequest may, as it runs between
// rounds. An empty list goes straight to the request.
void TDataSession::CheckTablePassword(const std::string& directory, const std::string& tableName,
                                      const std::function<bool(const std::string&)>& isPassword) {
    for (;;) {
        // A request may edit the list, so it is walked afresh each round.
        for (const std::string& password : passwords_) {
            if (isPassword(password)) {
                return;
            }
        }
        // Calling an empty std::function would throw, so a missing handler counts as a refusal.
        bool proceed = PasswordRequest ? PasswordRequest() : false;
        if (!proceed) {
            RaiseEngineError(VAROZI_NOTSUFFTABLERIGHTS, {}, {}, directory, tableName, {}, {}, {});
        }
    }
}

// "/" is not converted here, so callers are expected to pass backslash paths. " C:\data " gives
// "C:\data\"; a blank directory gives "" for "memory" and the start-up directory for "Sales".
std::string TDataSession::NormalizeDirectory(const std::string& databaseName,
                                             const std::string& directory) const {
    std::string path(disk::TrimBlanks(directory));
    if (path.empty()) {
        return text::SameTextIgnoringCase(disk::TrimBlanks(databaseName), kMemoryDatabase)
                   ? std::string()
                   : startupDirectory_;
    }
    if (path.back() != '\\') {
        path += '\\';
    }
    return path;
}

TDataDirectory* TDataSession::OpenDataDirectory(const std::string& databaseName,
                                                const std::string& directory) {
    std::string path = NormalizeDirectory(databaseName, directory);
    for (const auto& open : directories_) {
        // A shared directory keeps the spelling of its first opening: asking for "c:\DATA" later
        // returns the one whose Path is "C:\data\".
        if (text::SameTextIgnoringCase(open->Path(), path)) {
            open->AddReference();
            return open.get();
        }
    }
    directories_.push_back(std::make_unique<TDataDirectory>(*this, path));
    return directories_.back().get();
}

// Each successful OpenDataDirectory needs one matching call. A pointer not in the list, null
// included, is ignored.
void TDataSession::CloseDataDirectory(TDataDirectory* directory) {
    auto it = std::find_if(directories_.begin(), directories_.end(),
                           [directory](const auto& open) { return open.get() == directory; });
    if (it == directories_.end()) {
        return;
    }
    if ((*it)->ReleaseReference() == 0) {
        // Destroys the directory and its remaining tables, so table pointers obtained from it
        // become invalid too.
        directories_.erase(it);
    }
}

}  // namespace kestrio::engine
