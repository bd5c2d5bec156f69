// Benchmark of publishing one self-extracting program, measured as whole processes against the
// plain tools, on both roads of a project with PDF documents:
//   split   the start file is a PDF document: one data file per published file
//   single  the start file is an HTML page: one data file for the whole project
// The corpus is real-world-like: multi-page PDF manuals with fonts and pictures (by default those
// of the documentation packages scripts/install-deps.sh installs, or every PDF below a folder
// given on the command line), 300 small text files and a 60 MB video.
//
// Each round makes both projects afresh (holding only their start file), then, alternating which
// side goes first, runs
//   ours, first    the built generator unattended: yarvgenerator -re -f PROJECT -pf exe
//                  (reads the base folder, stores every file, prepares, publishes)
//   plain tools    cp -r of the base folder, zip -r -6 -n <compressed suffixes>, the stub in
//                  front, zip -A
//   ours, again    the same command on the unchanged project (the weekly re-publish)
// and prints the medians, the ratios pair by pair (median), the peak memory of each process and
// the check of the last publications: every data file opens, holds its entry, plain files equal
// their source byte for byte and PDF documents are secured and open with the project's password
// with the page count of their source.
//
// Usage: bench_publish [--rounds N] [--pdf-mb MB] [--embedded-mb MB] [--keep DIR] [--setup-only] [--generator PROGRAM]
//                      [PDF-FOLDER]
//   --rounds     rounds (default 3)
//   --setup-only make the corpus, the base folder and both new projects in the --keep folder, print
//                the generator's command and environment, and stop (for profiling one run)
//   --pdf-mb     megabytes of PDF documents taken from the documentation packages (default 240);
//                a folder argument takes every PDF below it instead
//   --embedded-mb  adds a one-page PDF document with an embedded file of MB megabytes (incompressible)
//   --keep       work in DIR and leave it (default: a new folder under $TMPDIR, removed afterwards)
//   --generator  the generator program (default: the one built beside this benchmark)
// Goals on about 300 MB: first publish (split) at most 2.0 x the plain tools, unchanged
// re-publish (split) at most 1.0 x, single data file first at most 1.5 x and re-publish at most
// 0.5 x, peak memory at most 150 MB on every road, the check always passing.

#include <zlib.h>

#include <qpdf/QPDF.hh>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bench/BenchPdfDocuments.h"
#include "bench/BenchSupport.h"
#include "platform/DbEngine.h"
#include "engine/PublishJob.h"
#include "engine/ThreadOpenProject.h"
#include "engine/ThreadSaveProject.h"
#include "shared/core/Zyfile.h"
#include "engine/acrdbUtils.h"
#include "engine/clQrnConfig.h"
#include "engine/clQrnVideoFile.h"
#include "engine/clQrnfile.h"
#include "shared/core/inidrell.h"

