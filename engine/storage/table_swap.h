// Replacing a table's file set by a complete one built beside it, so that a kill at any moment
// leaves either the old set or the new one, never a mix.
//
// The built set (another table name in the same folder, its files complete and flushed) is
// swapped in under a swap note, "<table>.SWP": the note names each built file and the file it
// replaces; it is written and flushed first, then each built file is renamed over its target,
// then the note is removed. Every open of the table first finishes a swap whose note is still
// there (a rename whose built file is gone was done already), so a swap that was begun is always
// completed and one that was not begun leaves the old set untouched.
#pragma once

#include <functional>
#include <string_view>

namespace kestrio::engine {

inline constexpr char kSwapNoteExtension[] = ".SWP";

// Swaps the members of `builtTableName` that exist (its journal too) in for those of
// `tableName` (a member the built set lacks is left as it is). Raises the file layer's errors; a
// failure before the note was flushed leaves the old set as it was, one after is finished by the
// next open. `afterEachStep` runs once the note is flushed and after each rename (the crash tests
// stop the process there).
void SwapInTableFiles(std::string_view directory, std::string_view tableName,
                      std::string_view builtTableName,
                      const std::function<void()>& afterEachStep = {});

// Finishes a swap of `tableName` that was interrupted; nothing when there is no swap note.
void FinishInterruptedSwap(std::string_view directory, std::string_view tableName);

}  // namespace kestrio::engine
