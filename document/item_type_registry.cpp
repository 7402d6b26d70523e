// The item kind registry and item creation by StyleNo.

#include "document/item_type_registry.h"

#include <algorithm>

#include "document/document_error.h"
#include "document/rv_item.h"
#include "document/rv_table.h"

namespace kestrio::doc {

// Maps style numbers to item factories in a mutex-guarded vector and builds items from them.
// Creation handles text and the built-in kinds directly and asks the registry only for numbers its
// switch does not list. Registration takes the lock, refuses -9 and above, then looks for an
// existing entry: the same factory again changes nothing and a different one is an error, so a
// number never has two entries.
void TRVItemTypeRegistry::Register(int32_t styleNo, TRVItemFactory itemClass) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (styleNo >= -9) {
        RaiseDocumentError(kErrItemTypeAlreadyRegistered);
    }
    auto found = std::find_if(entries_.begin(), entries_.end(),
                              [&](const TRVItemTypeInfo& info) { return info.StyleNo == styleNo; });
    if (found != entries_.end()) {
        if (found->ItemClass != itemClass) {
            RaiseDocumentError(kErrItemTypeAlreadyRegistered);
        }
        return;
    }
    entries_.push_back({styleNo, itemClass});
}

// The factory is returned by value, so it runs after the lock is released and may itself use the
// registry without deadlocking.
TRVItemFactory TRVItemTypeRegistry::Find(int32_t styleNo) const {
    std::lock_guard<std::mutex> guard(mutex_);
    for (const auto& info : entries_) {
        if (info.StyleNo == styleNo) {
            return info.ItemClass;
        }
    }
    return nullptr;
}

// The initializer runs once, on first use, while other threads wait, so no caller sees the
// registry without its table entry. It registers through the new object because calling this
// function again from its own initializer would re-enter it. The object is never deleted and stays
// usable during static destruction.
TRVItemTypeRegistry& ItemTypeRegistry() {
    static TRVItemTypeRegistry* registry = [] {
        auto* created = new TRVItemTypeRegistry();
        created->Register(kindTable, &TRVTableItemInfo::CreateForRegistry);
        return created;
    }();
    return *registry;
}

std::unique_ptr<TCustomRVItemInfo> CreateItemForStyleNo(int32_t styleNo, TCustomRVData* owner) {
    std::unique_ptr<TCustomRVItemInfo> item;
    if (styleNo >= 0) {
        item = std::make_unique<TRVTextItemInfo>(owner);
    } else {
        switch (styleNo) {
            case kindBreak:
                item = std::make_unique<TRVBreakItemInfo>(owner);
                break;
            case kindPicture:
                item = std::make_unique<TRVGraphicItemInfo>(owner);
                break;
            case kindHotspot:
                item = std::make_unique<TRVHotspotItemInfo>(owner);
                break;
            case kindControl:
                item = std::make_unique<TRVControlItemInfo>(owner);
                break;
            case kindBullet:
                item = std::make_unique<TRVBulletItemInfo>(owner);
                break;
            case kindHotPicture:
                item = std::make_unique<TRVHotGraphicItemInfo>(owner);
                break;
            case kindListMarker:
                item = std::make_unique<TRVMarkerItemInfo>(owner);
                break;
            default:
                if (TRVItemFactory factory = ItemTypeRegistry().Find(styleNo)) {
                    item = factory(owner);
                }
                break;
        }
    }
    // Set here for all classes alike, so factories need not do it. A null item passes through
    // unchanged.
    if (item) {
        item->StyleNo = styleNo;
    }
    return item;
}

}  // namespace kestrio::doc
