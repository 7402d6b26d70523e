// The two links between the engine's components that cross component kinds: a component
// that names its session by text (databases, tables) so an auto-session can rename it, and a
// table component using a database, which the database closes before it closes itself.
#pragma once

#include <string>

namespace kestrio::engine {

class IVAROZISessionNamed {
  public:
    virtual const std::string& SessionName() const = 0;
    virtual void SetSessionName(const std::string& name) = 0;

  protected:
    ~IVAROZISessionNamed() = default;
};

class IVAROZIDatabaseUser {
  public:
    // Closes the component; called while its database is disconnecting.
    virtual void CloseForDatabase() = 0;

  protected:
    ~IVAROZIDatabaseUser() = default;
};

}  // namespace kestrio::engine
