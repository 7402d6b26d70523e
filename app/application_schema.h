// The application's four tables: `tree` (topics) and `main` (articles) of the article database,
// `power` (operators) and `powerid` of the operator database, with their fields and indexes.
// The program never creates a table; `kestrio-admin init-data` builds the initial data
// directory from these definitions, and the windows use the names below. Plain C++ over the
// storage layer, without Qt.
//
// String widths count bytes of the engine's code page (936): `题目` and `Pr_name` hold real
// Chinese titles and topic names, `pwd` holds the hashed "$argon2id$..." text of a password.
#pragma once

#include <string>
#include <vector>

#include "engine/storage/storage_types.h"
#include "engine/storage/table_files.h"

namespace kestrio::app {

// Table names.
inline constexpr char kTreeTable[] = "tree";
inline constexpr char kMainTable[] = "main";
inline constexpr char kPowerTable[] = "power";
inline constexpr char kPowerIdTable[] = "powerid";

// Field and index names, in UTF-8 (the engine holds them in its code page).
inline constexpr char kTreeId[] = "Pr_id";
inline constexpr char kTreeParent[] = "Pr_parent";
inline constexpr char kTreeName[] = "Pr_name";
inline constexpr char kTreeInfo[] = "Pr_info";
inline constexpr char kTreeBeginDate[] = "Pr_bdate";
inline constexpr char kTreeEndDate[] = "Pr_edate";

inline constexpr char kMainId[] = "ID";
inline constexpr char kMainTitle[] = "题目";
inline constexpr char kMainBeginDate[] = "开始日";
inline constexpr char kMainDeadline[] = "截止日";
inline constexpr char kMainContent[] = "内容";
inline constexpr char kMainTopic[] = "目录树号";
// The secondary index on `目录树号` carries the field's name.
inline constexpr char kMainTopicIndex[] = "目录树号";

inline constexpr char kPowerId[] = "id";
inline constexpr char kPowerName[] = "name";
inline constexpr char kPowerCode[] = "power";
inline constexpr char kPowerPwd[] = "pwd";

inline constexpr char kPowerIdId[] = "id";
inline constexpr char kPowerIdCode[] = "power";
inline constexpr char kPowerIdRemark[] = "remark";

// Widths of the string fields, in bytes.
inline constexpr int kTreeNameSize = 100;
inline constexpr int kMainTitleSize = 200;
inline constexpr int kPowerNameSize = 20;
inline constexpr int kPowerPwdSize = 128;
inline constexpr int kPowerIdRemarkSize = 50;

// The operator who administers the others; init-data creates it.
inline constexpr char kAdministratorName[] = "Manager";

// Which password a table is encrypted with.
enum class TApplicationDatabase { Articles, Operators };

struct TSchemaField {
    std::string name;  // UTF-8
    engine::TFieldType type;
    int size = 0;  // strings: bytes; other types: unused
};

struct TSchemaIndex {
    std::string name;                 // UTF-8; empty for the primary index
    std::vector<std::string> fields;  // UTF-8 field names
    bool unique = false;
};

struct TSchemaTable {
    std::string name;
    TApplicationDatabase database;
    std::string description;
    std::vector<TSchemaField> fields;
    TSchemaIndex primaryIndex;
    std::vector<TSchemaIndex> secondaryIndexes;
};

// tree, main, power, powerid, in that order.
const std::vector<TSchemaTable>& ApplicationTables();
const TSchemaTable& ApplicationTable(const std::string& name);

// The creation request for one table in `engineDirectory` (an engine path), encrypted with
// `password`. Names are converted to the engine's code page here.
engine::TTableCreateRequest CreateRequestFor(const TSchemaTable& table,
                                             const std::string& engineDirectory,
                                             const std::string& password);

// A UTF-8 name in the engine's code page; the schema's names always convert.
std::string EngineName(const std::string& utf8);

}  // namespace kestrio::app
