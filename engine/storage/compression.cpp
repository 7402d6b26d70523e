// zlib deflate and inflate with the engine's output sizing: the output starts at an
// estimate rounded up to 256 bytes and grows whenever zlib fills it.
#include "engine/storage/compression.h"

#include <zlib.h>

#include <limits>

#include "engine/storage/engine_error.h"

namespace kestrio::engine {

namespace {

constexpr size_t kRounding = 256;

size_t RoundUp256(size_t n) {
    return (n + kRounding - 1) / kRounding * kRounding;
}

// zlib counts in 32-bit units; larger runs are never asked for by the file layer.
bool FitsZlib(size_t n) {
    return n <= std::numeric_limits<uInt>::max();
}

}  // namespace

std::vector<uint8_t> CompressBytes(const void* data, size_t size, int level) {
    if (!FitsZlib(size))
        RaiseEngineError(VAROZI_COMPRESS);
    z_stream stream{};
    if (deflateInit(&stream, level) != Z_OK)
        RaiseEngineError(VAROZI_COMPRESS);
    std::vector<uint8_t> out(RoundUp256(size + size / 10 + 12));
    stream.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    stream.avail_in = static_cast<uInt>(size);
    int rc;
    for (;;) {
        stream.next_out = out.data() + stream.total_out;
        stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
        rc = deflate(&stream, Z_FINISH);
        if (rc == Z_STREAM_END)
            break;
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            break;
        if (stream.avail_out == 0) {
            out.resize(out.size() + kRounding);
        } else if (rc == Z_BUF_ERROR) {
            break;  // no progress possible
        }
    }
    const size_t produced = stream.total_out;
    deflateEnd(&stream);
    if (rc != Z_STREAM_END)
        RaiseEngineError(VAROZI_COMPRESS);
    out.resize(produced);
    return out;
}

std::vector<uint8_t> DecompressBytes(const void* data, size_t size, size_t sizeLimit) {
    if (!FitsZlib(size))
        RaiseEngineError(VAROZI_UNCOMPRESS);
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        RaiseEngineError(VAROZI_UNCOMPRESS);
    const size_t step = RoundUp256(size == 0 ? 1 : size);
    std::vector<uint8_t> out(step);
    stream.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    stream.avail_in = static_cast<uInt>(size);
    int rc;
    for (;;) {
        stream.next_out = out.data() + stream.total_out;
        stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
        rc = inflate(&stream, Z_NO_FLUSH);
        if (rc == Z_STREAM_END)
            break;
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            break;
        if (stream.avail_out == 0) {
            if (out.size() > sizeLimit) {
                rc = Z_MEM_ERROR;  // more than the caller said the stream holds
                break;
            }
            out.resize(out.size() + step);
        } else if (stream.avail_in == 0) {
            rc = Z_DATA_ERROR;  // the input ended inside the stream
            break;
        }
    }
    const size_t produced = stream.total_out;
    inflateEnd(&stream);
    if (rc != Z_STREAM_END || produced > sizeLimit)
        RaiseEngineError(VAROZI_UNCOMPRESS);
    out.resize(produced);
    return out;
}

}  // namespace kestrio::engine
