// `kestrio-admin --app search DIR QUERY`: the articles matching a query, best first, one JSON
// object per line: {"id", "title", "topic", "topicPath", "begin", "deadline", "score",
// "snippet", "marks"}, dates as "YYYY-MM-DD" or null, marks as [start, length] pairs in
// characters of the snippet. A data directory without the search index (made before it
// existed) gets it first; the progress of that goes to the error stream.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>

namespace kestrio::tools {

struct TSearchRequest {
    std::string directory;
    std::string query;  // UTF-8
    std::string articlePassword;
    size_t limit = 100;
    // Index every article anew first: for a directory whose `main` was changed by other means
    // than the program (the admin's append, edit and delete, a bulk load).
    bool rebuild = false;
};

// The number of articles printed.
size_t SearchArticles(const TSearchRequest& request, std::ostream& out, std::ostream& progress);

}  // namespace kestrio::tools
