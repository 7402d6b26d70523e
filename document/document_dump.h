// A document described as JSON: every item with its kind, numbers, options, tag, text and
// kind-specific fields, tables with their cells recursively, checkpoints, warnings, the
// style sheet's three collections, layout and background. kestrio-admin prints it; tests
// compare documents through it.
#pragma once

#include <nlohmann/json.hpp>

#include "document/rv_data.h"

namespace kestrio::doc {

nlohmann::json DumpItems(const TCustomRVData& data);
nlohmann::json DumpStyleSheet(const TRVStyle& style);
nlohmann::json DumpLayout(const TRVLayoutInfo& layout);
nlohmann::json DumpBackground(const TRVBackground& background, TColor color);
// Items, end checkpoint, warnings, and the style sheet when the document has one.
nlohmann::json DumpDocument(const TCustomRVData& data);

// Hex digits of bytes, upper case.
std::string HexOf(std::string_view bytes);

}  // namespace kestrio::doc
