// TVAROZISessionList: the process's sessions, auto-session numbers and the default session.
#include "engine/session_list.h"

#include <algorithm>

#include "engine/component_messages.h"
#include "engine/storage/file_list.h"
#include "engine/varozi_session.h"
#include "platform/text/collation.h"

namespace kestrio::engine {

// Keeps the registry that sessions join and leave through Add and Remove, and answers lookups by
// name, with an empty name leading to the default session. The constructor creates that default
// session itself, handing it the list, and the destructor deletes it. The session list, the number
// flags and the name lookups share one recursive mutex, and the accessor at the end builds a
// static instance on first use.
TVAROZISessionList::TVAROZISessionList() {
    default_ = new TVAROZISession(*this, TVAROZISession::DefaultSessionTag{});
}

TVAROZISessionList::~TVAROZISessionList() {
    TVAROZISession* session = default_;
    // default_ is cleared only after the delete, so an empty-name lookup made while the session is
    // being destroyed still returns it.
    delete session;
    default_ = nullptr;
}

int TVAROZISessionList::Count() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(sessions_.size());
}

std::vector<TVAROZISession*> TVAROZISessionList::Sessions() const {
    std::lock_guard lock(mutex_);
    return sessions_;
}

TVAROZISession* TVAROZISessionList::FindSession(const std::string& name) const {
    std::lock_guard lock(mutex_);
    if (name.empty()) {
        return default_;
    }
    for (TVAROZISession* session : sessions_) {
        if (text::SameTextIgnoringCase(session->SessionName(), name)) {
            return session;
        }
    }
    return nullptr;
}

TVAROZISession& TVAROZISessionList::SessionByName(const std::string& name) const {
    TVAROZISession* session = FindSession(name);
    if (session == nullptr) {
        RaiseComponentError(SSessionNameInvalid, name);
    }
    return *session;
}

void TVAROZISessionList::Add(TVAROZISession* session) {
    std::lock_guard lock(mutex_);
    // Set by the first Add and left alone by Remove, so a later session never takes over this
    // role.
    if (first_ == nullptr) {
        first_ = session;
    }
    sessions_.push_back(session);
}

void TVAROZISessionList::Remove(TVAROZISession* session) {
    std::lock_guard lock(mutex_);
    auto it = std::find(sessions_.begin(), sessions_.end(), session);
    if (it != sessions_.end()) {
        sessions_.erase(it);
    }
}

int TVAROZISessionList::AcquireAutoSessionNumber() {
    std::lock_guard lock(mutex_);
    auto free = std::find(autoSessionNumbers_.begin(), autoSessionNumbers_.end(), false);
    // The index is taken before push_back, which invalidates the iterator. With flags {true,
    // false, true} the result is 1; with {true, true} find returns the end, so the result is 2 and
    // a third flag is appended.
    const auto number = static_cast<int>(free - autoSessionNumbers_.begin());
    if (free == autoSessionNumbers_.end()) {
        autoSessionNumbers_.push_back(true);
    } else {
        *free = true;
    }
    return number;
}

void TVAROZISessionList::ReleaseAutoSessionNumber(int number) {
    std::lock_guard lock(mutex_);
    if (number >= 0 && number < static_cast<int>(autoSessionNumbers_.size())) {
        // Only the flag is cleared; the vector never shrinks, so higher numbers still in use keep
        // their places.
        autoSessionNumbers_[number] = false;
    }
}

bool TVAROZISessionList::AutoSessionNumberInUse(int number) const {
    std::lock_guard lock(mutex_);
    return number >= 0 && number < static_cast<int>(autoSessionNumbers_.size()) &&
           autoSessionNumbers_[number];
}

TVAROZISessionList& VAROZISessions() {
    // The process's file list must outlive the sessions: finalising the default session at
    // program end closes the tables it still holds. Statics die in reverse order of
    // construction, so the file list is made first.
    [[maybe_unused]] static TFileList& files = TFileList::Instance();
    static TVAROZISessionList list;
    return list;
}

TVAROZISession& DefaultVAROZISession() {
    return VAROZISessions().DefaultSession();
}

}  // namespace kestrio::engine
