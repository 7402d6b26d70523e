// TColorPicker: the popup colour grid the colour commands open (Text Colour, Text Background
// Colour, Paragraph Background Colour, Background Colour). It shows the 40 standard colours,
// an "Auto"/"Default" button above them and "More Colours..." below, which opens the colour
// dialog. It reports one choice (ColorChosen; an invalid colour stands for Auto/Default) and
// then Finished, once, whether a colour was chosen or the popup was dismissed; it deletes
// itself afterwards.
#pragma once

#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QString>
#include <array>
#include <vector>

class QAbstractButton;
class QToolButton;

namespace kestrio::editor {

struct TStandardColor {
    QColor Color;
    int NameRow;  // the colour's name in the message tables
};

inline constexpr int kStandardColorCount = 40;
// In grid order: five rows of eight, dark to light.
const std::array<TStandardColor, kStandardColorCount>& StandardColors();

class TColorPicker : public QFrame {
    Q_OBJECT

  public:
    // `defaultCaption` is the text of the button that chooses no particular colour; `current`
    // is marked in the grid when it is one of the standard colours.
    TColorPicker(const QString& defaultCaption, const QColor& current, QWidget* parent = nullptr);
    ~TColorPicker() override;

    // The control the popup opens under; none opens it at the mouse pointer.
    void SetAnchor(QWidget* anchor);
    QWidget* Anchor() const { return anchor_.data(); }
    // Opens the popup below its anchor, or at the mouse pointer.
    void Popup();
    void PopupAt(const QPoint& globalPosition);

    // The buttons, for keyboard use and for tests.
    QAbstractButton* CellButton(int index) const;
    QAbstractButton* DefaultButton() const;
    QAbstractButton* MoreColorsButton() const;

    // The picker that is open now, if any; a new picker is current from its creation on (and
    // closes the one before it), so the program sees it while ShowColorPicker is announced.
    static TColorPicker* Current();

  Q_SIGNALS:
    void ColorChosen(const QColor& color);
    void Finished();

  protected:
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void Choose(const QColor& color);
    void ChooseMoreColors();
    void Finish();

    QColor current_;
    QPointer<QWidget> anchor_;
    std::vector<QToolButton*> cells_;
    QToolButton* defaultButton_ = nullptr;
    QToolButton* moreButton_ = nullptr;
    bool choosingMore_ = false;
    bool finished_ = false;
};

}  // namespace kestrio::editor
