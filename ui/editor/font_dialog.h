// TFontDialog: the dialogs of Font (Standard) and Font (Advanced). The standard one asks for the
// font name, its style (regular, italic, bold, bold italic) and size; the advanced one for the
// name and size, bold, italic, underline, strikeout, overline, all capitals, the colour and
// the character spacing. Both start from the format at the caret and give back the values
// the operator settled on.
#pragma once

#include <QColor>
#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QSpinBox;
class QToolButton;

namespace kestrio::editor {

struct TFontValues {
    QString Family;
    int Size = 10;  // points
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    bool Overline = false;
    bool AllCaps = false;
    QColor Color;         // invalid: leave the colour as it is
    int CharSpacing = 0;  // pixels added between characters

    bool operator==(const TFontValues&) const = default;
};

// Sizes a font may have, in points.
inline constexpr int kMinFontSize = 1;
inline constexpr int kMaxFontSize = 1638;

class TFontDialog : public QDialog {
    Q_OBJECT

  public:
    enum class TKind { Standard, Advanced };

    TFontDialog(TKind kind, const TFontValues& initial, QWidget* parent = nullptr);

    TKind Kind() const { return kind_; }
    TFontValues Values() const;
    // Sets the colour the colour button shows (what its colour dialog would choose).
    void SetColor(const QColor& color);

  private:
    void ChooseColor();
    void ShowColor();

    TKind kind_;
    TFontValues initial_;
    QColor color_;
    QFontComboBox* family_ = nullptr;
    QSpinBox* size_ = nullptr;
    QComboBox* style_ = nullptr;  // standard
    QCheckBox* bold_ = nullptr;   // advanced from here on
    QCheckBox* italic_ = nullptr;
    QCheckBox* underline_ = nullptr;
    QCheckBox* strikeOut_ = nullptr;
    QCheckBox* overline_ = nullptr;
    QCheckBox* allCaps_ = nullptr;
    QToolButton* colorButton_ = nullptr;
    QSpinBox* spacing_ = nullptr;
};

}  // namespace kestrio::editor
