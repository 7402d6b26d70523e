// Pictures held in documents: the graphic classes by the class names RVF stores ("TBitmap",
// "TJPEGImage", "TGIFImage", "TIcon", "TMetafile"), and the registry that creates them.
//
// A graphic keeps the exact bytes it was loaded from, so a picture is written back
// unchanged; decoding only validates the data and learns the picture's size. The editor
// bridge hands the same bytes to Qt to show them. The image list type that bullets,
// hotspots and list levels refer to is declared here as well.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/rv_types.h"

namespace kestrio::doc {

class TGraphic {
  public:
    virtual ~TGraphic() = default;

    // The class name RVF stores for this graphic.
    virtual std::string_view ClassName() const = 0;
    virtual std::unique_ptr<TGraphic> Clone() const = 0;

    // Loads the graphic's own stream format. False when the bytes cannot be decoded; the
    // graphic is then left empty.
    bool LoadFromBytes(std::string_view bytes);
    // The bytes the graphic was loaded from (its own stream format), empty when empty.
    const std::string& Bytes() const { return bytes_; }
    bool Empty() const { return bytes_.empty(); }
    void Clear();

    int Width() const { return width_; }
    int Height() const { return height_; }

  protected:
    // Validates `bytes` and sets the size; false when they are not this format.
    virtual bool Decode(std::string_view bytes) = 0;
    void SetSize(int width, int height) {
        width_ = width;
        height_ = height;
    }

  private:
    std::string bytes_;
    int width_ = 0;
    int height_ = 0;
};

// A Windows bitmap (BMP file). Transparency is a setting of the picture item in RVF.
class TBitmap : public TGraphic {
  public:
    std::string_view ClassName() const override { return "TBitmap"; }
    std::unique_ptr<TGraphic> Clone() const override { return std::make_unique<TBitmap>(*this); }

    int BitCount() const { return bitCount_; }

    bool Transparent = false;
    int TransparentMode = 0;  // 0 automatic, 1 fixed colour
    TColor TransparentColor = 0;

  protected:
    bool Decode(std::string_view bytes) override;

  private:
    int bitCount_ = 0;
};

// A JPEG (JFIF) picture, decoded with libjpeg to validate it.
class TJPEGImage : public TGraphic {
  public:
    std::string_view ClassName() const override { return "TJPEGImage"; }
    std::unique_ptr<TGraphic> Clone() const override { return std::make_unique<TJPEGImage>(*this); }

  protected:
    bool Decode(std::string_view bytes) override;
};

// A GIF picture, decoded with giflib to validate it.
class TGIFImage : public TGraphic {
  public:
    std::string_view ClassName() const override { return "TGIFImage"; }
    std::unique_ptr<TGraphic> Clone() const override { return std::make_unique<TGIFImage>(*this); }

    int FrameCount() const { return frameCount_; }

  protected:
    bool Decode(std::string_view bytes) override;

  private:
    int frameCount_ = 0;
};

// A Windows icon (ICO file, one or more images).
class TIcon : public TGraphic {
  public:
    std::string_view ClassName() const override { return "TIcon"; }
    std::unique_ptr<TGraphic> Clone() const override { return std::make_unique<TIcon>(*this); }

    int ImageCount() const { return imageCount_; }

  protected:
    bool Decode(std::string_view bytes) override;

  private:
    int imageCount_ = 0;
};

// A Windows metafile: WMF (with or without the placeable header) or EMF.
class TMetafile : public TGraphic {
  public:
    std::string_view ClassName() const override { return "TMetafile"; }
    std::unique_ptr<TGraphic> Clone() const override { return std::make_unique<TMetafile>(*this); }

    bool Enhanced() const { return enhanced_; }
    // Logical units per inch; a metafile that carries none (0) gets 1440.
    int Inch() const { return inch_; }

  protected:
    bool Decode(std::string_view bytes) override;

  private:
    bool enhanced_ = false;
    int inch_ = 0;
};

// Stands in for a picture whose data could not be decoded: it shows the style sheet's
// invalid-picture graphic but keeps the stored class name and bytes, so that saving the
// document again does not destroy the picture.
class TUnreadableGraphic : public TGraphic {
  public:
    TUnreadableGraphic(std::string className, std::string_view bytes,
                       std::unique_ptr<TGraphic> shown);
    TUnreadableGraphic(const TUnreadableGraphic& other);

    std::string_view ClassName() const override { return className_; }
    std::unique_ptr<TGraphic> Clone() const override {
        return std::make_unique<TUnreadableGraphic>(*this);
    }
    // The picture to show in its place (a copy of the style sheet's InvalidPicture).
    const TGraphic* Shown() const { return shown_.get(); }

  protected:
    bool Decode(std::string_view bytes) override;

  private:
    std::string className_;
    std::unique_ptr<TGraphic> shown_;
};

// The registry of graphic classes, by class name. The five built-in classes are registered
// on first use; "TGIFImage" also as the picture file format "gif" described as "Gif Image".
struct TGraphicClassInfo {
    std::string ClassName;
    std::function<std::unique_ptr<TGraphic>()> Create;
    std::string FileExtension;  // empty when the class is not offered as a file format
    std::string Description;
};

class TGraphicClassRegistry {
  public:
    static TGraphicClassRegistry& Instance();

    // Registering a name again replaces its entry.
    void Register(TGraphicClassInfo info);
    const TGraphicClassInfo* Find(std::string_view className) const;
    const std::vector<TGraphicClassInfo>& Classes() const { return classes_; }

  private:
    TGraphicClassRegistry();
    std::vector<TGraphicClassInfo> classes_;
};

// A new empty graphic of a registered class; null for an unregistered class name.
std::unique_ptr<TGraphic> CreateGraphicClass(std::string_view className);

enum class TGraphicLoadStatus {
    Loaded,        // Graphic holds the decoded picture
    UnknownClass,  // the class is not registered; Graphic is null
    Invalid,       // the data cannot be decoded; Graphic is a TUnreadableGraphic
};
struct TGraphicLoadResult {
    TGraphicLoadStatus Status;
    std::unique_ptr<TGraphic> Graphic;
};

// Creates a graphic of `className` from its own stream. Undecodable data gives a
// TUnreadableGraphic showing a copy of `invalidPicture` (which may be null).
TGraphicLoadResult CreateGraphic(std::string_view className, std::string_view bytes,
                                 const TGraphic* invalidPicture);

// The editor's image list, as far as documents see it: bullets, hotspots and list levels
// refer to one; RVF identifies it by its tag.
class TCustomImageList {
  public:
    virtual ~TCustomImageList() = default;
    virtual int Tag() const = 0;
    virtual int Count() const = 0;
    // The component name, used where a style sheet is streamed outside a document.
    virtual std::string Name() const = 0;
};

}  // namespace kestrio::doc
