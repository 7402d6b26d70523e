// The current interface language and the lookups through it.
#include "ui/editor/languages.h"

#include "ui/editor/message_tables.h"

namespace kestrio::editor {
namespace {

constexpr int kSimplifiedChinese = 3;
// Only this entry has charset 134, so reordering LanguageList without updating the index fails to
// compile.
static_assert(LanguageList[kSimplifiedChinese].Charset == 134);

// Written only by SelectLanguage, after a successful lookup, so it is a valid index and the
// functions below use it unchecked.
int currentLanguage = kSimplifiedChinese;

}  // namespace

int FindLanguage(std::string_view name) {
    for (int i = 0; i < static_cast<int>(LanguageList.size()); ++i) {
        if (LanguageList[i].Name == name) {
            return i;
        }
    }
    return -1;
}

std::string_view GetMessageText(int language, int row) {
    // Both checks come before the indexing because std::array's operator[] checks nothing. Valid
    // rows are 0 to 597.
    if (language < 0 || language >= static_cast<int>(MessageTables.size())) {
        throw std::out_of_range("no interface language number " + std::to_string(language));
    }
    if (row < 0 || row >= kMessageRowCount) {
        throw std::out_of_range("no message row " + std::to_string(row));
    }
    return MessageTables[language][row];
}

int CurrentLanguage() {
    return currentLanguage;
}

const TLanguage& CurrentLanguageInfo() {
    return LanguageList[currentLanguage];
}

std::string_view GetMessageText(int row) {
    return GetMessageText(currentLanguage, row);
}

int LanguageCharset() {
    return LanguageList[currentLanguage].Charset;
}

void SelectLanguage(std::string_view name) {
    const int language = FindLanguage(name);
    // Throwing before the assignment keeps the previous language in force.
    if (language < 0) {
        throw EInvalidLanguage(name);
    }
    currentLanguage = language;
}

}  // namespace kestrio::editor