namespace {

using namespace bench;

constexpr const char* kPlainSuffixes = ".mp4:.avi:.wmv:.jpg:.png:.zip:.docx:.xlsx:.pptx";

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

bool Gunzip(const fs::path& from, const fs::path& to) {
    gzFile in = gzopen(from.c_str(), "rb");
    if (!in) return false;
    std::ofstream out(to, std::ios::binary);
    std::vector<char> buffer(1 << 16);
    int n = 0;
    while ((n = gzread(in, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0) out.write(buffer.data(), n);
    gzclose(in);
    return n == 0 && static_cast<bool>(out);
}

// The PDF manuals of the documentation packages, by path.
std::vector<fs::path> PackagedManuals() {
    std::set<fs::path> found;
    for (const char* root : {"/usr/share/doc", "/usr/share/R/doc"}) {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
            if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
            const std::string name = it->path().filename().string();
            const bool pdf = name.size() > 4 && name.compare(name.size() - 4, 4, ".pdf") == 0;
            const bool gz = name.size() > 7 && name.compare(name.size() - 7, 7, ".pdf.gz") == 0;
            if (pdf || gz) found.insert(it->path());
        }
    }
    return {found.begin(), found.end()};
}

bool IsPdf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    char head[5] = {};
    in.read(head, 5);
    return in.gcount() == 5 && std::string(head, 5) == "%PDF-";
}

// Puts the corpus into folder: the PDF documents (from the folder given, else from the packages up
// to the size, taken again under another folder name when the packages hold less), 300 text
// files and the video. Returns the number of PDF documents and their bytes.
std::pair<int, std::uintmax_t> MakeCorpus(const fs::path& folder, const std::optional<fs::path>& pdfFolder,
                                          std::uintmax_t pdfBytes, std::uintmax_t embeddedBytes) {
    int count = 0;
    std::uintmax_t bytes = 0;
    if (pdfFolder) {
        for (const auto& entry : fs::recursive_directory_iterator(*pdfFolder)) {
            if (!entry.is_regular_file() || !IsPdf(entry.path())) continue;
            const fs::path to = folder / "manuals" / fs::relative(entry.path(), *pdfFolder);
            fs::create_directories(to.parent_path());
            fs::copy_file(entry.path(), to);
            ++count;
            bytes += fs::file_size(to);
        }
    } else {
        const std::vector<fs::path> manuals = PackagedManuals();
        for (int set = 1; bytes < pdfBytes && !manuals.empty() && set < 100; ++set) {
            const fs::path sub = folder / "manuals" / ("set" + std::to_string(set));
            for (const fs::path& from : manuals) {
                if (bytes >= pdfBytes) break;
                std::string name = from.parent_path().filename().string() + "-" + from.filename().string();
                const bool gz = name.size() > 3 && name.compare(name.size() - 3, 3, ".gz") == 0;
                if (gz) name.resize(name.size() - 3);
                const fs::path to = sub / name;
                fs::create_directories(sub);
                if (gz ? !Gunzip(from, to) : !fs::copy_file(from, to, fs::copy_options::overwrite_existing)) continue;
                if (!IsPdf(to)) {
                    fs::remove(to);
                    continue;
                }
                ++count;
                bytes += fs::file_size(to);
            }
        }
    }
    if (embeddedBytes > 0) {
        fs::create_directories(folder / "attachments");
        MakeEmbedded(folder / "attachments" / "attachment.pdf", embeddedBytes);
        ++count;
        bytes += fs::file_size(folder / "attachments" / "attachment.pdf");
    }
    for (int i = 0; i < 300; ++i) {
        std::string text;
        for (int line = 0; line < 20 + i % 40; ++line)
            text += "Note " + std::to_string(i) + ", line " + std::to_string(line) +
                    ": the catalog lists every product with its price and a short description.\n";
        WriteText(folder / "notes" / ("note" + std::to_string(i) + ".txt"), text);
    }
    WriteRandom(folder / "video" / "film.mp4", 60u << 20, 1);
    return {count, bytes};
}

// Hard links of every file below `from` into `to` (the base folder of the projects).
void LinkTree(const fs::path& from, const fs::path& to) {
    for (const auto& entry : fs::recursive_directory_iterator(from)) {
        if (!entry.is_regular_file()) continue;
        const fs::path target = to / fs::relative(entry.path(), from);
        fs::create_directories(target.parent_path());
        std::error_code ec;
        if (fs::exists(target, ec)) continue;
        fs::create_hard_link(entry.path(), target, ec);
        if (ec) fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing);
    }
}

struct Road {
    std::string name;       // "split" or "single"
    std::string project;    // project name
    std::string startFile;  // stored name of the start file
};

