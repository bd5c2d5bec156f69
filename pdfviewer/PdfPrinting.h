#pragma once
// Printing of the viewer control: the seam that chooses the printer (Qt's print dialog, or a
// test double), and the printing itself. Pages are rendered as rasters at the printer's
// resolution, in bands, so annotations keep their blending and memory stays bounded whatever
// the resolution.

#include <memory>

class QPrinter;
class QWidget;

namespace Poppler {
class Document;
}

struct TPdfPrintRequest {
    QWidget* Parent = nullptr;
    int PageCount = 0;
    int CurrentPage = 0;            // 0-based
    bool AllowPrintToFile = false;  // the dialog offers printing into a file only with this
};

// Chooses the printer and its settings (pages, copies). nullptr: nothing is to be printed
// (the user cancelled or there is no printer); that is not a failure.
class IPdfPrintTarget {
public:
    virtual ~IPdfPrintTarget() = default;
    // False when there is nothing to print on at all (no printer installed, no file allowed).
    virtual bool HasPrinter(const TPdfPrintRequest&) { return true; }
    virtual std::unique_ptr<QPrinter> ChoosePrinter(const TPdfPrintRequest& request) = 0;
};

// The real target: Qt's print dialog, over the system's printers.
class TPdfDialogPrintTarget : public IPdfPrintTarget {
public:
    bool HasPrinter(const TPdfPrintRequest& request) override;
    std::unique_ptr<QPrinter> ChoosePrinter(const TPdfPrintRequest& request) override;
};

// Prints the pages the printer's settings select (all, a range or the current page), in the
// printer's page order and copy count. Returns the number of pages printed, -1 on failure.
int PrintPdfDocument(const Poppler::Document& document, QPrinter& printer, int currentPage);
