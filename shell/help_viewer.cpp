// The help window: loading a help file, reading its topics from the headings, the contents
// tree and the index built from them, and the jumps to a topic.
#include "shell/help_viewer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrio::shell {
namespace {

// Items of both the tree and the index carry their topic identifier under this role. Jumps go by
// it and not by the title, since two headings may share a title.
constexpr int kTopicIdRole = Qt::UserRole;

// The first anchor name in the block: the heading's topic identifier.
QString AnchorOfBlock(const QTextBlock& block) {
    // Qt keeps anchor names in the character format of the text pieces, so the pieces are searched
    // in order. A heading without one gives an empty identifier, and LoadHelpFile leaves it out of
    // the topics.
    for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
        const QStringList names = fragment.fragment().charFormat().anchorNames();
        if (!names.isEmpty()) {
            return names.front();
        }
    }
    return {};
}

}  // namespace

// The widgets made here without a parent are adopted by the layouts, the tab widget and the
// splitter, so all of them end up below this window and are deleted with it.
THelpViewer::THelpViewer(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("HelpViewer"));
    // Closing the help never ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(860, 600);

    contents_ = new QTreeWidget;
    contents_->setObjectName(QStringLiteral("HelpContents"));
    contents_->setHeaderHidden(true);
    indexFilter_ = new QLineEdit;
    indexFilter_->setObjectName(QStringLiteral("HelpIndexFilter"));
    indexFilter_->setClearButtonEnabled(true);
    index_ = new QListWidget;
    index_->setObjectName(QStringLiteral("HelpIndex"));
    auto* indexPage = new QWidget;
    auto* indexLayout = new QVBoxLayout(indexPage);
    indexLayout->setContentsMargins(0, 0, 0, 0);
    indexLayout->addWidget(indexFilter_);
    indexLayout->addWidget(index_);

    finder_ = new QTabWidget;
    finder_->setObjectName(QStringLiteral("HelpFinder"));
    finder_->addTab(contents_, QString::fromUtf8("目录"));
    finder_->addTab(indexPage, QString::fromUtf8("索引"));

    browser_ = new QTextBrowser;
    browser_->setObjectName(QStringLiteral("HelpText"));
    browser_->setOpenLinks(true);
    // Links out of the help go to the desktop's handler, never to a command line.
    browser_->setOpenExternalLinks(true);

    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(finder_);
    splitter->addWidget(browser_);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({240, 620});
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(splitter);

    // Where one action sends both the click and the activation, GoToTopic runs twice with the same
    // topic, which changes nothing.
    connect(contents_, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { GoToTopic(item->data(0, kTopicIdRole).toString()); });
    connect(contents_, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { GoToTopic(item->data(0, kTopicIdRole).toString()); });
    connect(index_, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { GoToTopic(item->data(kTopicIdRole).toString()); });
    connect(index_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { GoToTopic(item->data(kTopicIdRole).toString()); });
    connect(indexFilter_, &QLineEdit::textChanged, this, &THelpViewer::FilterIndex);
    // Enter jumps to the first row the filter has left visible, the first match in sorted order;
    // with every row hidden it does nothing.
    connect(indexFilter_, &QLineEdit::returnPressed, this, [this] {
        for (int row = 0; row < index_->count(); ++row) {
            if (!index_->item(row)->isHidden()) {
                GoToTopic(index_->item(row)->data(kTopicIdRole).toString());
                return;
            }
        }
    });
    // The browser follows the link by itself because setOpenLinks is on; this handler only brings
    // currentTopic_ and the contents tree into step.
    connect(browser_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        // A jump inside the file: a link that is nothing but a fragment.
        if (url.scheme().isEmpty() && url.path().isEmpty() && url.hasFragment()) {
            // Decoding the percent escapes lets the fragment compare equal to the identifiers
            // taken from the anchors.
            currentTopic_ = url.fragment(QUrl::FullyDecoded);
            SelectInContents(currentTopic_);
        }
    });
}

