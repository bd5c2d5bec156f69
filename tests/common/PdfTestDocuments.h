#pragma once
// Fixtures of the viewer-control tests: the application object, PDF documents written at test
// time (QPdfWriter) and secured with the engine's TPDFMaker, a log that writes into a private
// folder, and a print target that prints into a PDF file.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <filesystem>
#include <map>
#include <memory>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/PDFMaker.h"
#include "engine/QrnFilesSave.h"
#include "engine/QrnStoreTransform.h"
#include "engine/clQrnConfig.h"
#include "tests/common/LogCapture.h"
#include "tests/common/TestSupport.h"
#include "shared/core/ZyLog.h"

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

// The project settings of the secured test documents: the test passwords, and no permission for
// a reader that opens them with the user password.
inline TQrnConfig SecuredTestProject() {
    TQrnConfig config;
    config.SetDefaults();
    config.PDFOwnerPassword = kOwnerPassword;
    config.PDFUserPassword = kUserPassword;
    config.PDFAllowPrinting = config.PDFSelect = config.PDFAllowFormFilling = false;
    return config;
}

// The document as a save of the project stores it: secured by the engine's own securing with the
// project's passwords and PDF permissions. The reader opens it with the project's owner password.
inline std::string SecureLikeTheProject(const testsupport::TempDir& dir, const std::string& pdf,
                                        const TQrnConfig& config) {
    const std::filesystem::path source = dir / "project-source.pdf";
    testsupport::WriteFileText(source, pdf);
    TQrnStoreSettings settings = StoreSettingsFrom(config);
    settings.EncryptPdf = true;
    const TQrnPdfSecurityTransform security(settings);
    const std::string copy = (dir / "project-secured.pdf").string();
    EXPECT_EQ(security.Secure(source.string(), copy), kPDFMakerOk);
    return testsupport::ReadFileText(copy);
}

// A text document of that many pages, secured as the test project secures it.
inline std::string MakeSecuredPdf(const testsupport::TempDir& dir, int pages) {
    const std::filesystem::path plain = dir / "plain.pdf";
    WriteTextPdf(plain, pages);
    return SecureLikeTheProject(dir, testsupport::ReadFileText(plain), SecuredTestProject());
}

// A PDF file of the given objects (object n is the n-th, 1 the catalog), with its cross-reference
// table.
inline std::string PdfOfObjects(const std::vector<std::string>& objects) {
    std::string pdf = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// A one-page form (612 x 792 points): a text field "Name" at top 112..142, a check box
// "Agree" at 172..192, a combo box "Colour" at 222..242 and a reset button at 272..292, all
// from x 100. pageEntries go into the page's dictionary (" /Rotate 90").
inline std::string FormPdf(const std::string& pageEntries = "") {
    return PdfOfObjects({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 9 0 R 10 0 R] /DA (/Helv 12 Tf 0 g) "
        "/DR << /Font << /Helv 6 0 R >> >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R 5 0 R 9 0 R 10 0 R] "
        "/Resources << /Font << /Helv 6 0 R >> >>" + pageEntries + " >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /Rect [100 650 400 680] /F 4 /DA (/Helv 12 Tf 0 g) "
        "/P 3 0 R >>",
        "<< /Type /Annot /Subtype /Widget /FT /Btn /T (Agree) /Rect [100 600 120 620] /F 4 /P 3 0 R /V /Off "
        "/AS /Off /AP << /N << /Yes 7 0 R /Off 8 0 R >> >> >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Length 15 >>\nstream\n0 0 20 20 re f\n\nendstream",
        "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Length 0 >>\nstream\n\nendstream",
        "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 131072 /T (Colour) /Opt [(Red) (Green) (Blue)] /V (Red) "
        "/Rect [100 550 250 570] /F 4 /DA (/Helv 12 Tf 0 g) /P 3 0 R >>",
        "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (Reset) /Rect [100 500 200 520] /F 4 /P 3 0 R "
        "/A << /S /ResetForm >> >>",
    });
}

inline QByteArray Bytes(const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }

using LogCapture = testsupport::TLogCapture;

}  // namespace pdftest
