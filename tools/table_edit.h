// `kestrio-admin edit` and `delete`: the first record whose field equals a value, found through
// the table component's Locate (an index when one starts with the field, else a scan in the
// primary order), changed or deleted. FIELD=VALUE arguments take the value as JSON when it
// reads as JSON (3, true, "3", null) and as a string otherwise.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/table_dump.h"

namespace kestrio::engine {
class TVAROZITable;
}

namespace kestrio::tools {

struct TFieldAssignment {
    std::string field;
    nlohmann::json value;
};

// "FIELD=VALUE" split at the first "="; TUsageError without one or without a field name.
TFieldAssignment ParseFieldAssignment(const std::string& text);

// Locates the first match of `where`, assigns `changes` and posts; prints "edited " and the
// record's dump line. False (nothing changed) when no record matches.
bool EditRecord(engine::TVAROZITable& table, const TFieldAssignment& where,
                const std::vector<TFieldAssignment>& changes, std::ostream& out,
                const TInputRules& rules = {});
// Locates the first match and deletes it; prints "deleted " and the line it had.
bool DeleteRecord(engine::TVAROZITable& table, const TFieldAssignment& where, std::ostream& out);

}  // namespace kestrio::tools
