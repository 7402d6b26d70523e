// The field-definition list.
#include "platform/dataset/field_defs.h"

#include "platform/dataset/field_names.h"

namespace kestrio::dataset {

// Appends definitions to a vector and finds them by a scan from the front, so the first of two
// equal names wins. The reference from Add lasts until the next Add or Clear.
TFieldDef& TFieldDefs::Add(std::string name, TFieldType type, int size, bool required) {
    TFieldDef& def = defs_.emplace_back();
    def.Name = std::move(name);
    def.DataType = type;
    def.Size = size;
    def.Required = required;
    // The size already counts the new entry, so the first definition gets 1.
    def.FieldNo = static_cast<int>(defs_.size());
    return def;
}

const TFieldDef* TFieldDefs::Find(std::string_view name) const {
    for (const TFieldDef& def : defs_) {
        if (SameNameIgnoringCase(def.Name, name)) {
            return &def;
        }
    }
    return nullptr;
}

}  // namespace kestrio::dataset
