// TSearchMaintenance: tells the search index of every change the windows make through the
// table component on `main`: a post (a new article, an edit, a re-filing) or a delete. The
// index reads the article from `main` itself, so a post writes nothing more; this only
// spares the next search the comparison of every article that another copy's change needs.
// Hooks BeforePost (after the handler already there), AfterPost, BeforeDelete and
// AfterDelete of the table while it lives.
#pragma once

#include <cstdint>
#include <functional>

namespace kestrio::dataset {
class TDataSet;
}  // namespace kestrio::dataset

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
    using THandler = std::function<void(dataset::TDataSet*)>;

    engine::TVAROZITable& tabmain_;
    TSearchIndex& index_;
    THandler beforePost_;  // the handlers found, run first
    THandler beforeDelete_;
    int32_t deleting_ = 0;  // the article between BeforeDelete and AfterDelete
};

}  // namespace kestrio::app
