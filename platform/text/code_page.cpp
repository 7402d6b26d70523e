// Code-page conversion over ICU converters. Every platform code page number maps to one ICU
// converter; a converter is opened once per process (the master, which also answers whether
// the code page exists here) and cloned once per thread, so conversions take no lock once a
// thread has its clone. ASCII-only text in a code page whose lower half is ASCII skips ICU.
#include "platform/text/code_page.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "platform/text/code_page_converter.h"

namespace kestrio::text {

namespace {

struct TCodePageConverter {
    UConverter* converter = nullptr;  // null when the code page is not available here
    bool asciiIsIdentity = false;     // bytes 0..127 decode to U+0000..U+007F
};

struct CodePageConverterName {
    unsigned codePage;
    const char* icuName;
};

// The ICU tables that match the platform's own code pages byte for byte where ICU has them.
// 1361 (Johab) and the Macintosh CJK, Arabic, Hebrew and Thai code pages have no ICU table.
constexpr CodePageConverterName kConverterNames[] = {
    {437, "ibm-437_P100-1995"},
    {720, "ibm-720_P100-1997"},
    {737, "ibm-737_P100-1997"},
    {775, "ibm-775_P100-1996"},
    {850, "ibm-850_P100-1995"},
    {852, "ibm-852_P100-1995"},
    {855, "ibm-855_P100-1995"},
    {857, "ibm-857_P100-1995"},
    {862, "ibm-862_P100-1995"},
    {866, "ibm-866_P100-1995"},
    {869, "ibm-869_P100-1995"},
    {874, "windows-874-2000"},
    {932, "ibm-943_P15A-2003"},
    {936, "windows-936-2000"},
    {949, "windows-949-2000"},
    {950, "windows-950-2000"},
    {1250, "ibm-5346_P100-1998"},
    {1251, "ibm-5347_P100-1998"},
    {1252, "ibm-5348_P100-1997"},
    {1253, "ibm-5349_P100-1998"},
    {1254, "ibm-5350_P100-1998"},
    {1255, "ibm-9447_P100-2002"},
    {1256, "ibm-9448_X100-2005"},
    {1257, "ibm-9449_P100-2002"},
    {1258, "ibm-5354_P100-1998"},
    {10000, "macos-0_2-10.2"},
    {10006, "x-mac-greek"},
    {10007, "x-mac-cyrillic"},
    {10029, "x-mac-centraleurroman"},
    {10081, "x-mac-turkish"},
    {20127, "US-ASCII"},
    {28591, "ISO-8859-1"},
    {54936, "gb18030"},
    {65001, "UTF-8"},
};

// The OEM and Macintosh code pages that the platform pairs with each ANSI code page.
struct CodePageFamily {
    unsigned ansi;
    unsigned oem;
    unsigned mac;
};
constexpr CodePageFamily kFamilies[] = {
    {874, 874, 10021},  {932, 932, 10001},   {936, 936, 10008},   {949, 949, 10003},
    {950, 950, 10002},  {1250, 852, 10029},  {1251, 866, 10007},  {1252, 437, 10000},
    {1253, 737, 10006}, {1254, 857, 10081},  {1255, 862, 10005},  {1256, 720, 10004},
    {1257, 775, 10029}, {1258, 1258, 10000}, {1361, 1361, 10003},
};
constexpr unsigned kMacRoman = 10000;

const char* IcuNameOf(unsigned codePage) {
    for (const auto& entry : kConverterNames)
        if (entry.codePage == codePage)
            return entry.icuName;
    return nullptr;
}

const CodePageFamily* FamilyOf(unsigned ansiCodePage) {
    for (const auto& family : kFamilies)
        if (family.ansi == ansiCodePage)
            return &family;
    return nullptr;
}

std::atomic<unsigned> systemAnsiCodePage{936};

// One master converter per code page, opened on first use; a null master records that the
// code page is not available, so the failed open is not retried on every call.
struct TMasterConverter {
    UConverter* converter = nullptr;
    bool asciiIsIdentity = false;
};

class TMasterConverterList {
  public:
    static TMasterConverterList& Instance() {
        // Never destroyed: destructors of other static objects may still need it at exit.
        static TMasterConverterList* list = new TMasterConverterList;
        return *list;
    }

    // A fresh clone of the master for the calling thread, or null when unavailable.
    UConverter* CloneFor(unsigned codePage, bool* asciiIsIdentity) {
        std::lock_guard guard(mutex_);
        const TMasterConverter& master = MasterLocked(codePage);
        *asciiIsIdentity = master.asciiIsIdentity;
        if (!master.converter)
            return nullptr;
        UErrorCode status = U_ZERO_ERROR;
        UConverter* clone = ucnv_clone(master.converter, &status);
        if (U_FAILURE(status)) {
            if (clone)
                ucnv_close(clone);
            return nullptr;
        }
        return clone;
    }

