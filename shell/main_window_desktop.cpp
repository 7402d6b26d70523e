// The main window's remembered desktop: the interface language it starts in, and after the
// login the place, size and state of the window, its splitters, the expanded topics and the
// last topic and article, read from the desktop settings file; all of it written back when
// the window closes.
#include <QGuiApplication>
#include <QScreen>
#include <QSplitter>

#include <algorithm>
#include <exception>
#include <set>

#include "app/application_schema.h"
#include "app/article_data.h"
#include "engine/varozi_table.h"
#include "platform/dataset/field.h"
#include "shell/desktop_settings.h"
#include "shell/main_window.h"
#include "ui/editor/languages.h"
#include "ui/widgets/db_tree_list.h"

namespace kestrio::shell {

namespace {

// The key of the data set's current record; none on an empty one.
std::optional<int64_t> CurrentKey(dataset::TDataSet& dataSet, const char* keyField) {
    if (!dataSet.Active() || dataSet.IsEmpty())
        return std::nullopt;
    const dataset::TField* field = dataSet.FieldByName(keyField);
    if (field == nullptr || field->IsNull())
        return std::nullopt;
    return field->AsLargeInt();
}

// Moves to the record of `key`; false (and nowhere else) when there is none, or the
// engine could not look.
bool MoveToKey(dataset::TDataSet& dataSet, const char* keyField, int64_t key) {
    try {
        return dataSet.Locate(keyField, {dataset::TVariant(key)});
    } catch (const std::exception&) {
        return false;
    }
}

// A remembered place and size made to fit the screens there are now (another monitor, a
// smaller one): no smaller than the window can be, no larger than the screen, on it.
QRect FittedOnScreen(const QRect& remembered, const QSize& smallest) {
    QScreen* screen = QGuiApplication::screenAt(remembered.center());
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return remembered;
    const QRect available = screen->availableGeometry();
    const QSize size =
        remembered.size().expandedTo(smallest).boundedTo(available.size()).expandedTo(QSize(1, 1));
    QRect fitted(remembered.topLeft(), size);
    if (!available.contains(fitted))
        fitted.moveTopLeft(QPoint(
            std::clamp(fitted.x(), available.left(), available.right() - size.width() + 1),
            std::clamp(fitted.y(), available.top(), available.bottom() - size.height() + 1)));
    return fitted;
}

// Pane sizes the splitter can take: one for each pane, none negative, not all zero.
void RestoreSizes(QSplitter& splitter, const QList<int>& sizes) {
    if (sizes.size() != splitter.count())
        return;
    qint64 total = 0;
    for (int size : sizes) {
        if (size < 0)
            return;
        total += size;
    }
    if (total > 0)
        splitter.setSizes(sizes);
}

}  // namespace

void TForm3::SelectStartLanguage() {
    if (!options_.desktopSettingsFile.isEmpty())
        rememberedDesktop_ = ReadDesktopSettings(options_.desktopSettingsFile);
    editor::SelectLanguage(StartLanguage(rememberedDesktop_));
}

void TForm3::RestoreDesktop() {
    const TDesktopSettings& desktop = rememberedDesktop_;
    if (desktop.windowGeometry)
        setGeometry(FittedOnScreen(*desktop.windowGeometry, minimumSizeHint()));
    if (desktop.windowMaximised)
        setWindowState(windowState() | Qt::WindowMaximized);
    RestoreSizes(*cxSplitter1, desktop.leftPaneSplitter);
    RestoreSizes(*cxSplitter2, desktop.articleListSplitter);

    dxDBTreeList1->ExpandKeys(
        std::set<int64_t>(desktop.expandedTopics.begin(), desktop.expandedTopics.end()));
    // A topic or article deleted since (here or by another running copy) is passed over:
    // the window stays at the first one.
    if (desktop.lastTopic && MoveToKey(data_.tabtree(), app::kTreeId, *desktop.lastTopic) &&
        desktop.lastArticle) {
        MoveToKey(data_.tabmain(), app::kMainId, *desktop.lastArticle);
    }
}

void TForm3::RememberDesktop() {
    if (options_.desktopSettingsFile.isEmpty())
        return;
    TDesktopSettings desktop;
    desktop.windowGeometry = isMaximized() || isFullScreen() ? normalGeometry() : geometry();
    desktop.windowMaximised = isMaximized();
    desktop.leftPaneSplitter = cxSplitter1->sizes();
    desktop.articleListSplitter = cxSplitter2->sizes();
    const std::set<int64_t> expanded = dxDBTreeList1->ExpandedKeys();
    desktop.expandedTopics.assign(expanded.begin(), expanded.end());
    desktop.lastTopic = CurrentKey(data_.tabtree(), app::kTreeId);
    desktop.lastArticle = CurrentKey(data_.tabmain(), app::kMainId);
    desktop.language = QString::fromUtf8(editor::CurrentLanguageInfo().Name.data(),
                                         editor::CurrentLanguageInfo().Name.size());
    // A folder that cannot be written costs the next start its memory, nothing more.
    WriteDesktopSettings(options_.desktopSettingsFile, desktop);
}

}  // namespace kestrio::shell
