// Qt's catalogue and the grid kit's texts for the interface language.
#include "shell/interface_texts.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

#include <memory>
#include <utility>

#include "ui/editor/languages.h"
#include "ui/editor/message_tables.h"
#include "ui/editor/message_text.h"
#include "ui/widgets/widget_texts.h"

namespace kestrio::shell {
namespace {

// Qt's widgets, dialogs and print support all take their texts from the qtbase catalogue.
constexpr char kQtCatalogue[] = "qtbase";

// The translator installed for the language of that number; it lives until the application
// goes (its parent).
struct TInstalledCatalogue {
    QPointer<QTranslator> translator;
    int language = -1;
};

TInstalledCatalogue& Installed() {
    static TInstalledCatalogue installed;
    return installed;
}

widgets::TWidgetTexts KitTexts() {
    widgets::TWidgetTexts texts;
    texts.DeleteRecordQuestion = editor::MessageText(editor::msg::DeleteRecordQuestion);
    for (size_t i = 0; i < texts.NavigatorHints.size(); ++i) {
        texts.NavigatorHints[i] =
            editor::MessageText(editor::msg::FirstNavigatorHint + static_cast<int>(i));
    }
    return texts;
}

// Swaps the installed catalogue for the current language's; true when Qt was told of a
// change (installing and removing a translator each send QEvent::LanguageChange).
bool SwapQtCatalogue() {
    TInstalledCatalogue& installed = Installed();
    const int language = editor::CurrentLanguage();
    if (installed.language == language)
        return false;
    bool changed = false;
    if (!installed.translator.isNull()) {
        QCoreApplication::removeTranslator(installed.translator);
        delete installed.translator.data();
        changed = true;
    }
    installed.language = language;
    auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
    const QLocale locale(QString::fromUtf8(editor::LanguageList[language].Locale));
    if (translator->load(locale, QString::fromLatin1(kQtCatalogue), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator.get());
        installed.translator = translator.release();
        changed = true;
    }
    return changed;
}

}  // namespace

void FollowInterfaceLanguage() {
    // The kit's texts first: the change event that follows makes the widgets re-read them.
    widgets::TWidgetTexts texts = KitTexts();
    const bool kitTextsChanged = !(texts == widgets::WidgetTexts());
    widgets::SetWidgetTexts(std::move(texts));
    if (!SwapQtCatalogue() && kitTextsChanged) {
        // No catalogue came or went, so Qt sent nothing.
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
    }
}

QString QtCatalogueFile() {
    const TInstalledCatalogue& installed = Installed();
    return installed.translator.isNull() ? QString() : installed.translator->filePath();
}

}  // namespace kestrio::shell
