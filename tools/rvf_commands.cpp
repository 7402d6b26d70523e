// The RVF commands of kestrio-admin over the document library.

#include "tools/rvf_commands.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "document/default_style_sheet.h"
#include "document/document_dump.h"
#include "document/plain_text.h"
#include "document/rtf_reader.h"
#include "document/rtf_writer.h"
#include "document/rv_data.h"
#include "document/rv_style.h"
#include "platform/text/code_page.h"

namespace kestrio::tools {

namespace {

using namespace kestrio::doc;

// Loads an RVF or RTF file into a document object and gives it out again as RVF, RTF, JSON or
// plain text. The command functions share one path: fill a TLoadedDocument, return an exit code
// with a message if that fails, then produce the output. TRvfCommands puts them on the command
// line: its constructor binds the options to its members, CLI11 fills these while parsing, and Run
// passes them to the function of the chosen subcommand. Run therefore makes sense only after
// parsing, and only when Parsed() is true.
constexpr int kUnreadable = 1;
constexpr int kBadArguments = 2;

// A document read from a file as the article editor reads its field.
struct TLoadedDocument {
    // Must stay declared before Data, whose settings hold a plain pointer to this style sheet.
    // Members are destroyed in reverse order, so the style sheet outlives the document using it.
    std::unique_ptr<TRVStyle> Style = CreateArticleStyleSheet();
    TCustomRVData Data;
    TRVLayoutInfo Layout;
    TRVBackground Background;
    // Reading an RVF stream may replace this. ReadRTF is not given the colour, so a document
    // converted from RTF is written with clWindow.
    TColor Color = clWindow;
};

// 0 when loaded; otherwise the exit code, with the message written to `err`.
int Load(const std::string& path, TLoadedDocument& document, std::ostream& err) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        err << "kestrio-admin: cannot open " << path << "\n";
        return kBadArguments;
    }
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. Stream buffer iterators take every byte as it is, white space included.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // These settings have to be in place before ReadRVF, which reads the stream under them.
    document.Data.OwnSettings().Style = document.Style.get();
    document.Data.OwnSettings().Options = rvoTagsArePChars;
    document.Data.OwnSettings().RVFOptions = kArticleRVFOptions;
    // Items read before the fault stay in Data, so the count in the message tells how far reading
    // got.
    if (!document.Data.ReadRVF(bytes, &document.Color, &document.Layout, &document.Background)) {
        err << "kestrio-admin: " << path
            << " is not a readable RVF stream: reading stopped at a malformed or incomplete "
               "record after "
            << document.Data.ItemCount() << " item(s)\n";
        return kUnreadable;
    }
    return 0;
}

// A file that does not open gives an empty string, the same as an empty file, so the caller has to
// look at `opened` to tell them apart.
std::string ReadFile(const std::string& path, bool& opened) {
    std::ifstream in(path, std::ios::binary);
    opened = static_cast<bool>(in);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int WriteFile(const std::string& path, const std::string& bytes, std::ostream& err) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in its fail state and the write then does nothing, so this
    // one test also catches a path that cannot be opened.
    if (!out) {
        err << "kestrio-admin: cannot write " << path << "\n";
        return kBadArguments;
    }
    return 0;
}

}  // namespace

int RvfToRtf(const std::string& input, const std::string& output, std::ostream& err) {
    TLoadedDocument document;
    // Any code but 0 ends the command here, before the output is opened, so an existing output
    // file keeps its content when the input does not load.
    if (int code = Load(input, document, err)) {
        return code;
    }
    return WriteFile(output, WriteRTF(document.Data), err);
}

int RtfToRvf(const std::string& input, const std::string& output, std::ostream& err) {
    bool opened = false;
    std::string rtf = ReadFile(input, opened);
    if (!opened) {
        err << "kestrio-admin: cannot open " << input << "\n";
        return kBadArguments;
    }
    TLoadedDocument document;
    document.Data.OwnSettings().Style = document.Style.get();
    document.Data.OwnSettings().Options = rvoTagsArePChars;
    document.Data.OwnSettings().RVFOptions = kArticleRVFOptions;
    // Only Data is filled from RTF. The layout and background written below are the
    // default-constructed ones.
    if (!ReadRTF(document.Data, rtf)) {
        err << "kestrio-admin: " << input << " is not a readable RTF stream\n";
        return kUnreadable;
    }
    std::string bytes;
    // The stream is built in memory first, so a document that cannot be written leaves the output
    // file untouched.
    if (!document.Data.WriteRVF(bytes, false, &document.Layout, &document.Background,
                                document.Color)) {
        err << "kestrio-admin: the document read from " << input << " cannot be written\n";
        return kUnreadable;
    }
    return WriteFile(output, bytes, err);
}

