// Benchmark of preparing and publishing one self-extracting program: builds a project of about
// 300 MB (a 200 MB video, 60 PDF documents of 1 MB, 100 small text and HTML files), stores it
// with the window's calls (read the folder, save) and publishes it with the publishing job (open,
// read the folder, prepare, publish EXE) as the command line does; then the same job again on the
// unchanged project (the weekly re-publish); then the project is reopened and every stored file
// checked against its source. Beside it the plain-tool equivalent (copy the folder, "zip -r -6 -n
// <compressed suffixes>", the stub in front, "zip -A"). Prints the times, their ratios, the check
// and the peak memory of this process.
//
// Usage: bench_publish [scale] [folder]
//   scale   multiplies the sizes of the video and the PDFs (default 1.0)
//   folder  where the project is made (default: a new folder under $TMPDIR, removed afterwards)
// Goals: first publication at most 1.0 x the plain tools, an unchanged re-publish at most 0.5 x,
// peak memory under 150 MB whatever the project size, the check always passing.

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "PublishJob.h"
#include "ThreadCopyDeployFiles.h"
#include "ThreadOpenProject.h"
#include "ThreadSaveProject.h"
#include "ZyResources.h"
#include "Zyfile.h"
#include "acrdbUtils.h"
#include "clQrnConfig.h"
#include "clQrnVideoFile.h"
#include "clQrnfile.h"
#include "BenchSupport.h"
#include "inidrell.h"

