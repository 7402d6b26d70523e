// GUI tests of the session password dialog: its look, the enabling rules of its buttons, their
// effect on a real session's password list, and the dialog as the default password request
// when a real encrypted table is opened.
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <memory>

#include "engine/data_session.h"
#include "engine/session_list.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/field_descriptor.h"
#include "engine/storage/table_files.h"
#include "engine/varozi_database.h"
#include "engine/varozi_session.h"
#include "platform/os/scratch_directory.h"
#include "shell/password_dialog.h"
#include "tests/gui/gui_test_support.h"

namespace engine = kestrio::engine;
using kestrio::shell::ZEDAZIVEduvorezEdazad;

namespace {

using Passwords = std::vector<std::string>;

// Works on its own copy of the path: each slash becomes a backslash and one more is appended, so
// "/tmp/x" gives "\tmp\x\". An empty path gives a single backslash.
std::string EnginePath(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path + "\\";
}

}  // namespace

// Qt Test calls init before and cleanup after each test slot, so a test starts with a new session
// and sees no passwords added by an earlier one.
class PasswordDialogTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void init() {
        owner_ = std::make_unique<kestrio::dataset::TComponent>();
        // The session is handed to owner_ and is not deleted here; session_ is just a borrowed
        // pointer, valid until cleanup resets the owner.
        session_ = new engine::TVAROZISession(owner_.get());
        session_->SetSessionName("Vault");
    }
    void cleanup() {
        owner_.reset();
        // The default session does not belong to owner_, so resetting the owner does not close it
        // and it has to be deactivated separately.
        engine::DefaultVAROZISession().SetActive(false);
    }

    void captionControlsAndPlacement() {
        ZEDAZIVEduvorezEdazad dialog(*session_);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.windowTitle(), QString("Enter password"));
        QCOMPARE(dialog.GroupBox1->title(), QString("Password"));
        QVERIFY(dialog.Edit1->parentWidget() == dialog.GroupBox1);
        QCOMPARE(dialog.AddButton->text(), QString("&Add"));
        QCOMPARE(dialog.RemoveButton->text(), QString("&Remove"));
        QCOMPARE(dialog.RemoveAllButton->text(), QString("Re&move all"));
        QCOMPARE(dialog.OKButton->text(), QString("&OK"));
        QCOMPARE(dialog.CancelButton->text(), QString("Cancel"));
        QVERIFY(dialog.OKButton->isDefault());
        const QPoint screenCentre = dialog.screen()->geometry().center();
        // Integer centres can be a pixel off in each direction, and one pixel in x plus one in y
        // gives a Manhattan length of 2, the largest offset accepted.
        QVERIFY((dialog.frameGeometry().center() - screenCentre).manhattanLength() <= 2);

        QTest::keyClicks(dialog.Edit1, "s3cret");
        QCOMPARE(dialog.Edit1->text(), QString("s3cret"));
        QCOMPARE(dialog.Edit1->displayText(), QString("******"));
    }

    void buttonsFollowTheEditAndWhatWasAdded() {
        ZEDAZIVEduvorezEdazad dialog(*session_);
        dialog.show();
        // Waits for activation, not just exposure, because the hasFocus check further down can
        // hold only in the active window.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // The arguments stand for Add, Remove and OK in that order. Remove all is expected to be
        // enabled in every state, whatever the edit holds.
        auto expectEnabled = [&](bool add, bool remove, bool ok) {
            QCOMPARE(dialog.AddButton->isEnabled(), add);
            QCOMPARE(dialog.RemoveButton->isEnabled(), remove);
            QCOMPARE(dialog.OKButton->isEnabled(), ok);
            QVERIFY(dialog.RemoveAllButton->isEnabled());
        };
        expectEnabled(false, false, false);
        QTest::keyClicks(dialog.Edit1, "a");
        expectEnabled(true, true, true);
        // Deleting the single typed character must disable all three buttons again: they follow
        // the current text, not the fact that something was typed.
        QTest::keyClick(dialog.Edit1, Qt::Key_Backspace);
        expectEnabled(false, false, false);
        // Enter on an empty edit does nothing while OK is disabled.
        QTest::keyClick(dialog.Edit1, Qt::Key_Return);
        QVERIFY(dialog.isVisible());

        QTest::keyClicks(dialog.Edit1, "first");
        QTest::mouseClick(dialog.AddButton, Qt::LeftButton);
        QCOMPARE(dialog.Edit1->text(), QString());
        QVERIFY(dialog.Edit1->hasFocus());
        // Once a password was added, OK no longer needs a typed one.
        expectEnabled(false, false, true);
    }

    void theButtonsEditTheSessionsList() {
        ZEDAZIVEduvorezEdazad dialog(*session_);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto type = [&](const QString& text) {
            // keyClicks inserts into the text already present, so without clearing, leftovers of
            // an earlier step would be joined to the new password.
            dialog.Edit1->clear();
            QTest::keyClicks(dialog.Edit1, text);
        };
        // Reads the list anew at each call. EngineSession() can be null while nothing has been
        // added, as the cancel test allows for, so the first call comes after the first Add.
        auto list = [&] { return session_->EngineSession()->TablePasswords(); };
        type("alpha");
        QTest::mouseClick(dialog.AddButton, Qt::LeftButton);
        // The repeated password goes in through Alt+A, the mnemonic of "&Add", and leaves no
        // second entry. "Alpha" differs in case and is therefore listed separately, after "alpha".
        type("alpha");
        QTest::keyClick(&dialog, Qt::Key_A, Qt::AltModifier);
        type("Alpha");
        QTest::mouseClick(dialog.AddButton, Qt::LeftButton);
        QCOMPARE(list(), (Passwords{"alpha", "Alpha"}));

        type("alpha");
        QTest::mouseClick(dialog.RemoveButton, Qt::LeftButton);
        QCOMPARE(list(), Passwords{"Alpha"});
        type("beta");
        QTest::mouseClick(dialog.RemoveButton, Qt::LeftButton);  // not listed: nothing happens
        QCOMPARE(list(), Passwords{"Alpha"});
        QTest::mouseClick(dialog.RemoveAllButton, Qt::LeftButton);
        QCOMPARE(list(), Passwords{});

        // Add is not pressed here: OK itself puts the typed text into the list before the dialog
        // is accepted, and empties the edit.
        type("gamma");
        QTest::keyClick(dialog.Edit1, Qt::Key_Return);  // the default button
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(list(), Passwords{"gamma"});
        QCOMPARE(dialog.Edit1->text(), QString());
    }

    void cancelAndEscapeAddNothing() {
        for (bool escape : {false, true}) {
            ZEDAZIVEduvorezEdazad dialog(*session_);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowActive(&dialog));
            QTest::keyClicks(dialog.Edit1, "delta");
            if (escape) {
                QTest::keyClick(dialog.Edit1, Qt::Key_Escape);
            } else {
                QTest::mouseClick(dialog.CancelButton, Qt::LeftButton);
            }
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            QVERIFY(!dialog.isVisible());
            // The edit is emptied on rejection too, so the typed password does not stay behind in
            // the dialog object.
            QCOMPARE(dialog.Edit1->text(), QString());
            // Without any password added the engine session may not exist yet. The null test comes
            // first so that the list is read only when there is one.
            QVERIFY(session_->EngineSession() == nullptr ||
                    session_->EngineSession()->TablePasswords().empty());
        }
    }

    void anEncryptedTableOpensThroughTheDialog() {
        kestrio::os::ScratchDirectory scratch;
        engine::TTableCreateRequest request;
        // The create request gets the directory in backslash form with a trailing separator, while
        // SetDirectory below gets the scratch path unchanged.
        request.directory = EnginePath(scratch.Path());
        request.tableName = "secret";
        request.fields = {engine::MakeFieldDescriptor(0, "ID", engine::ftAutoInc, 0, "t"),
                          engine::MakeFieldDescriptor(0, "Title", engine::ftString, 20, "t")};
        request.primaryIndex.fieldNumbers = {1};
        request.encrypted = true;
        request.password = "s3cret";
        engine::CreateTableFiles(request);

        auto* database = new engine::TVAROZIDatabase(owner_.get());
        database->SetSessionName("Vault");
        database->SetDatabaseName("vault");
        database->SetDirectory(scratch.Path());
        // Keeps the request handler that was installed before, so that the end of the test can put
        // it back.
        const engine::TVAROZIPasswordRequest previous =
            kestrio::shell::InstallPasswordDialogAsDefaultRequest();

        // A wrong password and OK: the engine asks again; the right one then opens the table.
        int shown = 0;
        // Declared outside the handler because it is set while the first dialog runs and read
        // after OpenTable returns. It stays null if that dialog never appears, hence the pointer
        // test before it is dereferenced.
        std::shared_ptr<bool> second;
        // Has to be set up before OpenTable, which does not return until the modal dialogs it
        // raises have been answered.
        auto first = kestrio::testing::WhenModalOpens<ZEDAZIVEduvorezEdazad>(
            [&](ZEDAZIVEduvorezEdazad& dialog) {
                ++shown;
                QTest::keyClicks(dialog.Edit1, "S3CRET");
                // The second handler is registered before OK is clicked, since that click is what
                // leads the engine to ask again.
                second = kestrio::testing::WhenModalOpens<ZEDAZIVEduvorezEdazad>(
                    [&](ZEDAZIVEduvorezEdazad& again) {
                        ++shown;
                        QTest::keyClicks(again.Edit1, "s3cret");
                        QTest::mouseClick(again.OKButton, Qt::LeftButton);
                    });
                QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
            });
        engine::TDataTable* table = session_->OpenTable(*database, "secret", false);
        QVERIFY(table != nullptr);
        QVERIFY(*first && second && *second);
        QCOMPARE(shown, 2);
        // The rejected "S3CRET" stays in the session's list beside the right password, in the
        // order of entry.
        QCOMPARE(session_->EngineSession()->TablePasswords(), (Passwords{"S3CRET", "s3cret"}));
        session_->CloseTable(*database, table);

        // Cancel gives up: the open fails with the engine's 10498.
        session_->ClearTablePasswords();
        // With the list cleared, the earlier "s3cret" can no longer open the table silently, so
        // the dialog has to appear again.
        auto cancelled = kestrio::testing::WhenModalOpens<ZEDAZIVEduvorezEdazad>(
            [](ZEDAZIVEduvorezEdazad& dialog) {
                QTest::mouseClick(dialog.CancelButton, Qt::LeftButton);
            });
        // Starts at 0 so that an open which throws nothing fails the comparison below.
        uint16_t code = 0;
        try {
            session_->OpenTable(*database, "secret", false);
        } catch (const engine::EVAROZIEngineError& error) {
            code = error.EngineCode;
        }
        // Shows that the dialog really was cancelled, so the error code checked next is not from
        // an open that failed without asking.
        QVERIFY(*cancelled);
        QCOMPARE(code, uint16_t(engine::VAROZI_NOTSUFFTABLERIGHTS));
        engine::SetDefaultPasswordRequest(previous);
    }

  private:
    std::unique_ptr<kestrio::dataset::TComponent> owner_;
    engine::TVAROZISession* session_ = nullptr;
};

// Supplies main, which creates the application object the widgets need and runs the test slots.
QTEST_MAIN(PasswordDialogTest)
#include "password_dialog_gui_test.moc"