// Nothing is changed until the file is open, so a failure returns false with the former text,
// topics and helpFile_ still in place.
bool THelpViewer::LoadHelpFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QString html = QString::fromUtf8(file.readAll());
    const QFileInfo info(path);
    helpFile_ = path;
    currentTopic_.clear();
    browser_->setSearchPaths({info.absolutePath()});
    browser_->setHtml(html);
    // setHtml receives bare text that does not say where it came from; the URL gives relative
    // names in the document a base.
    browser_->document()->setMetaInformation(
        QTextDocument::DocumentUrl, QUrl::fromLocalFile(info.absoluteFilePath()).toString());
    const QString title = browser_->documentTitle();
    setWindowTitle(title.isEmpty() ? info.fileName() : title);

    topics_.clear();
    for (QTextBlock block = browser_->document()->begin(); block.isValid(); block = block.next()) {
        // Ordinary paragraphs have level 0; headings count from 1.
        const int level = block.blockFormat().headingLevel();
        if (level <= 0) {
            continue;
        }
        const QString id = AnchorOfBlock(block);
        if (!id.isEmpty()) {
            topics_.append({id, block.text().trimmed(), level});
        }
    }
    BuildFinder();
    return true;
}

void THelpViewer::BuildFinder() {
    contents_->clear();
    // The items of the open headings, by level, so that each topic goes under the nearest
    // heading above it of a smaller level.
    QList<QTreeWidgetItem*> open;
    for (const TTopic& topic : topics_) {
        // For h1 A, h2 B, h2 C the list is [A, B] when C arrives: 2 >= 2 drops B and C goes under
        // A. A following h1 empties the list and becomes a top-level item.
        while (!open.isEmpty() && open.size() >= topic.level) {
            open.removeLast();
        }
        auto* item =
            open.isEmpty() ? new QTreeWidgetItem(contents_) : new QTreeWidgetItem(open.back());
        item->setText(0, topic.title);
        item->setData(0, kTopicIdRole, topic.id);
        // A skipped level (h1 then h3) still nests one step deeper only.
        while (open.size() < topic.level) {
            open.append(item);
        }
    }
    contents_->expandAll();

    index_->clear();
    // Sorting a copy leaves topics_ in document order for TopicIds. The stable sort also keeps
    // topics of equal title in that order.
    QList<TTopic> sorted = topics_;
    std::stable_sort(sorted.begin(), sorted.end(), [](const TTopic& a, const TTopic& b) {
        return QString::localeAwareCompare(a.title, b.title) < 0;
    });
    for (const TTopic& topic : sorted) {
        auto* item = new QListWidgetItem(topic.title, index_);
        item->setData(kTopicIdRole, topic.id);
    }
    // The rows were just made anew and are all visible, so a filter text still standing in the box
    // has to be applied again.
    FilterIndex(indexFilter_->text());
}

QStringList THelpViewer::TopicIds() const {
    QStringList ids;
    for (const TTopic& topic : topics_) {
        ids.append(topic.id);
    }
    return ids;
}

void THelpViewer::GoToTopic(const QString& topicId) {
    if (topicId.isEmpty()) {
        return;
    }
    currentTopic_ = topicId;
    browser_->scrollToAnchor(topicId);
    SelectInContents(topicId);
}

void THelpViewer::SelectInContents(const QString& topicId) {
    // The first item with the identifier wins; an unknown one leaves the selection as it was.
    for (QTreeWidgetItemIterator it(contents_); *it != nullptr; ++it) {
        if ((*it)->data(0, kTopicIdRole).toString() == topicId) {
            // This emits neither itemClicked nor itemActivated, the tree signals connected in the
            // constructor, so selecting does not set off another jump.
            contents_->setCurrentItem(*it);
            return;
        }
    }
}

void THelpViewer::FilterIndex(const QString& text) {
    const QString wanted = text.trimmed();
    for (int row = 0; row < index_->count(); ++row) {
        QListWidgetItem* item = index_->item(row);
        // Rows are hidden and not removed, so emptying the box brings them all back. Blanks alone
        // count as no filter.
        item->setHidden(!wanted.isEmpty() && !item->text().contains(wanted, Qt::CaseInsensitive));
    }
}

