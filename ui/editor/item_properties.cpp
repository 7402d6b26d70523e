// Item Properties: finds the item at the caret and runs its dialog. The picture and line
// dialogs live here; the hyperlink's is the Hypertext Link command's.
#include "ui/editor/item_properties.h"

#include <QColorDialog>
#include <QDialog>
#include <QFormLayout>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>
#include <optional>

#include "document/rv_item.h"
#include "ui/editor/article_editor.h"
#include "ui/editor/bridge_formats.h"
#include "ui/editor/bridge_properties.h"
#include "ui/editor/dialog_buttons.h"
#include "ui/editor/editor_actions.h"
#include "ui/editor/hyperlink_dialog.h"
#include "ui/editor/message_text.h"

namespace kestrio::editor {

namespace {

using C = TEditorCommand;

constexpr int kPictureTitle = 326;
constexpr int kWidth = 350;
constexpr int kHeight = 351;
constexpr int kColour = 242;
constexpr int kLineTitle = 586;

constexpr int kLargestPicture = 10000;
constexpr int kWidestLine = 50;

// Builds the frame the picture and line dialogs share. The form comes back empty through `fields`,
// and rows added to it later still appear above the buttons, because its place in the outer layout
// is already taken. The callers hold the result in a unique_ptr, which deletes it on return
// instead of leaving it with `parent` until the editor closes.
QDialog* NewDialog(QWidget* parent, const char* name, int title, QFormLayout*& fields) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QString::fromLatin1(name));
    dialog->setWindowTitle(MessageText(title));
    fields = new QFormLayout;
    auto* layout = new QVBoxLayout(dialog);
    layout->addLayout(fields);
    layout->addWidget(NewOKCancelButtons(*dialog));
    return dialog;
}

// The picture the caret is at: the one selected, else the one before the caret, else the one
// after it. A cursor that selects it.
std::optional<QTextCursor> PictureAt(const QTextCursor& caret) {
    const int from = caret.selectionStart();
    const int to = caret.selectionEnd();
    // Exactly one selected character is the only candidate. Otherwise the caret's two neighbours
    // are tried, the one before it first: a caret at 5 tries 4 and then 5. At the start of the
    // document the first candidate is -1, which the loop skips.
    const QList<int> candidates =
        to - from == 1 ? QList<int>{from} : QList<int>{caret.position() - 1, caret.position()};
    const int characters = caret.document()->characterCount();
    for (int position : candidates) {
        // A picture is one character, which the document's last paragraph mark never is.
        if (position < 0 || position + 1 >= characters) {
            continue;
        }
        QTextCursor picture(caret.document());
        picture.setPosition(position);
        // Moving the position behind the character matters: charFormat() describes the character
        // before the cursor's position, here the candidate itself.
        picture.setPosition(position + 1, QTextCursor::KeepAnchor);
        // Both tests are needed. Other embedded objects use the replacement character too, and an
        // image format alone does not prove that the selected character is a picture.
        if (picture.charFormat().isImageFormat() &&
            picture.selectedText() == QString(QChar::ObjectReplacementCharacter)) {
            return picture;
        }
    }
    return std::nullopt;
}

// The hyperlink the caret is in: a cursor that selects the run of its block that has the
// same target.
std::optional<QTextCursor> LinkAt(const QTextCursor& caret) {
    const QTextBlock block = caret.block();
    // Qt starts a new fragment wherever the character format changes, so a link with one bold word
    // in it spans several fragments.
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const int start = fragment.position();
        const int end = start + fragment.length();
        // Both ends count as inside, so a caret just behind the link's last character still finds
        // it. Where two links touch, the earlier one is taken, since the scan runs from the
        // block's start.
        if (!fragment.charFormat().isAnchor() || caret.position() < start ||
            caret.position() > end) {
            continue;
        }
        // Widen to the neighbours with the same target.
        const QString target = fragment.charFormat().anchorHref();
        int first = start;
        int last = end;
        for (QTextBlock::iterator other = block.begin(); !other.atEnd(); ++other) {
            const QTextFragment piece = other.fragment();
            if (piece.charFormat().isAnchor() && piece.charFormat().anchorHref() == target) {
                if (piece.position() + piece.length() == first) {
                    first = piece.position();
                    other = block.begin();
                } else if (piece.position() == last) {
                    // A piece that starts where the run ends extends it: with last at 4, a piece
                    // at 4 of length 3 moves last to 7.
                    last = piece.position() + piece.length();
                }
            }
        }
        QTextCursor link(caret.document());
        link.setPosition(first);
        link.setPosition(last, QTextCursor::KeepAnchor);
        return link;
    }
    return std::nullopt;
}

bool IsLineBlock(const TArticleEditor& editor, const QTextCursor& caret) {
    return editor.RetainedItem(caret.blockFormat(), bpBreakItem) != nullptr;
}

void EditPicture(TArticleEditor& editor, QTextCursor picture) {
    // Starts from the picture's whole format, so that writing it back changes the size and keeps
    // the rest, such as the image name. The sizes are floating point and the boxes take whole
    // numbers, so a width of 120.7 is offered as 120.
    QTextImageFormat format = picture.charFormat().toImageFormat();
    QFormLayout* fields = nullptr;
    std::unique_ptr<QDialog> dialog(
        NewDialog(&editor, "PicturePropertiesDialog", kPictureTitle, fields));
    auto* width =
        NewSpin(dialog.get(), "WidthEdit", 1, kLargestPicture, static_cast<int>(format.width()));
    auto* height =
        NewSpin(dialog.get(), "HeightEdit", 1, kLargestPicture, static_cast<int>(format.height()));
    fields->addRow(MessageText(kWidth), width);
    fields->addRow(MessageText(kHeight), height);
    if (dialog->exec() != QDialog::Accepted) {
        return;
    }
    format.setWidth(width->value());
    format.setHeight(height->value());
    // A size the operator gave: stored with the picture, no longer the fitted one.
    format.clearProperty(bpFittedSize);
    picture.setCharFormat(format);
}

