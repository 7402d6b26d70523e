// TGIFImage: the GIF data is decoded with giflib, frame by frame and line by line, so that
// memory stays bounded whatever sizes the file claims.
#include <algorithm>
#include <cstring>
#include <vector>

#include <gif_lib.h>

#include "document/graphics.h"

namespace kestrio::doc {

namespace {

// Limits on what a file may ask the decoder to produce: per frame and for all frames
// together, so that a small damaged file cannot keep the reader busy for long.
constexpr uint64_t kMaxFramePixels = 64ull * 1024 * 1024;
constexpr uint64_t kMaxTotalPixels = 512ull * 1024 * 1024;

struct TGifSource {
    std::string_view Bytes;
    size_t Position = 0;
};

int ReadGifBytes(GifFileType* file, GifByteType* buffer, int wanted) {
    auto* source = static_cast<TGifSource*>(file->UserData);
    const size_t count =
        std::min<size_t>(static_cast<size_t>(wanted), source->Bytes.size() - source->Position);
    std::memcpy(buffer, source->Bytes.data() + source->Position, count);
    source->Position += count;
    return static_cast<int>(count);
}

struct TGifCloser {
    void operator()(GifFileType* file) const {
        int error = 0;
        DGifCloseFile(file, &error);
    }
};

}  // namespace

bool TGIFImage::Decode(std::string_view bytes) {
    TGifSource source{bytes};
    int error = 0;
    std::unique_ptr<GifFileType, TGifCloser> file(DGifOpen(&source, ReadGifBytes, &error));
    if (!file || file->SWidth <= 0 || file->SHeight <= 0) {
        return false;
    }
    int frames = 0;
    uint64_t pixels = 0;
    std::vector<GifPixelType> line;
    for (;;) {
        GifRecordType record;
        if (DGifGetRecordType(file.get(), &record) != GIF_OK) {
            return false;
        }
        if (record == TERMINATE_RECORD_TYPE) {
            break;
        }
        if (record == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(file.get()) != GIF_OK) {
                return false;
            }
            const int width = file->Image.Width;
            const int height = file->Image.Height;
            if (width <= 0 || height <= 0) {
                return false;
            }
            const uint64_t framePixels = uint64_t(width) * uint64_t(height);
            pixels += framePixels;
            if (framePixels > kMaxFramePixels || pixels > kMaxTotalPixels) {
                return false;
            }
            line.resize(static_cast<size_t>(width));
            for (int y = 0; y < height; ++y) {
                if (DGifGetLine(file.get(), line.data(), width) != GIF_OK) {
                    return false;
                }
            }
            ++frames;
        } else if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(file.get(), &code, &block) != GIF_OK) {
                return false;
            }
            while (block != nullptr) {
                if (DGifGetExtensionNext(file.get(), &block) != GIF_OK) {
                    return false;
                }
            }
        }
    }
    if (frames == 0) {
        return false;
    }
    SetSize(file->SWidth, file->SHeight);
    frameCount_ = frames;
    return true;
}

}  // namespace kestrio::doc