bool THelpViewer::ShowTopic(const QString& topicId) {
    // An unknown topic returns before the window is shown, which leaves the caller to choose what
    // to open instead.
    if (!TopicIds().contains(topicId)) {
        return false;
    }
    show();
    // show() does nothing for a window already visible, perhaps behind others; these two calls
    // bring it forward.
    raise();
    activateWindow();
    GoToTopic(topicId);
    return true;
}

void THelpViewer::ShowContents() {
    // Page 0 is the contents tree by the order of the addTab calls in the constructor; reordering
    // them breaks this. The page must be current for its tree to take the focus below.
    finder_->setCurrentIndex(0);
    show();
    raise();
    activateWindow();
    contents_->setFocus();
}

namespace {

// The QPointer turns null when the viewer is deleted, by whatever route, so ApplicationHelpViewer
// makes a new one instead of returning a dangling reference.
QPointer<THelpViewer>& SharedViewer() {
    static QPointer<THelpViewer> viewer;
    return viewer;
}

// The shared viewer with the help file loaded from the first place that has it, or nullptr
// after reporting every place searched.
THelpViewer* ViewerWithFile(const QString& helpFile) {
    THelpViewer& viewer = ApplicationHelpViewer();
    const QStringList places = HelpFilePlaces(helpFile);
    for (const QString& place : places) {
        // A place the viewer already names is not read again, so reopening the same help is quick
        // but does not pick up changes on disk. The isFile test keeps folders from being opened.
        if (viewer.HelpFile() == place || (QFileInfo(place).isFile() && viewer.LoadHelpFile(place)))
            return &viewer;
    }
    // Both texts go in through one arg() call, so a "%2" within the file name is not taken for a
    // placeholder.
    QMessageBox::warning(
        nullptr, QCoreApplication::applicationName(),
        QString::fromUtf8("无法打开帮助文件 %1。已查找:\n%2").arg(helpFile, places.join(u'\n')));
    return nullptr;
}

}  // namespace

QStringList HelpFilePlaces(const QString& helpFile) {
    if (QFileInfo(helpFile).isAbsolute())
        return {QDir::cleanPath(helpFile)};
    QStringList places{QDir::current().absoluteFilePath(helpFile)};
    const QString besideProgram =
        QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(helpFile);
    // A program started from its own folder has both places the same; it is then searched and
    // reported once.
    if (!places.contains(besideProgram))
        places << besideProgram;
    // ViewerWithFile compares these texts with HelpFile(), so one file must come out spelled alike
    // each time or it would be loaded again.
    for (QString& place : places)
        place = QDir::cleanPath(place);
    return places;
}

THelpViewer& ApplicationHelpViewer() {
    QPointer<THelpViewer>& viewer = SharedViewer();
    if (viewer.isNull()) {
        viewer = new THelpViewer;
        // The viewer has no parent to delete it, so its end is tied to the application's, which
        // must exist by now. With the viewer as receiver, the connection goes away if it is
        // destroyed earlier.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, viewer,
                         &QObject::deleteLater);
    }
    return *viewer;
}

void DestroyApplicationHelpViewer() {
    // Deleting null does nothing, so this may be called twice or with no viewer made.
    delete SharedViewer().data();
}

// True only when the topic itself is shown. False covers two cases: no file was found and a
// message was shown, or the file lacks the topic and its contents page opens instead.
bool OpenHelpTopic(const QString& helpFile, const QString& topicId) {
    THelpViewer* viewer = ViewerWithFile(helpFile);
    if (viewer == nullptr) {
        return false;
    }
    if (viewer->ShowTopic(topicId)) {
        return true;
    }
    viewer->ShowContents();
    return false;
}

bool OpenHelpContents(const QString& helpFile) {
    THelpViewer* viewer = ViewerWithFile(helpFile);
    if (viewer == nullptr) {
        return false;
    }
    viewer->ShowContents();
    return true;
}

}  // namespace kestrio::shell
