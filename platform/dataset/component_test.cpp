// Tests of TComponent: ownership and destruction order, and the loading state.
#include "platform/dataset/component.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace kestrio::dataset {
namespace {

// Records its destruction and its Loaded() call in a shared journal.
class TJournalComponent : public TComponent {
  public:
    // Checks destruction order, name lookup and the loading cycle by letting small components
    // write what happens to them into one journal, which is then compared as a whole. A test
    // declares its journal before its components, because destructors still write into it when the
    // scope ends.
    TJournalComponent(TComponent* owner, std::string name, std::vector<std::string>* journal)
        : TComponent(owner), journal_(journal) {
        SetName(std::move(name));
    }
    ~TJournalComponent() override { journal_->push_back("destroy " + Name()); }

    // Starts as true, so a false afterwards proves that Loaded() ran and found loading already
    // over.
    bool loadingSeenInLoaded = true;
    std::function<void()> onLoaded;

  protected:
    void Loaded() override {
        loadingSeenInLoaded = IsLoading();
        journal_->push_back("loaded " + Name());
        if (onLoaded) {
            onLoaded();
        }
    }

  private:
    std::vector<std::string>* journal_;
};

TEST(ComponentTest, OwnerDestroysOwnedComponentsLastCreatedFirst) {
    std::vector<std::string> journal;
    auto* root = new TJournalComponent(nullptr, "root", &journal);
    auto* a = new TJournalComponent(root, "a", &journal);
    new TJournalComponent(a, "a1", &journal);
    new TJournalComponent(root, "b", &journal);
    auto* c = new TJournalComponent(root, "c", &journal);
    EXPECT_EQ(root->ComponentCount(), 3);
    EXPECT_EQ(root->FindComponent("B"), root->Component(1));
    EXPECT_EQ(root->FindComponent("nothing"), nullptr);

    // Deleting an owned component by hand takes it out of its owner's list.
    delete c;
    EXPECT_EQ(root->ComponentCount(), 2);
    EXPECT_EQ(root->FindComponent("c"), nullptr);

    // A component's own destructor runs before the ones of what it owns.
    journal.clear();
    delete root;
    // The entry for a1 comes last because the destructor body of a writes its line before the base
    // destructor deletes a1.
    EXPECT_EQ(journal,
              (std::vector<std::string>{"destroy root", "destroy b", "destroy a", "destroy a1"}));
}

TEST(ComponentTest, LoadingEndsForAllBeforeLoadedRunsInCreationOrder) {
    std::vector<std::string> journal;
    TJournalComponent root(nullptr, "root", &journal);
    root.BeginLoading();
    auto* first = new TJournalComponent(&root, "first", &journal);
    auto* second = new TJournalComponent(&root, "second", &journal);
    EXPECT_TRUE(first->IsLoading());
    EXPECT_TRUE(second->IsLoading());

    root.EndLoading();
    EXPECT_EQ(journal, (std::vector<std::string>{"loaded root", "loaded first", "loaded second"}));
    EXPECT_FALSE(first->loadingSeenInLoaded);
    EXPECT_FALSE(second->IsLoading());

    // A component created outside loading never loads.
    journal.clear();
    // Declared after root, so it is destroyed first and leaves root's list; otherwise root would
    // delete an object on the stack.
    TJournalComponent later(&root, "later", &journal);
    EXPECT_FALSE(later.IsLoading());
}

TEST(ComponentTest, FailingLoadedLeavesNoComponentLoadingAndSkipsDestroyedOnes) {
    std::vector<std::string> journal;
    TJournalComponent root(nullptr, "root", &journal);
    root.BeginLoading();
    auto* killer = new TJournalComponent(&root, "killer", &journal);
    auto* victim = new TJournalComponent(&root, "victim", &journal);
    killer->onLoaded = [victim] { delete victim; };
    root.EndLoading();
    // EndLoading had collected root, killer and victim. The victim is deleted before its turn,
    // OwnsRecursively no longer finds it, and so no "loaded victim" line appears.
    EXPECT_EQ(journal,
              (std::vector<std::string>{"loaded root", "loaded killer", "destroy victim"}));

    journal.clear();
    root.BeginLoading();
    killer->onLoaded = [] { throw std::runtime_error("boom"); };
    auto* after = new TJournalComponent(&root, "after", &journal);
    EXPECT_THROW(root.EndLoading(), std::runtime_error);
    // The exception skips this component's Loaded(), yet its flag was already cleared in the
    // earlier pass.
    EXPECT_FALSE(after->IsLoading());
    EXPECT_FALSE(root.IsLoading());
}

}  // namespace
}  // namespace kestrio::dataset