namespace {

using namespace bench;

std::string RandomText(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::string data(size, '\0');
    for (auto& c : data) c = static_cast<char>(random() & 0xFF);
    return data;
}

// A PDF document of about the size: one page and a stream of incompressible bytes, as the
// pictures of a real document are.
void WritePdf(const fs::path& file, std::size_t size, std::uint32_t seed) {
    fs::create_directories(file.parent_path());
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>");
    page.replaceKey("/Contents", pdf.newStream("BT ET\n"));
    QPDFObjectHandle data = pdf.newStream(RandomText(size, seed));
    page.replaceKey("/PieceInfo", QPDFObjectHandle::parse("<< >>"));
    page.getKey("/PieceInfo").replaceKey("/Data", data);
    QPDFPageDocumentHelper(pdf).addPage(pdf.makeIndirectObject(page), false);
    QPDFWriter writer(pdf, file.c_str());
    writer.setCompressStreams(false);
    writer.write();
}

void WriteText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Appends the file to the output (the "cat" of the plain road).
bool Append(const fs::path& from, const fs::path& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::app);
    std::vector<char> buffer(1 << 20);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        out.write(buffer.data(), in.gcount());
    }
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
    if (scale <= 0) {
        std::fprintf(stderr, "usage: bench_publish [scale] [folder]\n");
        return 2;
    }
    const fs::path bin = CORVANTIS_BIN_DIR;
    std::optional<TempFolder> temp;
    fs::path root;
    if (argc > 2) {
        root = argv[2];
        fs::create_directories(root);
    } else {
        temp.emplace("bench_publish");
        root = temp->path;
    }
    // Private registry and temporary folders; the temporary folder on the project's file system.
    fs::create_directories(root / "registry");
    fs::create_directories(root / "tmp");
    setenv("CORVANTIS_REGISTRY_DIR", (root / "registry").c_str(), 1);
    setenv("TMPDIR", (root / "tmp").c_str(), 1);

    // The stub as the generator carries it.
    const std::string stub = ReadAll(bin / "yarvstub");
    if (stub.empty()) {
        std::fprintf(stderr, "build yarvstub first (%s)\n", (bin / "yarvstub").c_str());
        return 1;
    }
    const auto* stubBytes = reinterpret_cast<const unsigned char*>(stub.data());
    const TResourceEntry resources[] = {{"EXE_STUB", "BIN", stubBytes, stubBytes + stub.size()}};
    TResourceTableRegistration registration(resources, 1);

    TDrellIni ini;
    ini.Dbg->SetBoolean(true);
    ini.PlayerFile->SetString((bin / "corvantis_standin_player").string());
    SetDrellIni(&ini);

    // The project's documents.
    const fs::path base = root / "base";
    const auto videoSize = static_cast<std::size_t>(200.0 * scale * (1 << 20));
    const auto pdfSize = static_cast<std::size_t>(1.0 * scale * (1 << 20));
    auto started = Clock::now();
    WriteRandom(base / "video" / "film.mp4", videoSize, 1);
    for (int i = 0; i < 60; ++i)
        WritePdf(base / "docs" / ("document " + std::to_string(i) + ".pdf"), pdfSize, 100 + i);
    for (int i = 0; i < 50; ++i) {
        WriteText(base / "text" / ("note" + std::to_string(i) + ".txt"),
                  std::string(2000 + 37 * i, static_cast<char>('a' + i % 26)) + "\n");
        WriteText(base / "html" / ("page" + std::to_string(i) + ".html"),
                  "<html><body><h1>Page " + std::to_string(i) + "</h1><p>" + std::string(3000, 'x') +
                      "</p></body></html>\n");
    }
    WriteText(base / "index.html", "<html><body>Start</body></html>\n");
    std::printf("project folder made: %.1f MB in %.1f s\n",
                static_cast<double>(FolderSize(base.string(), true)) / (1 << 20), Seconds(started));

    // Create, read the folder and store once: the publisher's work before publishing.
    const fs::path projects = root / "projects";
    fs::create_directories(projects);
    const std::string projectFile = (projects / "Bench.qrn").string();
    TQrnConfig config;
    TQrnFiles files;
    TQrnVideoFiles videoFiles;
    TDbDatabasePtr database;
    TDbTablePtr table;
    // The publisher's first publication: read the folder and save (what the window's Read and
    // Save do), then the publishing job (open, read the folder, prepare, publish EXE).
    started = Clock::now();
    // The window's steps, as the job runs them: open the new project, read the folder, save.
    const TProjectState project{config, files, videoFiles, database, table};
    TLoadProjectRequest load;
    load.File = projectFile;
    load.Name = "Bench";
    load.IsNew = true;
    load.BeforeReadingLists = [&base](TQrnConfig& settings) {
        settings.BasePath = base.string() + "/";
        settings.Productname = "Bench";
    };
    if (!CreateProjectDatabase(projectFile) || LoadProject(load, project).Outcome != TLoadProjectOutcome::Loaded) {
        std::fprintf(stderr, "the project database could not be made\n");
        return 1;
    }
    files.ReadFolder(config.BasePath, true, "Bench", projectFile);
    files.SetStartFile(files.FindByFilename("index.html"));
    TSaveStepRequest save;
    save.ProjectFile = projectFile;
    save.PublicationName = "Bench";
    save.SaveOnly = true;
    const int code = SaveAndDeployProject(save, project).Code;
    CloseDatabaseAndTable(database, table);
    if (code != 0) {
        std::fprintf(stderr, "storing the project failed with %d\n", code);
        return 1;
    }
    const double store = Seconds(started);

    const fs::path projectFolder = projects / "Bench";
    const fs::path program = projectFolder / "Publish EXE" / "Bench.exe";
    // One run of the job as the command line runs it; false (with the problems) when it failed.
    auto publishExe = [&](double& seconds, double& prepare) {
        TPublishRequest request;
        request.ProjectFile = projectFile;
        request.Kinds = {kPublishKindEXE};
        Clock::time_point prepareStarted;
        request.Progress = [&](TPublishJobStep step, const std::string&) {
            if (step == TPublishJobStep::Prepare) prepareStarted = Clock::now();
            if (step == TPublishJobStep::Publish) prepare = Seconds(prepareStarted);
        };
        const auto begin = Clock::now();
        const TPublishJobResult result = RunPublishJob(request);
        seconds = Seconds(begin);
        if (result.Succeeded()) return true;
        std::fprintf(stderr, "the publishing job failed with %d\n", result.Code);
        for (const auto& problem : result.Problems) std::fprintf(stderr, "  %s\n", PublishProblemText(problem).c_str());
        return false;
    };
    double first = 0, firstPrepare = 0;
    if (!publishExe(first, firstPrepare)) return 1;

    // The plain tools on the same documents; neither side compresses what is compressed already.
    const fs::path plain = root / "plain";
    fs::create_directories(plain);
    started = Clock::now();
    int rc = Run({"cp", "-r", base.string(), (plain / "Bench").string()});
    rc = rc ? rc
            : Run({"zip", "-q", "-r", "-6", "-n", ".mp4:.avi:.wmv:.jpg:.png:.zip:.docx:.xlsx:.pptx",
                   (plain / "Bench.zip").string(), "Bench"},
                  RunOptions::In(plain));
    std::ofstream(plain / "Bench.exe", std::ios::binary).write(stub.data(), static_cast<std::streamsize>(stub.size()));
    if (!rc && !Append(plain / "Bench.zip", plain / "Bench.exe")) rc = 1;
    rc = rc ? rc : Run({"zip", "-q", "-A", (plain / "Bench.exe").string()});
    const double tools = Seconds(started);
    if (rc != 0) {
        std::fprintf(stderr, "the plain tools failed (%d)\n", rc);
        return 1;
    }

    // The weekly re-publish of an unchanged project: the same job again (the folder is read
    // again and every file marked for refresh).
    double again = 0, againPrepare = 0;
    if (!publishExe(again, againPrepare)) return 1;
    // Measured before the check below, which holds files whole to compare them.
    const double peakMB = PeakMemoryKiB() / 1024.0;

    // The project reopened: every stored file is there, the plain ones byte for byte, the PDF
    // documents secured; the engine's quick check passes.
    std::size_t checked = 0;
    std::string problem;
    {
        auto db = TDbDatabase::Open(projectFile, kDbNameProject, ProjectDatabasePassword(), TDbOpenMode::ReadOnlyShared);
        if (!db->QuickCheck(problem)) problem = "quick check: " + problem;
        for (const auto& entry : fs::recursive_directory_iterator(base)) {
            if (!problem.empty()) break;
            if (!entry.is_regular_file()) continue;
            std::string id = fs::relative(entry.path(), base).string();
            for (char& ch : id) ch = ch == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            std::string stored;
            if (!db->ReadData(id, [&](const char* data, std::size_t size) { stored.append(data, size); })) {
                problem = id + " is missing";
            } else if (entry.path().extension() == ".pdf") {
                if (stored.rfind("%PDF-", 0) != 0 || stored.find("/Encrypt") == std::string::npos)
                    problem = id + " is no secured PDF";
            } else if (stored != ReadAll(entry.path())) {
                problem = id + " differs from its source";
            }
            ++checked;
        }
    }

    const int test = Run({"unzip", "-tq", program.string()});
    std::printf("first: store %.2f s + job %.2f s (prepare %.2f s) = %.2f s  (program %.1f MB, unzip -t %s)\n", store,
                first, firstPrepare, store + first, static_cast<double>(fs::file_size(program)) / (1 << 20),
                test == 0 ? "ok" : "FAILED");
    std::printf("plain tools (cp, zip -6 -n, stub, zip -A): %.2f s  (program %.1f MB)\n", tools,
                static_cast<double>(fs::file_size(plain / "Bench.exe")) / (1 << 20));
    std::printf("ratio first / plain tools:  %.2f  (goal <= 1.0)\n", (store + first) / tools);
    std::printf("re-publish unchanged (job): %.2f s (prepare %.2f s), ratio to plain tools %.2f  (goal <= 0.5)\n",
                again, againPrepare, again / tools);
    std::printf("project reopened and checked: %s (%zu files)\n", problem.empty() ? "ok" : problem.c_str(), checked);
    std::printf("peak memory:                %.1f MB  (goal < 150 MB)\n", peakMB);

    SetDrellIni(nullptr);
    return test == 0 && problem.empty() ? 0 : 1;
}
