// TRVCPInfo: a named marker standing before an item, and the links of the document's
// checkpoint chain.
//
// An item owns its checkpoint; the chain pointers are maintained by TCustomRVData, which
// relinks them in item order whenever items are added or removed.
#pragma once

#include <string>

#include "document/rv_types.h"

namespace kestrio::doc {

class TCustomRVItemInfo;

class TRVCPInfo {
  public:
    std::string Name;
    TRVTag Tag;
    bool RaiseEvent = false;

    // Chain bookkeeping: the item the checkpoint stands before (null for EndCheckpoint) and
    // its neighbours in document order.
    TCustomRVItemInfo* Item = nullptr;
    TRVCPInfo* Prev = nullptr;
    TRVCPInfo* Next = nullptr;

    // A copy of the user-visible part; the chain links are not copied.
    TRVCPInfo CopyContent() const {
        TRVCPInfo copy;
        copy.Name = Name;
        copy.Tag = Tag;
        copy.RaiseEvent = RaiseEvent;
        return copy;
    }
};

}  // namespace kestrio::doc
