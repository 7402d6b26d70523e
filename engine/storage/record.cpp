// TRecord: a cached record slot.
#include "engine/storage/record.h"

namespace kestrio::engine {

// Builds a zeroed, unchanged and unused slot, and Reset brings a pooled one back to that same
// state.
TRecord::TRecord(int32_t recordNumber, size_t size)
    : recordNumber_(recordNumber), bytes_(size, 0) {}

void TRecord::Reset(int32_t recordNumber, size_t size) {
    recordNumber_ = recordNumber;
    bytes_.assign(size, 0);
    // Only a slot out of every cache is reset.
    ClearChanged();
    ClearUses();
}

}  // namespace kestrio::engine