// A new project over the base folder that holds only its start file so far, stored once; its
// settings as a new project gets them (EveryFileInItsOwnQrf on).
bool MakeProject(const fs::path& projects, const fs::path& base, const Road& road) {
    const std::string file = (projects / (road.project + ".qrn")).string();
    TProjectStore store;
    TQrnConfig config;
    TQrnFiles files;
    TQrnVideoFiles videoFiles;
    const TProjectState project{config, files, videoFiles, store};
    TLoadProjectRequest load;
    load.File = file;
    load.Name = road.project;
    load.IsNew = true;
    load.BeforeReadingLists = [&](TQrnConfig& settings) {
        settings.BasePath = base.string() + "/";
        settings.Productname = road.project;
    };
    if (!CreateProjectDatabase(file) || LoadProject(load, project).Outcome != TLoadProjectOutcome::Loaded) return false;
    files.ReadFolder(config.BasePath, true, road.project, file);
    if (!files.SetStartFile(files.FindByFilename(road.startFile))) return false;
    TSaveStepRequest save;
    save.ProjectFile = file;
    save.PublicationName = road.project;
    save.SaveOnly = true;
    const int code = SaveAndDeployProject(save, project).Code;
    store.Close();
    return code == 0;
}

std::string StoredName(const fs::path& relative) {
    std::string id = relative.generic_string();
    for (char& c : id) c = c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return id;
}

int PageCount(const std::string& bytes, const std::string& password, const std::string& file) {
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        if (bytes.empty())
            pdf.processFile(file.c_str());
        else
            pdf.processMemoryFile("stored", bytes.data(), bytes.size(), password.c_str());
        return static_cast<int>(pdf.getAllPages().size());
    } catch (const std::exception&) {
        return -1;
    }
}

// Compares one stored entry with its source; empty when it matches.
std::string CompareEntry(const std::string& id, const std::string& stored, const fs::path& source,
                         const std::string& password) {
    if (source.extension() == ".pdf") {
        if (stored.rfind("%PDF-", 0) != 0 || stored.find("/Encrypt") == std::string::npos) return id + " is no secured PDF";
        const int pages = PageCount(stored, password, "");
        if (pages <= 0 || pages != PageCount("", "", source.string()))
            return id + " does not open with the project's password as its source (" + std::to_string(pages) + " pages)";
        return {};
    }
    return stored == ReadAll(source) ? std::string() : id + " differs from its source";
}

// Unpacks the program with unzip and checks every data file in it against the base folder.
std::string CheckProgram(const fs::path& program, const fs::path& base, const Road& road, const std::string& password,
                         const fs::path& scratch, int& dataFiles, int& entries) {
    dataFiles = entries = 0;
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    if (Run({"unzip", "-tq", program.string()}) != 0) return "unzip -t fails on " + program.string();
    if (Run({"unzip", "-q", program.string(), "-d", scratch.string()}) != 0) return "unzip fails on " + program.string();
    std::map<std::string, fs::path> sources;  // stored name -> source
    for (const auto& entry : fs::recursive_directory_iterator(base))
        if (entry.is_regular_file()) sources[StoredName(fs::relative(entry.path(), base))] = entry.path();
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(scratch))
        if (entry.is_regular_file() && entry.path().extension() == ".qrf") files.push_back(entry.path());
    std::set<std::string> seen;
    for (const fs::path& file : files) {
        ++dataFiles;
        TProjectStore db;
        try {
            db.OpenOrThrow(file.string(), TDbOpenMode::ReadOnlyShared);
        } catch (const std::exception& e) {
            return file.string() + " does not open: " + e.what();
        }
        const TStrings ids = db.Files().Ids();
        if (road.name == "split" && (ids.size() != 1 || StoredName(fs::relative(file, scratch)) != ids[0] + ".qrf"))
            return file.string() + " does not hold exactly its own entry";
        for (const std::string& id : ids) {
            const auto source = sources.find(id);
            if (source == sources.end()) return id + " has no source";
            std::string stored;
            db.Files().Read(id, [&](const char* data, std::size_t size) { stored.append(data, size); });
            const std::string problem = CompareEntry(id, stored, source->second, password);
            if (!problem.empty()) return problem;
            seen.insert(id);
            ++entries;
        }
    }
    if (seen.size() != sources.size())
        return std::to_string(sources.size() - seen.size()) + " files of the base folder are not published";
    return {};
}

std::string ProjectUserPassword(const std::string& projectFile) {
    TProjectStore store;
    TQrnConfig config;
    const bool opened = store.OpenProject(projectFile, config, TDbOpenMode::ReadOnlyShared, {.AllowEmpty = true});
    store.Close();
    return opened ? config.PDFUserPassword : std::string();
}

