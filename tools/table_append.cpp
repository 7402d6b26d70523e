// Appending JSON lines through the table component.
#include "tools/table_append.h"

#include <string>

#include <nlohmann/json.hpp>

#include "engine/varozi_table.h"
#include "tools/json_input.h"
#include "tools/table_dump.h"

namespace kestrio::tools {

namespace {

// The record's identity as printed: the auto-increment field by name, else the row id.
std::string AppendedLine(engine::TVAROZITable& table) {
    nlohmann::json line = nlohmann::json::object();
    // Reads the table's current record, so it must run after Post and before the next Append. The
    // first auto-increment field ends the search.
    for (const auto& field : table.Fields()) {
        if (field->DataType() == dataset::ftAutoInc) {
            line[field->FieldName()] = field->AsLargeInt();
            return line.dump();
        }
    }
    line["_rowid"] = table.RowId();
    return line.dump();
}

}  // namespace

int32_t AppendRecords(engine::TVAROZITable& table, std::istream& in, std::ostream& out,
                      const TInputRules& rules) {
    int32_t posted = 0;
    std::string text;
    // Blank lines are counted too, so an error names the line's true place in the input.
    for (int lineNumber = 1; std::getline(in, text); ++lineNumber) {
        if (text.find_first_not_of(" \t\r") == std::string::npos) {
            continue;
        }
        const std::string where = "line " + std::to_string(lineNumber);
        nlohmann::json record;
        try {
            // Parsing comes before Append, so a malformed line leaves no started record to cancel.
            record = ParseJsonInput(text);
        } catch (const TValueError& error) {
            throw TValueError(where + ": " + error.what());
        }
        if (!record.is_object()) {
            throw TValueError(where + ": not a JSON object");
        }
        table.Append();
        std::string field;
        try {
            // The JSON object keeps its names sorted, so fields are set in name order and not in
            // the line's order.
            for (const auto& [name, value] : record.items()) {
                field = name;
                AssignJsonValue(*table.FieldByName(name), value, rules);
            }
            // Cleared before Post, so that a record refused as a whole is not blamed on the last
            // field set.
            field.clear();
            table.Post();
        } catch (const std::exception& error) {
            // Cancel drops the half-filled record first, so the table is not left in the middle of
            // an append.
            table.Cancel();
            throw TValueError(where + (field.empty() ? "" : ", field " + field) + ": " +
                              error.what());
        }
        out << AppendedLine(table) << '\n';
        ++posted;
    }
    out.flush();
    return posted;
}

}  // namespace kestrio::tools
