// The locale names the engine accepts when a table's locale is given by name, each with its
// Windows language identifier (primary language | sub-language << 10; 0 for "ANSI Standard",
// the binary order). The list is process-wide, fixed, and kept in its published order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace kestrio::text {

struct TLanguageName {
    std::string_view name;
    uint16_t identifier;
};

class TLanguageStringList {
  public:
    static const TLanguageStringList& Instance();

    size_t Count() const { return entries_.size(); }
    const TLanguageName& operator[](size_t index) const { return entries_[index]; }
    std::span<const TLanguageName> Entries() const { return entries_; }

    // The identifier of a name, compared ignoring case; nullopt for a name not in the list.
    std::optional<uint16_t> IdentifierOf(std::string_view name) const;
    // The name of an identifier; nullopt for an identifier not in the list.
    std::optional<std::string_view> NameOf(uint16_t identifier) const;

  private:
    explicit TLanguageStringList(std::span<const TLanguageName> entries) : entries_(entries) {}

    std::span<const TLanguageName> entries_;
};

}  // namespace kestrio::text
