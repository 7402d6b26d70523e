// The article-editing rules of the main window that need no window: the title suggested for an
// article posted without one, the check that a title fits the engine's code page, the topic the
// program files a first article under, and the caption a document-file notification gives.
// TForm3 calls these from its data-set events and commands; the tests call them directly.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kestrio::doc {
class TCustomRVData;
}

namespace kestrio::app {

// A title suggestion holds at most this many bytes of the engine's code page.
inline constexpr size_t kTitleSuggestionBytes = 26;

// The topic created when an article is appended while there is none.
inline constexpr int kFirstTopicId = 1;
inline constexpr char kFirstTopicName[] = "新的资料库";

// The title prompt.
inline constexpr char kTitlePromptCaption[] = "Input Box";
inline constexpr char kTitlePromptLabel[] = "输入题目";

// Appended to the document's file name in the window caption.
inline constexpr char kCaptionSuffix[] = " - Kestrio 1.0";
inline constexpr char kNewDocumentMark[] = " (*)";

// Removes leading and trailing blanks and control characters (every code unit up to U+0020).
std::u16string TrimBlanks(std::u16string_view text);

// The longest prefix of text whose form in the engine's code page takes at most maxBytes.
// A character that would be cut in half is dropped whole. A character the code page cannot
// hold counts as the one byte of its replacement but is kept, so that the title check can
// name it instead of letting it turn into "?".
std::u16string CutToCodePageBytes(std::u16string_view text, size_t maxBytes);

// The title suggested for the document: the text of its first item, trimmed, cut to
// kTitleSuggestionBytes. Empty for an empty document. Returned in UTF-8.
std::string TitleSuggestion(const doc::TCustomRVData& document);

// The characters of a UTF-8 title that the engine's code page cannot hold, each once, in the
// order they first occur; nullopt when the whole title can be stored.
std::optional<std::string> UnstorableTitleCharacters(std::string_view title);
// What the operator is told about them.
std::string UnstorableTitleMessage(std::string_view characters);

// The file name without its directory.
std::string BareFileName(std::string_view fileName);
// The window caption after a document-file notification.
std::string DocumentCaption(std::string_view fileName, bool isNewDocument);

}  // namespace kestrio::app
