// Locale collation by LCID over ICU collators. One collator per LCID is opened per process
// (the master, which also decides whether the locale is valid) and cloned once per thread:
// ICU collators may not be shared between threads that compare at the same time, and index
// key comparison must not take a lock on every call.
#include "platform/text/collation.h"

#include <unicode/ucol.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "platform/text/code_page.h"
#include "platform/text/code_page_converter.h"
#include "platform/text/icu_locale.h"

namespace kestrio::text {

namespace {

constexpr LCID kUsEnglish = 0x0409;

// Whether ICU has locale data for the locale's language.
bool HasLocaleData(const std::string& locale) {
    static const std::set<std::string> languages = [] {
        std::set<std::string> known;
        for (int32_t i = 0, count = uloc_countAvailable(); i < count; ++i) {
            char language[ULOC_LANG_CAPACITY];
            UErrorCode status = U_ZERO_ERROR;
            uloc_getLanguage(uloc_getAvailable(i), language, sizeof language, &status);
            if (U_SUCCESS(status))
                known.insert(language);
        }
        return known;
    }();
    char language[ULOC_LANG_CAPACITY];
    UErrorCode status = U_ZERO_ERROR;
    uloc_getLanguage(locale.c_str(), language, sizeof language, &status);
    return U_SUCCESS(status) && status != U_STRING_NOT_TERMINATED_WARNING &&
           languages.count(language) != 0;
}

class TMasterCollatorList {
  public:
    static TMasterCollatorList& Instance() {
        // Never destroyed: destructors of other static objects may still need it at exit.
        static TMasterCollatorList* list = new TMasterCollatorList;
        return *list;
    }

    bool IsValid(LCID lcid) {
        std::lock_guard guard(mutex_);
        return MasterLocked(lcid) != nullptr;
    }

    // A clone for the calling thread, or null when the LCID has no collation here.
    UCollator* CloneFor(LCID lcid) {
        std::lock_guard guard(mutex_);
        UCollator* master = MasterLocked(lcid);
        if (!master)
            return nullptr;
        UErrorCode status = U_ZERO_ERROR;
        UCollator* clone = ucol_clone(master, &status);
        if (U_FAILURE(status)) {
            if (clone)
                ucol_close(clone);
            return nullptr;
        }
        return clone;
    }

  private:
    UCollator* MasterLocked(LCID lcid) {
        auto found = masters_.find(lcid);
        if (found != masters_.end())
            return found->second;
        return masters_.emplace(lcid, OpenCollator(lcid)).first->second;
    }

