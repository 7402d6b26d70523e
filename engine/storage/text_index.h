// The full-text word index ("Sys Text", slot 32): its parameters, word extraction, and the
// keys of one text value.
//
// The parameters are a stop-word list and two 256-bit character sets (space characters end a
// word, include characters make it up, every other byte is skipped). They live in a chain of
// raw pages (type 4) from the slot's parameter-chain page: u32 number of stop words, each as
// u32 length and its bytes, then u32 32 and the space set, u32 32 and the include set. Values
// are packed into the 4083-byte data areas; a value that would not end within a page starts at
// offset 0 of the next one. A table without a chain uses the defaults.
//
// A text value contributes one key per distinct word (compared case-insensitively under the
// table's collation, as the keys compare), stop words left out; the cursor code inserts and
// deletes these keys when a record with text-indexed fields is posted or deleted. Matching
// words in searches belongs to the filter engine, not here.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/index_file.h"
#include "platform/text/collation.h"

namespace kestrio::engine {

constexpr int kMaxTextWordLength = 61;

using TCharacterSet = std::array<uint8_t, 32>;  // bit c of byte c / 8 for character c

inline bool InCharacterSet(const TCharacterSet& set, uint8_t c) {
    return (set[c / 8] >> (c % 8)) & 1;
}
inline void AddToCharacterSet(TCharacterSet& set, uint8_t c) {
    set[c / 8] = static_cast<uint8_t>(set[c / 8] | (1 << (c % 8)));
}

struct TTextIndexParameters {
    std::vector<std::string> stopWords;
    TCharacterSet spaceCharacters{};
    TCharacterSet includeCharacters{};

    // "A", "AN", ... "WILL"; spaces 1..32, "*".."/", ":"..">", "\" and the grave accent;
    // included the digits, letters, "_" and the bytes 128..254.
    static TTextIndexParameters Defaults();
    bool operator==(const TTextIndexParameters&) const = default;
};

// The distinct words of a text under the parameters: cut at 61 bytes, stop words left out,
// sorted and made distinct case-insensitively under the locale's collation.
std::vector<std::string> ExtractTextWords(std::string_view text,
                                          const TTextIndexParameters& parameters,
                                          text::LCID locale);

class TTextIndex {
  public:
    TTextIndex(TIndexFile& file, text::LCID locale);

    // The stored parameters, or the defaults when the table has none; 8965 for a chain that
    // does not hold them.
    TTextIndexParameters ReadParameters();
    // Stores the parameters in the chain, reusing its pages, adding pages as needed and
    // freeing the ones left over. Stop words are kept to 61 bytes, as words are.
    void WriteParameters(const TTextIndexParameters& parameters);

    // The keys of the text of one field of a record: inserted (9729 when one is already
    // there), or deleted (8965 when one is missing).
    void InsertText(uint16_t fieldNumber, std::string_view text, int32_t rowId,
                    int32_t recordNumber);
    void DeleteText(uint16_t fieldNumber, std::string_view text, int32_t rowId);

  private:
    const TTextIndexParameters& Parameters();

    TIndexFile& file_;
    text::LCID locale_;
    bool loaded_ = false;
    TTextIndexParameters parameters_;
};

}  // namespace kestrio::engine
