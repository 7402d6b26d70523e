// The description `kestrio-admin info` prints: every data-file header field, the field
// descriptors and the index descriptors of an open table, as one JSON object whose texts are
// UTF-8. TableInfoKeys() lists the keys for the program's --help.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "engine/storage/table_files.h"

namespace kestrio::tools {

nlohmann::ordered_json DescribeTable(const engine::TTableFiles& files);

// The keys of the description with a line on each, for --help.
std::string TableInfoKeys();

}  // namespace kestrio::tools
