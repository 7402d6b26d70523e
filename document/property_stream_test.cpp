// Tests of the property-stream writer and reader: tag choice, every value kind in both
// directions, identifiers, the buffered writer's patched lengths, and malformed input.
#include "document/property_stream.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace kestrio::doc {
namespace {

// Each test turns values into bytes, compares those bytes with a hand-written stream, and reads
// them back or feeds broken bytes to the reader. Written runs a callback on a fresh writer and
// flushes before it returns the string, while Raw and Bytes build the expected or malformed input.
// The reader walks a view, so the string behind it has to outlive the reader; that is why streams
// are held in named variables or literals instead of being passed as temporaries.
std::string Written(const std::function<void(TPropertyWriter&)>& write) {
    std::string out;
    TPropertyWriter writer(out);
    write(writer);
    writer.Flush();
    return out;
}

// A literal that may hold NUL bytes.
template <size_t N>
std::string Raw(const char (&literal)[N]) {
    // N counts the terminating NUL, so N - 1 drops it and keeps the NULs inside the literal.
    // Building the string from the pointer alone would stop at the first of them.
    return std::string(literal, N - 1);
}

// Takes ints so that values such as 0xFE can be listed without a cast; each is narrowed to one
// byte.
std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int v : values) {
        bytes.push_back(static_cast<char>(v));
    }
    return bytes;
}

// The values sit on both sides of each range limit, such as 127 and 128 or -128 and -129. Size is
// the tag byte plus a payload of 1, 2, 4 or 8 bytes.
TEST(PropertyStreamTest, IntegersUseTheSmallestTagAndReadBack) {
    const struct {
        int64_t Value;
        uint8_t Tag;
        size_t Size;
    } cases[] = {
        {0, vaInt8, 2},          {127, vaInt8, 2},        {-128, vaInt8, 2},
        {128, vaInt16, 3},       {-129, vaInt16, 3},      {32767, vaInt16, 3},
        {-32768, vaInt16, 3},    {32768, vaInt32, 5},     {-32769, vaInt32, 5},
        {INT32_MAX, vaInt32, 5}, {INT32_MIN, vaInt32, 5}, {int64_t{1} << 40, vaInt64, 9},
        {INT64_MIN, vaInt64, 9},
    };
    for (const auto& c : cases) {
        const std::string bytes = Written([&](auto& w) { w.WriteInteger(c.Value); });
        // ASSERT rather than EXPECT: a wrong size ends the test before bytes[0] is looked at.
        ASSERT_EQ(bytes.size(), c.Size) << c.Value;
        EXPECT_EQ(static_cast<uint8_t>(bytes[0]), c.Tag) << c.Value;
        TPropertyReader reader(bytes);
        EXPECT_EQ(reader.ReadInteger(), c.Value);
        EXPECT_TRUE(reader.AtEnd());
    }
    // -2 is FE in two's complement, and 1000 is 0x03E8, stored low byte first as E8 03.
    EXPECT_EQ(Written([](auto& w) { w.WriteInteger(-2); }), Bytes({2, 0xFE}));
    EXPECT_EQ(Written([](auto& w) { w.WriteInteger(1000); }), Bytes({3, 0xE8, 0x03}));
}

