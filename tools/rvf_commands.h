// The RVF commands of kestrio-admin: rvf-dump (a stream as JSON), rvf-text (its plain
// text), rvf-roundtrip (read, then write the whole document with chosen options), and
// rvf-to-rtf / rtf-to-rvf (conversion between RVF and RTF).
// Streams are read as the article editor reads them: its style sheet, options and tags.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

namespace kestrio::tools {

// Exit codes: 0 done, 1 the stream does not read (or cannot be written), 2 bad arguments.
int RvfDump(const std::string& path, std::ostream& out, std::ostream& err);
int RvfText(const std::string& path, std::ostream& out, std::ostream& err);
int RvfRoundTrip(const std::string& input, const std::string& output, uint32_t rvfOptions,
                 std::ostream& err);
// RVF -> RTF, and RTF -> RVF written as the article editor posts it (options 0x3F43).
int RvfToRtf(const std::string& input, const std::string& output, std::ostream& err);
int RtfToRvf(const std::string& input, const std::string& output, std::ostream& err);

// The three subcommands registered on the tool's application.
class TRvfCommands {
  public:
    explicit TRvfCommands(CLI::App& app);
    bool Parsed() const;
    int Run() const;

  private:
    CLI::App* dump_;
    CLI::App* text_;
    CLI::App* roundTrip_;
    CLI::App* toRtf_;
    CLI::App* fromRtf_;
    std::string input_;
    std::string output_;
    std::string options_ = "0x3F43";
};

}  // namespace kestrio::tools