    // Null for an LCID without a locale of its own or whose language ICU has no data for:
    // ICU would serve such a language with the root order without a word, while a language
    // it knows may rightly use the root order (Basque does).
    static UCollator* OpenCollator(LCID lcid) {
        std::string locale = IcuLocaleForLcid(lcid);
        if (locale.empty() || !HasLocaleData(locale))
            return nullptr;
        UErrorCode status = U_ZERO_ERROR;
        UCollator* collator = ucol_open(locale.c_str(), &status);
        if (U_FAILURE(status)) {
            if (collator)
                ucol_close(collator);
            return nullptr;
        }
        // Accents ignored, case kept, punctuation an ordinary character: primary strength with
        // the case level, and the default non-ignorable handling of variable characters.
        ucol_setStrength(collator, UCOL_PRIMARY);
        ucol_setAttribute(collator, UCOL_CASE_LEVEL, UCOL_ON, &status);
        ucol_setAttribute(collator, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
        ucol_setAttribute(collator, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
        if (U_FAILURE(status)) {
            ucol_close(collator);
            return nullptr;
        }
        return collator;
    }

    std::mutex mutex_;
    std::map<LCID, UCollator*> masters_;
};

class TThreadCollatorList {
  public:
    // Set once the thread's list is gone (trivially destructible, so always readable).
    static inline thread_local bool destroyed = false;

    ~TThreadCollatorList() {
        destroyed = true;
        for (auto& [lcid, collator] : clones_)
            if (collator)
                ucol_close(collator);
    }

    UCollator* Get(LCID lcid) {
        if (lcid == lastLcid_ && lastCollator_)
            return lastCollator_;
        auto found = clones_.find(lcid);
        if (found == clones_.end())
            found = clones_.emplace(lcid, TMasterCollatorList::Instance().CloneFor(lcid)).first;
        lastLcid_ = lcid;
        lastCollator_ = found->second;
        return lastCollator_;
    }

  private:
    std::map<LCID, UCollator*> clones_;
    LCID lastLcid_ = 0;
    UCollator* lastCollator_ = nullptr;
};

UCollator* ThreadCollatorFor(LCID lcid) {
    // Checked before control reaches the list's definition: passing a destroyed
    // thread-local's definition again is undefined. A destructor running after the
    // thread's list (at exit) gets a list of its own that is never freed.
    if (TThreadCollatorList::destroyed) {
        thread_local TThreadCollatorList* late = new TThreadCollatorList;
        return late->Get(lcid);
    }
    thread_local TThreadCollatorList collators;
    return collators.Get(lcid);
}

int CompareBytes(std::string_view a, std::string_view b) {
    int order = a.compare(b);  // char_traits<char> compares as unsigned char
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

bool IsAscii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Whether the engine's ANSI code page decodes ASCII as itself, looked up again only when the
// code page changes.
bool AnsiDecodesAsciiAsItself() {
    thread_local unsigned codePage = 0;
    thread_local bool identity = false;
    unsigned current = SystemAnsiCodePage();
    if (current != codePage) {
        identity = DecodesAsciiAsItself(current);
        codePage = current;
    }
    return identity;
}

}  // namespace

std::string IcuLocaleForLcid(LCID lcid) {
    if (lcid == 0)
        return std::string();
    char locale[ULOC_FULLNAME_CAPACITY];
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = uloc_getLocaleForLCID(lcid, locale, sizeof locale, &status);
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING || length <= 0)
        return std::string();
    // ICU answers an unknown sort identifier with the bare language; that is not the order
    // the LCID asks for.
    if (uloc_getLCID(locale) != lcid)
        return std::string();
    return std::string(locale, length);
}

std::string CaseLocaleForLcid(LCID lcid) {
    std::string locale = IcuLocaleForLcid(lcid);
    return locale.empty() ? IcuLocaleForLcid(kUsEnglish) : locale;
}

bool IsValidLocale(LCID lcid) {
    return lcid == 0 || TMasterCollatorList::Instance().IsValid(lcid);
}

int CompareStringA(LCID lcid, std::string_view a, std::string_view b) {
    if (lcid == 0)
        return CompareBytes(a, b);
    UCollator* collator = ThreadCollatorFor(lcid);
    // A table with an invalid locale is refused when it opens; binary order keeps any other
    // caller well defined.
    if (!collator)
        return CompareBytes(a, b);
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult result;
    if (IsAscii(a) && IsAscii(b) && AnsiDecodesAsciiAsItself()) {
        // ASCII is UTF-8 as it stands: no decoding and no allocation on the common path.
        result = ucol_strcollUTF8(collator, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                  static_cast<int32_t>(b.size()), &status);
    } else {
        std::u16string wideA = MultiByteToWide(CP_ACP, a).value_or(std::u16string());
        std::u16string wideB = MultiByteToWide(CP_ACP, b).value_or(std::u16string());
        result = ucol_strcoll(collator, reinterpret_cast<const UChar*>(wideA.data()),
                              static_cast<int32_t>(wideA.size()),
                              reinterpret_cast<const UChar*>(wideB.data()),
                              static_cast<int32_t>(wideB.size()));
    }
    if (U_FAILURE(status))
        return CompareBytes(a, b);
    return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

}  // namespace kestrio::text