TEST(PropertyStreamTest, StringsPickTheirTagFromTheirContent) {
    const std::string longAscii(300, 'x');
    // "中文" in the system ANSI code page (936) and in UTF-8.
    const std::string gbk = "\xD6\xD0\xCE\xC4";
    const std::string utf8 = "\xE4\xB8\xAD\xE6\x96\x87";

    // The literal is split after the length because A is a hex digit: written in one piece, the
    // escape \x05 would swallow it.
    EXPECT_EQ(Written([](auto& w) { w.WriteString("Arial"); }),
              "\x06\x05"
              "Arial");
    const std::string lString = Written([&](auto& w) { w.WriteString(longAscii); });
    // 300 is over the 255 a one-byte length can hold, so tag 12 is used with the four-byte length
    // 0x0000012C.
    EXPECT_EQ(lString, Bytes({12, 0x2C, 0x01, 0, 0}) + longAscii);
    // The length is that of the converted text: four ANSI bytes become six in UTF-8.
    EXPECT_EQ(Written([&](auto& w) { w.WriteString(gbk); }), Bytes({20, 6, 0, 0, 0}) + utf8);

    // The choice compares UTF-8 bytes with two bytes per unit. "Arial" gives 5 against 10 and is
    // plain ASCII, so tag 6. The two Chinese characters give 6 against 4, so tag 18. The accented
    // text gives 4 against 6, so tag 20.
    EXPECT_EQ(Written([](auto& w) { w.WriteWideString(u"Arial"); }),
              "\x06\x05"
              "Arial");
    // UTF-8 not shorter than two bytes per unit: stored as UTF-16.
    EXPECT_EQ(Written([](auto& w) { w.WriteWideString(u"中文"); }),
              Bytes({18, 2, 0, 0, 0, 0x2D, 0x4E, 0x87, 0x65}));
    // Mostly ASCII with one accented letter: UTF-8 is shorter, so tag 20.
    EXPECT_EQ(Written([](auto& w) { w.WriteWideString(u"ab\u00E9"); }),
              Bytes({20, 4, 0, 0, 0, 'a', 'b', 0xC3, 0xA9}));

    // The same text is stored once under tag 20 and once under tag 18, and both string readers
    // must accept either. A read consumes the value, hence a new reader for each.
    for (const std::string& stored : {Written([&](auto& w) { w.WriteString(gbk); }),
                                      Written([](auto& w) { w.WriteWideString(u"中文"); })}) {
        TPropertyReader asAnsi(stored);
        EXPECT_EQ(asAnsi.ReadString(), gbk);
        TPropertyReader asWide(stored);
        EXPECT_EQ(asWide.ReadWideString(), u"中文");
    }
    TPropertyReader longReader(lString);
    EXPECT_EQ(longReader.ReadString(), longAscii);
}

TEST(PropertyStreamTest, EveryValueKindRoundTrips) {
    std::vector<TPropertyValue> values;
    auto add = [&](TValueType type) -> TPropertyValue& {
        values.emplace_back().Type = type;
        return values.back();
    };
    add(vaInt8).Integer = -5;
    add(vaInt16).Integer = 12345;
    add(vaInt32).Integer = -1234567;
    add(vaInt64).Integer = int64_t{1} << 50;
    add(vaExtended).Float = -2.25;
    // Below the smallest normal double, about 2.2e-308, but within the wider exponent range of the
    // 10-byte format, so the mantissa has to be shifted in both directions.
    add(vaExtended).Float = 1e-310;  // a subnormal double
    // Infinity has the reserved all-ones exponent, which the ordinary exponent conversion does not
    // cover.
    add(vaExtended).Float = std::numeric_limits<double>::infinity();
    add(vaString).Bytes = "short";
    // Long enough to need more than 16 bits of length and to run through the 4096-byte write
    // buffer many times.
    add(vaLString).Bytes = std::string(70000, 'L');
    add(vaIdent).Bytes = "clGreen";
    add(vaFalse);
    add(vaTrue);
    // The explicit length of 4 is needed because the data begins with a NUL.
    add(vaBinary).Bytes = std::string("\0\1\2\xFF", 4);
    add(vaSet).Members = {"fsBold", "fsUnderline"};
    add(vaNil);
    add(vaWString).Wide = u"\u4E2D\u6587";
    add(vaUTF8String).Bytes = "\xE4\xB8\xAD";
    TPropertyValue& list = add(vaList);
    list.List.emplace_back().Type = vaTrue;
    list.List.emplace_back().Type = vaInt8;
    TPropertyValue& collection = add(vaCollection);
    // The second item stays without properties, so an empty item has to survive as well.
    collection.Items.resize(2);
    collection.Items[0].push_back({"Size", values[0]});
    collection.Items[0].push_back({"Nested", list});

    const std::string stream = Written([&](auto& w) {
        for (const auto& v : values) {
            w.WriteValue(v);
        }
    });
    TPropertyReader reader(stream);
    for (const auto& expected : values) {
        EXPECT_EQ(reader.ReadValue(), expected) << "tag " << int(expected.Type);
    }
    // Holds only if each value consumed exactly its own bytes, with none left over.
    EXPECT_TRUE(reader.AtEnd());
    // Written back from what was read, the stream is the same, byte for byte.
    TPropertyReader again(stream);
    std::string rewritten = Written([&](auto& w) {
        while (!again.AtEnd()) {
            w.WriteValue(again.ReadValue());
        }
    });
    EXPECT_EQ(rewritten, stream);
}

