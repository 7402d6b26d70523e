// TPrintSettings: the editor kit's print component, shared by Page Setup, Print Preview, Print
// and Quick Print. It keeps the margins, the orientation and the job title, and owns the
// printer those commands print on, so a page set up once stays set up for the next print.
//
// PrintArticleDocument lays a copy of the editor's document out on the printer's pages inside
// the margins and prints it; the editor's own document, its layout and its caret stay as they
// are.
#pragma once

#include <QMarginsF>
#include <QPageLayout>
#include <QString>
#include <memory>

class QPrinter;
class QTextDocument;

namespace kestrio::editor {

struct TPrintSettings {
    TPrintSettings();
    ~TPrintSettings();
    TPrintSettings(const TPrintSettings&) = delete;
    TPrintSettings& operator=(const TPrintSettings&) = delete;

    // Millimetres on each side of the page.
    QMarginsF Margins{20, 20, 20, 20};
    QPageLayout::Orientation Orientation = QPageLayout::Portrait;
    // The preview shows the page as the printer's resolution lays it out, not the screen's.
    bool PreviewCorrection = true;
    // Nothing is drawn outside the margins.
    bool ClipToMargins = true;
    // The job title the print and quick-print commands give the printer (the program sets it
    // to the document's file name).
    QString Title;

    // The printer of the print commands, with these settings applied. Created on first use.
    QPrinter& Printer();
    // Puts margins, orientation and title on a printer.
    void ApplyTo(QPrinter& printer) const;
    // Reads margins and orientation back from a printer a dialog changed.
    void TakeFrom(const QPrinter& printer);

  private:
    std::unique_ptr<QPrinter> printer_;
};

// Prints `document` on `printer` within the settings' margins. The printer's margins,
// orientation and title are set from `settings` first.
void PrintArticleDocument(const QTextDocument& document, QPrinter& printer,
                          const TPrintSettings& settings);

}  // namespace kestrio::editor
