// Tokens of the search index: ICU's NFKC case-folding normaliser applied segment by segment
// (so that each token knows where it came from in the source), then a character class walk.
#include "app/search_tokens.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <stdexcept>

namespace kestrio::app {

namespace {

// Turns text into the tokens, index terms and query groups that search matches on. Text is folded
// with ICU one normalisation segment at a time, and each resulting code point reaches a callback
// together with the source span of its segment. The callback classes the code point and either
// grows the current word, adds a one-character CJK token or ends the word. Documents and queries
// share this tokeniser, so both sides fold, split and cut alike. Index terms hold single
// characters as well as pairs, while a query uses pairs wherever a CJK run has two or more
// characters.
const UNormalizer2* Normalizer() {
    static const UNormalizer2* normalizer = [] {
        UErrorCode status = U_ZERO_ERROR;
        const UNormalizer2* instance = unorm2_getNFKCCasefoldInstance(&status);
        if (U_FAILURE(status)) {
            throw std::runtime_error("ICU has no NFKC case-folding normaliser");
        }
        return instance;
    }();
    return normalizer;
}

enum class TCharClass { Separator, Word, Cjk };

TCharClass ClassOf(UChar32 c) {
    if (c < 0x80) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')
                   ? TCharClass::Word
                   : TCharClass::Separator;
    }
    if (c >= 0x2E80) {
        // ICU gives this mark the script Common, so the script check below would miss it and it
        // would pass as a letter, starting a word in the middle of a katakana run.
        if (c == 0x30FC) {  // the katakana length mark belongs to its run
            return TCharClass::Cjk;
        }
        UErrorCode status = U_ZERO_ERROR;
        const UScriptCode script = uscript_getScript(c, &status);
        if (U_SUCCESS(status) && (script == USCRIPT_HAN || script == USCRIPT_HIRAGANA ||
                                  script == USCRIPT_KATAKANA || script == USCRIPT_HANGUL)) {
            return TCharClass::Cjk;
        }
    }
    if (u_isalnum(c)) {
        return TCharClass::Word;
    }
    // A mark that has no precomposed form with its base survives normalisation as a code point of
    // its own. Classing it as a separator would split the word there.
    const int8_t type = u_charType(c);
    if (type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK ||
        type == U_ENCLOSING_MARK) {
        return TCharClass::Word;
    }
    return TCharClass::Separator;
}

void AppendUtf8(std::string& out, UChar32 c) {
    char bytes[U8_MAX_LENGTH];
    int32_t length = 0;
    UBool error = false;
    // U8_APPEND sets the error flag for a surrogate or a value above 0x10FFFF, and then nothing is
    // appended, so the output stays valid UTF-8.
    U8_APPEND(bytes, length, U8_MAX_LENGTH, c, error);
    if (!error) {
        out.append(bytes, static_cast<size_t>(length));
    }
}

// Calls `emit(normalisedCodePoint, sourceBegin, sourceEnd)` for the text, one normalisation
// segment at a time.
template <typename Emit>
void ForEachNormalized(std::u16string_view text, Emit&& emit) {
    const UNormalizer2* normalizer = Normalizer();
    const auto* source = reinterpret_cast<const UChar*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    std::u16string buffer;
    int32_t i = 0;
    while (i < length) {
        const int32_t start = i;
        // ASCII not followed by a possible combining character normalises to itself, lowered.
        if (source[i] < 0x80 && (i + 1 >= length || source[i + 1] < 0x300)) {
            // Only this branch folds case by hand. "e" followed by U+0301 fails the test above and
            // goes to ICU, which composes the two into one é.
            UChar32 c = source[i];
            if (c >= 'A' && c <= 'Z') {
                c += 'a' - 'A';
            }
            ++i;
            emit(c, static_cast<uint32_t>(start), static_cast<uint32_t>(i));
            continue;
        }
        UChar32 c;
        U16_NEXT(source, i, length, c);
        // Extends the segment up to the next code point that can start one. The probe moves
        // `after`, so `i` stays in front of the boundary character and the next round starts with
        // it.
        while (i < length) {
            UChar32 next;
            int32_t after = i;
            U16_NEXT(source, after, length, next);
            if (unorm2_hasBoundaryBefore(normalizer, next)) {
                break;
            }
            i = after;
        }
        UErrorCode status = U_ZERO_ERROR;
        // Room enough for nearly all segments. One unit gets 1 * 4 + 8 = 12, but U+FDFA expands to
        // 18, in which case ICU reports the overflow with the length it needs and the second call
        // fits.
        buffer.resize(static_cast<size_t>(i - start) * 4 + 8);
        int32_t produced = unorm2_normalize(normalizer, source + start, i - start,
                                            reinterpret_cast<UChar*>(buffer.data()),
                                            static_cast<int32_t>(buffer.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            buffer.resize(static_cast<size_t>(produced));
            status = U_ZERO_ERROR;
            produced = unorm2_normalize(normalizer, source + start, i - start,
                                        reinterpret_cast<UChar*>(buffer.data()),
                                        static_cast<int32_t>(buffer.size()), &status);
        }
        if (U_FAILURE(status)) {
            // Not valid text (a lone surrogate): the segment separates.
            emit(U' ', static_cast<uint32_t>(start), static_cast<uint32_t>(i));
            continue;
        }
        const auto* out = reinterpret_cast<const UChar*>(buffer.data());
        // A segment may give several code points or none. ß gives two s, both with the span of the
        // ß; a soft hyphen gives nothing, so the word around it goes on unbroken.
        for (int32_t k = 0; k < produced;) {
            UChar32 n;
            U16_NEXT(out, k, produced, n);
            emit(n, static_cast<uint32_t>(start), static_cast<uint32_t>(i));
        }
    }
}

// The word cut to the term limit on a character boundary.
void CutToTermLimit(std::string& word) {
    if (word.size() <= kMaxSearchTermBytes) {
        return;
    }
    // Bytes of the form 10xxxxxx continue a character, so the cut steps back to a lead byte. With
    // 22 characters of three bytes (66 bytes), byte 64 lies inside the one that starts at 63, and
    // 63 bytes remain.
    size_t cut = kMaxSearchTermBytes;
    while (cut > 0 && (static_cast<uint8_t>(word[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    word.resize(cut);
}

}  // namespace

std::vector<TSearchToken> TokenizeForSearch(std::u16string_view text, uint32_t firstPosition) {
    std::vector<TSearchToken> tokens;
    uint32_t position = firstPosition;
    bool inWord = false;
    bool afterCjk = false;
    // Works on the last token, so it must run before another one is pushed. The word is cut only
    // here, once complete; its source span still covers the whole word.
    auto endWord = [&] {
        if (inWord) {
            CutToTermLimit(tokens.back().text);
            inWord = false;
        }
    };
    ForEachNormalized(text, [&](UChar32 c, uint32_t begin, uint32_t end) {
        switch (ClassOf(c)) {
            case TCharClass::Word:
                if (!inWord) {
                    // Only tokens use up positions, separators do not: words on either side of a
                    // comma are neighbours to a phrase.
                    tokens.push_back({{}, false, false, position++, begin, end});
                    inWord = true;
                }
                AppendUtf8(tokens.back().text, c);
                tokens.back().end = end;
                afterCjk = false;
                break;
            case TCharClass::Cjk: {
                // `afterCjk` is read before it is set, so the first character of a run is not
                // joined. Words and separators clear it: in "中a文" neither character is joined.
                endWord();
                // Two characters of one source segment share its span.
                TSearchToken token{{}, true, afterCjk, position++, begin, end};
                AppendUtf8(token.text, c);
                tokens.push_back(std::move(token));
                afterCjk = true;
                break;
            }
            case TCharClass::Separator:
                endWord();
                afterCjk = false;
                break;
        }
    });
    // Text that ends inside a word has met no separator, so its last word is still uncut.
    endWord();
    return tokens;
}

namespace {

// The terms of tokens [first, last) relative to the first one's position: words and single
// characters as they are, joined CJK characters as the pairs that start at each of them.
std::vector<TTermAt> TermsOf(const std::vector<TSearchToken>& tokens, size_t first, size_t last,
                             uint32_t base) {
    std::vector<TTermAt> terms;
    for (size_t i = first; i < last; ++i) {
        const TSearchToken& token = tokens[i];
        if (!token.cjk) {
            terms.push_back({token.text, token.position - base});
            continue;
        }
        // The last character of a run adds no term, since the pair before it already holds it.
        // "中文搜索" gives 中文@0, 文搜@1 and 搜索@2; a lone "中" gives itself.
        const bool pairsWithNext = i + 1 < last && tokens[i + 1].joined;
        const bool pairedWithPrevious = i > first && token.joined;
        if (pairsWithNext) {
            terms.push_back({token.text + tokens[i + 1].text, token.position - base});
        } else if (!pairedWithPrevious) {
            terms.push_back({token.text, token.position - base});
        }
    }
    return terms;
}

}  // namespace

std::vector<TTermAt> IndexTerms(const std::vector<TSearchToken>& tokens) {
    std::vector<TTermAt> terms;
    terms.reserve(tokens.size() * 2);
    for (size_t i = 0; i < tokens.size(); ++i) {
        const TSearchToken& token = tokens[i];
        // The single character is stored beside the pair at the same position, so that a query of
        // one character finds it inside a longer run too.
        terms.push_back({token.text, token.position});
        if (token.cjk && i + 1 < tokens.size() && tokens[i + 1].joined) {
            terms.push_back({token.text + tokens[i + 1].text, token.position});
        }
    }
    return terms;
}

TSearchQuery ParseSearchQuery(std::u16string_view queryText) {
    // Full-width and typographic double quotes quote too.
    std::u16string query(queryText);
    // Done before the split because the quotes are looked for in the raw text, ahead of any
    // normalisation.
    for (char16_t& c : query) {
        if (c == u'\uFF02' || c == u'\u201C' || c == u'\u201D') {
            c = u'"';
        }
    }
    TSearchQuery parsed;
    size_t at = 0;
    bool quoted = false;
    // `at` may equal the size: an empty query, or one ending in a quote, gets a last empty piece
    // that adds no group. With no quote left, `quote` is the size and `at` passes it, which ends
    // the loop.
    while (at <= query.size()) {
        size_t quote = query.find(u'"', at);
        if (quote == std::u16string_view::npos) {
            quote = query.size();
        }
        // Each piece is tokenised on its own, so positions restart at 0 and characters on two
        // sides of a quote are not joined.
        const std::vector<TSearchToken> tokens =
            TokenizeForSearch(std::u16string_view(query).substr(at, quote - at));
        if (quoted) {
            // Empty quotes, or quotes around punctuation alone, add no group; `front()` below
            // needs a token.
            if (!tokens.empty()) {
                parsed.groups.push_back({TermsOf(tokens, 0, tokens.size(), tokens.front().position),
                                         static_cast<uint32_t>(tokens.size())});
            }
        } else {
            for (size_t i = 0; i < tokens.size();) {
                size_t last = i + 1;
                // A word is a group by itself. A CJK character takes in the joined ones after it,
                // so "abc中文" becomes two groups, of one and two tokens.
                if (tokens[i].cjk) {
                    while (last < tokens.size() && tokens[last].joined) {
                        ++last;
                    }
                }
                parsed.groups.push_back({TermsOf(tokens, i, last, tokens[i].position),
                                         static_cast<uint32_t>(last - i)});
                i = last;
            }
        }
        quoted = !quoted;
        at = quote + 1;
    }
    return parsed;
}

}  // namespace kestrio::app