TEST(PropertyStreamTest, ExtendedFloatLayout) {
    // 1.5 has the mantissa C000000000000000 with its leading 1 stored explicitly, and the exponent
    // 16383, or 3FFF. Low byte first, that puts C0 last among the eight mantissa bytes, followed
    // by FF 3F. Negative zero sets nothing but the sign, the top bit of the last byte.
    EXPECT_EQ(Written([](auto& w) { w.WriteFloat(1.5); }),
              Bytes({5, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x3F}));
    EXPECT_EQ(Written([](auto& w) { w.WriteFloat(-0.0); }),
              Bytes({5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80}));
}

TEST(PropertyStreamTest, ColoursCharsetsAndCursorsUseTheirNames) {
    EXPECT_EQ(Written([](auto& w) { w.WriteColor(clGreen); }),
              "\x07\x07"
              "clGreen");
    EXPECT_EQ(Written([](auto& w) { w.WriteColor(clNone); }),
              "\x07\x06"
              "clNone");
    EXPECT_EQ(Written([](auto& w) { w.WriteColor(clWindowText); }),
              "\x07\x0C"
              "clWindowText");
    // 13209 is 0x3399 and has no identifier, so it falls back to the smallest integer tag, low
    // byte first.
    EXPECT_EQ(Written([](auto& w) { w.WriteColor(13209); }), Bytes({3, 0x99, 0x33}));
    EXPECT_EQ(Written([](auto& w) { w.WriteCharset(134); }),
              "\x07\x0E"
              "GB2312_CHARSET");
    EXPECT_EQ(Written([](auto& w) { w.WriteCharset(99); }), Bytes({2, 99}));
    // A value with two names takes the first.
    EXPECT_EQ(Written([](auto& w) { w.WriteCursor(-22); }),
              "\x07\x09"
              "crSizeAll");
    EXPECT_EQ(Written([](auto& w) { w.WriteCursor(101); }), Bytes({2, 101}));

    const std::string colourBytes =
        Raw("\x07\x06"
            "clNone"
            "\x07\x05"
            "clRed"
            "\x04\x0D\x00\x00\xFF");
    TPropertyReader colours(colourBytes);
    EXPECT_EQ(colours.ReadColor(), clNone);
    EXPECT_EQ(colours.ReadColor(), clRed);
    EXPECT_EQ(colours.ReadColor(), clHighlight);  // 0xFF00000D as a plain integer
    // The second name for -22, which WriteCursor does not choose, must still be understood when
    // read.
    TPropertyReader cursor(
        "\x07\x06"
        "crSize");
    EXPECT_EQ(cursor.ReadCursor(), -22);
}

TEST(PropertyStreamTest, LengthsArePatchedAcrossTheWriteBuffer) {
    const std::string payload(5000, 'p');
    // The writer appends, so the positions it patches count these six bytes too.
    std::string out = "prefix";
    {
        // The inner scope destroys the writer, which flushes it. A reader made earlier would view
        // an incomplete string.
        TPropertyWriter writer(out);
        // With the tag at offset 4090 of the written bytes, the four length bytes take 4091 to
        // 4094, just inside a 4096-byte buffer. The payload cannot fit behind them, so the patch
        // must find its place after the bytes have moved on to the output.
        writer.WriteBytes(std::string(4090, 'a'));  // the length lands at the buffer's end
        const size_t token = writer.BeginBinary();
        writer.WriteBytes(payload);
        writer.EndBinary(token);
        // Shows that patching leaves the write position at the end of the stream.
        writer.WriteBool(true);
    }
    TPropertyReader reader(out);
    reader.ReadBytes(6 + 4090);
    EXPECT_EQ(reader.ReadBinary(), payload);
    EXPECT_TRUE(reader.ReadBool());
    EXPECT_TRUE(reader.AtEnd());
}

