// Opening a colour command's picker. A command does not know which control triggered its
// action, so the tool button is found from the input event that triggered it: an
// application-wide filter remembers the tool button a click or key press has just released,
// and forgets it once the event loop turns.
#include "ui/editor/color_commands.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

#include "ui/editor/article_editor.h"
#include "ui/editor/color_picker.h"
#include "ui/editor/editor_actions.h"

namespace kestrio::editor {

namespace {

class TToolButtonTracker : public QObject {
  public:
    // The tracker, installed on the application once there is one.
    static TToolButtonTracker* Instance() {
        // Owned by the application, so it goes with it.
        static QPointer<TToolButtonTracker> tracker;
        if (tracker == nullptr && QCoreApplication::instance() != nullptr) {
            tracker = new TToolButtonTracker(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(tracker);
        }
        return tracker;
    }

    // The tool button whose release is being handled now, when it shows `action`; a release
    // triggers one command, so the button is taken.
    QToolButton* TakeButtonFor(QAction* action) {
        QToolButton* button = released_.data();
        if (button == nullptr || action == nullptr || button->defaultAction() != action) {
            return nullptr;
        }
        released_ = nullptr;
        return button;
    }

  protected:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonRelease && type != QEvent::KeyRelease) {
            return false;
        }
        if (type == QEvent::KeyRelease) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter) {
                return false;
            }
        }
        auto* button = qobject_cast<QToolButton*>(watched);
        if (button == nullptr || button->defaultAction() == nullptr) {
            return false;
        }
        released_ = button;
        // The trigger runs inside this event's handling; later triggers (a menu, a shortcut)
        // must not find the button.
        QTimer::singleShot(0, this, [this, button = QPointer<QToolButton>(button)] {
            if (released_ == button) {
                released_ = nullptr;
            }
        });
        return false;
    }

  private:
    QPointer<QToolButton> released_;
};

}  // namespace

void WatchColorCommandButtons() {
    TToolButtonTracker::Instance();
}

QWidget* ColorPickerAnchor(TEditorActions& actions, TEditorCommand command) {
    TToolButtonTracker* tracker = TToolButtonTracker::Instance();
    QToolButton* button =
        tracker != nullptr ? tracker->TakeButtonFor(actions.Action(command)) : nullptr;
    if (button != nullptr && button->isVisible()) {
        return button;
    }
    if (QWidget* caller = actions.CallerControl(command);
        caller != nullptr && caller->isVisible()) {
        return caller;
    }
    return nullptr;
}

TColorPicker* RunColorCommand(TEditorActions& actions, TEditorCommand command,
                              const QString& defaultCaption, const QColor& current,
                              std::function<void(const QColor&)> apply) {
    QWidget* anchor = ColorPickerAnchor(actions, command);
    QWidget* owner =
        anchor != nullptr ? anchor->window() : static_cast<QWidget*>(actions.DefaultEditor());
    auto* picker = new TColorPicker(defaultCaption, current, owner);
    QPointer<TEditorActions> module(&actions);
    QObject::connect(picker, &TColorPicker::ColorChosen, picker,
                     [apply = std::move(apply)](const QColor& color) { apply(color); });
    QObject::connect(picker, &TColorPicker::Finished, &actions, [module, command] {
        if (module) {
            Q_EMIT module->HideColorPicker(command);
            module->UpdateStates();
        }
    });
    picker->SetAnchor(anchor);
    Q_EMIT actions.ShowColorPicker(command);
    picker->Popup();
    return picker;
}

}  // namespace kestrio::editor
