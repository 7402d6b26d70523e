// TJPEGImage: the JPEG data is decoded with libjpeg, scan line by scan line, to make sure it
// can be shown; only the size is kept.
#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "document/graphics.h"

namespace kestrio::doc {

namespace {

// Pictures larger than this are checked up to the start of decompression only, so that a
// small file claiming an enormous picture cannot stall the reader.
constexpr uint64_t kMaxDecodedPixels = 64ull * 1024 * 1024;

struct TJpegErrorManager {
    jpeg_error_mgr Base;
    std::jmp_buf Jump;
};

extern "C" void JpegErrorExit(j_common_ptr info) {
    auto* manager = reinterpret_cast<TJpegErrorManager*>(info->err);
    std::longjmp(manager->Jump, 1);
}

extern "C" void JpegOutputMessage(j_common_ptr) {}

// Only plain C objects live in this frame: longjmp skips destructors.
bool DecodeJpeg(const unsigned char* data, unsigned long size, unsigned char* rowBuffer,
                size_t rowBufferSize, JDIMENSION* width, JDIMENSION* height) {
    jpeg_decompress_struct info;
    TJpegErrorManager errors;
    info.err = jpeg_std_error(&errors.Base);
    errors.Base.error_exit = JpegErrorExit;
    errors.Base.output_message = JpegOutputMessage;
    if (setjmp(errors.Jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, const_cast<unsigned char*>(data), size);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    *width = info.image_width;
    *height = info.image_height;
    if (rowBuffer == nullptr) {  // size query only
        jpeg_destroy_decompress(&info);
        return true;
    }
    jpeg_start_decompress(&info);
    const size_t rowBytes = static_cast<size_t>(info.output_width) * info.output_components;
    if (rowBytes > rowBufferSize ||
        uint64_t{info.output_width} * info.output_height > kMaxDecodedPixels) {
        jpeg_destroy_decompress(&info);
        return true;  // header and tables were good; the pixels are not walked
    }
    JSAMPROW row = rowBuffer;
    while (info.output_scanline < info.output_height) {
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

}  // namespace

bool TJPEGImage::Decode(std::string_view bytes) {
    if (bytes.size() < 4) {
        return false;
    }
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    JDIMENSION width = 0;
    JDIMENSION height = 0;
    if (!DecodeJpeg(data, bytes.size(), nullptr, 0, &width, &height)) {
        return false;
    }
    // Room for one output row of up to four components.
    std::vector<unsigned char> row(static_cast<size_t>(width) * 4 + 16);
    if (!DecodeJpeg(data, bytes.size(), row.data(), row.size(), &width, &height)) {
        return false;
    }
    SetSize(static_cast<int>(width), static_cast<int>(height));
    return true;
}

}  // namespace kestrio::doc
