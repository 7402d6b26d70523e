// Reading a table definition given as JSON (the form `kestrio-admin create` takes) into the
// storage layer's creation request. Names and texts arrive in UTF-8 and leave in the engine's
// ANSI code page; field names in index lists are resolved to field numbers here.
#pragma once

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/storage/table_files.h"

namespace kestrio::tools {

// A definition that cannot be used as given (bad JSON shape, unknown type or field, a text the
// engine's code page cannot hold). The engine's own checks raise engine errors instead.
class TDefinitionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The creation request for `tableName` in `directory` described by `definition`:
// {"description", "locale" ("ANSI Standard", a locale name or an LCID number), "blockSize",
//  "userVersion": [major, minor], "fields": [{"name", "type" (ftString ...), "size",
//  "required", "default", "min", "max", "case" ("upper", "lower", "none"), "description"}],
//  "indexes": [{"name" ("" for the primary index), "fields": [names], "unique", "descending",
//  "caseInsensitive", "compression" ("none", "leading", "trailing", "full")}]}
engine::TTableCreateRequest ParseTableDefinition(const nlohmann::json& definition,
                                                 const std::string& directory,
                                                 const std::string& tableName);

// A UTF-8 text in the engine's code page; TDefinitionError naming `what` when it cannot be held.
std::string ToEngineText(const std::string& utf8, const std::string& what);

}  // namespace kestrio::tools
