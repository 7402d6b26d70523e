// Tfrmworker: the change-operator dialog "换操作员". Its user list is filled once, when the
// window is created at start-up, from its own cursor on `power`; a matching password makes
// the chosen operator the current one. Whichever way it closes, both boxes are emptied.
#pragma once

#include "shell/operator_entry_dialog.h"

namespace kestrio::app {
class TArticleData;
}
namespace kestrio::engine {
class TVAROZITable;
}

namespace kestrio::shell {

class Tfrmworker : public TOperatorEntryDialog {
    Q_OBJECT

  public:
    // Opens its cursor on `power` of the data module's `comm` (connected by the login) and
    // fills the list.
    explicit Tfrmworker(app::TArticleData& data, QWidget* parent = nullptr);
    ~Tfrmworker() override;

    engine::TVAROZITable* tabpower;  // the data module's cursor for this window

    void TeThemeButton1Click();
    void TeThemeButton2Click();
    void TeThemeComboBox1Change(const QString& text);

    // FormClose: every way of closing empties both boxes.
    void done(int result) override;

  private:
    void FormCreate();
};

}  // namespace kestrio::shell
