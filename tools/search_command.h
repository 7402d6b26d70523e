// `kestrio-admin --app search DIR QUERY`: the articles matching a query, best first, one JSON
// object per line: {"id", "title", "topic", "topicPath", "begin", "deadline", "score",
// "snippet", "marks"}, dates as "YYYY-MM-DD" or null, marks as [start, length] pairs in
// characters of the snippet. A data directory without the search index (made before it
// existed) gets it first; the progress of that goes to the error stream.
#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>

namespace kestrio::app {
class TSearchIndex;
class TSearchMaintenance;
}  // namespace kestrio::app

namespace kestrio::engine {
class TVAROZITable;
}  // namespace kestrio::engine

namespace kestrio::tools {

struct TSearchRequest {
    std::string directory;
    std::string query;  // UTF-8
    std::string articlePassword;
    size_t limit = 100;
    // Index every article anew first (changes made by other means are found without it).
    bool rebuild = false;
};

// The number of articles printed.
size_t SearchArticles(const TSearchRequest& request, std::ostream& out, std::ostream& progress);

// The search index kept in step with the admin's append, edit and delete on the program's
// `main` (with --app), as the program keeps it: the data module's maintenance hooked to the
// admin's table while this lives, and the changed articles merged when it goes. Nothing when
// the directory has no index yet (its first search builds it from every article).
class TArticleIndexUpkeep {
  public:
    TArticleIndexUpkeep(engine::TVAROZITable& tabmain, const std::string& articlePassword);
    ~TArticleIndexUpkeep();
    TArticleIndexUpkeep(const TArticleIndexUpkeep&) = delete;
    TArticleIndexUpkeep& operator=(const TArticleIndexUpkeep&) = delete;

  private:
    std::unique_ptr<app::TSearchIndex> index_;
    std::unique_ptr<app::TSearchMaintenance> maintenance_;
};

}  // namespace kestrio::tools
