/*
 * Lets the user choose a printer in Qt's dialog and prints the selected pages of a poppler
 * document on it as images. PrintPdfDocument turns the printer's settings into a list of page
 * indices, opens one painter for the whole job and has PrintPage fit and draw each page band by
 * band. The first page that fails ends the job with -1, even when earlier pages were already
 * drawn.
 */
#include "pdfviewer/PdfPrinting.h"

#include <poppler-qt6.h>

#include <QPageRanges>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>
#include <cmath>
#include <vector>

#include "shared/core/ZyLog.h"

bool TPdfDialogPrintTarget::HasPrinter(const TPdfPrintRequest& request) {
    return request.AllowPrintToFile || !QPrinterInfo::availablePrinterNames().isEmpty();
}

std::unique_ptr<QPrinter> TPdfDialogPrintTarget::ChoosePrinter(const TPdfPrintRequest& request) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPrintDialog dialog(printer.get(), request.Parent);
    // The lower bound of 1 keeps the range valid when the request has a page count of 0.
    dialog.setMinMax(1, std::max(1, request.PageCount));
    dialog.setOption(QAbstractPrintDialog::PrintToFile, request.AllowPrintToFile);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, true);
    if (dialog.exec() != QDialog::Accepted) return nullptr;
    if (!printer->isValid()) return nullptr;
    // Only native output needs a printer name; output into a PDF file has none and passes on to
    // the next check.
    if (printer->outputFormat() == QPrinter::NativeFormat && printer->printerName().isEmpty()) return nullptr;
    if (printer->outputFormat() == QPrinter::PdfFormat && !request.AllowPrintToFile) return nullptr;
    return printer;
}

namespace {

// Height of one band in pixels: about 32 MB of ARGB per band.
int BandHeight(int width) {
    constexpr long long kBandBytes = 32LL * 1024 * 1024;
    // A pixel takes 4 bytes: at a width of 4960 a row is 19840 bytes, so a band has 1691 rows. The
    // lower limit of 1 keeps the band loop in PrintPage moving forward at extreme widths.
    return static_cast<int>(std::clamp<long long>(kBandBytes / (4LL * std::max(1, width)), 1, 1 << 20));
}

// Gives 0-based indices, while the printer's ranges count from 1: the range 2-3 of a five-page
// document gives 1 and 2. Page numbers past the end drop out, and a current page outside the
// document leaves the list empty, which PrintPdfDocument reports as 0 pages, not as a failure.
std::vector<int> SelectedPages(const QPrinter& printer, int pageCount, int currentPage) {
    std::vector<int> pages;
    switch (printer.printRange()) {
        case QPrinter::CurrentPage:
            if (currentPage >= 0 && currentPage < pageCount) pages.push_back(currentPage);
            break;
        case QPrinter::PageRange: {
            const QPageRanges ranges = printer.pageRanges();
            for (int i = 0; i < pageCount; ++i)
                if (ranges.isEmpty() || ranges.contains(i + 1)) pages.push_back(i);
            break;
        }
        default:
            for (int i = 0; i < pageCount; ++i) pages.push_back(i);
            break;
    }
    if (printer.pageOrder() == QPrinter::LastPageFirst) std::reverse(pages.begin(), pages.end());
    return pages;
}

// One page, centred on the printable area, turned when page and paper disagree in orientation,
// scaled down when it is larger than the area.
bool PrintPage(QPainter& painter, const Poppler::Page& page, double dpi, const QSizeF& area) {
    const QSizeF points = page.pageSizeF();
    if (points.width() <= 0 || points.height() <= 0) return false;
    // True when just one of the two is wider than tall; a square counts as upright.
    const bool turn = (points.width() > points.height()) != (area.width() > area.height());
    const QSizeF natural(points.width() * dpi / 72.0, points.height() * dpi / 72.0);
    const QSizeF oriented = turn ? natural.transposed() : natural;
    // The 1.0 keeps small pages at their natural size. A page of 612 x 792 points at 600 dpi is
    // 5100 x 6600 pixels; on an area of 4900 x 6400 the ratios are 0.961 and 0.970, so the smaller
    // one wins and the page becomes 4900 x 6341.
    const double scale = std::min({1.0, area.width() / oriented.width(), area.height() / oriented.height()});
    const double renderDpi = dpi * scale;
    const int width = std::max(1, static_cast<int>(std::lround(points.width() * renderDpi / 72.0)));
    const int height = std::max(1, static_cast<int>(std::lround(points.height() * renderDpi / 72.0)));

    painter.save();
    // With the origin in the middle of the area, the quarter turn needs no further shift, and the
    // bands below are placed in the page's own unturned width and height.
    painter.translate(area.width() / 2.0, area.height() / 2.0);
    if (turn) painter.rotate(90);
    const int band = BandHeight(width);
    bool ok = true;
    for (int y = 0; y < height && ok; y += band) {
        const int h = std::min(band, height - y);
        // Renders just the rows from y on, at the final resolution. With a height of 6341 and
        // bands of 1711 rows, they start at 0, 1711, 3422 and 5133, and the last has 1208 rows.
        const QImage image = page.renderToImage(renderDpi, renderDpi, 0, y, width, h);
        if (image.isNull()) {
            ok = false;
            break;
        }
        painter.drawImage(QRectF(-width / 2.0, -height / 2.0 + y, width, h), image);
    }
    painter.restore();
    return ok;
}

}  // namespace

int PrintPdfDocument(const Poppler::Document& document, QPrinter& printer, int currentPage) {
    const std::vector<int> pages = SelectedPages(printer, document.numPages(), currentPage);
    if (pages.empty()) {
        GetLog().Info("Print: no page selected.");
        return 0;
    }
    // A printer that makes copies itself gets the pages once; repeating them here too would
    // multiply the copies. Otherwise the whole page list is repeated, so copies come out collated,
    // and the returned count includes them: 3 pages twice give 6.
    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
    QPainter painter;
    if (!painter.begin(&printer)) {
        GetLog().Error("Print: the printer could not be started.");
        return -1;
    }
    const double dpi = printer.resolution();
    const QSizeF area = printer.pageLayout().paintRectPixels(printer.resolution()).size();
    int printed = 0;
    for (int copy = 0; copy < copies; ++copy) {
        for (int index : pages) {
            // Starting the painter already opened the first page, so a new one is asked for only
            // before the later pages, including the first page of a further copy.
            if (printed > 0 && !printer.newPage()) {
                GetLog().Error("Print: the printer refused a new page.");
                painter.end();
                return -1;
            }
            const std::unique_ptr<Poppler::Page> page = document.page(index);
            if (!page || !PrintPage(painter, *page, dpi, area)) {
                GetLog().Error("Print: page " + std::to_string(index + 1) + " could not be rendered.");
                painter.end();
                return -1;
            }
            ++printed;
        }
    }
    // Ending the painter finishes the job, so a failure here gives -1 although all pages were
    // drawn.
    if (!painter.end()) {
        GetLog().Error("Print: the print job could not be finished.");
        return -1;
    }
    return printed;
}
