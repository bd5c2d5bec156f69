// A project of real size through the built generator, unattended, as a user scripts it: a 30 MB
// file, text, a dozen PDF documents of 1 to 3 MB (secured several at a time) and a subfolder,
// published as one program and then again after some documents were touched (those are secured
// and stored again, the rest keep their rows), then as a CD. Afterwards the project file and the
// data files of both publications are opened with the engine's own routines and every stored
// file is compared with its source.

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "tests/engine/support/RoadTestSupport.h"
#include "tests/common/PdfTestDocuments.h"
#include "tests/common/TestSupport.h"
#include "engine/ThreadOpenProject.h"
#include "engine/ThreadSaveProject.h"
#include "engine/acrdbUtils.h"
#include "engine/clQrnConfig.h"
#include "engine/clQrnVideoFile.h"
#include "engine/clQrnfile.h"
#include "shared/core/inidrell.h"
#include "tests/engine/support/StoredProject.h"

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

// A one-page PDF document showing the text, carrying the payload as a stream of its page.
std::string MinimalPdf(const std::string& text, const std::string& payload = "") {
    const std::string stream = "BT /F1 12 Tf 72 720 Td (" + text + ") Tj ET";
    return pdftest::PdfOfObjects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> "
        "/PieceInfo << /Data 6 0 R >> >>",
        "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Length " + std::to_string(payload.size()) + " >>\nstream\n" + payload + "\nendstream",
    });
}

// The page text and the payload of a secured document, opened with the password; empty texts
// when it cannot be opened.
std::pair<std::string, std::string> SecuredPdfContent(const std::string& bytes, const std::string& password) {
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile("stored", bytes.data(), bytes.size(), password.c_str());
        QPDFObjectHandle page = pdf.getAllPages().at(0);
        const auto text = page.getKey("/Contents").getStreamData(qpdf_dl_generalized);
        const auto payload = page.getKey("/PieceInfo").getKey("/Data").getStreamData(qpdf_dl_generalized);
        return {std::string(reinterpret_cast<const char*>(text->getBuffer()), text->getSize()),
                std::string(reinterpret_cast<const char*>(payload->getBuffer()), payload->getSize())};
    } catch (const std::exception&) {
        return {};
    }
}

// The user password the project's PDF documents are secured with.
std::string ProjectPdfUserPassword(const std::string& projectFile) {
    TProjectStore database;
    TQrnConfig config;
    const bool opened = database.OpenProject(projectFile, config, TDbOpenMode::ReadOnlyShared,
                                            {.AllowEmpty = true});
    database.Close();
    return opened ? config.PDFUserPassword : std::string();
}

// Stored name (lower case, "\") -> stored bytes of every row of a project or data file.
std::map<std::string, std::string> StoredRows(const fs::path& file) {
    std::map<std::string, std::string> rows;
    TProjectStore db;
    db.OpenOrThrow(file.string(), TDbOpenMode::ReadOnlyShared);
    for (const std::string& id : db.Files().Ids()) {
        std::ostringstream out;
        EXPECT_TRUE(db.Files().Read(id, DbSinkToStream(out))) << id;
        rows[id] = out.str();
    }
    std::string problem;
    EXPECT_TRUE(db.Database().QuickCheck(problem)) << file << ": " << problem;
    EXPECT_FALSE(db.Settings().Text("XML").value_or("").empty()) << file;
    return rows;
}

class RealSizeProject : public ::testing::Test {
protected:
    void SetUp() override {
        roadtest::UseStandInPlayer();
        sources["start.exe"] = "MZ stand-in program";
        sources["big.bin"] = roadtest::RandomBytes(30 * 1024 * 1024, 31);
        sources["chapters\\notes.txt"] = roadtest::TextBytes(3 * 1024 * 1024);
        sources["chapters\\deeper\\photo.jpg"] = roadtest::RandomBytes(2 * 1024 * 1024, 32);
        // Enough documents, and large enough, that several are secured at the same time while
        // the files before them are stored.
        for (int i = 0; i < 12; ++i) {
            const std::string name = "manual" + std::to_string(i) + ".pdf";
            payloads[name] = roadtest::RandomBytes((i % 3 + 1) * 1024 * 1024, 100 + i);
            sources[name] = MinimalPdf("Manual " + std::to_string(i), payloads[name]);
        }
        for (const auto& [id, bytes] : sources) {
            std::string relative = id;
            for (char& c : relative)
                if (c == '\\') c = '/';
            roadtest::WriteBytes(base / relative, bytes);
        }
    }

