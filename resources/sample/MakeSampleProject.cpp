// Makes the sample project that "make run" publishes: copies the sample files into a base
// folder, adds the catalog document as start file, and stores everything in a new project file
// with the engine's own routines (the same steps as the generator's create and save commands).
//
//   corvantis_sample_project <sample files> <base folder to make> <project file to make>

#include <cstdio>
#include <filesystem>
#include <string>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "engine/ThreadOpenProject.h"
#include "engine/ThreadSaveProject.h"
#include "shared/core/ZyfileText.h"
#include "engine/acrdbUtils.h"
#include "engine/clQrnConfig.h"
#include "engine/clQrnVideoFile.h"
#include "engine/clQrnfile.h"

namespace fs = std::filesystem;

namespace {

// A one-page catalog with one line of text.
void WriteCatalog(const fs::path& file) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle font = pdf.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"));
    QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>");
    page.replaceKey("/Resources", QPDFObjectHandle::parse("<< /Font << >> >>"));
    page.getKey("/Resources").getKey("/Font").replaceKey("/F1", font);
    page.replaceKey("/Contents", pdf.newStream("BT /F1 24 Tf 72 700 Td (Sample Catalog 2024) Tj ET\n"));
    QPDFPageDocumentHelper(pdf).addPage(pdf.makeIndirectObject(page), false);
    QPDFWriter writer(pdf, file.c_str());
    writer.setStaticID(true);
    writer.write();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s SAMPLE-FILES BASE-FOLDER PROJECT-FILE\n", argv[0]);
        return 2;
    }
    const fs::path samples = argv[1];
    const fs::path base = argv[2];
    const fs::path projectFile = argv[3];
    try {
        fs::remove_all(base);
        fs::remove(projectFile);
        fs::create_directories(base);
        fs::create_directories(projectFile.parent_path());
        fs::copy(samples, base, fs::copy_options::recursive);
        WriteCatalog(base / "Catalog.pdf");

        const std::string name = projectFile.stem().string();
        TProjectStore store;
        TQrnConfig config;
        TQrnFiles files;
        TQrnVideoFiles videoFiles;
        if (!CreateProjectDatabase(projectFile.string()) ||
            !store.OpenProject(projectFile.string(), config, TDbOpenMode::Exclusive, {.AllowEmpty = true})) {
            std::fprintf(stderr, "cannot create the project %s\n", projectFile.c_str());
            return 1;
        }
        config.BasePath = base.string() + "/";
        config.Productname = "Sample Catalog";
        // As the window does when it opens a project without PDF passwords: the catalog is stored
        // secured with the passwords the published settings carry.
        if (config.PDFOwnerPassword.empty()) config.PDFOwnerPassword = RandomPrintableText(24, 32);
        if (config.PDFUserPassword.empty()) config.PDFUserPassword = RandomPrintableText(24, 32);
        ReadProjectLists(store, files, videoFiles, config);
        files.ReadFolder(config.BasePath, true, name, projectFile.string());
        files.SetStartFile(files.FindByFilename("Catalog.pdf"));
        const fs::path work = projectFile.parent_path() / name / "Work";
        TSaveProjectRequest request;
        request.SaveOnly = true;
        request.WorkFolder = work.string() + "/";
        request.PublicationName = name;
        request.ProjectFile = projectFile.string();
        const int code = SaveProject(request, config, store, files, videoFiles);
        store.Close();
        if (code != 0) {
            std::fprintf(stderr, "storing the project failed with code %d\n", code);
            return 1;
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot make the sample project: %s\n", e.what());
        return 1;
    }
}
