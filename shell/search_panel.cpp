// The main window's search: field, results dock, choosing a result, the editor's hits.
#include "shell/search_panel.h"

#include <QAction>
#include <QCoreApplication>
#include <QDockWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QProgressDialog>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <algorithm>

#include "app/application_schema.h"
#include "app/article_data.h"
#include "app/search_index.h"
#include "app/search_postings.h"
#include "app/search_tokens.h"
#include "engine/storage/field_codec.h"
#include "engine/varozi_table.h"
#include "shell/error_report.h"
#include "ui/editor/article_editor.h"
#include "ui/editor/editor_actions.h"
#include "ui/editor/message_tables.h"
#include "ui/editor/message_text.h"

namespace kestrio::shell {

namespace {

// Each result carries its article and topic numbers under these roles, because Choose needs both
// to make the result current.
constexpr int kIdRole = Qt::UserRole;
constexpr int kTopicRole = Qt::UserRole + 1;
// The pause after the last key before the field searches.
constexpr int kTypingPauseMilliseconds = 200;
// Bounds the work of one search, since every hit listed gets a rich-text label of its own.
constexpr size_t kResultLimit = 100;
constexpr int kMergeIntervalMilliseconds = 5000;

QString Utf16(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

// An absent day gives an empty string. The parts are padded with zeros, so 5 March 2024 reads
// "2024-03-05".
QString DateText(const std::optional<int32_t>& day) {
    if (!day) {
        return {};
    }
    const engine::TCalendarDate date = engine::CalendarDateOf(*day);
    return QStringLiteral("%1-%2-%3")
        .arg(date.year, 4, 10, QLatin1Char('0'))
        .arg(date.month, 2, 10, QLatin1Char('0'))
        .arg(date.day, 2, 10, QLatin1Char('0'));
}

// The snippet as rich text, its hits in bold.
QString MarkedSnippet(const app::TSearchHit& hit) {
    const QString snippet = Utf16(hit.snippet);
    QString html;
    // Everything before this position is already in the output. For the snippet "a<b c" with one
    // mark (2, 1), the loop adds "a&lt;" and "<b>b</b>", moves to 3, and the return adds " c".
    // Each piece is escaped before the tags go round it, so article text cannot act as markup. The
    // marks must come in ascending order without overlapping.
    qsizetype at = 0;
    for (const auto& [start, length] : hit.marks) {
        html += snippet.mid(at, start - at).toHtmlEscaped();
        html += QStringLiteral("<b>") + snippet.mid(start, length).toHtmlEscaped() +
                QStringLiteral("</b>");
        at = start + length;
    }
    return html + snippet.mid(at).toHtmlEscaped();
}

// Splits a hint at its first bar: "Find|Search every article" gives the tool tip "Find" and the
// status text "Search every article". Without a bar both get the whole text.
void SetHint(QAction& action, const QString& hint) {
    const qsizetype bar = hint.indexOf(u'|');
    action.setToolTip(bar < 0 ? hint : hint.left(bar));
    action.setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
}

}  // namespace

// The panel is a child of the window and goes with it. It keeps references to the data, editor and
// actions, so these must stay alive as long as its timers and connections can fire.
TSearchPanel::TSearchPanel(QMainWindow& window, app::TArticleData& data,
                           editor::TArticleEditor& editor, editor::TEditorActions& actions)
    : QObject(&window), window_(window), data_(data), editor_(editor), actions_(actions) {
    setObjectName(QStringLiteral("SearchPanel"));
    field_ = new QLineEdit(&window_);
    field_->setObjectName(QStringLiteral("SearchField"));
    field_->setClearButtonEnabled(true);
    field_->setMaximumWidth(260);
    toolBar_ = new QToolBar(&window_);
    toolBar_->setObjectName(QStringLiteral("SearchToolBar"));
    toolBar_->addWidget(field_);
    window_.addToolBar(Qt::TopToolBarArea, toolBar_);

    results_ = new QListWidget;
    results_->setObjectName(QStringLiteral("SearchResults"));
    results_->setWordWrap(true);
    dock_ = new QDockWidget(&window_);
    dock_->setObjectName(QStringLiteral("SearchDock"));
    dock_->setWidget(results_);
    window_.addDockWidget(Qt::RightDockWidgetArea, dock_);
    // Hidden until a search has run; SearchNow shows it.
    dock_->hide();

    actSearch_ = new QAction(&window_);
    actSearch_->setObjectName(QStringLiteral("actSearch"));
    actSearch_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    actSearch_->setShortcutContext(Qt::WindowShortcut);
    // Adding the action to the window makes its shortcut work even when no menu or tool bar holds
    // it.
    window_.addAction(actSearch_);
    connect(actSearch_, &QAction::triggered, this, [this] {
        field_->setFocus(Qt::ShortcutFocusReason);
        field_->selectAll();
    });
    // F3 stays one command, the editor's Find Next: it goes to the search's next hit while
    // they are shown, and searches the Find dialog's text otherwise.
    actions_.SetExecuteHandler(editor::TEditorCommand::FindNext, [this] {
        if (HitsShown()) {
            NextHit();
        } else {
            actions_.ExecuteDefault(editor::TEditorCommand::FindNext);
        }
    });
    for (auto command : {editor::TEditorCommand::Find, editor::TEditorCommand::Replace}) {
        // Once the hits are dropped HitsShown is false, so the next F3 searches the dialog's text
        // instead of walking stale hits.
        connect(actions_.Action(command), &QAction::triggered, this, &TSearchPanel::DropHits);
    }

    pause_ = new QTimer(this);
    pause_->setSingleShot(true);
    pause_->setInterval(kTypingPauseMilliseconds);
    connect(pause_, &QTimer::timeout, this, &TSearchPanel::SearchNow);
    // Each change restarts the single-shot timer, so keys at 0, 150 and 300 ms cause one search,
    // at 500 ms. The overload without arguments is named because start also exists with an
    // interval.
    connect(field_, &QLineEdit::textChanged, pause_, qOverload<>(&QTimer::start));
    connect(field_, &QLineEdit::returnPressed, this, [this] {
        // Searching here also stops the pause timer, so the list is not rebuilt a moment later
        // while the user is moving through it.
        SearchNow();
        EnterResults();
    });
    // QLineEdit has no signal for the Down key, so the panel watches the field's key events
    // itself.
    field_->installEventFilter(this);
    // Enter on a result goes on to the article; a click leaves the focus in the list.
    connect(results_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        Choose(item);
        editor_.setFocus(Qt::OtherFocusReason);
    });
    connect(results_, &QListWidget::itemClicked, this, &TSearchPanel::Choose);
    merge_ = new QTimer(this);
    merge_->setObjectName(QStringLiteral("SearchMergeTimer"));
    merge_->setInterval(kMergeIntervalMilliseconds);
    connect(merge_, &QTimer::timeout, this, &TSearchPanel::MergeChangedArticles);
    // Runs for the panel's whole life, even before there is an index; MergeChangedArticles checks
    // for that at each tick.
    merge_->start();
    Localize();
}

void TSearchPanel::Localize() {
    const QString caption = editor::MessageText(editor::msg::SearchCaption);
    actSearch_->setText(caption);
    // Must come before the field's tool tip is set, which is built from the action's.
    SetHint(*actSearch_, editor::MessageText(editor::msg::SearchHint));
    field_->setPlaceholderText(caption);
    field_->setToolTip(actSearch_->toolTip() + QStringLiteral(" (Ctrl+Shift+F)"));
    toolBar_->setWindowTitle(caption);
    dock_->setWindowTitle(caption);
}

// Returns at once when the index is ready, so no dialog flashes up at an ordinary start. A failure
// is reported and not passed on to the caller.
void TSearchPanel::EnsureIndex() {
    try {
        app::TSearchIndex& index = data_.SearchIndex();
        if (index.Ready()) {
            return;
        }
        // The null button text leaves out the cancel button.
        QProgressDialog progress(
            editor::MessageText(editor::msg::SearchCaption) + QStringLiteral("…"), QString(), 0, 1,
            &window_);
        progress.setObjectName(QStringLiteral("SearchIndexProgress"));
        progress.setWindowModality(Qt::WindowModal);
        // QProgressDialog otherwise waits some seconds before it appears.
        progress.setMinimumDuration(0);
        progress.show();
        index.EnsureReady([&](int32_t done, int32_t total) {
            // A total of 0 is raised to 1, because a range of 0 to 0 would show a busy indicator;
            // the value is held within the same limit. With 30 of 120 done the bar stands at a
            // quarter.
            progress.setMaximum(std::max(total, 1));
            progress.setValue(std::min(done, std::max(total, 1)));
            // The build occupies the interface thread, so without this the dialog would not be
            // repainted until the end.
            QCoreApplication::processEvents();
        });
    } catch (const std::exception& error) {
        ReportError(&window_, error);
    }
}

// Cancels a search still waiting for the pause, then empties the list before anything can fail, so
// results of an earlier query never stand under a new one. A blank query ends there.
void TSearchPanel::SearchNow() {
    pause_->stop();
    results_->clear();
    const QString query = field_->text().trimmed();
    if (query.isEmpty()) {
        return;
    }
    std::vector<app::TSearchHit> hits;
    try {
        hits = data_.SearchIndex().Search(query.toStdU16String(), kResultLimit);
    } catch (const std::exception& error) {
        ReportError(&window_, error);
        return;
    }
    // Recorded only after the search has succeeded. Choose takes the query from here and not from
    // the field, whose text may have changed since the list was filled.
    listedQuery_ = query;
    for (const app::TSearchHit& hit : hits) {
        const QString snippet = MarkedSnippet(hit);
        QString dates = DateText(hit.beginDate);
        // A deadline follows the begin date after a dash, as in "2024-03-05 – 2024-04-01"; a
        // result without one shows the begin date alone.
        if (hit.deadline) {
            dates += QStringLiteral(" – ") + DateText(hit.deadline);
        }
        // One arg call with all four strings replaces the markers in a single pass. With chained
        // calls a title containing "%2" would have the topic path put into it.
        auto* label = new QLabel(QStringLiteral("<b>%1</b><br><small>%2  %3</small><br>%4")
                                     .arg(QString::fromStdString(hit.title).toHtmlEscaped(),
                                          QString::fromStdString(hit.topicPath).toHtmlEscaped(),
                                          dates.toHtmlEscaped(), snippet));
        label->setWordWrap(true);
        label->setTextFormat(Qt::RichText);
        auto* item = new QListWidgetItem(results_);
        item->setData(kIdRole, hit.id);
        item->setData(kTopicRole, hit.topic);
        // The text stays in the item although it is painted transparent, so typing letters in the
        // list can still find a title.
        item->setText(QString::fromStdString(hit.title));
        item->setForeground(Qt::transparent);  // the label shows it
        // Without the label's size the row would be as high as its one-line title and cut the
        // label off.
        item->setSizeHint(label->sizeHint());
        // The list takes ownership of the label, which was made without a parent.
        results_->setItemWidget(item, label);
    }
    // Shown even when nothing was found, so that an empty list answers the query.
    dock_->show();
}

bool TSearchPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down) {
        // Compares trimmed text, as SearchNow stores it, so added blanks alone do not cause
        // another search.
        if (field_->text().trimmed() != listedQuery_) {
            SearchNow();  // still waiting for the pause after the last key
        }
        EnterResults();
        // The key is used up here and does not reach the field.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// With no results the focus stays in the field. Making the first row current does not choose it:
// only a click or an activation calls Choose.
void TSearchPanel::EnterResults() {
    if (results_->count() == 0) {
        return;
    }
    results_->setCurrentRow(0);
    results_->setFocus(Qt::TabFocusReason);
}

void TSearchPanel::Choose(QListWidgetItem* item) {
    if (item == nullptr) {
        return;
    }
    try {
        // Topic first, then article: moving the topic cursor afterwards could change which article
        // is current.
        data_.tabtree().Locate(app::kTreeId, {dataset::TVariant(item->data(kTopicRole).toInt())});
        data_.tabmain().Locate(app::kMainId, {dataset::TVariant(item->data(kIdRole).toInt())});
    } catch (const std::exception& error) {
        ReportError(&window_, error);
        return;
    }
    // Set only once both moves have gone through without an error, so a failed choice leaves the
    // earlier hits as they were. The article number lets HitsShown notice later that another
    // article has become current.
    chosenQuery_ = listedQuery_;
    hitsArticle_ = item->data(kIdRole).toInt();
    HighlightHits();
}

// The hits are extra selections, painted over the text, so neither the document nor its undo
// history changes. They are found anew in the editor's text, because the marks of a result refer
// only to its snippet.
void TSearchPanel::HighlightHits() {
    QTextCharFormat format;
    format.setBackground(QColor(255, 225, 60));
    QList<QTextEdit::ExtraSelection> selections;
    // The document's characters position by position (paragraph and frame marks included),
    // so that a hit's span is its place in the document.
    QTextDocument* document = editor_.document();
    std::u16string text;
    text.reserve(static_cast<size_t>(document->characterCount()));
    // For the paragraphs "ab" and "cd" the text is a, b, paragraph mark, c, d, final mark: "cd"
    // then spans 3 to 5, the same numbers a cursor uses.
    for (int at = 0; at < document->characterCount(); ++at) {
        text += static_cast<char16_t>(document->characterAt(at).unicode());
    }
    for (const auto& [begin, end] :
         app::HitSpans(app::ParseSearchQuery(chosenQuery_.toStdU16String()), text)) {
        QTextCursor found(document);
        found.setPosition(static_cast<int>(begin));
        // The end is exclusive: moving from 3 to 5 with the anchor kept selects two characters.
        found.setPosition(static_cast<int>(end), QTextCursor::KeepAnchor);
        selections.push_back({found, format});
    }
    // NextHit takes the first hit past the caret and wraps to the front, which is right only when
    // the hits stand in document order.
    std::sort(selections.begin(), selections.end(), [](const auto& a, const auto& b) {
        return a.cursor.selectionStart() < b.cursor.selectionStart();
    });
    // Called with an empty list too, which removes the highlights of the result chosen before.
    editor_.setExtraSelections(selections);
    if (!selections.isEmpty()) {
        QTextCursor first = selections.front().cursor;
        // Collapsed to the start, so the hit is not selected and typing does not replace it.
        // NextHit also counts from there.
        first.setPosition(first.selectionStart());
        editor_.setTextCursor(first);
        editor_.ensureCursorVisible();
    }
}

void TSearchPanel::DropHits() {
    hitsArticle_.reset();
    editor_.setExtraSelections({});
}

// Three things must hold: a result was chosen, its highlights are still in the editor, and its
// article is still current. If the current article cannot be read the answer is no, and F3 falls
// back to the ordinary Find Next.
bool TSearchPanel::HitsShown() const {
    if (!hitsArticle_ || editor_.extraSelections().isEmpty()) {
        return false;
    }
    try {
        return data_.tabmain().FieldByName(app::kMainId)->AsInteger() == *hitsArticle_;
    } catch (const std::exception&) {
        return false;
    }
}

void TSearchPanel::MergeChangedArticles() {
    try {
        app::TSearchIndex& index = data_.SearchIndex();
        if (index.Ready()) {
            // The count limits what one tick merges, since the work runs on the interface thread;
            // the rest waits for later ticks.
            index.Merge(app::kSearchIdleMergeCount);
        }
    } catch (const std::exception&) {
        // Housekeeping: the next tick tries again, and searches stay right meanwhile.
    }
}

void TSearchPanel::NextHit() {
    const QList<QTextEdit::ExtraSelection> selections = editor_.extraSelections();
    if (selections.isEmpty()) {
        return;
    }
    const int caret = editor_.textCursor().position();
    QTextCursor next = selections.front().cursor;  // from the top again after the last
    for (const QTextEdit::ExtraSelection& selection : selections) {
        // Strictly greater, because the caret stands on the start of the present hit and an equal
        // test would never leave it. With hits at 10, 40 and 90, a caret at 40 goes to 90, and one
        // at 90 goes back to 10.
        if (selection.cursor.selectionStart() > caret) {
            next = selection.cursor;
            break;
        }
    }
    next.setPosition(next.selectionStart());
    editor_.setTextCursor(next);
    editor_.ensureCursorVisible();
}

}  // namespace kestrio::shell
