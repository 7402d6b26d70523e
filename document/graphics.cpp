// The graphic base class, the stand-in for unreadable pictures and the registry of graphic
// classes by name. The decoders live in bmp_image.cpp, jpeg_image.cpp, gif_image.cpp,
// icon_image.cpp and metafile_image.cpp.
#include "document/graphics.h"

#include <algorithm>

namespace kestrio::doc {

// Turns a stored class name and a byte string into a picture object. CreateGraphic looks the name
// up in the process-wide registry, makes an empty object and runs LoadFromBytes, which passes the
// bytes to the class's Decode and keeps them only on success. On failure that object is dropped
// and a TUnreadableGraphic takes over the name and bytes. LoadFromBytes clears first, so the view
// passed in must not point into the same graphic's Bytes().
bool TGraphic::LoadFromBytes(std::string_view bytes) {
    Clear();
    if (bytes.empty() || !Decode(bytes)) {
        // Decode may have set a size before it failed, so the reset is repeated.
        Clear();
        return false;
    }
    bytes_.assign(bytes);
    return true;
}

void TGraphic::Clear() {
    bytes_.clear();
    width_ = 0;
    height_ = 0;
}

TUnreadableGraphic::TUnreadableGraphic(std::string className, std::string_view bytes,
                                       std::unique_ptr<TGraphic> shown)
    : className_(std::move(className)), shown_(std::move(shown)) {
    // Inside this constructor the virtual Decode call reaches TUnreadableGraphic's own version,
    // which needs shown_ to be set already. Empty bytes fail before Decode, so the size stays 0 x
    // 0 even when there is a picture to show.
    LoadFromBytes(bytes);
}

TUnreadableGraphic::TUnreadableGraphic(const TUnreadableGraphic& other)
    : TGraphic(other),
      className_(other.className_),
      shown_(other.shown_ ? other.shown_->Clone() : nullptr) {}

bool TUnreadableGraphic::Decode(std::string_view) {
    // Nothing to understand in the bytes; the size is the one of the picture shown instead.
    if (shown_) {
        SetSize(shown_->Width(), shown_->Height());
    }
    return true;
}

TGraphicClassRegistry::TGraphicClassRegistry() {
    Register({"TBitmap", [] { return std::make_unique<TBitmap>(); }, "bmp", "Bitmaps"});
    Register({"TJPEGImage", [] { return std::make_unique<TJPEGImage>(); }, "jpg", "JPEG Image"});
    Register({"TGIFImage", [] { return std::make_unique<TGIFImage>(); }, "gif", "Gif Image"});
    Register({"TIcon", [] { return std::make_unique<TIcon>(); }, "ico", "Icons"});
    Register({"TMetafile", [] { return std::make_unique<TMetafile>(); }, "wmf", "Metafiles"});
}

TGraphicClassRegistry& TGraphicClassRegistry::Instance() {
    static TGraphicClassRegistry registry;
    return registry;
}

void TGraphicClassRegistry::Register(TGraphicClassInfo info) {
    auto existing = std::find_if(classes_.begin(), classes_.end(), [&](const auto& entry) {
        return entry.ClassName == info.ClassName;
    });
    if (existing != classes_.end()) {
        *existing = std::move(info);
    } else {
        // Growing the vector can move its entries, so a pointer from Find must not be kept across
        // a Register call.
        classes_.push_back(std::move(info));
    }
}

const TGraphicClassInfo* TGraphicClassRegistry::Find(std::string_view className) const {
    for (const auto& entry : classes_) {
        if (entry.ClassName == className) {
            return &entry;
        }
    }
    return nullptr;
}

std::unique_ptr<TGraphic> CreateGraphicClass(std::string_view className) {
    const TGraphicClassInfo* info = TGraphicClassRegistry::Instance().Find(className);
    return info ? info->Create() : nullptr;
}

TGraphicLoadResult CreateGraphic(std::string_view className, std::string_view bytes,
                                 const TGraphic* invalidPicture) {
    std::unique_ptr<TGraphic> graphic = CreateGraphicClass(className);
    if (!graphic) {
        return {TGraphicLoadStatus::UnknownClass, nullptr};
    }
    if (graphic->LoadFromBytes(bytes)) {
        return {TGraphicLoadStatus::Loaded, std::move(graphic)};
    }
    return {TGraphicLoadStatus::Invalid,
            std::make_unique<TUnreadableGraphic>(
                std::string(className), bytes, invalidPicture ? invalidPicture->Clone() : nullptr)};
}

}  // namespace kestrio::doc