    bool IsAvailable(unsigned codePage) {
        std::lock_guard guard(mutex_);
        return MasterLocked(codePage).converter != nullptr;
    }

  private:
    const TMasterConverter& MasterLocked(unsigned codePage) {
        auto found = masters_.find(codePage);
        if (found != masters_.end())
            return found->second;
        TMasterConverter master;
        if (const char* name = IcuNameOf(codePage)) {
            UErrorCode status = U_ZERO_ERROR;
            master.converter = ucnv_open(name, &status);
            if (U_FAILURE(status)) {
                if (master.converter)
                    ucnv_close(master.converter);
                master.converter = nullptr;
            }
        }
        if (master.converter)
            master.asciiIsIdentity = DecodesAsciiAsItself(master.converter);
        return masters_.emplace(codePage, master).first->second;
    }

    static bool DecodesAsciiAsItself(UConverter* converter) {
        char bytes[128];
        for (int i = 0; i < 128; ++i)
            bytes[i] = static_cast<char>(i);
        UChar decoded[256];
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = ucnv_toUChars(converter, decoded, 256, bytes, 128, &status);
        ucnv_reset(converter);
        if (U_FAILURE(status) || length != 128)
            return false;
        for (int i = 0; i < 128; ++i)
            if (decoded[i] != i)
                return false;
        return true;
    }

    std::mutex mutex_;
    std::map<unsigned, TMasterConverter> masters_;
};

// The calling thread's clones, closed when the thread ends.
class TThreadConverterList {
  public:
    // Set once the thread's list is gone (trivially destructible, so always readable).
    static inline thread_local bool destroyed = false;

    ~TThreadConverterList() {
        destroyed = true;
        for (auto& [codePage, entry] : clones_)
            if (entry.converter)
                ucnv_close(entry.converter);
    }

    TCodePageConverter Get(unsigned codePage) {
        auto found = clones_.find(codePage);
        if (found == clones_.end()) {
            TCodePageConverter entry;
            entry.converter =
                TMasterConverterList::Instance().CloneFor(codePage, &entry.asciiIsIdentity);
            found = clones_.emplace(codePage, entry).first;
        }
        ucnv_reset(found->second.converter);
        return found->second;
    }

  private:
    std::map<unsigned, TCodePageConverter> clones_;
};

bool IsAscii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool IsAscii(std::u16string_view text) {
    return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
}

// Bytes that do not decode become U+FFFD, whatever substitute the ICU table itself names.
void SubstituteReplacementCharacter(const void*, UConverterToUnicodeArgs* args, const char*,
                                    int32_t, UConverterCallbackReason reason, UErrorCode* status) {
    if (reason > UCNV_IRREGULAR)
        return;
    static const UChar kReplacement = 0xFFFD;
    *status = U_ZERO_ERROR;
    ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, status);
}

// What happens to a character the code page cannot hold.
struct TUnconvertibleHandling {
    bool substituteQuestionMark = true;  // write "?" (else write nothing)
    bool discardNonspacingMarks = true;  // drop a lone combining mark instead of "?"
    bool found = false;                  // a character had to be replaced or recorded
    std::vector<UChar32>* record = nullptr;
};

void HandleUnconvertible(const void* context, UConverterFromUnicodeArgs* args, const UChar*,
                         int32_t, UChar32 codePoint, UConverterCallbackReason reason,
                         UErrorCode* status) {
    if (reason > UCNV_IRREGULAR)
        return;
    auto* handling = static_cast<TUnconvertibleHandling*>(const_cast<void*>(context));
    *status = U_ZERO_ERROR;
    if (handling->discardNonspacingMarks && u_charType(codePoint) == U_NON_SPACING_MARK)
        return;
    handling->found = true;
    if (handling->record && std::find(handling->record->begin(), handling->record->end(),
                                      codePoint) == handling->record->end())
        handling->record->push_back(codePoint);
    if (handling->substituteQuestionMark)
        ucnv_cbFromUWriteBytes(args, "?", 1, 0, status);
}

// Runs one whole from-Unicode conversion with the given handling; false on an ICU failure.
bool EncodeWith(UConverter* converter, std::u16string_view text, bool useFallbacks,
                TUnconvertibleHandling& handling, std::string& out) {
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setFallback(converter, useFallbacks);
    ucnv_setFromUCallBack(converter, HandleUnconvertible, &handling, nullptr, nullptr, &status);
    if (U_FAILURE(status))
        return false;
    out.resize(UCNV_GET_MAX_BYTES_FOR_STRING(text.size(), ucnv_getMaxCharSize(converter)) + 1);
    char* target = out.data();
    const UChar* source = reinterpret_cast<const UChar*>(text.data());
    ucnv_fromUnicode(converter, &target, out.data() + out.size(), &source, source + text.size(),
                     nullptr, true, &status);
    out.resize(target - out.data());
    // The callback's context lives on the caller's stack; never leave it installed.
    UErrorCode restoreStatus = U_ZERO_ERROR;
    ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr,
                          &restoreStatus);
    ucnv_reset(converter);
    return U_SUCCESS(status);
}