TEST(PropertyStreamTest, ComponentHeaderRoundTripsAndSkipsFilerFlags) {
    const std::string stream = Written([](auto& w) {
        w.WriteSignature();
        w.WriteComponentHeader("TRVTableSW", "");
        w.WriteIntegerProperty("T.CellPadding", 4);
        w.WriteComponentEnd();
    });
    EXPECT_EQ(stream.substr(0, 4), "TPF0");
    TPropertyReader reader(stream);
    reader.ReadSignature();
    // Both names start as "x" so that the empty component name is seen to be stored, not merely
    // left alone.
    std::string className = "x";
    std::string name = "x";
    reader.ReadComponentHeader(className, name);
    EXPECT_EQ(className, "TRVTableSW");
    EXPECT_EQ(name, "");
    EXPECT_EQ(reader.ReadPropertyName(), "T.CellPadding");
    EXPECT_EQ(reader.ReadInteger(), 4);
    // WriteComponentEnd wrote two list ends, one for the properties and one for the children, so
    // two are read.
    reader.ReadListEnd();
    reader.ReadListEnd();
    EXPECT_TRUE(reader.AtEnd());

    // F2 is the flags byte and 02 03 the tagged integer 3 that goes with it. The reader must pass
    // over both to reach the class name of length 2, "TD", and the empty component name.
    const std::string flaggedBytes = Raw("\xF2\x02\x03\x02TD\x00");
    TPropertyReader flagged(flaggedBytes);
    flagged.ReadComponentHeader(className, name);
    EXPECT_EQ(className, "TD");
}

TEST(PropertyStreamTest, MalformedValuesRaise) {
    constexpr std::string_view kNames[] = {"fsBold", "fsItalic"};
    // Lengths and ranges are tried just past what is allowed: the charset is 256, and the int64 is
    // 4294967296, one more than 32 bits hold even unsigned. The wide string claims 0x7FFFFFFF
    // units, so doubling that for a byte count must not overflow. The nested lists are 10000
    // openings in a row, which must end in an exception and not exhaust the call stack.
    const struct {
        const char* What;
        std::string Bytes;
        std::function<void(TPropertyReader&)> Read;
    } cases[] = {
        {"empty", "", [](auto& r) { r.ReadInteger(); }},
        {"cut integer", Bytes({4, 1, 2}), [](auto& r) { r.ReadInteger(); }},
        {"string as integer", "\x06\x01x", [](auto& r) { r.ReadInteger(); }},
        {"cut string",
         "\x06\x05"
         "abc",
         [](auto& r) { r.ReadString(); }},
        {"negative length", Bytes({12, 0xFF, 0xFF, 0xFF, 0xFF}), [](auto& r) { r.ReadString(); }},
        {"huge wide string", Bytes({18, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0}),
         [](auto& r) { r.ReadWideString(); }},
        {"unknown tag", Bytes({15, 0}), [](auto& r) { r.ReadValue(); }},
        {"unknown set member",
         Raw("\x0B\x05"
             "fsFoo"
             "\x00"),
         [&](auto& r) { r.ReadSet(kNames); }},
        {"unterminated set",
         "\x0B\x06"
         "fsBold",
         [&](auto& r) { r.ReadSet(kNames); }},
        {"unknown enum value",
         "\x07\x05"
         "fsFoo",
         [&](auto& r) { r.ReadEnum(kNames); }},
        {"unknown colour",
         "\x07\x06"
         "clPink",
         [](auto& r) { r.ReadColor(); }},
        {"charset out of range", Bytes({3, 0, 1}), [](auto& r) { r.ReadCharset(); }},
        {"int64 as int32", Bytes({19, 0, 0, 0, 0, 1, 0, 0, 0}), [](auto& r) { r.ReadInt32(); }},
        {"not a boolean", Bytes({2, 1}), [](auto& r) { r.ReadBool(); }},
        {"open list", Bytes({1, 2, 1}), [](auto& r) { r.ReadValue(); }},
        {"deep nesting", std::string(10000, '\x01'), [](auto& r) { r.ReadValue(); }},
        {"bad signature", "TPF1", [](auto& r) { r.ReadSignature(); }},
        {"short signature", "TP", [](auto& r) { r.ReadSignature(); }},
    };
    for (const auto& c : cases) {
        TPropertyReader reader(c.Bytes);
        // EXPECT keeps the loop going after a failure, and What says which case it was.
        EXPECT_THROW(c.Read(reader), EPropertyStreamError) << c.What;
    }
}

}  // namespace
}  // namespace kestrio::doc
