// THelpViewer: the program's help, the stand-in for the system help of the original design.
// A help file ("kestrio.hlp") is one UTF-8 HTML file: each topic starts with a heading
// (<h1> to <h3>) holding an anchor <a name="topic identifier">, and the headings' levels nest
// the topics. The viewer shows the text in a QTextBrowser, opens it at a topic identifier, and
// builds from the headings a contents tree and an alphabetical index (the finder).
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QLineEdit;
class QListWidget;
class QTabWidget;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;

namespace kestrio::shell {

class THelpViewer : public QWidget {
    Q_OBJECT

  public:
    explicit THelpViewer(QWidget* parent = nullptr);

    // Reads a help file; false when it cannot be read. The file's relative pictures and links
    // are resolved against its directory.
    bool LoadHelpFile(const QString& path);
    const QString& HelpFile() const { return helpFile_; }

    // Shows the window at the topic; false (and nothing shown) when the file has no such topic.
    bool ShowTopic(const QString& topicId);
    // Shows the window with the finder on its contents page.
    void ShowContents();

    // The topic identifiers in the order of the file.
    QStringList TopicIds() const;
    // The identifier of the topic the text view is at, empty before any was shown.
    const QString& CurrentTopic() const { return currentTopic_; }

    QTabWidget* Finder() const { return finder_; }
    QTreeWidget* ContentsTree() const { return contents_; }
    QListWidget* IndexList() const { return index_; }
    QLineEdit* IndexFilter() const { return indexFilter_; }
    QTextBrowser* Browser() const { return browser_; }

  private:
    struct TTopic {
        QString id;
        QString title;
        int level = 1;
    };

    void BuildFinder();
    void GoToTopic(const QString& topicId);
    void FilterIndex(const QString& text);
    void SelectInContents(const QString& topicId);

    QString helpFile_;
    QString currentTopic_;
    QList<TTopic> topics_;
    QTabWidget* finder_;
    QTreeWidget* contents_;
    QLineEdit* indexFilter_;
    QListWidget* index_;
    QTextBrowser* browser_;
};

// The program's one help window, created on first use and destroyed when the application quits.
THelpViewer& ApplicationHelpViewer();
void DestroyApplicationHelpViewer();

// Where a help file is looked for, in order: a relative name in the working directory, then
// beside the program; an absolute one where it names.
QStringList HelpFilePlaces(const QString& helpFile);

// Help ▸ "help...": the help file, from the first of its places that has it, at a topic. A
// file found nowhere is reported in a message box naming the places searched; an unknown
// topic opens the contents instead. True when the topic is shown.
bool OpenHelpTopic(const QString& helpFile, const QString& topicId);
// Help ▸ "Help content": the help file's contents and index. False when it cannot be read.
bool OpenHelpContents(const QString& helpFile);

}  // namespace kestrio::shell