struct Series {
    std::vector<double> seconds;
    std::vector<double> ratios;  // to the plain tools of the same round
    std::vector<double> cpuSeconds;
    long peakKiB = 0;
    void Add(const ProcessFigures& f, double plain) {
        seconds.push_back(f.seconds);
        cpuSeconds.push_back(f.cpuSeconds);
        ratios.push_back(f.seconds / plain);
        peakKiB = std::max(peakKiB, f.peakKiB);
    }
};

}  // namespace

int main(int argc, char** argv) {
    int rounds = 3;
    double pdfMB = 240;
    double embeddedMB = 0;
    std::optional<fs::path> keep, pdfFolder;
    bool setupOnly = false;
    fs::path generator = fs::path(CORVANTIS_BIN_DIR) / "yarvgenerator";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--pdf-mb" && i + 1 < argc) pdfMB = std::atof(argv[++i]);
        else if (arg == "--embedded-mb" && i + 1 < argc) embeddedMB = std::atof(argv[++i]);
        else if (arg == "--keep" && i + 1 < argc) keep = fs::absolute(argv[++i]);
        else if (arg == "--setup-only") setupOnly = true;
        else if (arg == "--generator" && i + 1 < argc) generator = fs::absolute(argv[++i]);
        else if (!arg.empty() && arg[0] != '-') pdfFolder = fs::absolute(arg);
        else {
            std::fprintf(stderr, "usage: bench_publish [--rounds N] [--pdf-mb MB] [--embedded-mb MB] [--keep DIR] [--setup-only] "
                                 "[--generator PROGRAM] [PDF-FOLDER]\n");
            return 2;
        }
    }
    if (setupOnly && !keep) {
        std::fprintf(stderr, "--setup-only needs --keep DIR\n");
        return 2;
    }
    const fs::path bin = CORVANTIS_BIN_DIR;
    std::optional<TempFolder> temp;
    fs::path root;
    if (keep) {
        root = *keep;
        fs::create_directories(root);
    } else {
        temp.emplace("bench_publish");
        root = temp->path;
    }
    // Private registry and temporary folders, on the project's file system; shared with the
    // generator processes.
    for (const char* sub : {"registry", "tmp", "home"}) fs::create_directories(root / sub);
    setenv("CORVANTIS_REGISTRY_DIR", (root / "registry").c_str(), 1);
    setenv("TMPDIR", (root / "tmp").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root / "tmp").c_str(), 1);
    const std::vector<std::string> childEnv = {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="};

    const std::string stub = ReadAll(bin / "yarvstub");
    if (stub.empty() || !fs::exists(generator)) {
        std::fprintf(stderr, "build yarvstub and yarvgenerator first (%s)\n", bin.c_str());
        return 1;
    }
    {
        // The generator copies the stand-in player (the setting PlayerFile counts while Dbg is on).
        TDrellIni ini(TDrellIniKind::Generator);
        ini.Dbg->SetBoolean(true);
        ini.PlayerFile->SetString((bin / "corvantis_standin_player").string());
    }
    TDrellIni ini(TDrellIniKind::Generator);
    SetDrellIni(&ini);

    const fs::path corpus = root / "corpus";
    auto started = Clock::now();
    const auto [pdfCount, pdfBytes] =
        MakeCorpus(corpus, pdfFolder, static_cast<std::uintmax_t>(pdfMB * (1 << 20)),
                   static_cast<std::uintmax_t>(embeddedMB * (1 << 20)));
    if (pdfCount == 0) {
        std::fprintf(stderr, "no PDF documents found (install the documentation packages: "
                             "scripts/install-deps.sh, or give a folder)\n");
        return 1;
    }
    const double corpusMB = static_cast<double>(FolderSize(corpus.string(), true)) / (1 << 20);
    std::printf("corpus: %d PDF documents (%.1f MB), 300 text files, a 60 MB video: %.1f MB in all (made in %.1f s)\n",
                pdfCount, static_cast<double>(pdfBytes) / (1 << 20), corpusMB, Seconds(started));

    // The start files: an HTML page for the single road, the first PDF document for the split.
    std::string firstPdf;
    for (const auto& entry : fs::recursive_directory_iterator(corpus))
        if (entry.is_regular_file() && entry.path().extension() == ".pdf") {
            const std::string id = StoredName(fs::relative(entry.path(), corpus));
            if (firstPdf.empty() || id < firstPdf) firstPdf = id;
        }
    const std::vector<Road> roads = {{"split", "Split", firstPdf}, {"single", "Single", "index.html"}};

    // The generator's fixed cost: start-up and end, with a project that does not exist.
    std::vector<double> startup;
    for (int i = 0; i < 3; ++i)
        startup.push_back(RunMeasured({generator.string(), "-re", "-f", (root / "missing.qrn").string(), "-pf", "exe"},
                                      RunOptions::In(root).WithEnv(childEnv))
                              .seconds);

    const fs::path base = root / "base";
    const fs::path projects = root / "projects";
    const fs::path plain = root / "plain";
    std::map<std::string, Series> first, again;
    std::vector<double> plainSeconds;
    long plainPeakKiB = 0;
    for (int round = 0; round < rounds; ++round) {
        // Both projects afresh, holding their start files only; then the whole corpus appears.
        fs::remove_all(base);
        fs::remove_all(projects);
        fs::create_directories(projects);
        WriteText(base / "index.html", "<html><body><h1>Catalog</h1></body></html>\n");
        for (const auto& entry : fs::recursive_directory_iterator(corpus))
            if (entry.is_regular_file() && StoredName(fs::relative(entry.path(), corpus)) == firstPdf) {
                const fs::path to = base / fs::relative(entry.path(), corpus);
                fs::create_directories(to.parent_path());
                fs::create_hard_link(entry.path(), to);
            }
        for (const Road& road : roads)
            if (!MakeProject(projects, base, road)) {
                std::fprintf(stderr, "the %s project could not be made\n", road.name.c_str());
                return 1;
            }
        LinkTree(corpus, base);
        if (setupOnly) {
            std::printf("projects made; each first publish (then the re-publish) is\n");
            for (const Road& road : roads)
                std::printf("  CORVANTIS_REGISTRY_DIR=%s TMPDIR=%s XDG_RUNTIME_DIR=%s DISPLAY= WAYLAND_DISPLAY= "
                            "QT_QPA_PLATFORM= %s -re -f %s -pf exe\n",
                            (root / "registry").c_str(), (root / "tmp").c_str(), (root / "tmp").c_str(),
                            generator.c_str(), (projects / (road.project + ".qrn")).c_str());
            SetDrellIni(nullptr);
            return 0;
        }

        const auto plainTools = [&] {
            fs::remove_all(plain);
            fs::create_directories(plain);
            ProcessFigures all;
            const auto step = [&](const std::vector<std::string>& command) {
                const ProcessFigures f = RunMeasured(command, RunOptions::In(plain));
                all.seconds += f.seconds;
                all.peakKiB = std::max(all.peakKiB, f.peakKiB);
                if (all.exitCode <= 0) all.exitCode = f.exitCode;
                return f.exitCode == 0;
            };
            const auto begin = Clock::now();
            bool ok = step({"cp", "-r", base.string(), (plain / "Catalog").string()}) &&
                      step({"zip", "-q", "-r", "-6", "-n", kPlainSuffixes, (plain / "Catalog.zip").string(), "Catalog"});
            if (ok) {
                std::ofstream out(plain / "Catalog.exe", std::ios::binary);
                out.write(stub.data(), static_cast<std::streamsize>(stub.size()));
                std::ifstream in(plain / "Catalog.zip", std::ios::binary);
                out << in.rdbuf();
                ok = static_cast<bool>(out);
            }
            ok = ok && step({"zip", "-q", "-A", (plain / "Catalog.exe").string()});
            all.seconds = Seconds(begin);
            if (!ok) {
                std::fprintf(stderr, "the plain tools failed\n");
                std::exit(1);
            }
            plainPeakKiB = std::max(plainPeakKiB, all.peakKiB);
            return all.seconds;
        };
        const auto ours = [&](const Road& road) {
            const ProcessFigures f =
                RunMeasured({generator.string(), "-re", "-f", (projects / (road.project + ".qrn")).string(), "-pf", "exe"},
                            RunOptions::In(root).WithEnv(childEnv).ShowErrors());
            if (f.exitCode != 0) {
                std::fprintf(stderr, "the generator failed on the %s road with %d\n", road.name.c_str(), f.exitCode);
                std::exit(1);
            }
            return f;
        };
        for (const Road& road : roads) {
            double tools = 0;
            ProcessFigures f1;
            if (round % 2 == 0) {
                f1 = ours(road);
                tools = plainTools();
            } else {
                tools = plainTools();
                f1 = ours(road);
            }
            const ProcessFigures f2 = ours(road);
            plainSeconds.push_back(tools);
            first[road.name].Add(f1, tools);
            again[road.name].Add(f2, tools);
            std::printf("round %d %-6s  ours first %6.2f s (cpu %6.2f s, %5.1f MB)  plain tools %6.2f s  "
                        "ours again %6.2f s (cpu %6.2f s, %5.1f MB)\n",
                        round + 1, road.name.c_str(), f1.seconds, f1.cpuSeconds, f1.peakKiB / 1024.0, tools,
                        f2.seconds, f2.cpuSeconds, f2.peakKiB / 1024.0);
            std::fflush(stdout);
        }
    }

    // The check of the last publications of both roads.
    bool allChecked = true;
    std::map<std::string, std::string> checks;
    for (const Road& road : roads) {
        const fs::path program = projects / road.project / "Publish EXE" / (road.project + ".exe");
        int dataFiles = 0, entries = 0;
        const std::string problem = CheckProgram(program, base, road, ProjectUserPassword((projects / (road.project + ".qrn")).string()),
                                                 root / "check", dataFiles, entries);
        allChecked = allChecked && problem.empty();
        checks[road.name] = problem.empty() ? "ok (" + std::to_string(dataFiles) + " data files, " +
                                                  std::to_string(entries) + " entries, program " +
                                                  std::to_string(fs::file_size(program) >> 20) + " MB)"
                                            : "FAILED: " + problem;
    }

    std::printf("\nwhole processes, %d rounds, medians (ratio: median of the ratios of each round)\n", rounds);
    std::printf("generator start-up and end alone: %.2f s\n", Median(startup));
    std::printf("plain tools (cp -r, zip -r -6 -n, stub, zip -A): %.2f s, peak memory %.1f MB\n", Median(plainSeconds),
                plainPeakKiB / 1024.0);
    const std::map<std::string, std::pair<double, double>> goals = {{"split", {2.0, 1.0}}, {"single", {1.5, 0.5}}};
    for (const Road& road : roads) {
        const auto& [goalFirst, goalAgain] = goals.at(road.name);
        std::printf("%-6s first publish: %6.2f s (cpu %6.2f s)  ratio %5.2f (goal <= %.1f)  peak memory %6.1f MB "
                    "(goal <= 150)\n",
                    road.name.c_str(), Median(first[road.name].seconds), Median(first[road.name].cpuSeconds),
                    Median(first[road.name].ratios), goalFirst, first[road.name].peakKiB / 1024.0);
        std::printf("%-6s re-publish:    %6.2f s (cpu %6.2f s)  ratio %5.2f (goal <= %.1f)  peak memory %6.1f MB "
                    "(goal <= 150)\n",
                    road.name.c_str(), Median(again[road.name].seconds), Median(again[road.name].cpuSeconds),
                    Median(again[road.name].ratios), goalAgain, again[road.name].peakKiB / 1024.0);
        std::printf("%-6s check of the program: %s\n", road.name.c_str(), checks[road.name].c_str());
    }
    SetDrellIni(nullptr);
    return allChecked ? 0 : 1;
}
