#pragma once
// Fixtures of the viewer-control tests: the application object, PDF documents written at test
// time (QPdfWriter) and secured with the engine's TPDFMaker, a log that writes into a private
// folder, and a print target that prints into a PDF file.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "PDFMaker.h"
#include "PdfPrinting.h"
#include "LogCapture.h"
#include "TestSupport.h"
#include "ZyLog.h"

namespace pdftest {

inline QApplication& App() {
    static int argc = 1;
    static char name[] = "test_PdfViewer";
    static char* argv[] = {name, nullptr};
    // Kept for the whole run: a QApplication destroyed among the exit-time statics crashes.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// The passwords of the secured test documents.
inline const char* const kOwnerPassword = "owner-Pw-4711";
inline const char* const kUserPassword = "user-Pw-0815";

// A plain document with one line of text per page: "Page <n> Findme" (A4, points).
inline void WriteTextPdf(const std::filesystem::path& file, int pages) {
    QPdfWriter writer(QString::fromStdString(file.string()));
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    QFont font = painter.font();
    font.setPointSize(24);
    painter.setFont(font);
    for (int i = 0; i < pages; ++i) {
        if (i > 0) writer.newPage();
        painter.drawText(72, 100, QStringLiteral("Page %1 Findme").arg(i + 1));
        painter.drawText(72, 200, QStringLiteral("Second line of text"));
    }
}

// A secured copy made by TPDFMaker with the test passwords and no permission for the user.
inline std::string MakeSecuredPdf(const testsupport::TempDir& dir, int pages) {
    const std::filesystem::path plain = dir / "plain.pdf";
    const std::filesystem::path secured = dir / "secured.pdf";
    WriteTextPdf(plain, pages);
    TPDFMaker maker(plain.string());
    maker.TargetFile = secured.string();
    maker.OwnerPassword = kOwnerPassword;
    maker.UserPassword = kUserPassword;
    EXPECT_EQ(maker.EncryptPDF(), kPDFMakerOk);
    return testsupport::ReadFileText(secured);
}

inline QByteArray Bytes(const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }

using LogCapture = testsupport::TLogCapture;

// Prints into a PDF file; counts how often a printer was asked for. With Cancel set it
// answers as a user who closes the dialog.
class FilePrintTarget : public IPdfPrintTarget {
public:
    explicit FilePrintTarget(std::filesystem::path file) : file_(std::move(file)) {}

    std::unique_ptr<QPrinter> ChoosePrinter(const TPdfPrintRequest& request) override {
        ++Calls;
        LastRequest = request;
        if (Cancel) return nullptr;
        auto printer = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(QString::fromStdString(file_.string()));
        printer->setResolution(Resolution);
        printer->setPrintRange(Range);
        if (Range == QPrinter::PageRange) printer->setFromTo(From, To);
        printer->setPageOrientation(QPageLayout::Portrait);
        return printer;
    }

    int Calls = 0;
    bool Cancel = false;
    int Resolution = 72;
    QPrinter::PrintRange Range = QPrinter::AllPages;
    int From = 0;
    int To = 0;
    TPdfPrintRequest LastRequest;

private:
    std::filesystem::path file_;
};

}  // namespace pdftest
