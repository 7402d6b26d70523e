// The rebuild that follows a recreated index file. When a table's .IDX is missing, opening the
// table makes an empty one holding only the two system descriptors; the first cursor that
// opens the table then calls RebuildSystemIndex, which reads every record slot from the first
// to the last in file order, puts (status, row id) into "Sys Deleted" with the slot's record
// number, and sets the header's count of active records. The primary and secondary index
// definitions are not recovered.
#pragma once

#include <cstdint>

#include "engine/storage/data_file.h"
#include "engine/storage/index_file.h"

namespace kestrio::engine {

struct TSystemIndexRebuild {
    int32_t slots = 0;   // record slots read
    int32_t active = 0;  // of them active: the new record count
};

// Rebuilds slot 31 and the record count of an index file whose slot 31 is empty, and writes
// the index file's changes. 9729 when two slots carry the same status and row id.
TSystemIndexRebuild RebuildSystemIndex(TDataFile& data, TIndexFile& index);

}  // namespace kestrio::engine
