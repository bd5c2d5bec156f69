// Benchmark of publishing one self-extracting program, measured as whole processes against the
// plain tools, on both roads of a project with PDF documents:
//   split   the start file is a PDF document: one data file per published file (the default road)
//   single  the start file is an HTML page: one data file for the whole project
// The corpus is real-world-like: multi-page PDF manuals with fonts and pictures (by default those
// of the documentation packages scripts/install-deps.sh installs, rewritten copies of them where
// the packages hold less than asked, so no source repeats another byte for byte; or every PDF
// below a folder given on the command line), 300 small text files and a 60 MB video.
//
// Each round makes both projects afresh (holding only their start file), then, on each road and
// alternating by round which side goes first, runs
//   ours, first      the built generator unattended: yarvgenerator -re -f PROJECT -pf exe
//                    (reads the base folder, stores every file, prepares, publishes)
//   ours, unchanged  the same command on the unchanged project (the weekly re-publish)
//   ours, changed    one PDF document and one note replaced, then the same command
//   plain tools      cp -r of the base folder, zip -r -6 -n <compressed suffixes>, the stub in
//                    front, zip -A; once with PDF documents deflated, once with them stored
// and then the same for a project of many small text files (first and unchanged re-publish).
// Every run is a whole process: wall time, processor time (user and system of all its threads),
// peak memory and the bytes it wrote to files. It prints the medians, the ratios pair by pair
// (median), the goals judged on processor and on wall time alike, and the check of the last
// publications: every data file opens, holds its entry, plain files equal their source byte for
// byte and PDF documents are secured and open with the project's password with the page count
// of their source.
//
// Usage: bench_publish [--rounds N] [--pdf-mb MB] [--small-files N] [--roads split,single] [--keep DIR]
//                      [--setup-only] [--generator PROGRAM] [PDF-FOLDER]
//   --rounds       rounds (default 3)
//   --pdf-mb       megabytes of PDF documents taken from the documentation packages (default 240);
//                  a folder argument takes every PDF below it instead
//   --small-files  files of about 4 KB in the small-files case (default 10000; 0 leaves it out)
//   --roads        the roads to run (default both)
//   --setup-only   make the corpora, the base folders and the new projects (both roads and the small
//                  files) in the --keep folder, print the generator's commands and environment, and
//                  stop (for profiling one run)
//   --keep         work in DIR and leave it (default: a new folder under $TMPDIR, removed afterwards)
//   --generator    the generator program (default: the one built beside this benchmark)
// Goals (ratios to the plain tools deflating PDFs, unless said): first publish at most 1.5,
// unchanged re-publish at most 0.4 writing at most 0.1 of the corpus and keeping the program;
// after one PDF and one note changed, at most 0.2 of the corpus written beyond the new program
// and at most 0.3 of the first publish's time; small files: first at most 3.0, unchanged
// re-publish at most 2.0; peak memory at most 150 MB on every road (at 1.5 GB) and 100 MB for
// small files (at 50,000); the check always passing.

#include <zlib.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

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

