// The grid kit's own texts: the question its grids, tree lists and navigators ask before a
// delete, and the hints of the navigator's buttons. They are English until the program gives
// them in its interface language; the widgets read the question each time they ask and the
// hints again on every QEvent::LanguageChange, which the program sends after a switch.
#pragma once

#include <QString>

#include <array>

namespace kestrio::widgets {

struct TWidgetTexts {
    QString DeleteRecordQuestion;
    // First, prior, next, last, insert, delete, edit, post, cancel, refresh.
    std::array<QString, 10> NavigatorHints;

    bool operator==(const TWidgetTexts&) const = default;
};

// The texts in use; the kit's English ones until SetWidgetTexts. Both belong to the
// user-interface thread.
const TWidgetTexts& WidgetTexts();
void SetWidgetTexts(TWidgetTexts texts);

}  // namespace kestrio::widgets
