// Locating a record by one field and changing or deleting it through the table component.
#include "tools/table_edit.h"

#include "engine/varozi_table.h"
#include "tools/json_input.h"
#include "tools/table_dump.h"

namespace kestrio::tools {

namespace {

// Converts the JSON value by the type of the field it is compared with. A match leaves the table
// on the found record, which Edit, Delete and CurrentRecordJsonLine then act on.
bool LocateMatch(engine::TVAROZITable& table, const TFieldAssignment& where) {
    const dataset::TField& field = *table.FieldByName(where.field);
    return table.Locate(where.field, {JsonFieldValue(field, where.value)});
}

}  // namespace

TFieldAssignment ParseFieldAssignment(const std::string& text) {
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0) {
        throw TUsageError("\"" + text + "\" is not FIELD=VALUE");
    }
    TFieldAssignment assignment;
    assignment.field = text.substr(0, equals);
    const std::string value = text.substr(equals + 1);
    if (nlohmann::json::accept(value)) {
        assignment.value = ParseJsonInput(value);
    } else {
        assignment.value = value;
    }
    return assignment;
}

bool EditRecord(engine::TVAROZITable& table, const TFieldAssignment& where,
                const std::vector<TFieldAssignment>& changes, std::ostream& out,
                const TInputRules& rules) {
    if (!LocateMatch(table, where)) {
        return false;
    }
    // Read whole before it changes, as it is printed after: a value that cannot be read (a
    // damaged BLOB chain) refuses the edit with nothing changed, not once it is posted.
    CurrentRecordJsonLine(table);
    table.Edit();
    try {
        for (const TFieldAssignment& change : changes) {
            AssignJsonValue(*table.FieldByName(change.field), change.value, rules);
        }
        table.Post();
    } catch (...) {
        table.Cancel();
        throw;
    }
    out << "edited " << CurrentRecordJsonLine(table) << '\n';
    return true;
}

bool DeleteRecord(engine::TVAROZITable& table, const TFieldAssignment& where, std::ostream& out) {
    if (!LocateMatch(table, where)) {
        return false;
    }
    // Built before Delete, while the table still stands on the record, but printed only once the
    // deletion has gone through.
    const std::string line = CurrentRecordJsonLine(table);
    table.Delete();
    out << "deleted " << line << '\n';
    return true;
}

}  // namespace kestrio::tools
