// The print component: margins and orientation on a QPrinter, and printing a copy of the
// editor's document laid out for the page.
#include "ui/editor/print_settings.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPrinter>
#include <QTextDocument>
#include <QTextFrame>
#include <algorithm>
#include <memory>

namespace kestrio::editor {

namespace {
// The editor's screen units are pixels at 96 dots per inch.
constexpr double kScreenDpi = 96.0;
}  // namespace

TPrintSettings::TPrintSettings() = default;
TPrintSettings::~TPrintSettings() = default;

QPrinter& TPrintSettings::Printer() {
    if (!printer_) {
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    }
    ApplyTo(*printer_);
    return *printer_;
}

void TPrintSettings::ApplyTo(QPrinter& printer) const {
    printer.setPageOrientation(Orientation);
    printer.setPageMargins(Margins, QPageLayout::Millimeter);
    printer.setFullPage(false);
    printer.setDocName(Title);
}

void TPrintSettings::TakeFrom(const QPrinter& printer) {
    const QPageLayout layout = printer.pageLayout();
    Margins = layout.margins(QPageLayout::Millimeter);
    Orientation = layout.orientation();
}

void PrintArticleDocument(const QTextDocument& document, QPrinter& printer,
                          const TPrintSettings& settings) {
    settings.ApplyTo(printer);
    // A copy, so the editor's fixed text width and its screen margins are not disturbed: the
    // page's width inside the margins decides where lines wrap on paper.
    std::unique_ptr<QTextDocument> copy(document.clone());
    QTextFrameFormat root = copy->rootFrame()->frameFormat();
    root.setMargin(0);
    root.setLeftMargin(0);
    root.setRightMargin(0);
    root.setTopMargin(0);
    root.setBottomMargin(0);
    copy->rootFrame()->setFrameFormat(root);

    QPainter painter;
    if (!painter.begin(&printer)) {
        return;
    }
    // With preview correction the copy is laid out in the printer's own units, so the preview
    // breaks lines and pages where the paper will; without it, at screen resolution and
    // scaled up to the page.
    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    double scale = 1.0;
    if (settings.PreviewCorrection) {
        copy->documentLayout()->setPaintDevice(&printer);
    } else {
        scale = printer.logicalDpiX() / kScreenDpi;
    }
    const QSizeF pageSize(page.width() / scale, page.height() / scale);
    copy->setPageSize(pageSize);
    const int pages = std::max(copy->pageCount(), 1);
    for (int pageNo = 0; pageNo < pages; ++pageNo) {
        if (pageNo > 0) {
            printer.newPage();
        }
        painter.save();
        painter.scale(scale, scale);
        const QRectF visible(0, pageNo * pageSize.height(), pageSize.width(), pageSize.height());
        painter.translate(0, -visible.top());
        if (settings.ClipToMargins) {
            painter.setClipRect(visible);
        }
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = visible;
        context.palette.setColor(QPalette::Text, Qt::black);
        copy->documentLayout()->draw(&painter, context);
        painter.restore();
    }
    painter.end();
}

}  // namespace kestrio::editor
