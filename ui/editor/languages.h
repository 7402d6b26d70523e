// The interface languages the editor kit and the main window are captioned in: the registry
// in its fixed order, the current language, and the lookup of a row of a language's message
// table. Windows call SelectLanguage, then re-read their captions through GetMessageText and
// set LanguageCharset on their fonts. Qt-free; the chooser dialog is window code.
#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kestrio::editor {

struct TLanguage {
    std::string_view Name;
    // The font character set the language's texts are shown in.
    int Charset;
    // The code page the texts were written for; ours are held as UTF-8.
    unsigned CodePage;
    // The locale of the toolkit's own texts (standard buttons, file and print dialogs) shown
    // beside the tables' texts, as Qt names its catalogues.
    std::string_view Locale;
};

// In registration order; an index into it is a language number.
inline constexpr std::array<TLanguage, 5> LanguageList = {{
    {"Ukrainian", 204, 1251, "uk"},
    {"Spanish", 0, 1252, "es"},
    {"中文(繁)", 136, 936, "zh_TW"},
    {"中文(简)", 134, 936, "zh_CN"},
    {"English (US)", 0, 1252, "en_US"},
}};

// Raised by SelectLanguage for a name that is not registered.
class EInvalidLanguage : public std::runtime_error {
  public:
    explicit EInvalidLanguage(std::string_view name)
        : std::runtime_error("Invalid language: " + std::string(name)) {}
};

// The number of the language with exactly that name, or -1.
int FindLanguage(std::string_view name);

// The text of a row (0 .. kMessageRowCount - 1) of a language's table, UTF-8. A language or
// row outside the tables raises std::out_of_range.
std::string_view GetMessageText(int language, int row);

// The current language: "中文(简)" until SelectLanguage names another. It is process-wide
// and, like the windows that read it, belongs to the user-interface thread.
int CurrentLanguage();
const TLanguage& CurrentLanguageInfo();
std::string_view GetMessageText(int row);
int LanguageCharset();
// Makes the language with exactly `name` current; an unknown name raises EInvalidLanguage
// and leaves the current language as it was.
void SelectLanguage(std::string_view name);

}  // namespace kestrio::editor