bool HoldsExactly(UConverter* converter, std::u16string_view text) {
    TUnconvertibleHandling handling{false, false};
    std::string ignored;
    return EncodeWith(converter, text, false, handling, ignored) && !handling.found;
}

// A base character followed by combining marks is replaced by its precomposed form when the
// code page holds that form; otherwise the marks stay and are discarded on conversion.
std::u16string ComposeWhereHeld(UConverter* converter, std::u16string_view text) {
    const UNormalizer2* nfc = nullptr;
    std::u16string result;
    result.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        UChar32 base;
        size_t next = i;
        U16_NEXT(text.data(), next, text.size(), base);
        size_t afterMarks = next;
        UChar32 composed = base;
        while (afterMarks < text.size()) {
            size_t probe = afterMarks;
            UChar32 mark;
            U16_NEXT(text.data(), probe, text.size(), mark);
            if (u_getCombiningClass(mark) == 0)
                break;
            if (!nfc) {
                UErrorCode status = U_ZERO_ERROR;
                nfc = unorm2_getNFCInstance(&status);
                if (U_FAILURE(status))
                    return std::u16string(text);
            }
            UChar32 pair = unorm2_composePair(nfc, composed, mark);
            if (pair < 0)
                break;
            composed = pair;
            afterMarks = probe;
        }
        if (composed != base) {
            char16_t units[2];
            size_t length = 0;
            U16_APPEND_UNSAFE(units, length, composed);
            std::u16string_view precomposed(units, length);
            if (HoldsExactly(converter, precomposed)) {
                result.append(precomposed);
                i = afterMarks;
                continue;
            }
        }
        result.append(text.substr(i, next - i));
        i = next;
    }
    return result;
}

// The converter is reset and owned by the calling thread.
TCodePageConverter ThreadConverterFor(unsigned codePage) {
    // Checked before control reaches the list's definition: passing a destroyed
    // thread-local's definition again is undefined. A destructor running after the
    // thread's list (at exit) gets a list of its own that is never freed.
    if (TThreadConverterList::destroyed) {
        thread_local TThreadConverterList* late = new TThreadConverterList;
        return late->Get(ResolveCodePage(codePage));
    }
    thread_local TThreadConverterList clones;
    return clones.Get(ResolveCodePage(codePage));
}

}  // namespace

bool DecodeCharacters(unsigned codePage, std::string_view bytes,
                      std::vector<TDecodedCharacter>& characters) {
    characters.clear();
    TCodePageConverter entry = ThreadConverterFor(codePage);
    if (!entry.converter)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setToUCallBack(entry.converter, SubstituteReplacementCharacter, nullptr, nullptr, nullptr,
                        &status);
    const char* begin = bytes.data();
    const char* source = begin;
    const char* end = begin + bytes.size();
    while (source < end) {
        const char* start = source;
        status = U_ZERO_ERROR;
        UChar32 codePoint = ucnv_getNextUChar(entry.converter, &source, end, &status);
        if (U_FAILURE(status) || source == start) {
            // Cannot happen with the substituting callback; never loop on it all the same.
            codePoint = 0xFFFD;
            source = std::max(source, start + 1);
        }
        characters.push_back({static_cast<char32_t>(codePoint),
                              static_cast<uint32_t>(start - begin),
                              static_cast<uint32_t>(source - start)});
    }
    ucnv_reset(entry.converter);
    return true;
}

bool DecodesAsciiAsItself(unsigned codePage) {
    return ThreadConverterFor(codePage).asciiIsIdentity;
}

unsigned SystemAnsiCodePage() {
    return systemAnsiCodePage.load(std::memory_order_relaxed);
}

void SetSystemAnsiCodePage(unsigned codePage) {
    if (codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_MACCP ||
        !IsCodePageAvailable(codePage))
        throw std::invalid_argument("code page " + std::to_string(codePage) +
                                    " cannot serve as the ANSI code page");
    systemAnsiCodePage.store(codePage, std::memory_order_relaxed);
}

unsigned ResolveCodePage(unsigned codePage) {
    unsigned ansi = SystemAnsiCodePage();
    switch (codePage) {
        case CP_ACP:
            return ansi;
        case CP_OEMCP: {
            const CodePageFamily* family = FamilyOf(ansi);
            return family ? family->oem : ansi;
        }
        case CP_MACCP: {
            // ICU lacks the Macintosh CJK, Arabic, Hebrew and Thai tables; Mac Roman, the
            // code page of nearly all Macintosh-charset text, stands in for them.
            const CodePageFamily* family = FamilyOf(ansi);
            unsigned mac = family ? family->mac : kMacRoman;
            return IsCodePageAvailable(mac) ? mac : kMacRoman;
        }
        default:
            return codePage;
    }
}