void EditLine(TArticleEditor& editor, QTextCursor caret) {
    // The type is checked as well as the presence: a retained item of another kind gives null, and
    // no dialog opens.
    const auto* line = dynamic_cast<const doc::TRVBreakItemInfo*>(
        editor.RetainedItem(caret.blockFormat(), bpBreakItem));
    if (line == nullptr) {
        return;
    }
    QFormLayout* fields = nullptr;
    std::unique_ptr<QDialog> dialog(NewDialog(&editor, "LinePropertiesDialog", kLineTitle, fields));
    // A stored width of 0 is raised to 1, the box's minimum. The int in max<int> is spelled out
    // because LineWidth has a different type, which would defeat deduction.
    auto* width =
        NewSpin(dialog.get(), "WidthEdit", 1, kWidestLine, std::max<int>(1, line->LineWidth));
    // A line without a colour of its own is shown as black, and accepting the dialog stores the
    // colour shown.
    QColor colour = line->LineColor == doc::clNone ? QColor(Qt::black) : ColorToQt(line->LineColor);
    auto* colourButton = new QPushButton(dialog.get());
    colourButton->setObjectName(QStringLiteral("ColourButton"));
    auto showColour = [&] {
        QPixmap swatch(32, 14);
        swatch.fill(colour);
        colourButton->setIcon(QIcon(swatch));
        colourButton->setText(colour.name());
    };
    showColour();
    // The chooser changes only the local colour and the button, so cancelling the outer dialog
    // drops the pick. Capturing locals by reference works because exec() below keeps this function
    // running while the dialog is open.
    QObject::connect(colourButton, &QPushButton::clicked, dialog.get(), [&] {
        QColorDialog chooser(colour, dialog.get());
        if (chooser.exec() == QDialog::Accepted && chooser.currentColor().isValid()) {
            colour = chooser.currentColor();
            showColour();
        }
    });
    fields->addRow(MessageText(kColour), colourButton);
    fields->addRow(MessageText(kWidth), width);
    if (dialog->exec() != QDialog::Accepted) {
        return;
    }
    // blockFormat() returns a copy, so the changed format reaches the document only through
    // setBlockFormat below.
    QTextBlockFormat format = caret.blockFormat();
    editor.ChangeRetainedItem(format, bpBreakItem, [&](doc::TCustomRVItemInfo& item) {
        // Relies on the dynamic_cast above having found a TRVBreakItemInfo under this same
        // property.
        auto& changed = static_cast<doc::TRVBreakItemInfo&>(item);
        changed.LineColor = ColorFromQt(colour);
        // The box stops at kWidestLine, 50, so the value fits in eight bits.
        changed.LineWidth = static_cast<uint8_t>(width->value());
    });
    caret.setBlockFormat(format);
}

void EditLink(TArticleEditor& editor, QTextCursor link) {
    const QTextCharFormat shown = link.charFormat();
    THyperlinkDialog dialog(link.selectedText(), shown.anchorHref(), &editor);
    // A target that is blank after trimming counts as a cancel; this dialog does not remove a
    // link.
    if (dialog.exec() != QDialog::Accepted || dialog.Target->text().trimmed().isEmpty()) {
        return;
    }
    // Groups the new target and the new text into one undo step.
    link.beginEditBlock();
    QTextCharFormat target;
    target.setAnchor(true);
    target.setAnchorHref(dialog.Target->text().trimmed());
    // Merging touches only the anchor properties, so bold or coloured parts of the link keep their
    // look.
    link.mergeCharFormat(target);
    // Text is replaced only when it really changed, because insertText gives the whole link a
    // single format, that of its last character. An emptied text box keeps the old text.
    if (!dialog.Text->text().isEmpty() && dialog.Text->text() != link.selectedText()) {
        QTextCharFormat format = link.charFormat();
        format.merge(target);
        link.insertText(dialog.Text->text(), format);
    }
    link.endEditBlock();
}

}  // namespace

bool HasItemProperties(const TArticleEditor& editor) {
    const QTextCursor caret = editor.textCursor();
    return PictureAt(caret) || LinkAt(caret) || IsLineBlock(editor, caret);
}

void RunItemProperties(TEditorActions& actions) {
    TArticleEditor* editor = actions.DefaultEditor();
    if (editor == nullptr || editor->isReadOnly()) {
        return;
    }
    const QTextCursor caret = editor->textCursor();
    // The order settles overlaps: a picture inside a link opens the picture dialog, and a table is
    // considered only when the caret is at none of the other items. HasItemProperties runs the
    // same first three tests, so a new kind of item belongs in both.
    if (std::optional<QTextCursor> picture = PictureAt(caret)) {
        EditPicture(*editor, *picture);
    } else if (std::optional<QTextCursor> link = LinkAt(caret)) {
        EditLink(*editor, *link);
    } else if (IsLineBlock(*editor, caret)) {
        EditLine(*editor, caret);
    } else if (caret.currentTable() != nullptr) {
        actions.Execute(C::TableProperties);
    }
}

}  // namespace kestrio::editor
