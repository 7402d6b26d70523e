// Operator rows of `power`: lookup by name, password matching and writing, and messages.
#include "shell/operator_accounts.h"

#include "platform/dataset/database_error.h"

#include <QMessageBox>

#include <exception>
#include <string>

#include "app/application_schema.h"
#include "app/operator_passwords.h"
#include "engine/varozi_table.h"

namespace kestrio::shell {
namespace {

std::string Utf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // The byte count is passed on, so a NUL inside the text does not cut the string short.
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

TOperatorMessageHandler& MessageHandler() {
    // Built on first use, so it is ready whatever the order in which static objects are
    // initialised; an empty handler stands for the message box.
    static TOperatorMessageHandler handler;
    return handler;
}

}  // namespace

bool LocateOperator(engine::TVAROZITable& power, const QString& name) {
    // Exact and case-sensitive; an empty name matches no operator.
    if (name.isEmpty()) {
        return false;
    }
    return power.Locate(app::kPowerName, {dataset::TVariant(Utf8(name))}, 0);
}

QString OperatorName(const engine::TVAROZITable& power) {
    return QString::fromStdString(power.FieldByName(app::kPowerName)->AsString());
}

QString StoredOperatorPassword(const engine::TVAROZITable& power) {
    return QString::fromStdString(power.FieldByName(app::kPowerPwd)->AsString());
}

// A match leaves the cursor on the operator's row, where UpgradeClearPassword and
// StoreOperatorPassword then work. A wrong password leaves it there too, so only the result tells
// the two apart.
bool OperatorEntryMatches(engine::TVAROZITable& power, const QString& name, const QString& entry) {
    if (!LocateOperator(power, name)) {
        return false;
    }
    // Only a whole-value equal name counts, also where the engine compares differently.
    if (OperatorName(power) != name) {
        return false;
    }
    return app::StoredPasswordMatches(Utf8(StoredOperatorPassword(power)), Utf8(entry));
}

void StoreOperatorPassword(engine::TVAROZITable& power, const QString& password) {
    dataset::TField* pwd = power.FieldByName(app::kPowerPwd);
    // Made before the row enters edit state: a failure here leaves the row as it was.
    const std::string stored = app::MakeStoredPassword(Utf8(password), pwd->Size());
    // A row already being edited or inserted keeps its state and its other pending values, which
    // the Post below then stores along with the password.
    if (power.State() == dataset::dsBrowse) {
        power.Edit();
    }
    // An empty stored form clears the field instead of writing a zero-length string.
    if (stored.empty()) {
        pwd->Clear();
    } else {
        pwd->SetAsString(stored);
    }
    power.Post();
}

void UpgradeClearPassword(engine::TVAROZITable& power, const QString& entry) {
    // Works on the current row, so the cursor must not have moved since the match. The entry is
    // what gets stored, which is why it must have matched first; any other kind of stored password
    // is left untouched.
    if (app::ClassifyStoredPassword(Utf8(StoredOperatorPassword(power))) ==
        app::TStoredPasswordKind::Clear) {
        StoreOperatorPassword(power, entry);
    }
}

// Every part is dereferenced, so call this only once all of them have been created.
void NameParts(std::initializer_list<std::pair<QObject*, const char*>> parts) {
    for (const auto& [part, name] : parts)
        part->setObjectName(QString::fromLatin1(name));
}

// An exception leaving a noexcept function would end the program, so standard exceptions stop
// here.
void CloseOperatorCursor(engine::TVAROZITable& power) noexcept {
    try {
        power.Close();
    } catch (const std::exception&) {
    }
}

void ShowOperatorMessage(QWidget* parent, const QString& text) {
    if (MessageHandler()) {
        MessageHandler()(parent, text);
        return;
    }
    QMessageBox::information(parent,
                             parent != nullptr ? parent->window()->windowTitle() : QString(), text);
}

TOperatorMessageHandler SetOperatorMessageHandler(TOperatorMessageHandler handler) {
    // The moved-from handler has no defined content until the next line assigns it. The caller can
    // pass the returned one back in to restore it.
    TOperatorMessageHandler previous = std::move(MessageHandler());
    MessageHandler() = std::move(handler);
    return previous;
}

// Takes the same route as ShowOperatorMessage, so one handler receives both kinds of text; only
// the message box differs, with its critical icon.
void ReportOperatorError(QWidget* parent, const std::exception& error) {
    const QString text = QString::fromStdString(dataset::ErrorMessageUtf8(error));
    if (MessageHandler()) {
        MessageHandler()(parent, text);
        return;
    }
    QMessageBox::critical(parent, parent != nullptr ? parent->window()->windowTitle() : QString(),
                          text);
}

}  // namespace kestrio::shell
