// The four application tables as data, and their translation into the storage layer's
// creation requests.
#include "app/application_schema.h"

#include <stdexcept>

#include "engine/storage/field_descriptor.h"
#include "engine/storage/index_descriptor.h"
#include "platform/text/code_page.h"

namespace kestrio::app {

namespace {

using engine::ftAutoInc;
using engine::ftBlob;
using engine::ftDate;
using engine::ftInteger;
using engine::ftMemo;
using engine::ftString;

// The order of the fields matters: IndexDefinition and CreateRequestFor number them by position,
// so a field inserted in the middle shifts the numbers of those after it. A field without a size
// keeps the default 0, and the last two members of a table are its primary index and its list of
// secondary indexes.
std::vector<TSchemaTable> BuildTables() {
    std::vector<TSchemaTable> tables;
    // Pr_id is a plain integer, not an auto-increment field, so whoever appends a topic must
    // supply the id, as tabmainBeforeInsert does for the first one.
    tables.push_back({kTreeTable,
                      TApplicationDatabase::Articles,
                      "Topics",
                      {{kTreeId, ftInteger},
                       {kTreeParent, ftInteger},
                       {kTreeName, ftString, kTreeNameSize},
                       {kTreeInfo, ftMemo},
                       {kTreeBeginDate, ftDate},
                       {kTreeEndDate, ftDate}},
                      {"", {kTreeId}, true},
                      {}});
    // The secondary index is not unique because many articles share a topic. TArticleData selects
    // it by name for tabmain's master link and for the lookup in ArticlesFiledUnder, so both
    // depend on it.
    tables.push_back({kMainTable,
                      TApplicationDatabase::Articles,
                      "Articles",
                      {{kMainId, ftAutoInc},
                       {kMainTitle, ftString, kMainTitleSize},
                       {kMainBeginDate, ftDate},
                       {kMainDeadline, ftDate},
                       {kMainContent, ftBlob},
                       {kMainTopic, ftInteger}},
                      {"", {kMainId}, true},
                      {{kMainTopicIndex, {kMainTopic}, false}}});
    tables.push_back({kPowerTable,
                      TApplicationDatabase::Operators,
                      "Operators",
                      {{kPowerId, ftAutoInc},
                       {kPowerName, ftString, kPowerNameSize},
                       {kPowerCode, ftInteger},
                       {kPowerPwd, ftString, kPowerPwdSize}},
                      {"", {kPowerId}, true},
                      {}});
    tables.push_back({kPowerIdTable,
                      TApplicationDatabase::Operators,
                      "Permission codes",
                      {{kPowerIdId, ftAutoInc},
                       {kPowerIdCode, ftInteger},
                       {kPowerIdRemark, ftString, kPowerIdRemarkSize}},
                      {"", {kPowerIdId}, true},
                      {}});
    return tables;
}

// Turns an index's field names into one-based field numbers, kept in the order the index lists
// them. In `main`, for example, 目录树号 is the sixth field, so its index gets the single number 6.
// Names are compared in UTF-8, as the schema holds them; only the index's own name is converted.
engine::TIndexDefinition IndexDefinition(const TSchemaIndex& index, const TSchemaTable& table,
                                         bool primary) {
    engine::TIndexDefinition definition;
    definition.name = EngineName(index.name);
    for (const std::string& fieldName : index.fields) {
        // Real numbers start at 1, which leaves 0 free to mean that no field matched.
        uint16_t number = 0;
        for (size_t i = 0; i < table.fields.size(); ++i) {
            if (table.fields[i].name == fieldName) {
                number = static_cast<uint16_t>(i + 1);
            }
        }
        // A miss is a mistake in the schema itself, hence logic_error; without the check the
        // invalid number 0 would go into the request.
        if (number == 0) {
            throw std::logic_error("index field " + fieldName + " is no field of " + table.name);
        }
        definition.fieldNumbers.push_back(number);
    }
    // A primary index is made unique whatever its own `unique` flag says.
    if (primary) {
        definition.options |= engine::ixPrimary | engine::ixUnique;
    } else if (index.unique) {
        definition.options |= engine::ixUnique;
    }
    return definition;
}

}  // namespace

// Built once, on the first call, and kept until the program ends, so references to the tables,
// including those ApplicationTable returns, stay valid.
const std::vector<TSchemaTable>& ApplicationTables() {
    static const std::vector<TSchemaTable> tables = BuildTables();
    return tables;
}

// The match is exact and case-sensitive; an unknown name throws out_of_range, so there is no null
// result to check for.
const TSchemaTable& ApplicationTable(const std::string& name) {
    for (const TSchemaTable& table : ApplicationTables()) {
        if (table.name == name) {
            return table;
        }
    }
    throw std::out_of_range("no application table " + name);
}

// Throws instead of substituting characters, since a changed name would no longer match the one
// the rest of the program looks up.
std::string EngineName(const std::string& utf8) {
    std::optional<std::string> ansi = text::Utf8ToAnsi(utf8);
    if (!ansi) {
        throw std::logic_error("the name " + utf8 + " does not fit the engine's code page");
    }
    return *ansi;
}

// Only fills in the request and creates no files. The caller picks the password that belongs to
// table.database and passes a directory already converted by EngineDirectory.
engine::TTableCreateRequest CreateRequestFor(const TSchemaTable& table,
                                             const std::string& engineDirectory,
                                             const std::string& password) {
    engine::TTableCreateRequest request;
    request.directory = engineDirectory;
    // The table name and description go in without EngineName: the schema's are plain ASCII, which
    // has the same bytes in UTF-8 and code page 936.
    request.tableName = table.name;
    request.description = table.description;
    uint16_t number = 0;
    for (const TSchemaField& field : table.fields) {
        // The increment comes first, so the first field gets number 1. This must agree with the i
        // + 1 in IndexDefinition, or the indexes would point at the wrong fields.
        request.fields.push_back(engine::MakeFieldDescriptor(++number, EngineName(field.name),
                                                             field.type, field.size, table.name));
    }
    request.primaryIndex = IndexDefinition(table.primaryIndex, table, true);
    for (const TSchemaIndex& index : table.secondaryIndexes) {
        request.secondaryIndexes.push_back(IndexDefinition(index, table, false));
    }
    request.encrypted = true;
    request.password = password;
    return request;
}

}  // namespace kestrio::app