    std::string MakeProject() {
        project = roadtest::MakeStoredProject(projects, base);
        return project;
    }

    ProcessResult Generator(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {BuiltProgram("yarvgenerator").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProcess(argv, dir.path(), {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="});
    }

    // Every source is stored: the same bytes, or for a PDF document a secured PDF of its own
    // that opens with the project's password and shows that document's text and payload.
    void ExpectStoredAsSources(const fs::path& file) {
        SCOPED_TRACE(file.string());
        const auto rows = StoredRows(file);
        const std::string password = ProjectPdfUserPassword(project);
        EXPECT_FALSE(password.empty());
        ASSERT_EQ(rows.size(), sources.size());
        for (const auto& [id, bytes] : sources) {
            auto row = rows.find(id);
            ASSERT_NE(row, rows.end()) << id;
            if (id.size() > 4 && id.compare(id.size() - 4, 4, ".pdf") == 0) {
                EXPECT_EQ(row->second.compare(0, 5, "%PDF-"), 0) << id;
                EXPECT_NE(row->second.find("/Encrypt"), std::string::npos) << id << " is not secured";
                EXPECT_TRUE(SecuredPdfContent(row->second, "").first.empty()) << id << " opens without a password";
                const auto [text, payload] = SecuredPdfContent(row->second, password);
                const std::string title = "Manual " + id.substr(6, id.size() - 10);
                EXPECT_NE(text.find("(" + title + ")"), std::string::npos) << id << " shows another document";
                EXPECT_TRUE(payload == payloads.at(id)) << id << " carries another document's content";
            } else {
                EXPECT_TRUE(row->second == bytes) << id << " differs from its source";
            }
        }
    }

    ScopedRegistry registry;
    TempDir dir{"realsize"};
    fs::path base = dir / "Base Files";
    fs::path projects = dir / "projects";
    std::map<std::string, std::string> sources;
    std::map<std::string, std::string> payloads;  // of the PDF documents
    std::string project;
};

}  // namespace

TEST_F(RealSizeProject, PublishedTwiceAndReopenedEveryStoredFileEqualsItsSource) {
    MakeProject();
    const fs::path publishExe = projects / "Show" / "Publish EXE";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        if (round == 1) {
            // A new time on every other document: those are stored again, the others are kept.
            for (int i = 0; i < 12; i += 2) {
                const fs::path file = base / ("manual" + std::to_string(i) + ".pdf");
                fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
            }
        }
        const auto run = Generator({"-re", "-f", project, "-pf", "exe"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        ExpectStoredAsSources(project);
        EXPECT_FALSE(fs::exists(project + "-compact"));
    }

    // The program unpacks beside itself; its data file holds the same files.
    const fs::path record = dir / "player.record";
    const auto start = RunProcess({(publishExe / "Show.exe").string()}, dir.path(),
                                  {"CORVANTIS_STANDIN_RECORD=" + record.string()});
    ASSERT_EQ(start.exitCode, 0) << start.err;
    ASSERT_TRUE(roadtest::WaitForRecord(record));
    ExpectStoredAsSources(publishExe / "Show" / "Show.qrf");

    const auto cd = Generator({"-re", "-f", project, "-pf", "cd"});
    ASSERT_EQ(cd.exitCode, 0) << cd.err;
    ExpectStoredAsSources(projects / "Show" / "Publish CD" / "Show.qrf");
    ExpectStoredAsSources(project);
}
