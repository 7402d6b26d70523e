// TComponent: ownership, names and the loading state of framework components.
#include "platform/dataset/component.h"

#include <algorithm>
#include <cctype>

namespace kestrio::dataset {

namespace {

// Keeps a tree of components in which an owner holds plain pointers to its children, deletes them
// when it goes and passes the loading flag down to them. Constructors and destructors edit the
// owner's list through Insert and Remove, so the tree can change in the middle of an operation.
// EndLoading therefore collects its components first and asks the live tree about each one before
// calling it.
bool SameAsciiTextIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

TComponent::TComponent(TComponent* owner) {
    if (owner != nullptr) {
        owner->Insert(this);
        // BeginLoading reaches only components that exist when it runs, so one created later under
        // a loading owner has to take the flag here.
        loading_ = owner->loading_;
    }
}

TComponent::~TComponent() {
    destroying_ = true;
    if (owner_ != nullptr) {
        owner_->Remove(this);
    }
    // Each owned component removes itself from components_ as it goes.
    while (!components_.empty()) {
        delete components_.back();
    }
}

void TComponent::SetName(const std::string& name) {
    name_ = name;
}

TComponent* TComponent::FindComponent(const std::string& name) const {
    // A component starts with an empty name, so an empty search would otherwise return the first
    // unnamed one.
    if (name.empty()) {
        return nullptr;
    }
    for (TComponent* component : components_) {
        if (SameAsciiTextIgnoringCase(component->name_, name)) {
            return component;
        }
    }
    return nullptr;
}

void TComponent::BeginLoading() {
    loading_ = true;
    for (TComponent* component : components_) {
        component->BeginLoading();
    }
}

void TComponent::CollectLoading(std::vector<TComponent*>& out) {
    if (loading_) {
        out.push_back(this);
    }
    for (TComponent* component : components_) {
        component->CollectLoading(out);
    }
}

void TComponent::EndLoading() {
    std::vector<TComponent*> loaded;
    CollectLoading(loaded);
    for (TComponent* component : loaded) {
        component->loading_ = false;
    }
    for (TComponent* component : loaded) {
        // A Loaded() may destroy another component of the tree (a database replacing a
        // temporary one of its name); skip the ones no longer there.
        if (component == this || OwnsRecursively(component)) {
            component->Loaded();
        }
    }
}

bool TComponent::OwnsRecursively(const TComponent* component) const {
    for (const TComponent* owned : components_) {
        // Compares addresses only and never follows the pointer it was given, because that
        // component may already be destroyed.
        if (owned == component || owned->OwnsRecursively(component)) {
            return true;
        }
    }
    return false;
}

void TComponent::Insert(TComponent* component) {
    components_.push_back(component);
    component->owner_ = this;
}

void TComponent::Remove(TComponent* component) {
    auto it = std::find(components_.begin(), components_.end(), component);
    if (it != components_.end()) {
        components_.erase(it);
    }
    component->owner_ = nullptr;
}

}  // namespace kestrio::dataset
