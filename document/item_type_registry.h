// The item kind registry: which item class a StyleNo creates. Text styles (>= 0) and the
// built-in kinds are fixed; kinds below -9 are registered, the table (-60) at start-up.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kestrio::doc {

class TCustomRVData;
class TCustomRVItemInfo;

using TRVItemFactory = std::unique_ptr<TCustomRVItemInfo> (*)(TCustomRVData* owner);

struct TRVItemTypeInfo {
    int32_t StyleNo;
    // The class is identified by its factory: registering the same pair twice is accepted.
    TRVItemFactory ItemClass;
};

class TRVItemTypeRegistry {
  public:
    // Raises EDocumentError when `styleNo` is not below -9 or is registered to another class.
    void Register(int32_t styleNo, TRVItemFactory itemClass);
    // Null when the StyleNo is not registered.
    TRVItemFactory Find(int32_t styleNo) const;

  private:
    mutable std::mutex mutex_;
    std::vector<TRVItemTypeInfo> entries_;
};

// The process-wide registry, with the table registered.
TRVItemTypeRegistry& ItemTypeRegistry();

// A new item for a StyleNo, owned by `owner`: the text class for >= 0, the built-in classes
// for -1, -3, -4, -5, -6, -10, -11, otherwise the registry; null when nothing fits.
std::unique_ptr<TCustomRVItemInfo> CreateItemForStyleNo(int32_t styleNo, TCustomRVData* owner);

}  // namespace kestrio::doc
