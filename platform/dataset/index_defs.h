// TIndexDefs: the indexes of a data set as its cursor reports them: a name (empty for a
// primary index), the key fields joined by ";", and options.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrio::dataset {

enum TIndexOption : uint8_t {
    ixPrimary = 1,
    ixUnique = 2,
    ixDescending = 4,
    ixCaseInsensitive = 8,
    ixExpression = 16,
};
using TIndexOptions = uint8_t;

struct TIndexDef {
    std::string Name;
    std::string Fields;
    TIndexOptions Options = 0;

    bool Has(TIndexOption option) const { return (Options & option) != 0; }
};

class TIndexDefs {
  public:
    TIndexDef& Add(std::string name, std::string fields, TIndexOptions options = 0);
    void Clear() { defs_.clear(); }

    int Count() const { return static_cast<int>(defs_.size()); }
    const TIndexDef& operator[](int index) const { return defs_.at(index); }
    // By name, ignoring ASCII case; nullptr when none.
    const TIndexDef* Find(std::string_view name) const;
    // The index whose field list equals the names (ignoring case and blanks); nullptr when
    // none.
    const TIndexDef* FindIndexForFields(std::string_view fields) const;
    // The first index whose field list is the names or starts with them; nullptr when none.
    const TIndexDef* FindIndexStartingWith(std::string_view fields) const;

    auto begin() const { return defs_.begin(); }
    auto end() const { return defs_.end(); }

  private:
    std::vector<TIndexDef> defs_;
};

}  // namespace kestrio::dataset
