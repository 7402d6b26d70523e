// TDBNavigator: the record navigator, a row of buttons over a data source: first, prior,
// next, last, insert, delete, edit, post, cancel, refresh. A data link keeps each button
// enabled exactly when its operation makes sense in the data set's state and position.
#pragma once

#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

#include "platform/dataset/data_source.h"

class QToolButton;

namespace kestrio::widgets {

enum class TNavigateBtn {
    nbFirst,
    nbPrior,
    nbNext,
    nbLast,
    nbInsert,
    nbDelete,
    nbEdit,
    nbPost,
    nbCancel,
    nbRefresh,
};
inline constexpr int kNavigateButtonCount = 10;

class TDBNavigator : public QWidget {
    Q_OBJECT

  public:
    explicit TDBNavigator(QWidget* parent = nullptr);
    ~TDBNavigator() override;

    dataset::TDataSource* DataSource() const;
    void SetDataSource(dataset::TDataSource* source);

    QToolButton* Button(TNavigateBtn button) const { return buttons_[static_cast<size_t>(button)]; }
    // Runs a button's operation as a click does (when the button is enabled).
    void BtnClick(TNavigateBtn button);

    // Ask before deleting.
    bool ConfirmDelete = true;
    // Seams for the owner and for tests: the delete question (true: go on) and the report of
    // a failure.
    std::function<bool(const QString& question)> Confirm;
    std::function<void(const QString& message)> ReportError;

  protected:
    // The hints follow the kit's texts.
    void changeEvent(QEvent* event) override;

  private:
    class TLink;
    friend class TLink;

    void UpdateButtons();
    void ShowHints();

    std::unique_ptr<TLink> link_;
    std::array<QToolButton*, kNavigateButtonCount> buttons_{};
};

}  // namespace kestrio::widgets