int RvfDump(const std::string& path, std::ostream& out, std::ostream& err) {
    TLoadedDocument document;
    if (int code = Load(path, document, err)) {
        return code;
    }
    nlohmann::json dump = DumpDocument(document.Data);
    // Layout and background are kept beside the document data, not in it, so they are added to the
    // dump as keys of their own.
    dump["layout"] = DumpLayout(document.Layout);
    dump["background"] = DumpBackground(document.Background, document.Color);
    out << dump.dump(2) << "\n";
    return 0;
}

int RvfText(const std::string& path, std::ostream& out, std::ostream& err) {
    TLoadedDocument document;
    if (int code = Load(path, document, err)) {
        return code;
    }
    out << text::Utf16ToUtf8(DocumentAsPlainText(document.Data)) << "\n";
    return 0;
}

int RvfRoundTrip(const std::string& input, const std::string& output, uint32_t rvfOptions,
                 std::ostream& err) {
    TLoadedDocument document;
    if (int code = Load(input, document, err)) {
        return code;
    }
    // Replaced between reading and writing: the input is always read with the article options, and
    // the caller's value affects only the written stream.
    document.Data.OwnSettings().RVFOptions = rvfOptions;
    std::string bytes;
    if (!document.Data.WriteRVF(bytes, false, &document.Layout, &document.Background,
                                document.Color)) {
        err << "kestrio-admin: the document read from " << input << " cannot be written\n";
        return kUnreadable;
    }
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        err << "kestrio-admin: cannot write " << output << "\n";
        return kBadArguments;
    }
    return 0;
}

// The subcommands share input_ and output_, which works because each command needs one input and
// at most one output. CLI11 keeps references to these members and the application owns the
// subcommands, so this object must stay where it is until parsing is done, and the application
// must outlive it.
TRvfCommands::TRvfCommands(CLI::App& app) {
    dump_ = app.add_subcommand("rvf-dump", "Print an RVF stream as JSON");
    dump_->add_option("FILE", input_, "RVF file")->required();
    text_ = app.add_subcommand("rvf-text", "Print the plain text of an RVF stream");
    text_->add_option("FILE", input_, "RVF file")->required();
    roundTrip_ = app.add_subcommand("rvf-roundtrip", "Read an RVF stream and write it again");
    roundTrip_->add_option("IN", input_, "RVF file to read")->required();
    roundTrip_->add_option("OUT", output_, "RVF file to write")->required();
    toRtf_ = app.add_subcommand("rvf-to-rtf", "Convert an RVF stream to RTF");
    toRtf_->add_option("IN", input_, "RVF file to read")->required();
    toRtf_->add_option("OUT", output_, "RTF file to write")->required();
    fromRtf_ = app.add_subcommand("rtf-to-rvf", "Convert an RTF file to an RVF stream");
    fromRtf_->add_option("IN", input_, "RTF file to read")->required();
    fromRtf_->add_option("OUT", output_, "RVF file to write")->required();
    roundTrip_->add_option("--options", options_, "RVFOptions of the write (default 0x3F43)");
}

bool TRvfCommands::Parsed() const {
    return dump_->parsed() || text_->parsed() || roundTrip_->parsed() || toRtf_->parsed() ||
           fromRtf_->parsed();
}

int TRvfCommands::Run() const {
    if (dump_->parsed()) {
        return RvfDump(input_, std::cout, std::cerr);
    }
    if (text_->parsed()) {
        return RvfText(input_, std::cout, std::cerr);
    }
    if (toRtf_->parsed()) {
        return RvfToRtf(input_, output_, std::cerr);
    }
    if (fromRtf_->parsed()) {
        return RtfToRvf(input_, output_, std::cerr);
    }
    // Round trip is what remains when none of the four tests above matched; it alone uses
    // options_.
    uint32_t options = 0;
    try {
        size_t used = 0;
        // Base 0 lets the prefix choose the base: 0x3F43 is read as hexadecimal 16195, 010 as
        // octal 8.
        unsigned long parsed = std::stoul(options_, &used, 0);
        // stoul stops quietly at the first character it cannot use, so "12x" would pass as 12
        // without the length check. The upper limit matters where unsigned long has 64 bits. The
        // throw joins stoul's own exceptions in the handler below.
        if (used != options_.size() || parsed > 0xFFFFFFFFul) {
            throw std::invalid_argument(options_);
        }
        options = static_cast<uint32_t>(parsed);
    } catch (const std::exception&) {
        std::cerr << "kestrio-admin: --options: not a number: " << options_ << "\n";
        return kBadArguments;
    }
    return RvfRoundTrip(input_, output_, options, std::cerr);
}

}  // namespace kestrio::tools
