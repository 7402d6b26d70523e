// TSearchMaintenance: keeps the search index in step with the table component on `main` that
// the windows edit. Every post of an article (a new one, an edit, a re-filing) gives the
// index the article's title and content from the record just posted; a deleted article
// leaves the index. The index writes only when the article's text changed, so a re-filing
// costs a read. Hooks AfterPost, BeforeDelete and AfterDelete of the table while it lives.
#pragma once

#include <cstdint>

namespace kestrio::engine {
class TVAROZITable;
}  // namespace kestrio::engine

namespace kestrio::app {

class TSearchIndex;

class TSearchMaintenance {
  public:
    TSearchMaintenance(engine::TVAROZITable& tabmain, TSearchIndex& index);
    ~TSearchMaintenance();
    TSearchMaintenance(const TSearchMaintenance&) = delete;
    TSearchMaintenance& operator=(const TSearchMaintenance&) = delete;

  private:
    void ArticlePosted();

    engine::TVAROZITable& tabmain_;
    TSearchIndex& index_;
    int32_t deleting_ = 0;  // the article between BeforeDelete and AfterDelete
};

}  // namespace kestrio::app