bool IsCodePageAvailable(unsigned codePage) {
    if (codePage <= CP_MACCP)
        codePage = ResolveCodePage(codePage);
    return TMasterConverterList::Instance().IsAvailable(codePage);
}

std::optional<std::u16string> MultiByteToWide(unsigned codePage, std::string_view bytes) {
    TCodePageConverter entry = ThreadConverterFor(codePage);
    if (!entry.converter)
        return std::nullopt;
    if (entry.asciiIsIdentity && IsAscii(bytes))
        return std::u16string(bytes.begin(), bytes.end());
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setToUCallBack(entry.converter, SubstituteReplacementCharacter, nullptr, nullptr, nullptr,
                        &status);
    // No code page yields more than two UTF-16 units per byte.
    std::u16string result(bytes.size() * 2 + 2, u'\0');
    UChar* target = reinterpret_cast<UChar*>(result.data());
    UChar* targetBegin = target;
    const char* source = bytes.data();
    ucnv_toUnicode(entry.converter, &target, targetBegin + result.size(), &source,
                   source + bytes.size(), nullptr, true, &status);
    result.resize(target - targetBegin);
    ucnv_reset(entry.converter);
    if (U_FAILURE(status))
        return std::nullopt;
    return result;
}

std::optional<std::string> WideToMultiByte(unsigned codePage, std::u16string_view text,
                                           bool* usedDefault) {
    if (usedDefault)
        *usedDefault = false;
    TCodePageConverter entry = ThreadConverterFor(codePage);
    if (!entry.converter)
        return std::nullopt;
    if (entry.asciiIsIdentity && IsAscii(text))
        return std::string(text.begin(), text.end());
    // As the platform converter with its composite check, non-spacing-mark discarding,
    // best-fit and default-character behaviour.
    std::u16string composed = ComposeWhereHeld(entry.converter, text);
    TUnconvertibleHandling handling;
    std::string result;
    if (!EncodeWith(entry.converter, composed, true, handling, result))
        return std::nullopt;
    if (usedDefault)
        *usedDefault = handling.found;
    return result;
}

std::optional<std::string> WideToMultiByteExact(unsigned codePage, std::u16string_view text) {
    TCodePageConverter entry = ThreadConverterFor(codePage);
    if (!entry.converter)
        return std::nullopt;
    if (entry.asciiIsIdentity && IsAscii(text))
        return std::string(text.begin(), text.end());
    TUnconvertibleHandling handling{false, false};
    std::string result;
    if (!EncodeWith(entry.converter, text, false, handling, result) || handling.found)
        return std::nullopt;
    return result;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    if (IsAscii(text))
        return std::string(text.begin(), text.end());
    std::string result(text.size() * 3, '\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(result.data(), static_cast<int32_t>(result.size()), &length,
                       reinterpret_cast<const UChar*>(text.data()),
                       static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    result.resize(U_SUCCESS(status) ? length : 0);
    return result;
}

std::u16string Utf8ToUtf16(std::string_view text) {
    if (IsAscii(text))
        return std::u16string(text.begin(), text.end());
    std::u16string result(text.size(), u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(result.data()),
                         static_cast<int32_t>(result.size()), &length, text.data(),
                         static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    result.resize(U_SUCCESS(status) ? length : 0);
    return result;
}

std::string AnsiToUtf8(std::string_view ansi) {
    // SetSystemAnsiCodePage admits only available code pages, so this always converts.
    return Utf16ToUtf8(MultiByteToWide(CP_ACP, ansi).value_or(std::u16string()));
}

std::optional<std::string> Utf8ToAnsi(std::string_view utf8, std::string* unconvertible) {
    if (unconvertible)
        unconvertible->clear();
    TCodePageConverter entry = ThreadConverterFor(CP_ACP);
    if (!entry.converter)
        return std::nullopt;
    if (entry.asciiIsIdentity && IsAscii(utf8))
        return std::string(utf8);
    std::vector<UChar32> missing;
    TUnconvertibleHandling handling{false, false, false, &missing};
    std::string result;
    if (!EncodeWith(entry.converter, Utf8ToUtf16(utf8), false, handling, result))
        return std::nullopt;
    if (!handling.found)
        return result;
    if (unconvertible) {
        std::u16string units;
        for (UChar32 codePoint : missing) {
            char16_t pair[2];
            size_t length = 0;
            U16_APPEND_UNSAFE(pair, length, codePoint);
            units.append(pair, length);
        }
        *unconvertible = Utf16ToUtf8(units);
    }
    return std::nullopt;
}

}  // namespace kestrio::text