// Writes a rewritten copy of a PDF document: a title of its own, a new identifier and the objects
// laid out anew (object streams made or taken apart by turns), so its bytes differ throughout
// while its pages stay those of the source.
bool MakeVariant(const fs::path& from, const fs::path& to, int variant) {
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(from.c_str());
        QPDFObjectHandle trailer = pdf.getTrailer();
        QPDFObjectHandle info = trailer.getKey("/Info");
        if (!info.isDictionary()) {
            info = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
            trailer.replaceKey("/Info", info);
        }
        info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(from.stem().string() + ", copy " + std::to_string(variant)));
        QPDFWriter writer(pdf, to.c_str());
        writer.setObjectStreamMode(variant % 2 ? qpdf_o_generate : qpdf_o_disable);
        writer.write();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Puts the corpus into folder: the PDF documents (from the folder given, else from the packages up
// to the size, rewritten copies under another folder name when the packages hold less), 300 text
// files and the video. Returns the number of PDF documents and their bytes.
std::pair<int, std::uintmax_t> MakeCorpus(const fs::path& folder, const std::optional<fs::path>& pdfFolder,
                                          std::uintmax_t pdfBytes) {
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
        std::set<std::size_t> seen;  // digests of the documents taken as they are
        for (int set = 1; bytes < pdfBytes && !manuals.empty() && set < 100; ++set) {
            const fs::path sub = folder / "manuals" / ("set" + std::to_string(set));
            for (const fs::path& from : manuals) {
                if (bytes >= pdfBytes) break;
                std::string name = from.parent_path().filename().string() + "-" + from.filename().string();
                const bool gz = name.size() > 3 && name.compare(name.size() - 3, 3, ".gz") == 0;
                if (gz) name.resize(name.size() - 3);
                const fs::path to = sub / name;
                fs::create_directories(sub);
                // A later set holds rewritten copies, so that no source repeats another byte for byte.
                const fs::path plain = set == 1 ? to : fs::path(to.string() + ".orig");
                if (gz ? !Gunzip(from, plain) : !fs::copy_file(from, plain, fs::copy_options::overwrite_existing)) continue;
                bool made = IsPdf(plain) && (set == 1 || MakeVariant(plain, to, set));
                if (set != 1) fs::remove(plain);
                if (made && set == 1 && !seen.insert(std::hash<std::string>()(ReadAll(to))).second) {
                    // The same document under two names in the packages: a rewritten copy instead.
                    const fs::path again = to.string() + ".orig";
                    fs::rename(to, again);
                    made = MakeVariant(again, to, set);
                    fs::remove(again);
                }
                if (!made) {
                    fs::remove(to);
                    continue;
                }
                ++count;
                bytes += fs::file_size(to);
            }
        }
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

// A case's figures over the rounds: each run's own, and its ratios to its peer of the same round.
struct Series {
    std::vector<double> wall, cpu, wallRatio, cpuRatio, writtenShare;
    long peakKiB = 0;
    int misses = 0;  // rounds where a yes-or-no goal failed (the program not kept)
    void Add(const ProcessFigures& f, const ProcessFigures& peer, double writtenShareOfCorpus = 0) {
        wall.push_back(f.seconds);
        cpu.push_back(f.cpuSeconds);
        wallRatio.push_back(f.seconds / std::max(peer.seconds, 1e-6));
        cpuRatio.push_back(f.cpuSeconds / std::max(peer.cpuSeconds, 1e-6));
        writtenShare.push_back(writtenShareOfCorpus);
        peakKiB = std::max(peakKiB, f.peakKiB);
    }
};

// A plain tools' publication of base into work: cp -r, zip -r -6 with the compressed suffixes
// stored (PDF documents too when storePdf), the stub in front, zip -A. Figures summed over the steps.
ProcessFigures PlainTools(const fs::path& base, const fs::path& work, const fs::path& stub, bool storePdf) {
    fs::remove_all(work);
    fs::create_directories(work);
    ProcessFigures all;
    all.exitCode = 0;
    const auto step = [&](const std::vector<std::string>& argv) {
        const ProcessFigures f = RunMeasured(argv, RunOptions::In(work));
        all.cpuSeconds += f.cpuSeconds;
        all.writtenBytes += f.writtenBytes;
        all.peakKiB = std::max(all.peakKiB, f.peakKiB);
        if (all.exitCode == 0) all.exitCode = f.exitCode;
        return f.exitCode == 0;
    };
    const std::string suffixes = std::string(kPlainSuffixes) + (storePdf ? ":.pdf" : "");
    const auto begin = Clock::now();
    (void)(step({"cp", "-r", base.string(), (work / "Catalog").string()}) &&
           step({"zip", "-q", "-r", "-6", "-n", suffixes, (work / "Catalog.zip").string(), "Catalog"}) &&
           step({"sh", "-c", "cat \"$1\" \"$2\" > \"$3\"", "sh", stub.string(), (work / "Catalog.zip").string(),
                 (work / "Catalog.exe").string()}) &&
           step({"zip", "-q", "-A", (work / "Catalog.exe").string()}));
    all.seconds = Seconds(begin);
    if (all.exitCode != 0) {
        std::fprintf(stderr, "the plain tools failed\n");
        std::exit(1);
    }
    fs::remove_all(work);
    return all;
}

// The program's identity on disk: a kept program keeps its inode and its time of change.
std::pair<std::uintmax_t, std::int64_t> FileIdentity(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return {0, 0};
    return {st.st_ino, static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// Replaces a file of the base folder by a new one beside it (the corpus it is linked to stays).
void ReplaceInBase(const fs::path& file, const std::function<bool(const fs::path&)>& make) {
    const fs::path fresh = file.string() + ".new";
    if (!make(fresh)) {
        std::fprintf(stderr, "could not change %s\n", file.c_str());
        std::exit(1);
    }
    fs::rename(fresh, file);
}

// Changes one PDF document (not the start file, another one each round) and one note of base.
void ChangeOnePdfAndOneNote(const fs::path& base, const std::string& startFile, int round) {
    std::vector<fs::path> pdfs;
    for (const auto& entry : fs::recursive_directory_iterator(base))
        if (entry.is_regular_file() && entry.path().extension() == ".pdf" &&
            StoredName(fs::relative(entry.path(), base)) != startFile)
            pdfs.push_back(entry.path());
    std::sort(pdfs.begin(), pdfs.end());
    const fs::path pdf = pdfs.at(static_cast<std::size_t>(round * 7) % pdfs.size());
    ReplaceInBase(pdf, [&](const fs::path& to) { return MakeVariant(pdf, to, 1000 + round); });
    const fs::path note = base / "notes" / ("note" + std::to_string((round * 13) % 300) + ".txt");
    ReplaceInBase(note, [&](const fs::path& to) {
        WriteText(to, ReadAll(note) + "Corrected in round " + std::to_string(round + 1) + ".\n");
        return true;
    });
}

// count small text files of about 4 KB, each of its own text, 100 to a folder.
void MakeSmallFiles(const fs::path& folder, int count) {
    for (int i = 0; i < count; ++i) {
        std::string text;
        for (int line = 0; text.size() < 3500 + static_cast<std::size_t>(i % 1000); ++line)
            text += "Sheet " + std::to_string(i) + ", entry " + std::to_string(line) +
                    ": part number, price and stock of the catalog's item.\n";
        WriteText(folder / ("part" + std::to_string(i / 100)) / ("sheet" + std::to_string(i) + ".txt"), text);
    }
}

struct Goal {
    Goal(std::string text_, double measured_, double wall_, double limit_, bool extraOk_ = true, std::string extra_ = {})
        : text(std::move(text_)), measured(measured_), wall(wall_), limit(limit_), extraOk(extraOk_), extra(std::move(extra_)) {}
    std::string text;
    double measured = 0;   // processor time, or the only figure
    double wall = -1;      // wall time, where the goal is judged on both
    double limit = 0;
    bool extraOk = true;   // a yes-or-no part of the goal (the program kept)
    std::string extra;
};

void PrintGoals(const std::vector<Goal>& goals) {
    std::printf("\n%-74s %9s %9s %7s  %s\n", "goal", "processor", "wall", "limit", "");
    for (const Goal& g : goals) {
        const bool ok = g.measured <= g.limit && (g.wall < 0 || g.wall <= g.limit) && g.extraOk;
        const std::string wall = g.wall < 0 ? "-" : std::to_string(g.wall).substr(0, 5);
        std::printf("%-74s %9.3f %9s %7.2f  %s%s\n", g.text.c_str(), g.measured, wall.c_str(), g.limit,
                    ok ? "met" : "MISSED", g.extra.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 3;
    double pdfMB = 240;
    int smallFiles = 10000;
    std::set<std::string> roadNames = {"split", "single"};
    std::optional<fs::path> keep, pdfFolder;
    bool setupOnly = false;
    fs::path generator = fs::path(CORVANTIS_BIN_DIR) / "yarvgenerator";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--pdf-mb" && i + 1 < argc) pdfMB = std::atof(argv[++i]);
        else if (arg == "--small-files" && i + 1 < argc) smallFiles = std::max(0, std::atoi(argv[++i]));
        else if (arg == "--roads" && i + 1 < argc) {
            roadNames.clear();
            std::string list = argv[++i];
            for (std::size_t at = 0; at <= list.size();) {
                const std::size_t comma = std::min(list.find(',', at), list.size());
                if (comma > at) roadNames.insert(list.substr(at, comma - at));
                at = comma + 1;
            }
        } else if (arg == "--keep" && i + 1 < argc) keep = fs::absolute(argv[++i]);
        else if (arg == "--setup-only") setupOnly = true;
        else if (arg == "--generator" && i + 1 < argc) generator = fs::absolute(argv[++i]);
        else if (!arg.empty() && arg[0] != '-') pdfFolder = fs::absolute(arg);
        else {
            std::fprintf(stderr, "usage: bench_publish [--rounds N] [--pdf-mb MB] [--small-files N] [--roads split,single] "
                                 "[--keep DIR] [--setup-only] [--generator PROGRAM] [PDF-FOLDER]\n");
            return 2;
        }
    }
    if (setupOnly && !keep) {
        std::fprintf(stderr, "--setup-only needs --keep DIR\n");
        return 2;
    }
    const fs::path bin = CORVANTIS_BIN_DIR;
    std::optional<TempFolder> temp;
    const fs::path root = WorkFolder(keep, temp, "bench_publish");
    // Private registry and temporary folders, on the project's file system; shared with the
    // generator processes.
    for (const char* sub : {"registry", "tmp", "home"}) fs::create_directories(root / sub);
    setenv("CORVANTIS_REGISTRY_DIR", (root / "registry").c_str(), 1);
    setenv("TMPDIR", (root / "tmp").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root / "tmp").c_str(), 1);
    const std::vector<std::string> childEnv = {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="};

    const fs::path stub = bin / "yarvstub";
    if (!fs::exists(stub) || !fs::exists(generator)) {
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
        MakeCorpus(corpus, pdfFolder, static_cast<std::uintmax_t>(pdfMB * (1 << 20)));
    if (pdfCount == 0) {
        std::fprintf(stderr, "no PDF documents found (install the documentation packages: "
                             "scripts/install-deps.sh, or give a folder)\n");
        return 1;
    }
    const double corpusBytes = static_cast<double>(FolderSize(corpus.string(), true));
    std::printf("corpus: %d PDF documents (%.1f MB), 300 text files, a 60 MB video: %.1f MB in all (made in %.1f s)\n",
                pdfCount, static_cast<double>(pdfBytes) / (1 << 20), corpusBytes / (1 << 20), Seconds(started));

    // The start files: an HTML page for the single road, the first PDF document for the split.
    std::string firstPdf;
    fs::path firstPdfPath;
    for (const auto& entry : fs::recursive_directory_iterator(corpus))
        if (entry.is_regular_file() && entry.path().extension() == ".pdf") {
            const std::string id = StoredName(fs::relative(entry.path(), corpus));
            if (firstPdf.empty() || id < firstPdf) firstPdf = id, firstPdfPath = fs::relative(entry.path(), corpus);
        }
    std::vector<Road> roads;
    for (const Road& road : {Road{"split", "Split", firstPdf}, Road{"single", "Single", "index.html"}})
        if (roadNames.count(road.name)) roads.push_back(road);

    const fs::path base = root / "base";
    const fs::path projects = root / "projects";
    const fs::path plain = root / "plain";
    // Both projects afresh, holding their start files only; then the whole corpus appears.
    const auto freshProjects = [&](const fs::path& baseFolder, const fs::path& files, const std::vector<Road>& made) {
        fs::remove_all(baseFolder);
        fs::create_directories(baseFolder);
        WriteText(baseFolder / "index.html", "<html><body><h1>Catalog</h1></body></html>\n");
        fs::create_directories((baseFolder / firstPdfPath).parent_path());
        fs::create_hard_link(corpus / firstPdfPath, baseFolder / firstPdfPath);
        for (const Road& road : made) {
            fs::remove_all(projects / road.project);
            fs::remove(projects / (road.project + ".qrn"));
            if (!MakeProject(projects, baseFolder, road)) {
                std::fprintf(stderr, "the %s project could not be made\n", road.name.c_str());
                std::exit(1);
            }
        }
        LinkTree(files, baseFolder);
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
    const auto programOf = [&](const Road& road) {
        return projects / road.project / "Publish EXE" / (road.project + ".exe");
    };
    fs::create_directories(projects);
    const Road small{"small", "Small", firstPdf};
    const fs::path smallCorpus = root / "small-corpus";
    const fs::path smallBase = root / "small-base";
    if (setupOnly) {
        freshProjects(base, corpus, roads);
        std::vector<Road> made = roads;
        if (smallFiles > 0) {
            MakeSmallFiles(smallCorpus, smallFiles);
            freshProjects(smallBase, smallCorpus, {small});
            made.push_back(small);
        }
        std::printf("projects made; each first publish (then the re-publish) is\n");
        for (const Road& road : made)
            std::printf("  CORVANTIS_REGISTRY_DIR=%s TMPDIR=%s XDG_RUNTIME_DIR=%s DISPLAY= WAYLAND_DISPLAY= "
                        "QT_QPA_PLATFORM= %s -re -f %s -pf exe\n",
                        (root / "registry").c_str(), (root / "tmp").c_str(), (root / "tmp").c_str(),
                        generator.c_str(), (projects / (road.project + ".qrn")).c_str());
        SetDrellIni(nullptr);
        return 0;
    }

    // The generator's fixed cost: start-up and end, with a project that does not exist.
    std::vector<double> startup, startupCpu;
    for (int i = 0; i < 3; ++i) {
        const ProcessFigures f = RunMeasured({generator.string(), "-re", "-f", (root / "missing.qrn").string(), "-pf", "exe"},
                                             RunOptions::In(root).WithEnv(childEnv));
        startup.push_back(f.seconds);
        startupCpu.push_back(f.cpuSeconds);
    }

    // The check of a road's last publication.
    bool allChecked = true;
    std::map<std::string, std::string> checks;
    const auto check = [&](const Road& road, const fs::path& baseFolder) {
        const fs::path program = programOf(road);
        int dataFiles = 0, entries = 0;
        const std::string problem = CheckProgram(program, baseFolder, road, ProjectUserPassword((projects / (road.project + ".qrn")).string()),
                                                 root / "check", dataFiles, entries);
        fs::remove_all(root / "check");
        allChecked = allChecked && problem.empty();
        checks[road.name] = problem.empty() ? "ok (" + std::to_string(dataFiles) + " data files, " +
                                                  std::to_string(entries) + " entries, program " +
                                                  std::to_string(fs::file_size(program) >> 20) + " MB)"
                                            : "FAILED: " + problem;
    };
    std::map<std::string, Series> first, firstStored, again, changed;
    Series plainDeflated, plainStored;
    std::map<std::string, std::vector<double>> changedWall, changedCpu;  // to the first publish's
    for (int round = 0; round < rounds; ++round) {
        freshProjects(base, corpus, roads);
        for (const Road& road : roads) {
            // Which side goes first alternates by round; ours runs first, unchanged, then changed.
            ProcessFigures deflated, stored, f1, f2, f3;
            bool kept = false;
            double programBytes = 0;
            const auto peers = [&] {
                deflated = PlainTools(base, plain, stub, false);
                stored = PlainTools(base, plain, stub, true);
            };
            const auto oursAll = [&] {
                f1 = ours(road);
                const auto identity = FileIdentity(programOf(road));
                f2 = ours(road);
                kept = FileIdentity(programOf(road)) == identity;
                ChangeOnePdfAndOneNote(base, road.startFile, round);
                f3 = ours(road);
                programBytes = static_cast<double>(fs::file_size(programOf(road)));
            };
            if (round % 2 == 0) oursAll(), peers();
            else peers(), oursAll();
            // The last publication of the road against the base folder it was made from.
            if (round == rounds - 1) check(road, base);
            plainDeflated.Add(deflated, deflated);
            plainStored.Add(stored, stored);
            first[road.name].Add(f1, deflated, static_cast<double>(f1.writtenBytes) / corpusBytes);
            firstStored[road.name].Add(f1, stored);
            again[road.name].Add(f2, deflated, static_cast<double>(f2.writtenBytes) / corpusBytes);
            if (!kept) ++again[road.name].misses;
            changed[road.name].Add(f3, f1, std::max(0.0, static_cast<double>(f3.writtenBytes) - programBytes) / corpusBytes);
            std::printf("round %d %-6s  ours first %6.2f s / %6.2f s cpu (%5.1f MB)  plain deflated %6.2f / %6.2f, stored %6.2f / %6.2f  "
                        "ours unchanged %6.2f / %6.2f (%5.1f MB, program %s)  ours after a change %6.2f / %6.2f (%5.1f MB)\n",
                        round + 1, road.name.c_str(), f1.seconds, f1.cpuSeconds, f1.peakKiB / 1024.0, deflated.seconds,
                        deflated.cpuSeconds, stored.seconds, stored.cpuSeconds, f2.seconds, f2.cpuSeconds,
                        f2.peakKiB / 1024.0, kept ? "kept" : "rewritten", f3.seconds, f3.cpuSeconds, f3.peakKiB / 1024.0);
            std::fflush(stdout);
        }
    }


    // Many small files on the default road: first publish and unchanged re-publish against the plain tools.
    Series smallFirst, smallAgain;
    if (smallFiles > 0) {
        MakeSmallFiles(smallCorpus, smallFiles);
        for (int round = 0; round < rounds; ++round) {
            freshProjects(smallBase, smallCorpus, {small});
            ProcessFigures tools, f1, f2;
            if (round % 2 == 0) f1 = ours(small), f2 = ours(small), tools = PlainTools(smallBase, plain, stub, false);
            else tools = PlainTools(smallBase, plain, stub, false), f1 = ours(small), f2 = ours(small);
            smallFirst.Add(f1, tools);
            smallAgain.Add(f2, tools);
            std::printf("round %d %d small files  ours first %6.2f s / %6.2f s cpu (%5.1f MB)  plain tools %6.2f / %6.2f  "
                        "ours unchanged %6.2f / %6.2f (%5.1f MB)\n",
                        round + 1, smallFiles, f1.seconds, f1.cpuSeconds, f1.peakKiB / 1024.0, tools.seconds,
                        tools.cpuSeconds, f2.seconds, f2.cpuSeconds, f2.peakKiB / 1024.0);
            std::fflush(stdout);
        }
        check(small, smallBase);
        fs::remove_all(smallCorpus);
        fs::remove_all(smallBase);
    }

    std::printf("\nwhole processes, %d rounds, medians (a ratio is the median of the ratios of each round; "
                "processor time is user and system time of every thread)\n", rounds);
    std::printf("generator start-up and end alone: %.2f s, %.2f s processor\n", Median(startup), Median(startupCpu));
    std::printf("plain tools, PDFs deflated (cp -r, zip -r -6 -n, stub, zip -A): %.2f s, %.2f s processor, peak memory %.1f MB\n",
                Median(plainDeflated.wall), Median(plainDeflated.cpu), plainDeflated.peakKiB / 1024.0);
    std::printf("plain tools, PDFs stored: %.2f s, %.2f s processor\n", Median(plainStored.wall), Median(plainStored.cpu));
    std::vector<Goal> goals;
    for (const Road& road : roads) {
        const std::string& n = road.name;
        const Series& a = again[n];
        const Series& c = changed[n];
        std::printf("%-6s first publish %.2f s, %.2f s processor; to the plain tools storing PDFs: processor %.2f, wall %.2f\n",
                    n.c_str(), Median(first[n].wall), Median(first[n].cpu), Median(firstStored[n].cpuRatio),
                    Median(firstStored[n].wallRatio));
        std::printf("%-6s bytes written / corpus: first %.2f, unchanged %.3f, after a change (beyond the program) %.3f\n",
                    n.c_str(), Median(first[n].writtenShare), Median(a.writtenShare), Median(c.writtenShare));
        std::printf("%-6s check of the program: %s\n", n.c_str(), checks[n].c_str());
        goals.emplace_back(n + ": first publish / plain tools (PDFs deflated)", Median(first[n].cpuRatio),
                         Median(first[n].wallRatio), 1.5);
        goals.emplace_back(n + ": unchanged re-publish / plain tools (PDFs deflated)", Median(a.cpuRatio), Median(a.wallRatio), 0.4);
        goals.emplace_back(n + ": unchanged re-publish, bytes written / corpus, program kept", Median(a.writtenShare), -1, 0.1,
                         a.misses == 0, a.misses == 0 ? "" : " (program rewritten in " + std::to_string(a.misses) + " rounds)");
        goals.emplace_back(n + ": one PDF and one note changed, bytes written beyond the program / corpus",
                         Median(c.writtenShare), -1, 0.2);
        goals.emplace_back(n + ": one PDF and one note changed, time / the first publish's", Median(c.cpuRatio),
                         Median(c.wallRatio), 0.3);
        goals.emplace_back(n + ": peak memory, MB, first / unchanged / changed",
                         std::max({first[n].peakKiB, a.peakKiB, c.peakKiB}) / 1024.0, -1, 150);
    }
    if (smallFiles > 0) {
        const std::string n = std::to_string(smallFiles) + " small files";
        std::printf("%s: first %.2f s, %.2f s processor; unchanged %.2f s, %.2f s processor; check: %s\n", n.c_str(),
                    Median(smallFirst.wall), Median(smallFirst.cpu), Median(smallAgain.wall), Median(smallAgain.cpu),
                    checks["small"].c_str());
        goals.emplace_back(n + ": first publish / plain tools", Median(smallFirst.cpuRatio), Median(smallFirst.wallRatio), 3.0);
        goals.emplace_back(n + ": unchanged re-publish / plain tools", Median(smallAgain.cpuRatio), Median(smallAgain.wallRatio), 2.0);
        goals.emplace_back(n + ": peak memory, MB (goal at 50,000 files)", std::max(smallFirst.peakKiB, smallAgain.peakKiB) / 1024.0,
                         -1, 100);
    }
    PrintGoals(goals);
    SetDrellIni(nullptr);
    return allChecked ? 0 : 1;
}
