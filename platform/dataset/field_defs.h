// TFieldDefs: the stored fields of a data set as its cursor describes them (name, type, size,
// required, read-only), filled by the subclass when it opens; the data set makes its default
// fields from them and binds persistent fields to them by name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/dataset/field_type.h"

namespace kestrio::dataset {

struct TFieldDef {
    std::string Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;
    bool Required = false;
    bool ReadOnly = false;
    // 1-based, in order of definition.
    int FieldNo = 0;
};

class TFieldDefs {
  public:
    // Appends a definition numbered after the last one.
    TFieldDef& Add(std::string name, TFieldType type, int size = 0, bool required = false);
    void Clear() { defs_.clear(); }

    int Count() const { return static_cast<int>(defs_.size()); }
    const TFieldDef& operator[](int index) const { return defs_.at(index); }
    // nullptr when no definition has the name (compared ignoring ASCII case).
    const TFieldDef* Find(std::string_view name) const;

    auto begin() const { return defs_.begin(); }
    auto end() const { return defs_.end(); }

  private:
    std::vector<TFieldDef> defs_;
};

}  // namespace kestrio::dataset
