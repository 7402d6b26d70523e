// The "Choose Language" dialog and the fonts that follow the interface language's character
// set. The registry of languages and their message tables are the editor kit's
// (ui/editor/languages.h); this file only lets the operator pick one and makes the
// window fonts able to show it.
#include "shell/language_chooser.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <string_view>
#include <vector>

#include "app/app_settings.h"
#include "shell/help_viewer.h"
#include "ui/editor/languages.h"
#include "ui/widgets/qt_text.h"

namespace kestrio::shell {

using widgets::Utf8;

namespace {

constexpr char kCharsetProperty[] = "charset";
// The family a widget had before its first character set, so that switching languages back
// and forth always starts from the design's face rather than from the last substitute.
constexpr char kDesignFamilyProperty[] = "designFontFamily";

QFontDatabase::WritingSystem WritingSystemOf(int charset) {
    switch (charset) {
        case 0:
            return QFontDatabase::Latin;
        case 134:
            return QFontDatabase::SimplifiedChinese;
        case 136:
            return QFontDatabase::TraditionalChinese;
        case 204:
            return QFontDatabase::Cyrillic;
        default:
            return QFontDatabase::Any;
    }
}

// Faces that show the script well, tried when the design's face cannot: the Chinese ones
// draw the forms their readers expect (simplified and traditional glyphs differ).
std::vector<QString> PreferredFamilies(int charset) {
    switch (charset) {
        case 134:
            return {QStringLiteral("SimSun"), QStringLiteral("Noto Sans CJK SC"),
                    QStringLiteral("Noto Serif CJK SC")};
        case 136:
            return {QStringLiteral("PMingLiU"), QStringLiteral("Noto Sans CJK TC"),
                    QStringLiteral("Noto Serif CJK TC")};
        case 0:
        case 204:
            return {QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"),
                    QStringLiteral("Noto Sans"), QStringLiteral("Liberation Sans")};
        default:
            return {};
    }
}

bool Covers(const QString& family, QFontDatabase::WritingSystem system) {
    return QFontDatabase::hasFamily(family) &&
           (system == QFontDatabase::Any || QFontDatabase::writingSystems(family).contains(system));
}

int hintCharset = -1;
int menuCharset = -1;

}  // namespace

TLanguageChooser::TLanguageChooser(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("LanguageChooser"));
    setWindowTitle(QStringLiteral("Choose Language"));
    setProperty("helpContext", kHelpContext);

    label_ = new QLabel(QStringLiteral("&Language:"), this);
    label_->setObjectName(QStringLiteral("LanguageLabel"));
    languages_ = new QListWidget(this);
    languages_->setObjectName(QStringLiteral("LanguageBox"));
    languages_->setSelectionMode(QAbstractItemView::SingleSelection);
    label_->setBuddy(languages_);

    // Sorted by code point (byte order of the UTF-8 names): the Latin names first, then the
    // two Chinese ones, 简 (U+7B80) before 繁 (U+7E41).
    std::vector<std::string_view> names;
    for (const editor::TLanguage& language : editor::LanguageList)
        names.push_back(language.Name);
    std::sort(names.begin(), names.end());
    const std::string_view current = editor::CurrentLanguageInfo().Name;
    for (std::string_view name : names) {
        auto* item = new QListWidgetItem(Utf8(name), languages_);
        if (name == current)
            languages_->setCurrentItem(item);
    }

    auto* buttons = new QDialogButtonBox(this);
    ok_ = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok_->setObjectName(QStringLiteral("OKButton"));
    ok_->setDefault(true);
    cancel_ = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel_->setObjectName(QStringLiteral("CancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(languages_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    layout->addWidget(languages_);
    layout->addWidget(buttons);
    languages_->setFocus();
}

QString TLanguageChooser::HighlightedLanguage() const {
    const QListWidgetItem* item = languages_->currentItem();
    return item != nullptr && item->isSelected() ? item->text() : QString();
}

void TLanguageChooser::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        OpenHelpTopic(QString::fromUtf8(app::kHelpFileName), QString::number(kHelpContext));
        return;
    }
    QDialog::keyPressEvent(event);
}

bool ChooseLanguage(QWidget* parent) {
    TLanguageChooser chooser(parent);
    if (chooser.exec() != QDialog::Accepted)
        return false;
    const QString name = chooser.HighlightedLanguage();
    if (name.isEmpty())
        return false;
    editor::SelectLanguage(name.toStdString());
    return true;
}

QString FontFamilyForCharset(const QString& family, int charset) {
    const QFontDatabase::WritingSystem system = WritingSystemOf(charset);
    if (Covers(family, system))
        return family;
    for (const QString& preferred : PreferredFamilies(charset)) {
        if (Covers(preferred, system))
            return preferred;
    }
    const QStringList any = QFontDatabase::families(system);
    // No installed face covers the script: leave the family to Qt's own substitution.
    return any.isEmpty() ? family : any.first();
}

QFont FontForCharset(QFont font, int charset) {
    font.setFamilies({FontFamilyForCharset(font.family(), charset)});
    return font;
}

void SetWidgetFontCharset(QWidget& widget, int charset) {
    QVariant design = widget.property(kDesignFamilyProperty);
    if (!design.isValid()) {
        design = widget.font().family();
        widget.setProperty(kDesignFamilyProperty, design);
    }
    QFont font = widget.font();
    font.setFamilies({design.toString()});
    widget.setFont(FontForCharset(font, charset));
    widget.setProperty(kCharsetProperty, charset);
}

int WidgetFontCharset(const QWidget& widget) {
    const QVariant charset = widget.property(kCharsetProperty);
    return charset.isValid() ? charset.toInt() : -1;
}

void SetScreenFontsCharset(int charset) {
    // The faces the screen had before the first language was applied.
    static const QString hintDesign = QToolTip::font().family();
    static const QString menuDesign = QApplication::font("QMenu").family();

    QFont hint = QToolTip::font();
    hint.setFamilies({hintDesign});
    QToolTip::setFont(FontForCharset(hint, charset));
    hintCharset = charset;

    QFont menu = QApplication::font("QMenu");
    menu.setFamilies({menuDesign});
    menu = FontForCharset(menu, charset);
    QApplication::setFont(menu, "QMenu");
    QApplication::setFont(menu, "QMenuBar");
    menuCharset = charset;
}

void ApplyScreenMenuFont(QWidget& window) {
    const QFont menuFont = QApplication::font("QMenu");
    QList<QWidget*> menus;
    for (QMenuBar* bar : window.findChildren<QMenuBar*>())
        menus << bar;
    for (QMenu* menu : window.findChildren<QMenu*>())
        menus << menu;
    for (QWidget* menu : menus) {
        menu->setFont(menuFont);
        menu->setProperty(kCharsetProperty, menuCharset);
    }
}

int HintFontCharset() {
    return hintCharset;
}

int MenuFontCharset() {
    return menuCharset;
}

}  // namespace kestrio::shell
