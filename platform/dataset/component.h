// TComponent: the least of the component framework that the engine's session, database and
// table components stand on. A component has an owner that destroys it, a name, the list of
// components it owns, and a loading state: while a form is being loaded, components only
// remember the values given to them (Active, Connected, ...) and apply them in Loaded(), which
// runs for every loaded component, in creation order, once loading ends.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kestrio::dataset {

class TComponent;

// The framework's notify event: a handler that is told which component fired it.
using TNotifyEvent = std::function<void(TComponent* Sender)>;

class TComponent {
  public:
    explicit TComponent(TComponent* owner = nullptr);
    // Destroys the owned components, the last created first, after removing this one from
    // its owner. Deleting an owned component by hand is allowed: it leaves its owner's list.
    virtual ~TComponent();

    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }

    const std::string& Name() const { return name_; }
    virtual void SetName(const std::string& name);

    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Component(int index) const { return components_.at(index); }
    const std::vector<TComponent*>& Components() const { return components_; }
    // The owned component of that name (names compare ignoring ASCII case), or nullptr.
    TComponent* FindComponent(const std::string& name) const;

    bool IsLoading() const { return loading_; }
    bool IsDestroying() const { return destroying_; }

    // Puts this component and everything it owns (recursively) into the loading state.
    // Components created meanwhile with a loading owner start loading too.
    void BeginLoading();
    // Ends loading for this component and everything it owns, then calls Loaded() on each of
    // them in creation order: this one first, then each owned component and what it owns. All
    // of them leave the loading state before the first Loaded() runs, so an exception from one
    // Loaded() (it propagates, the later ones are skipped) leaves none of them loading.
    void EndLoading();

  protected:
    // Called once loading has ended (IsLoading() is already false); components apply the
    // values they remembered while loading.
    virtual void Loaded() {}

    // Marks the start of destruction for derived destructors that must know it early.
    void MarkDestroying() { destroying_ = true; }

  private:
    void Insert(TComponent* component);
    void Remove(TComponent* component);
    void CollectLoading(std::vector<TComponent*>& out);
    bool OwnsRecursively(const TComponent* component) const;

    TComponent* owner_ = nullptr;
    std::string name_;
    std::vector<TComponent*> components_;
    bool loading_ = false;
    bool destroying_ = false;
};

}  // namespace kestrio::dataset
