// ZEDAZIVEduvorezEdazad: the dialog a session shows when no password it holds opens an
// encrypted table. It edits the session's password list ("&Add", "&Remove", "Re&move all") and
// closes with OK to let the engine try the list again, or with Cancel to give up. The typed
// text is masked, goes nowhere but to the session's list, and is cleared when the dialog closes.
#pragma once

#include <QDialog>

#include <string>

#include "engine/varozi_session.h"

class QGroupBox;
class QLineEdit;
class QPushButton;

namespace kestrio::shell {

class ZEDAZIVEduvorezEdazad : public QDialog {
    Q_OBJECT

  public:
    explicit ZEDAZIVEduvorezEdazad(engine::TVAROZISession& session, QWidget* parent = nullptr);
    ~ZEDAZIVEduvorezEdazad() override;

    // Shows the dialog modally for the session; true when it closed with OK (Continue).
    static bool RequestPassword(engine::TVAROZISession& session);

    QGroupBox* GroupBox1;
    QLineEdit* Edit1;
    QPushButton* AddButton;
    QPushButton* RemoveButton;
    QPushButton* RemoveAllButton;
    QPushButton* OKButton;
    QPushButton* CancelButton;

    void done(int result) override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void AddButtonClick();
    void RemoveButtonClick();
    void RemoveAllButtonClick();
    void OKButtonClick();
    void UpdateButtons();
    std::string TypedPassword() const;

    engine::TVAROZISession& session_;
    bool passwordAdded_ = false;
    bool placed_ = false;
};

// Makes the dialog the password request of every session without an OnPassword handler;
// returns the request it replaces.
engine::TVAROZIPasswordRequest InstallPasswordDialogAsDefaultRequest();

}  // namespace kestrio::shell
