// What the program remembers of its desktop between runs: the main window's place, size and
// state (maximised or not), its two splitters, the expanded topics, the last topic
// and article, and the interface language. They are kept in one INI file in the user's
// configuration folder, $XDG_CONFIG_HOME/kestrio/desktop.ini (~/.config when that is unset).
//
// Reading never fails: a file that is missing, damaged, larger than any we write, or not
// ours (no format mark) gives the defaults as a whole, a value of the wrong kind is left
// out alone. Whether a remembered value still fits (a topic since deleted, a smaller
// screen) is the window's to decide when it restores it.
#pragma once

#include <QList>
#include <QRect>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrio::shell {

struct TDesktopSettings {
    // The main window's normal geometry (its place and size when not maximised), and
    // whether it was maximised.
    std::optional<QRect> windowGeometry;
    bool windowMaximised = false;
    // The pane sizes of the splitter beside the left pane and of the one between the article
    // list and the topic tree.
    QList<int> leftPaneSplitter;
    QList<int> articleListSplitter;
    // Pr_id of each expanded topic.
    std::vector<int64_t> expandedTopics;
    // Pr_id of the current topic and ID of the current article.
    std::optional<int64_t> lastTopic;
    std::optional<int64_t> lastArticle;
    // The interface language's name; empty: the program's first language.
    QString language;

    bool operator==(const TDesktopSettings&) const = default;
};

// The settings file of this user.
QString DesktopSettingsFile();

// The interface language a start takes: the remembered one when it is registered, else the
// program's first language, "中文(简)".
std::string StartLanguage(const TDesktopSettings& settings);

TDesktopSettings ReadDesktopSettings(const QString& file);
// Writes the file whole, making its folder; false when it could not be written (then the
// old file, if any, is as it was).
bool WriteDesktopSettings(const QString& file, const TDesktopSettings& settings);

}  // namespace kestrio::shell
