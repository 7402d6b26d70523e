// Text-index parameters in their raw-page chain, word extraction and the word keys.
#include "engine/storage/text_index.h"

#include <algorithm>
#include <cstring>

#include "engine/storage/disk_layout.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/index_key.h"
#include "engine/storage/index_tree.h"

namespace kestrio::engine {

namespace {

// Keeps the full-text parameters in a chain of pages and turns a text into the word keys of one
// slot's tree. Writer and reader apply the same test for turning a page, so the layout needs no
// page markers, but values must be read in the order they were written. Inserting and deleting
// both run the text through the same extraction with the cached parameters and the locale; a
// delete finds the keys of an insert only while these and the text are the same. The cache belongs
// to one index object and is filled on first use or by a write.
constexpr uint32_t kCharacterSetBytes = 32;

// Writes values into the chain under the packing rule.
class TChainWriter {
  public:
    explicit TChainWriter(TIndexFile& file) : file_(file) {}

    void PutU32(uint32_t value) {
        uint8_t bytes[4];
        std::memcpy(bytes, &value, 4);
        Put(bytes, 4);
    }
    // Precondition: n is at most kPageDataBytes, since a value is not split. The callers pass 4
    // bytes, a word of at most 61 or a set of 32.
    void Put(const uint8_t* bytes, size_t n) {
        // With 4083 data bytes, 4 bytes at offset 4079 still fit exactly; at offset 4080 they
        // would end at 4084 and go to the next page.
        if (!page_ || offset_ + n > static_cast<size_t>(kPageDataBytes)) {
            NextPage();
        }
        std::memcpy(page_->RawData() + offset_, bytes, n);
        offset_ += n;
    }
    // Cuts the chain after the last page written and frees the rest.
    void Finish() {
        if (!page_) {
            NextPage();
        }
        // The link is read before it is cleared, otherwise the leftover pages could no longer be
        // reached.
        int32_t rest = page_->Next();
        page_->SetNext(0);
        while (rest != 0) {
            TPageRef spare = file_.GetPage(kSysTextSlot, rest);
            // The successor is taken from the page before the page is freed.
            rest = spare->Type() == ptRawData ? spare->Next() : 0;
            file_.FreePage(*spare);
        }
    }

  private:
    // Old pages are reused in chain order, so a rewrite keeps the first page number; new ones are
    // allocated only where the old chain ends.
    void NextPage() {
        int32_t existing = page_ ? page_->Next() : file_.ParameterChainPage();
        TPageRef next;
        if (existing != 0) {
            next = file_.GetPage(kSysTextSlot, existing);
            // Checked before the page is wiped, so a link to a page of another type does not
            // destroy that page's content.
            if (next->Type() != ptRawData) {
                RaiseEngineError(VAROZI_INDEXCORRUPT, file_.TableName());
            }
        } else {
            next = file_.AllocatePage(kSysTextSlot);
            next->SetType(ptRawData);
            // A new page is linked from its predecessor, or from the slot when it is the first of
            // the chain.
            if (page_) {
                page_->SetNext(next->Number());
            } else {
                file_.SetParameterChainPage(next->Number());
            }
        }
        // Clearing the whole area leaves zeros behind the last value instead of remains of an
        // older list.
        std::memset(next->RawData(), 0, kPageDataBytes);
        file_.MarkPageChanged(*next);
        page_ = next;
        offset_ = 0;
    }

    TIndexFile& file_;
    TPageRef page_;
    size_t offset_ = 0;
};

class TChainReader {
  public:
    explicit TChainReader(TIndexFile& file) : file_(file) {}

    uint32_t GetU32() {
        uint8_t bytes[4];
        Get(bytes, 4);
        uint32_t value;
        std::memcpy(&value, bytes, 4);
        return value;
    }
    void Get(uint8_t* bytes, size_t n) {
        // Such a length would not fit even at offset 0 of a fresh page, so turning the page could
        // not keep the copy within bounds.
        if (n > static_cast<size_t>(kPageDataBytes)) {
            Corrupt();
        }
        if (!page_ || offset_ + n > static_cast<size_t>(kPageDataBytes)) {
            int32_t next = page_ ? page_->Next() : file_.ParameterChainPage();
            // The page limit ends the walk when the links form a loop.
            if (next == 0 || ++pages_ > 1000000) {
                Corrupt();
            }
            page_ = file_.GetPage(kSysTextSlot, next);
            if (page_->Type() != ptRawData) {
                Corrupt();
            }
            offset_ = 0;
        }
        std::memcpy(bytes, page_->RawData() + offset_, n);
        offset_ += n;
    }
    [[noreturn]] void Corrupt() { RaiseEngineError(VAROZI_INDEXCORRUPT, file_.TableName()); }

