// Tests of the picture classes: each format loads from a small picture built here and keeps
// its bytes; damaged data gives a stand-in that shows the invalid picture and keeps the
// bytes; an unregistered class is reported; the metafile's units-per-inch rule.
#include "document/graphics.h"

#include <cstdio>

#include <gtest/gtest.h>
#include <jpeglib.h>

#include "document/rv_style.h"

namespace kestrio::doc {
namespace {

// Builds tiny picture files byte by byte, little-endian, and feeds them to the loaders. The
// builders return whole files as strings, so a test can compare the kept bytes exactly or spoil
// one field at a known offset; changing a builder's layout therefore also means changing the
// offsets in the damaged-data cases. Most loads go through CreateGraphic, while tests that need
// accessors of one class call LoadFromBytes on it directly. The registry is shared by the whole
// process, so a class registered in one test stays for the next.
void Put16(std::string& out, uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// BITMAPINFOHEADER followed by the colour table and pixels.
std::string Dib(int width, int height, int bitCount, uint32_t compression,
                const std::string& palette, const std::string& pixels) {
    std::string dib;
    Put32(dib, 40);
    Put32(dib, static_cast<uint32_t>(width));
    // An icon image passes twice its visible height here, because its colour rows and mask rows
    // are counted together.
    Put32(dib, static_cast<uint32_t>(height));
    Put16(dib, 1);
    Put16(dib, bitCount);
    Put32(dib, compression);
    Put32(dib, static_cast<uint32_t>(pixels.size()));
    Put32(dib, 2835);
    Put32(dib, 2835);
    // A colour table entry takes four bytes, so the 8-byte palette of Bmp8Rle counts as 2 colours
    // and an empty one as 0.
    Put32(dib, static_cast<uint32_t>(palette.size() / 4));
    Put32(dib, 0);
    return dib + palette + pixels;
}

std::string BmpFile(const std::string& dib, size_t paletteBytes) {
    std::string file = "BM";
    Put32(file, static_cast<uint32_t>(14 + dib.size()));
    Put32(file, 0);
    // Pixels start after the 14-byte file header, the 40-byte info header and the palette: at 54
    // without a palette, at 62 with the 8-byte one. The palette must already be inside `dib`;
    // paletteBytes only moves this offset.
    Put32(file, static_cast<uint32_t>(14 + 40 + paletteBytes));
    return file + dib;
}

std::string Bmp24(int width, int height) {
    // Bitmap rows are padded to a multiple of four bytes: width 3 needs 9 bytes and gets 12, so
    // the 3 x 2 picture has 24 pixel bytes and the file 78.
    const int stride = (width * 3 + 3) / 4 * 4;
    return BmpFile(Dib(width, height, 24, 0, "", std::string(stride * height, '\x7F')), 0);
}

std::string Bmp8Rle() {
    // The length is given explicitly because the data contains zero bytes, at which a plain
    // literal conversion would stop.
    const std::string palette = std::string("\0\0\0\0\xFF\xFF\xFF\0", 8);
    // 4 x 2: a run of four, end of line, an absolute run of three (padded) and one, end.
    const std::string rle =
        std::string("\x04\x01\x00\x00\x00\x03\x00\x01\x00\x00\x01\x01\x00\x01", 14);
    return BmpFile(Dib(4, 2, 8, 1, palette, rle), palette.size());
}

std::string Jpeg(int width, int height) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    // With a null buffer jpeg_mem_dest lets the library allocate the output. The pointer and size
    // are final only after jpeg_finish_compress, and the caller has to free the memory, which
    // happens once it is copied into the string.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(width * 3, 0x80);
    // jpeg_write_scanlines advances next_scanline, which ends the loop; the same grey row is
    // written each time.
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string jpeg(reinterpret_cast<char*>(buffer), size);
    free(buffer);
    return jpeg;
}

// A 1 x 1 GIF: header, logical screen with a two-colour table, image, one LZW code block.
std::string Gif() {
    return std::string(
        "GIF89a\x01\x00\x01\x00\x80\x00\x00\xFF\xFF\xFF\x00\x00\x00"
        ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
        35);
}

// An icon with one 2 x 2 24-bit image (colour rows and mask rows).
std::string Ico() {
    const std::string pixels(8 * 2, '\x10');
    const std::string mask(4 * 2, '\0');
    // A 24-bit row of two pixels is 6 bytes padded to 8, and a mask row is padded to 4. The image
    // is thus 40 + 16 + 8 = 64 bytes, with height 4 standing for 2 visible rows.
    const std::string image = Dib(2, 4, 24, 0, "", pixels + mask);
    std::string ico;
    Put16(ico, 0);
    Put16(ico, 1);
    Put16(ico, 1);
    ico += std::string("\x02\x02\x00\x00", 4);
    Put16(ico, 1);
    Put16(ico, 24);
    Put32(ico, static_cast<uint32_t>(image.size()));
    // The image follows the 6-byte directory header and the single 16-byte entry, at offset 22.
    Put32(ico, 6 + 16);
    return ico + image;
}

// A metafile: the standard header, one record (SetBkMode) and the end record; with the
// placeable header in front when `inch` is given.
std::string Wmf(std::optional<int> inch) {
    std::string body;
    Put16(body, 1);
    Put16(body, 9);
    Put16(body, 0x300);
    // Metafile sizes are counted in 16-bit words: 18 header bytes, an 8-byte record and the 6-byte
    // end record make 16 words. The later 4 is the largest record, also in words.
    Put32(body, (18 + 8 + 6) / 2);
    Put16(body, 0);
    Put32(body, 4);
    Put16(body, 0);
    Put32(body, 4);  // SetBkMode: 4 words
    Put16(body, 0x0102);
    Put16(body, 1);
    Put32(body, 3);  // end of file
    Put16(body, 0);
    if (!inch) {
        return body;
    }
    std::string placeable;
    Put32(placeable, 0x9AC6CDD7);
    Put16(placeable, 0);
    Put16(placeable, 0);
    Put16(placeable, 0);
    Put16(placeable, 2880);
    Put16(placeable, 1440);
    Put16(placeable, static_cast<uint32_t>(*inch));
    Put32(placeable, 0);
    // The checksum is the XOR of the ten words before it, so it has to be computed after the
    // units-per-inch field is in place. Any value of `inch` then still gives a header that
    // matches; for 1440 the result is 0x5C51.
    uint16_t checksum = 0;
    for (size_t i = 0; i < 20; i += 2) {
        checksum ^= static_cast<uint16_t>(static_cast<unsigned char>(placeable[i]) |
                                          (static_cast<unsigned char>(placeable[i + 1]) << 8));
    }
    Put16(placeable, checksum);
    return placeable + body;
}

std::string Emf() {
    std::string header;
    Put32(header, 1);   // EMR_HEADER
    Put32(header, 88);  // record size
    for (int i = 0; i < 4; ++i) {
        Put32(header, 0);  // bounds
    }
    Put32(header, 0);
    Put32(header, 0);
    // The frame is in hundredths of a millimetre, so 2540 is one inch. At 96 pixels per inch the
    // expected size is 96 x 48.
    Put32(header, 2540);  // frame: 1 inch by half an inch
    Put32(header, 1270);
    Put32(header, 0x464D4520);
    Put32(header, 0x10000);
    Put32(header, 88 + 20);  // total bytes
    Put32(header, 2);        // records
    // Zero-fills the remaining header fields up to the 88 bytes declared as the record size; the
    // end record must start exactly there.
    header.resize(88, '\0');
    std::string eof;
    Put32(eof, 14);
    Put32(eof, 20);
    Put32(eof, 0);
    Put32(eof, 16);
    Put32(eof, 20);
    return header + eof;
}

struct TFixture {
    const char* ClassName;
    std::string Bytes;
    int Width;
    int Height;
};

std::vector<TFixture> ValidPictures() {
    // The placeable metafile spans 2880 x 1440 units at 1440 per inch, which is 2 x 1 inches or
    // 192 x 96 pixels. Without that header there is no extent to read, so 0 x 0 is expected
    // although loading succeeds.
    return {
        {"TBitmap", Bmp24(3, 2), 3, 2},
        {"TBitmap", Bmp8Rle(), 4, 2},
        {"TJPEGImage", Jpeg(17, 9), 17, 9},
        {"TGIFImage", Gif(), 1, 1},
        {"TIcon", Ico(), 2, 2},
        {"TMetafile", Wmf(1440), 192, 96},
        {"TMetafile", Wmf(std::nullopt), 0, 0},
        {"TMetafile", Emf(), 96, 48},
    };
}

TEST(GraphicsTest, EachClassLoadsAndKeepsItsBytes) {
    for (const auto& picture : ValidPictures()) {
        TGraphicLoadResult loaded = CreateGraphic(picture.ClassName, picture.Bytes, nullptr);
        ASSERT_EQ(loaded.Status, TGraphicLoadStatus::Loaded) << picture.ClassName;
        ASSERT_NE(loaded.Graphic, nullptr);
        EXPECT_EQ(loaded.Graphic->ClassName(), picture.ClassName);
        EXPECT_EQ(loaded.Graphic->Bytes(), picture.Bytes);
        EXPECT_EQ(loaded.Graphic->Width(), picture.Width) << picture.ClassName;
        EXPECT_EQ(loaded.Graphic->Height(), picture.Height) << picture.ClassName;
        std::unique_ptr<TGraphic> copy = loaded.Graphic->Clone();
        EXPECT_EQ(copy->ClassName(), picture.ClassName);
        EXPECT_EQ(copy->Bytes(), picture.Bytes);
    }
}

TEST(GraphicsTest, DamagedDataShowsTheInvalidPictureButKeepsTheBytes) {
    const TRVStyle sheet;
    // Takes the string by value, so each case spoils its own copy and the shared original stays
    // intact.
    auto withByte = [](std::string bytes, size_t at, char value) {
        bytes[at] = value;
        return bytes;
    };
    const std::string bmp = Bmp24(3, 2);
    const std::string rle = Bmp8Rle();
    const std::string jpeg = Jpeg(8, 8);
    const std::string wmf = Wmf(1440);
    // Each case breaks one thing. Offsets starting with 14 point into the info header. Writing
    // 0x10 at byte 11 turns the pixel offset 54 into 4150, far beyond the 78-byte file. In the RLE
    // file, nine bytes from the end is the count of the absolute run, so 3 becomes 64 with only 8
    // bytes left.
    const struct {
        const char* What;
        const char* ClassName;
        std::string Bytes;
    } cases[] = {
        {"empty", "TBitmap", ""},
        {"not a bmp", "TBitmap", "GIF89a and so on, but long enough to be read"},
        {"bmp short of a pixel byte", "TBitmap", bmp.substr(0, bmp.size() - 1)},
        {"bmp planes", "TBitmap", withByte(bmp, 14 + 12, 2)},
        {"bmp bit count", "TBitmap", withByte(bmp, 14 + 14, 3)},
        {"bmp pixel offset past end", "TBitmap", withByte(bmp, 11, 0x10)},
        {"bmp zero width", "TBitmap", withByte(bmp, 14 + 4, 0)},
        {"rle run past end", "TBitmap", withByte(rle, rle.size() - 9, 0x40)},
        {"rle on a 24-bit bitmap", "TBitmap", withByte(bmp, 14 + 16, 1)},
        {"jpeg cut in its header", "TJPEGImage", jpeg.substr(0, 40)},
        {"jpeg without its start", "TJPEGImage", jpeg.substr(2)},
        {"gif cut", "TGIFImage", Gif().substr(0, 20)},
        {"gif signature", "TGIFImage", withByte(Gif(), 0, 'J')},
        {"bmp as icon", "TIcon", bmp},
        {"icon image past end", "TIcon", Ico().substr(0, 40)},
        {"wmf checksum", "TMetafile", withByte(wmf, 20, 0)},
        {"wmf without end record", "TMetafile", wmf.substr(0, wmf.size() - 6)},
        {"emf record size", "TMetafile", withByte(Emf(), 88 + 4, 7)},
        {"jpeg data as metafile", "TMetafile", jpeg},
    };
    for (const auto& c : cases) {
        TGraphicLoadResult loaded = CreateGraphic(c.ClassName, c.Bytes, &sheet.InvalidPicture());
        EXPECT_EQ(loaded.Status, TGraphicLoadStatus::Invalid) << c.What;
        auto* standIn = dynamic_cast<TUnreadableGraphic*>(loaded.Graphic.get());
        ASSERT_NE(standIn, nullptr) << c.What;
        EXPECT_EQ(standIn->ClassName(), c.ClassName);
        EXPECT_EQ(standIn->Bytes(), c.Bytes) << c.What;
        ASSERT_NE(standIn->Shown(), nullptr);
        EXPECT_EQ(standIn->Shown()->Bytes(), sheet.InvalidPicture().Bytes());
        EXPECT_EQ(standIn->Clone()->Bytes(), c.Bytes);
    }
}

TEST(GraphicsTest, UnregisteredClassIsReported) {
    // The bytes are a valid GIF, which shows that the class name alone decides and the data is not
    // examined to find a format.
    TGraphicLoadResult loaded = CreateGraphic("TPngImage", Gif(), nullptr);
    EXPECT_EQ(loaded.Status, TGraphicLoadStatus::UnknownClass);
    EXPECT_EQ(loaded.Graphic, nullptr);
    EXPECT_EQ(CreateGraphicClass("tbitmap"), nullptr);  // class names are exact
    ASSERT_NE(CreateGraphicClass("TBitmap"), nullptr);
}

TEST(GraphicsTest, MetafileUnitsPerInchZeroBecome1440) {
    const struct {
        std::string Bytes;
        int Inch;
        int Width;
    } cases[] = {
        {Wmf(0), 1440, 192},
        {Wmf(2880), 2880, 96},
        {Wmf(std::nullopt), 1440, 0},
    };
    // The same 2880-unit width is 2 inches at 1440 per inch and 1 inch at 2880, hence 192 and 96
    // pixels. A stored 0 is treated as 1440 and gives 192 again.
    for (const auto& c : cases) {
        TMetafile metafile;
        ASSERT_TRUE(metafile.LoadFromBytes(c.Bytes));
        EXPECT_EQ(metafile.Inch(), c.Inch);
        EXPECT_EQ(metafile.Width(), c.Width);
        EXPECT_FALSE(metafile.Enhanced());
        EXPECT_EQ(metafile.Bytes(), c.Bytes);  // the stored header is not rewritten
    }
    TMetafile enhanced;
    ASSERT_TRUE(enhanced.LoadFromBytes(Emf()));
    EXPECT_TRUE(enhanced.Enhanced());
}

TEST(GraphicsTest, RegistryOffersGifAsAFileFormatAndTakesNewClasses) {
    auto& registry = TGraphicClassRegistry::Instance();
    // This pointer is used only before the Register calls below, which may move the entries.
    const TGraphicClassInfo* gif = registry.Find("TGIFImage");
    ASSERT_NE(gif, nullptr);
    EXPECT_EQ(gif->FileExtension, "gif");
    EXPECT_EQ(gif->Description, "Gif Image");

    registry.Register({"TTestPicture", [] { return std::make_unique<TBitmap>(); }, "", ""});
    EXPECT_NE(CreateGraphicClass("TTestPicture"), nullptr);
    // Counted after the first registration, so the check also holds when the test is repeated in
    // one process and the name is already there.
    const size_t count = registry.Classes().size();
    registry.Register({"TTestPicture", [] { return std::make_unique<TIcon>(); }, "", ""});
    EXPECT_EQ(registry.Classes().size(), count);
    EXPECT_EQ(CreateGraphicClass("TTestPicture")->ClassName(), "TIcon");
}

TEST(GraphicsTest, StyleSheetInvalidPictureIsAReadableBitmap) {
    const TRVStyle sheet;
    // Reloading into a concrete TBitmap gives access to BitCount, which the base class does not
    // offer.
    TBitmap copy;
    ASSERT_TRUE(copy.LoadFromBytes(sheet.InvalidPicture().Bytes()));
    EXPECT_EQ(sheet.InvalidPicture().ClassName(), "TBitmap");
    EXPECT_EQ(copy.Width(), 16);
    EXPECT_EQ(copy.Height(), 16);
    EXPECT_EQ(copy.BitCount(), 24);
}

}  // namespace
}  // namespace kestrio::doc
