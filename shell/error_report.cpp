// The error message box of the program's windows.
#include "shell/error_report.h"

#include <QCoreApplication>
#include <QMessageBox>

#include "app/app_settings.h"
#include "platform/dataset/database_error.h"

namespace kestrio::shell {

QString ErrorMessageOf(const std::exception& error) {
    // Engine messages are in the engine's code page (they name tables and fields as stored);
    // the error converts its own message, as it does for the data-aware widgets.
    return QString::fromStdString(dataset::ErrorMessageUtf8(error));
}

void ReportError(QWidget* parent, const std::exception& error) {
    QString title = QCoreApplication::applicationName();
    if (title.isEmpty())
        title = QString::fromUtf8(app::kApplicationTitle);
    QMessageBox::critical(parent, title, ErrorMessageOf(error));
}

}  // namespace kestrio::shell
