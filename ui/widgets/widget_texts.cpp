// The grid kit's texts in use.
#include "ui/widgets/widget_texts.h"

namespace kestrio::widgets {
namespace {

TWidgetTexts& Texts() {
    static TWidgetTexts texts{
        QStringLiteral("Delete record?"),
        {QStringLiteral("First record"), QStringLiteral("Prior record"),
         QStringLiteral("Next record"), QStringLiteral("Last record"),
         QStringLiteral("Insert record"), QStringLiteral("Delete record"),
         QStringLiteral("Edit record"), QStringLiteral("Post edit"), QStringLiteral("Cancel edit"),
         QStringLiteral("Refresh data")},
    };
    return texts;
}

}  // namespace

const TWidgetTexts& WidgetTexts() {
    return Texts();
}

void SetWidgetTexts(TWidgetTexts texts) {
    Texts() = std::move(texts);
}

}  // namespace kestrio::widgets
