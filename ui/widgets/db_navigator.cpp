// The record navigator: buttons over a data source and the rules that enable them.
#include "ui/widgets/db_navigator.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QMessageBox>
#include <QToolButton>

#include <exception>
#include <tuple>

#include "platform/dataset/abort_error.h"
#include "ui/widgets/qt_text.h"
#include "ui/widgets/widget_texts.h"

namespace kestrio::widgets {

namespace {

// Builds a row of record buttons over a data source and keeps their enabled state in step with the
// data set. TLink passes the data link's notifications to UpdateButtons, which works out the
// states afresh from the link. A click goes to BtnClick, which makes the matching data set call,
// reports a failure and updates the buttons again. The enum's values index the looks, the hints
// and buttons_ alike, so their orders have to agree.
struct TButtonLook {
    const char* icon;
    // Button text for when the icon theme has no such icon. It is read as UTF-8 because two of the
    // entries lie outside Latin-1.
    const char* fallback;
};

// Entries stand in the order of TNavigateBtn: entry 4, "list-add", belongs to nbInsert. A missing
// entry would still compile and leave null pointers.
constexpr TButtonLook kLooks[kNavigateButtonCount] = {
    {"go-first", "|<"},         {"go-previous", "<"},    {"go-next", ">"},
    {"go-last", ">|"},          {"list-add", "+"},       {"list-remove", "-"},
    {"document-edit", "^"},     {"dialog-ok", "\u2713"}, {"dialog-cancel", "x"},
    {"view-refresh", "\u21BB"},
};
// ShowHints indexes the hints with each button number, so a list of another length stops the
// build.
static_assert(std::tuple_size_v<decltype(TWidgetTexts::NavigatorHints)> == kNavigateButtonCount);

}  // namespace

class TDBNavigator::TLink : public dataset::TDataLink {
  public:
    explicit TLink(TDBNavigator& navigator) : navigator_(navigator) {}

  protected:
    void ActiveChanged() override { navigator_.UpdateButtons(); }
    void EditingChanged() override { navigator_.UpdateButtons(); }
    void DataSetChanged() override { navigator_.UpdateButtons(); }
    // The distance is not needed, because UpdateButtons asks Bof and Eof anew.
    void DataSetScrolled(int) override { navigator_.UpdateButtons(); }

  private:
    TDBNavigator& navigator_;
};

TDBNavigator::TDBNavigator(QWidget* parent)
    : QWidget(parent), link_(std::make_unique<TLink>(*this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < kNavigateButtonCount; ++i) {
        auto* button = new QToolButton(this);
        const TButtonLook& look = kLooks[i];
        const QIcon icon = QIcon::fromTheme(QString::fromLatin1(look.icon));
        if (icon.isNull()) {
            button->setText(QString::fromUtf8(look.fallback));
        } else {
            button->setIcon(icon);
        }
        // Captured by value, so that each button keeps its own number after the loop has moved on.
        const auto which = static_cast<TNavigateBtn>(i);
        connect(button, &QToolButton::clicked, this, [this, which] { BtnClick(which); });
        layout->addWidget(button);
        buttons_[i] = button;
    }
    Confirm = [this](const QString& question) {
        return QMessageBox::question(this, window()->windowTitle(), question,
                                     QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
    };
    ReportError = [this](const QString& message) {
        QMessageBox::critical(this, window()->windowTitle(), message);
    };
    // Both calls go through buttons_, whose pointers are null until the loop above has filled
    // them.
    ShowHints();
    UpdateButtons();
}

// Defined here because destroying the unique_ptr needs the complete TLink, which the header only
// declares.
TDBNavigator::~TDBNavigator() = default;

void TDBNavigator::ShowHints() {
    for (int i = 0; i < kNavigateButtonCount; ++i) {
        buttons_[i]->setToolTip(WidgetTexts().NavigatorHints[i]);
    }
}

void TDBNavigator::changeEvent(QEvent* event) {
    // Qt sends this when a translator is installed or removed; tool tips already set do not change
    // by themselves.
    if (event->type() == QEvent::LanguageChange) {
        ShowHints();
    }
    QWidget::changeEvent(event);
}

dataset::TDataSource* TDBNavigator::DataSource() const {
    return link_->DataSource();
}

void TDBNavigator::SetDataSource(dataset::TDataSource* source) {
    link_->SetDataSource(source);
    UpdateButtons();
}

// dataSet is used only behind a check of active, which has to stay first in these conditions. An
// inactive link counts as empty and as standing at both ends, which turns all the buttons off.
void TDBNavigator::UpdateButtons() {
    const bool active = link_->Active();
    dataset::TDataSet* dataSet = link_->DataSet();
    const bool editing = active && link_->Editing();
    const bool canModify = active && dataSet->CanModify() && !link_->ReadOnly();
    const bool empty = !active || dataSet->IsEmpty();
    const bool atStart = !active || dataSet->Bof();
    const bool atEnd = !active || dataSet->Eof();
    auto enable = [this](TNavigateBtn button, bool enabled) {
        Button(button)->setEnabled(enabled);
    };
    enable(TNavigateBtn::nbFirst, active && !atStart);
    enable(TNavigateBtn::nbPrior, active && !atStart);
    enable(TNavigateBtn::nbNext, active && !atEnd);
    enable(TNavigateBtn::nbLast, active && !atEnd);
    enable(TNavigateBtn::nbInsert, canModify);
    enable(TNavigateBtn::nbDelete, canModify && !empty);
    // Edit and the pair Post and Cancel exclude each other: the first needs a record not yet being
    // edited, the others a pending change.
    enable(TNavigateBtn::nbEdit, canModify && !editing && !empty);
    enable(TNavigateBtn::nbPost, canModify && editing);
    enable(TNavigateBtn::nbCancel, canModify && editing);
    enable(TNavigateBtn::nbRefresh, active);
}

void TDBNavigator::BtnClick(TNavigateBtn button) {
    // Code can call this directly, without the check Qt makes for a real click, so a disabled
    // button is refused here too.
    if (!Button(button)->isEnabled() || !link_->Active()) {
        return;
    }
    dataset::TDataSet* dataSet = link_->DataSet();
    // EAbort ends the operation without a message; other standard exceptions are shown through
    // ReportError.
    try {
        switch (button) {
            case TNavigateBtn::nbFirst:
                dataSet->First();
                break;
            case TNavigateBtn::nbPrior:
                dataSet->Prior();
                break;
            case TNavigateBtn::nbNext:
                dataSet->Next();
                break;
            case TNavigateBtn::nbLast:
                dataSet->Last();
                break;
            case TNavigateBtn::nbInsert:
                dataSet->Insert();
                break;
            case TNavigateBtn::nbDelete:
                // Without ConfirmDelete the question is skipped and the record goes at once.
                if (!ConfirmDelete || Confirm(WidgetTexts().DeleteRecordQuestion)) {
                    dataSet->Delete();
                }
                break;
            case TNavigateBtn::nbEdit:
                dataSet->Edit();
                break;
            case TNavigateBtn::nbPost:
                dataSet->Post();
                break;
            case TNavigateBtn::nbCancel:
                dataSet->Cancel();
                break;
            case TNavigateBtn::nbRefresh:
                dataSet->Refresh();
                break;
        }
    } catch (const dataset::EAbort&) {
    } catch (const std::exception& error) {
        ReportError(ErrorText(error));
    }
    // Also reached after a failure, since the data set may have changed state before it raised.
    UpdateButtons();
}

}  // namespace kestrio::widgets
