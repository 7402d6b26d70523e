// The window side of the interface language: the "Choose Language" dialog behind the Help
// menu's "Language/语言/語言" item and the hidden "Language" button, and the font character
// set the main window and the screen's hint and menu fonts follow.
//
// Qt fonts carry no character set. We keep the language's character set beside each font that
// follows it (a "charset" property on a widget, a process-wide value for the hint and menu
// fonts) and give the font a family that covers the language's script, which is what the
// character set made the font do.
#pragma once

#include <QDialog>
#include <QFont>
#include <QString>

class QLabel;
class QListWidget;
class QPushButton;

namespace kestrio::shell {

class TLanguageChooser : public QDialog {
    Q_OBJECT

  public:
    // The help topic of the dialog, also its "helpContext" property.
    static constexpr int kHelpContext = 91301;

    explicit TLanguageChooser(QWidget* parent = nullptr);

    QLabel* LanguageLabel() const { return label_; }
    // Every registered language by name, sorted; the current one is selected.
    QListWidget* LanguageBox() const { return languages_; }
    QPushButton* OKButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }
    // The highlighted name, empty when none is.
    QString HighlightedLanguage() const;

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QLabel* label_;
    QListWidget* languages_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

// Shows the chooser modally. OK makes the highlighted language current and answers true;
// Cancel (or closing it) answers false and changes nothing.
bool ChooseLanguage(QWidget* parent);

// ---- Fonts that follow the language's character set ----

// A family for a font of `family` shown in `charset`: the family itself when it is installed
// and covers the character set's script, else an installed family that does.
QString FontFamilyForCharset(const QString& family, int charset);
// `font` made to show `charset`.
QFont FontForCharset(QFont font, int charset);

// Sets the widget's font to show `charset` and records the character set on the widget.
void SetWidgetFontCharset(QWidget& widget, int charset);
// The character set last set on the widget; -1 when none was.
int WidgetFontCharset(const QWidget& widget);

// The screen's hint (tool tip) font and menu font (menus and menu bars) made to show `charset`.
void SetScreenFontsCharset(int charset);
// The character sets last given to them; -1 before any.
int HintFontCharset();
int MenuFontCharset();
// Gives the menu bars and menus under `window` the screen's menu font and its character set.
// Qt hands a changed class font only to widgets made later (or, while the event loop runs,
// to some of those that exist), so the window's own menus are given it here.
void ApplyScreenMenuFont(QWidget& window);

}  // namespace kestrio::shell