  private:
    TIndexFile& file_;
    TPageRef page_;
    size_t offset_ = 0;
    int pages_ = 0;
};

}  // namespace

TTextIndexParameters TTextIndexParameters::Defaults() {
    TTextIndexParameters p;
    p.stopWords = {"A",   "AN",   "AND",  "BE",    "FOR",  "HOW", "IN",   "IS",
                   "IT",  "OF",   "ON",   "OR",    "THAT", "THE", "THIS", "TO",
                   "WAS", "WHAT", "WHEN", "WHICH", "WHY",  "WILL"};
    for (int c = 1; c <= 32; ++c) {
        AddToCharacterSet(p.spaceCharacters, static_cast<uint8_t>(c));
    }
    for (int c = '*'; c <= '/'; ++c) {
        AddToCharacterSet(p.spaceCharacters, static_cast<uint8_t>(c));
    }
    // These are : ; < = and >. Marks such as ! and ? are in neither set, so "wow!yes" becomes the
    // single word WOWYES.
    for (int c = ':'; c <= '>'; ++c) {
        AddToCharacterSet(p.spaceCharacters, static_cast<uint8_t>(c));
    }
    AddToCharacterSet(p.spaceCharacters, '\\');
    AddToCharacterSet(p.spaceCharacters, '`');
    for (int c = '0'; c <= '9'; ++c) {
        AddToCharacterSet(p.includeCharacters, static_cast<uint8_t>(c));
    }
    for (int c = 'A'; c <= 'Z'; ++c) {
        AddToCharacterSet(p.includeCharacters, static_cast<uint8_t>(c));
        AddToCharacterSet(p.includeCharacters, static_cast<uint8_t>(c - 'A' + 'a'));
    }
    AddToCharacterSet(p.includeCharacters, '_');
    for (int c = 128; c <= 254; ++c) {
        AddToCharacterSet(p.includeCharacters, static_cast<uint8_t>(c));
    }
    return p;
}

// One pass over the bytes collects a word until a space character ends it. The space set is asked
// first, so a byte in both sets ends the word.
std::vector<std::string> ExtractTextWords(std::string_view text,
                                          const TTextIndexParameters& parameters,
                                          text::LCID locale) {
    auto folded = [locale](std::string_view word) { return text::UpperCase(locale, word); };
    auto less = [locale](const std::string& a, const std::string& b) {
        return text::CompareStringA(locale, a, b) < 0;
    };
    // Stop words are folded and sorted with the same comparison as the search below, because
    // binary_search needs that order and stored stop words may be in lower case.
    std::vector<std::string> stops;
    for (const std::string& stop : parameters.stopWords) {
        stops.push_back(folded(stop));
    }
    std::sort(stops.begin(), stops.end(), less);

    std::vector<std::string> words;
    std::string current;
    auto finish = [&]() {
        // Two space characters in a row, or one at the start, leave nothing to finish.
        if (current.empty()) {
            return;
        }
        // Cut as the key will cut it, so that distinct words give distinct keys.
        std::string word = disk::CutToWholeCharacters(folded(current), kMaxTextWordLength);
        current.clear();
        if (!std::binary_search(stops.begin(), stops.end(), word, less)) {
            words.push_back(std::move(word));
        }
    };
    for (char ch : text) {
        uint8_t c = static_cast<uint8_t>(ch);
        if (InCharacterSet(parameters.spaceCharacters, c)) {
            finish();
        } else if (InCharacterSet(parameters.includeCharacters, c)) {
            // Bytes past the limit are dropped but the word goes on: 70 letters give one word of
            // 61, not a second one of 9.
            if (current.size() < static_cast<size_t>(kMaxTextWordLength)) {
                current.push_back(ch);
            }
        }
    }
    // The last word has no space character after it to end it.
    finish();
    // Distinct as the keys compare them: a second word equal under the collation would be a
    // duplicate key.
    std::sort(words.begin(), words.end(), less);
    // unique only drops neighbours, so it relies on the sort just above.
    words.erase(std::unique(words.begin(), words.end(),
                            [&](const std::string& a, const std::string& b) {
                                return text::CompareStringA(locale, a, b) == 0;
                            }),
                words.end());
    return words;
}

TTextIndex::TTextIndex(TIndexFile& file, text::LCID locale) : file_(file), locale_(locale) {}

// Reads the chain afresh and leaves the cached copy alone. The order of the reads must mirror
// WriteParameters.
TTextIndexParameters TTextIndex::ReadParameters() {
    if (file_.ParameterChainPage() == 0) {
        return TTextIndexParameters::Defaults();
    }
    TChainReader reader(file_);
    TTextIndexParameters p;
    uint32_t count = reader.GetU32();
    if (count > 1000000) {
        reader.Corrupt();
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t length = reader.GetU32();
        std::string word(length, '\0');
        reader.Get(reinterpret_cast<uint8_t*>(word.data()), length);
        p.stopWords.push_back(std::move(word));
    }
    for (TCharacterSet* set : {&p.spaceCharacters, &p.includeCharacters}) {
        // This also catches a count that is too high: the loop then takes the sets for words and
        // runs into the zeroed tail, where the length read is 0 instead of 32.
        if (reader.GetU32() != kCharacterSetBytes) {
            reader.Corrupt();
        }
        reader.Get(set->data(), kCharacterSetBytes);
    }
    return p;
}

// Works on a copy because the stop words are cut; that copy becomes the cache, which therefore
// equals what a reread would give. Keys already in the tree are not rebuilt.
void TTextIndex::WriteParameters(const TTextIndexParameters& parameters) {
    TChainWriter writer(file_);
    TTextIndexParameters stored = parameters;
    writer.PutU32(static_cast<uint32_t>(stored.stopWords.size()));
    for (std::string& word : stored.stopWords) {
        word = disk::CutToWholeCharacters(word, kMaxTextWordLength);
        writer.PutU32(static_cast<uint32_t>(word.size()));
        writer.Put(reinterpret_cast<const uint8_t*>(word.data()), word.size());
    }
    for (const TCharacterSet* set : {&stored.spaceCharacters, &stored.includeCharacters}) {
        writer.PutU32(kCharacterSetBytes);
        writer.Put(set->data(), kCharacterSetBytes);
    }
    writer.Finish();
    // The cache changes only after the whole chain is written, so an error on the way leaves the
    // earlier one in place.
    parameters_ = stored;
    loaded_ = true;
}

// Loads on first use. When the read raises an error, loaded_ stays false and the next call tries
// again.
const TTextIndexParameters& TTextIndex::Parameters() {
    if (!loaded_) {
        parameters_ = ReadParameters();
        loaded_ = true;
    }
    return parameters_;
}

void TTextIndex::InsertText(uint16_t fieldNumber, std::string_view text, int32_t rowId,
                            int32_t recordNumber) {
    // The comparer gets the same locale as the extraction, so that words found distinct there are
    // distinct keys here.
    TIndexTree tree(
        file_, kSysTextSlot,
        TKeyComparer(TKeyLayout(file_.Descriptor(kSysTextSlot), kSysTextSlot, {}), locale_));
    std::vector<std::string> words = ExtractTextWords(text, Parameters(), locale_);
    std::vector<std::array<uint8_t, kSysTextKeyLength>> keys;
    for (const std::string& word : words) {
        keys.push_back(TextIndexKey(fieldNumber, word, rowId, locale_));
    }
    // Every key is checked before the first goes in, so that a duplicate changes nothing.
    for (const auto& key : keys) {
        if (tree.Find(key.data())) {
            RaiseEngineError(VAROZI_KEYVIOL, "", "", "", file_.TableName(), "", kSysTextName, "");
        }
    }
    for (const auto& key : keys) {
        // The record number is the value stored under the key, while the row id is part of the
        // key; DeleteText therefore needs no record number.
        tree.Insert(key.data(), recordNumber);
    }
}

void TTextIndex::DeleteText(uint16_t fieldNumber, std::string_view text, int32_t rowId) {
    TIndexTree tree(
        file_, kSysTextSlot,
        TKeyComparer(TKeyLayout(file_.Descriptor(kSysTextSlot), kSysTextSlot, {}), locale_));
    for (const std::string& word : ExtractTextWords(text, Parameters(), locale_)) {
        // The temporary key array lives until the end of this statement, so the pointer stays
        // valid during the call.
        tree.Delete(TextIndexKey(fieldNumber, word, rowId, locale_).data());
    }
}

}  // namespace kestrio::engine
