// The index-definition list and its searches by field list.
#include "platform/dataset/index_defs.h"

#include "platform/dataset/field_names.h"

namespace kestrio::dataset {

namespace {

// True when the index's fields begin with the wanted names, in order.
bool StartsWithNames(const std::vector<std::string>& indexFields,
                     const std::vector<std::string>& wanted) {
    // An empty wanted list matches nothing, so a search for "" or " ; " finds no index. The size
    // test also keeps indexFields[i] in range.
    if (wanted.empty() || wanted.size() > indexFields.size()) {
        return false;
    }
    for (size_t i = 0; i < wanted.size(); ++i) {
        if (!SameNameIgnoringCase(indexFields[i], wanted[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

// The returned reference lasts until the next Add or Clear, since the vector may move its
// elements.
TIndexDef& TIndexDefs::Add(std::string name, std::string fields, TIndexOptions options) {
    TIndexDef& def = defs_.emplace_back();
    def.Name = std::move(name);
    def.Fields = std::move(fields);
    def.Options = options;
    return def;
}

// An empty name finds the first index stored without a name.
const TIndexDef* TIndexDefs::Find(std::string_view name) const {
    for (const TIndexDef& def : defs_) {
        if (SameNameIgnoringCase(def.Name, name)) {
            return &def;
        }
    }
    return nullptr;
}

const TIndexDef* TIndexDefs::FindIndexForFields(std::string_view fields) const {
    const std::vector<std::string> wanted = SplitFieldNames(fields);
    for (const TIndexDef& def : defs_) {
        const std::vector<std::string> own = SplitFieldNames(def.Fields);
        // Equal lengths turn the prefix test into an ordered equality: "a;b" matches "A; b" but
        // neither "b;a" nor "a;b;c".
        if (own.size() == wanted.size() && StartsWithNames(own, wanted)) {
            return &def;
        }
    }
    return nullptr;
}

// For "a", an index on "a;b" qualifies and one on "b;a" does not. The earliest added match wins,
// even if a later one fits exactly.
const TIndexDef* TIndexDefs::FindIndexStartingWith(std::string_view fields) const {
    const std::vector<std::string> wanted = SplitFieldNames(fields);
    for (const TIndexDef& def : defs_) {
        if (StartsWithNames(SplitFieldNames(def.Fields), wanted)) {
            return &def;
        }
    }
    return nullptr;
}

}  // namespace kestrio::dataset
