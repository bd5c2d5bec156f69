// The default road of a project of PDF documents, through the built generator unattended: real
// multi-page manuals (of the documentation packages scripts/install-deps.sh installs), a video
// and text files in subfolders, tens of MB in all. With a PDF start file every file gets a data
// file of its own; with an HTML start file the project keeps one. Each road is published as one
// program twice; afterwards every data file in the program opens, carries exactly its entry
// (plain files byte for byte, PDF documents secured, opening with the project's password and
// showing the text of their source), and the program unpacks itself to the same bytes as unzip
// gives. A re-publish keeps the per-file data files whose entry and settings did not change and
// makes those of changed files again; with one PDF document and one note changed only their rows
// and data files change (the one data file of the other road is written in place), and an
// unchanged publication keeps its program. A generator killed while it writes the per-file data
// files, then run to the end, leaves a publication of only complete data files, each carrying
// its entry.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "tests/engine/support/RoadTestSupport.h"
#include "tests/engine/support/StoredProject.h"
#include "tests/common/TestSupport.h"
#include "engine/acrdbUtils.h"
#include "engine/clQrnConfig.h"
#include "platform/ZyFileSystem.h"
#include "engine/QrnStoreStamp.h"

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

// Manuals with many pages, fonts and pictures, a few MB each (the largest reference manuals
// take tens of seconds each to secure and are left out).
const char* const kManuals[] = {
    "/usr/share/R/doc/manual/R-intro.pdf", "/usr/share/R/doc/manual/R-admin.pdf",
    "/usr/share/R/doc/manual/R-exts.pdf",  "/usr/share/R/doc/manual/R-data.pdf",
    "/usr/share/R/doc/manual/R-lang.pdf",  "/usr/share/R/doc/manual/R-ints.pdf",
    "/usr/share/doc/octave/octave.pdf",    "/usr/share/doc/octave/liboctave.pdf",
    "/usr/share/doc/texlive-doc/latex/hyperref/hyperref.pdf",
    "/usr/share/doc/texlive-doc/latex/base/encguide.pdf",
};

std::string StoredName(const fs::path& relative) {
    std::string id = relative.generic_string();
    for (char& c : id) c = c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return id;
}

// The text of the first page: of the source, or of a stored document opened with the password.
std::string FirstPageText(const fs::path& pdf, const std::string& password = "") {
    std::vector<std::string> argv = {"pdftotext", "-q", "-l", "1"};
    if (!password.empty()) argv.insert(argv.end(), {"-upw", password});
    argv.insert(argv.end(), {pdf.string(), "-"});
    return RunProcess(argv).out;
}

class PerFileDataFiles : public ::testing::Test {
protected:
    void SetUp() override {
        roadtest::UseStandInPlayer();
        for (const char* manual : kManuals) {
            if (!fs::exists(manual)) continue;
            const fs::path from(manual);
            const fs::path to = base / "manuals" / (from.parent_path().filename().string() + "-" + from.filename().string());
            fs::create_directories(to.parent_path());
            fs::copy_file(from, to);
            ++manuals;
        }
        ASSERT_GE(manuals, 6) << "the documentation packages of scripts/install-deps.sh are missing";
        roadtest::WriteBytes(base / "video" / "film.mp4", roadtest::RandomBytes(20u << 20, 41));
        for (int i = 0; i < 40; ++i)
            roadtest::WriteBytes(base / "notes" / ("note" + std::to_string(i) + ".txt"),
                                 roadtest::TextBytes(2000 + 300 * static_cast<std::size_t>(i)));
        roadtest::WriteBytes(base / "index.html", "<html><body>Catalog</body></html>\n");
        for (const auto& entry : fs::recursive_directory_iterator(base))
            if (entry.is_regular_file()) sources[StoredName(fs::relative(entry.path(), base))] = entry.path();
    }

    std::string MakeProject(const std::string& startFile) {
        roadtest::TStoredProjectPlan plan;
        plan.startFile = startFile;
        project = roadtest::MakeStoredProject(dir / "projects", base, plan);
        TProjectStore database;
        TQrnConfig config;
        EXPECT_TRUE(database.OpenProject(project, config, TDbOpenMode::ReadOnlyShared, {.AllowEmpty = true}));
        database.Close();
        password = config.PDFUserPassword;
        return project;
    }

    std::vector<std::string> Environment() const { return {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="}; }

    ProcessResult Publish() {
        return RunProcess({BuiltProgram("yarvgenerator").string(), "-re", "-f", project, "-pf", "exe"}, dir.path(),
                          Environment());
    }

    fs::path Program() const { return dir / "projects" / "Show" / "Publish EXE" / "Show.exe"; }
    fs::path Work() const { return dir / "projects" / "Show" / "Work"; }

    // The per-file data files of the work folder and what tells each state of them apart.
    std::map<std::string, TFileIdentity> WorkDataFiles() const {
        std::map<std::string, TFileIdentity> files;
        for (const auto& entry : fs::recursive_directory_iterator(Work())) {
            if (!entry.is_regular_file() || entry.path().extension() != ".qrf") continue;
            TFileIdentity identity;
            EXPECT_TRUE(GetFileIdentity(entry.path().string(), identity));
            files[fs::relative(entry.path(), Work()).string()] = identity;
        }
        return files;
    }

    // Unpacks the program with unzip and checks each data file; the number of data files.
    std::size_t ExpectDataFilesCarryTheirEntries(bool split, const fs::path& unpacked) {
        fs::remove_all(unpacked);
        const auto unzip = RunProcess({"unzip", "-q", Program().string(), "-d", unpacked.string()});
        EXPECT_EQ(unzip.exitCode, 0) << unzip.err;
        std::set<std::string> seen;
        std::size_t dataFiles = 0;
        for (const auto& entry : fs::recursive_directory_iterator(unpacked)) {
            if (!entry.is_regular_file() || entry.path().extension() != ".qrf") continue;
            SCOPED_TRACE(entry.path().string());
            ++dataFiles;
            TProjectStore db;
            try {
                db.OpenOrThrow(entry.path().string(), TDbOpenMode::ReadOnlyShared);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "the data file does not open: " << e.what();
                continue;
            }
            std::string problem;
            EXPECT_TRUE(db.Database().QuickCheck(problem)) << problem;
            EXPECT_TRUE(db.Settings().Exists("deployed"));
            const TStrings ids = db.Files().Ids();
            if (split) {
                if (ids.size() != 1) {
                    ADD_FAILURE() << ids.size() << " entries in a per-file data file";
                    continue;
                }
                EXPECT_EQ(StoredName(fs::relative(entry.path(), unpacked)), ids[0] + ".qrf");
                EXPECT_NE(db.Settings().Text("XML").value_or("").find(ids[0]), std::string::npos)
                    << "the start file is not the data file's own entry";
            }
            for (const std::string& id : ids) {
                const auto source = sources.find(id);
                if (source == sources.end()) {
                    ADD_FAILURE() << id << " has no source";
                    continue;
                }
                std::string stored;
                db.Files().Read(id, [&](const char* data, std::size_t size) { stored.append(data, size); });
                if (source->second.extension() == ".pdf") {
                    EXPECT_EQ(stored.compare(0, 5, "%PDF-"), 0) << id;
                    EXPECT_NE(stored.find("/Encrypt"), std::string::npos) << id << " is not secured";
                    const fs::path copy = dir / "stored.pdf";
                    WriteFileText(copy, stored);
                    const std::string text = FirstPageText(copy, password);
                    EXPECT_FALSE(text.empty()) << id;
                    EXPECT_EQ(text, FirstPageText(source->second)) << id << " does not show its source's text";
                } else {
                    EXPECT_TRUE(stored == ReadFileText(source->second)) << id << " differs from its source";
                }
                seen.insert(id);
            }
        }
        EXPECT_EQ(seen.size(), sources.size());
        return dataFiles;
    }

    // The program run as the end user runs it unpacks beside itself to what unzip gives.
    void ExpectProgramUnpacksAsUnzip(const fs::path& unpacked) {
        const fs::path runFolder = dir / "run";
        fs::remove_all(runFolder);
        fs::create_directories(runFolder);
        fs::copy_file(Program(), runFolder / "Show.exe");
        const fs::path record = dir / "player.record";
        fs::remove(record);
        const auto start = RunProcess({(runFolder / "Show.exe").string()}, runFolder,
                                      {"CORVANTIS_STANDIN_RECORD=" + record.string()});
        ASSERT_EQ(start.exitCode, 0) << start.err;
        ASSERT_TRUE(roadtest::WaitForRecord(record));
        auto byStub = roadtest::FolderContent(runFolder / "Show");
        EXPECT_EQ(byStub.erase(".yarvstub.record"), 1u) << "the stub records what it unpacked";
        auto byUnzip = roadtest::FolderContent(unpacked);
        // The stub deletes the CD's autorun file once it has unpacked the program.
        byUnzip.erase("autorun.inf");
        std::string differ;
        for (const auto& [name, bytes] : byUnzip) {
            const auto found = byStub.find(name);
            if (found == byStub.end() || found->second != bytes) differ += " " + name;
        }
        for (const auto& [name, bytes] : byStub)
            if (!byUnzip.count(name)) differ += " " + name;
        EXPECT_TRUE(differ.empty()) << "the program unpacks to other bytes than unzip gives:" << differ;
    }

    ScopedRegistry registry;
    TempDir dir{"perfile"};
    fs::path base = dir / "Base Files";
    std::map<std::string, fs::path> sources;  // stored name -> source
    std::string project;
    std::string password;
    int manuals = 0;
};

}  // namespace

TEST_F(PerFileDataFiles, BothRoadsPublishedTwiceCarryEveryFileAndUnpackAsUnzip) {
    for (const bool split : {true, false}) {
        SCOPED_TRACE(split ? "one data file per file" : "one data file");
        fs::remove_all(dir / "projects");
        ASSERT_TRUE(sources.count("manuals\\manual-r-intro.pdf"));
        MakeProject(split ? "manuals\\manual-r-intro.pdf" : "index.html");
        std::map<std::string, TFileIdentity> before;
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            const auto run = Publish();
            ASSERT_EQ(run.exitCode, 0) << run.err;
            const std::size_t dataFiles = ExpectDataFilesCarryTheirEntries(split, dir / "unzipped");
            EXPECT_EQ(dataFiles, split ? sources.size() : 1u);
            // Nothing changed: the re-publish keeps every per-file data file.
            if (split && round == 1) {
                EXPECT_TRUE(WorkDataFiles() == before);
            }
            before = WorkDataFiles();
        }
        ExpectProgramUnpacksAsUnzip(dir / "unzipped");
    }
}

// Files changed between two publications: their data files are made again from the new content,
// all others stay; the publication carries every file as it is now.
TEST_F(PerFileDataFiles, RepublishMakesTheDataFilesOfChangedFilesAgain) {
    MakeProject("manuals\\manual-r-intro.pdf");
    ASSERT_EQ(Publish().exitCode, 0);
    const auto before = WorkDataFiles();
    // Another manual in place of one, a longer note, and a note of the same size and time.
    const fs::path manual = sources.at("manuals\\manual-r-admin.pdf");
    fs::copy_file(sources.at("manuals\\manual-r-data.pdf"), manual, fs::copy_options::overwrite_existing);
    roadtest::WriteBytes(sources.at("notes\\note3.txt"), roadtest::TextBytes(9000));
    const fs::path note = sources.at("notes\\note5.txt");
    const auto time = fs::last_write_time(note);
    std::string text = ReadFileText(note);
    text[10] = text[10] == 'X' ? 'Y' : 'X';
    roadtest::WriteBytes(note, text);
    fs::last_write_time(note, time);

    const auto run = Publish();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ExpectDataFilesCarryTheirEntries(true, dir / "unzipped"), sources.size());
    const auto after = WorkDataFiles();
    ASSERT_EQ(after.size(), before.size());
    std::set<std::string> madeAgain;
    for (const auto& [name, identity] : after)
        if (!(before.at(name) == identity)) madeAgain.insert(name);
    EXPECT_EQ(madeAgain, (std::set<std::string>{"manuals/manual-r-admin.pdf.qrf", "notes/note3.txt.qrf",
                                                "notes/note5.txt.qrf"}));
}

// One PDF document and one note changed between two publications, on both roads: the project
// file stays where it is and only the rows of the two change, every other row byte for byte as
// it was; only their data files change (with one data file for all, that file is written in
// place and only those two rows in it change); the project opens, and every data file of the new
// program carries its source. A publication with nothing changed keeps the program as it is (the
// same file, the same bytes) and every data file.
TEST_F(PerFileDataFiles, ChangingOneFileRewritesOnlyItsRowAndDataFileAndKeepsAnUnchangedProgram) {
    struct TFileState {
        TFileIdentity identity;
        std::string digest;
        bool operator==(const TFileState&) const = default;
    };
    const auto fileState = [](const fs::path& file) {
        TFileState state;
        EXPECT_TRUE(GetFileIdentity(file.string(), state.identity)) << file;
        state.digest = QrnFileDigest(file.string());
        return state;
    };
    // Stored name -> digest of the stored bytes, read back through the engine's own store.
    const auto rowDigests = [](const fs::path& file) {
        std::map<std::string, std::string> rows;
        TProjectStore db(kDbNameSource);
        db.OpenOrThrow(file.string(), TDbOpenMode::ReadOnlyShared);
        std::string problem;
        EXPECT_TRUE(db.Database().QuickCheck(problem)) << file << ": " << problem;
        for (const std::string& id : db.Files().Ids()) {
            TQrnSha256 sha;
            db.Files().Read(id, [&](const char* data, std::size_t size) { sha.Add(data, size); });
            rows[id] = sha.HexDigest();
        }
        return rows;
    };
    const auto changedKeys = [](const auto& before, const auto& after) {
        std::set<std::string> keys;
        for (const auto& [key, value] : after)
            if (!before.count(key) || !(before.at(key) == value)) keys.insert(key);
        for (const auto& [key, value] : before)
            if (!after.count(key)) keys.insert(key);
        return keys;
    };
    const auto dataFiles = [&] {
        std::map<std::string, TFileState> files;
        for (const auto& entry : fs::recursive_directory_iterator(Work()))
            if (entry.is_regular_file() && entry.path().extension() == ".qrf")
                files[fs::relative(entry.path(), Work()).string()] = fileState(entry.path());
        return files;
    };
    const std::string note = "notes\\note7.txt";
    const std::string manual = "manuals\\manual-r-admin.pdf";

    for (const bool split : {true, false}) {
        SCOPED_TRACE(split ? "one data file per file" : "one data file");
        fs::remove_all(dir / "projects");
        MakeProject(split ? "manuals\\manual-r-intro.pdf" : "index.html");
        ASSERT_EQ(Publish().exitCode, 0);
        const TFileState program = fileState(Program());
        const auto rows = rowDigests(project);
        const auto files = dataFiles();
        TFileIdentity projectFile;
        ASSERT_TRUE(GetFileIdentity(project, projectFile));

        // Nothing changed: the program, every data file and every row stay as they are.
        ASSERT_EQ(Publish().exitCode, 0);
        EXPECT_TRUE(fileState(Program()) == program) << "the program was written again";
        EXPECT_TRUE(dataFiles() == files);
        EXPECT_TRUE(rowDigests(project) == rows);

        // One note and one PDF document changed (the base folder is the same for both roads).
        roadtest::WriteBytes(sources.at(note), roadtest::TextBytes(split ? 5300 : 6100));
        {
            std::string pdf = ReadFileText(sources.at(manual));
            pdf += "\n% a comment after the end changes the file, not the document\n";
            roadtest::WriteBytes(sources.at(manual), pdf);
        }
        const auto run = Publish();
        ASSERT_EQ(run.exitCode, 0) << run.err;
        {
            TProjectStore db;
            TQrnConfig config;
            EXPECT_TRUE(db.OpenProject(project, config, TDbOpenMode::Exclusive)) << "the project does not open";
        }
        TFileIdentity projectAfter;
        ASSERT_TRUE(GetFileIdentity(project, projectAfter));
        EXPECT_EQ(projectAfter.Inode, projectFile.Inode) << "the whole project file was written again";
        const auto rowsAfter = rowDigests(project);
        EXPECT_EQ(changedKeys(rows, rowsAfter), (std::set<std::string>{manual, note}));
        const auto filesAfter = dataFiles();
        if (split) {
            EXPECT_EQ(changedKeys(files, filesAfter),
                      (std::set<std::string>{"manuals/manual-r-admin.pdf.qrf", "notes/note7.txt.qrf"}));
        } else {
            ASSERT_EQ(filesAfter.size(), 1u);
            EXPECT_EQ(filesAfter.at("Show.qrf").identity.Inode, files.at("Show.qrf").identity.Inode)
                << "the data file was made afresh";
            const auto dataRows = rowDigests(Work() / "Show.qrf");
            EXPECT_TRUE(dataRows == rowsAfter) << "the data file's rows differ from the project's";
        }
        EXPECT_FALSE(fileState(Program()) == program);
        EXPECT_EQ(ExpectDataFilesCarryTheirEntries(split, dir / "unzipped"), split ? sources.size() : 1u);

        // Nothing changed since: the new program stays.
        const TFileState newProgram = fileState(Program());
        ASSERT_EQ(Publish().exitCode, 0);
        EXPECT_TRUE(fileState(Program()) == newProgram) << "the program was written again";
        EXPECT_TRUE(dataFiles() == filesAfter);
    }
}

TEST_F(PerFileDataFiles, KilledWhileWritingTheDataFilesThenFinishedLeavesOnlyCompleteOnes) {
    MakeProject("manuals\\manual-r-intro.pdf");
    ASSERT_EQ(Publish().exitCode, 0);
    const fs::path work = Work();
    // The second run keeps the data files of the notes and the video and is killed as soon as it
    // writes those of the manuals again.
    fs::remove_all(work / "manuals");
    const std::string generator = BuiltProgram("yarvgenerator").string();
    const std::vector<std::string> env = Environment();
    const int pid = ForkChild([&] {
        for (const std::string& entry : env) putenv(const_cast<char*>(entry.c_str()));
        if (chdir(dir.path().c_str()) != 0) return 98;
        execl(generator.c_str(), generator.c_str(), "-re", "-f", project.c_str(), "-pf", "exe", nullptr);
        return 97;
    });
    bool killed = false;
    for (int i = 0; i < 6000 && !killed; ++i) {
        std::error_code ec;
        if (fs::exists(work / "manuals", ec)) {
            kill(pid, SIGKILL);
            killed = true;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    WaitChild(pid);
    ASSERT_TRUE(killed) << "the run ended before it wrote per-file data files";
    // The previous publication, or none: never a half one.
    if (fs::exists(Program())) {
        const auto test = RunProcess({"unzip", "-tq", Program().string()});
        EXPECT_EQ(test.exitCode, 0) << test.out;
    }

    const auto finished = Publish();
    ASSERT_EQ(finished.exitCode, 0) << finished.err;
    EXPECT_EQ(ExpectDataFilesCarryTheirEntries(true, dir / "unzipped"), sources.size());
}

// Links planted in the work folder between two publications (in place of a data file, the
// player copy, the autorun file, a journal, a whole subfolder of data files and the folder the
// data files are made in while files are stored) are replaced by the files of the next
// publication, never written through and never emptied: what they point to keeps its bytes, and
// the program published twice carries every file as it is.
TEST_F(PerFileDataFiles, LinksInTheWorkFolderAreReplacedNeverWrittenThrough) {
    const fs::path outside = dir / "outside";
    for (const bool split : {true, false}) {
        SCOPED_TRACE(split ? "one data file per file" : "one data file");
        fs::remove_all(dir / "projects");
        fs::remove_all(outside);
        MakeProject(split ? "manuals\\manual-r-intro.pdf" : "index.html");
        ASSERT_EQ(Publish().exitCode, 0);

        fs::create_directories(outside / "notes");
        std::map<std::string, std::string> planted = {{"Show.exe", "player"}, {"autorun.inf", "autorun"}};
        if (split) {
            planted["manuals/manual-r-admin.pdf.qrf"] = "manual";
            WriteFileText(outside / "notes" / "note3.txt.qrf", "note in the linked folder");
            fs::remove_all(Work() / "notes");
            fs::create_directory_symlink(outside / "notes", Work() / "notes");
            fs::create_directories(outside / "early");
            WriteFileText(outside / "early" / "base.qrn", "not the generator's");
            fs::create_directory_symlink(outside / "early", Work() / ".EarlyDataFiles");
        } else {
            planted["Show.qrf"] = "data file";
            planted["Show.qrf-journal"] = std::string(4096, 'j');
        }
        for (const auto& [name, bytes] : planted) {
            const fs::path target = outside / (fs::path(name).filename().string() + ".outside");
            WriteFileText(target, bytes);
            fs::remove(Work() / name);
            fs::create_symlink(target, Work() / name);
        }
        const auto before = roadtest::FolderContent(outside);

        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            const auto run = Publish();
            ASSERT_EQ(run.exitCode, 0) << run.err;
            EXPECT_TRUE(roadtest::FolderContent(outside) == before) << "a file outside the project was written";
            for (const auto& entry : fs::recursive_directory_iterator(Work()))
                EXPECT_FALSE(entry.is_symlink()) << entry.path();
            EXPECT_EQ(ExpectDataFilesCarryTheirEntries(split, dir / "unzipped"), split ? sources.size() : 1u);
        }
        ExpectProgramUnpacksAsUnzip(dir / "unzipped");
    }
}

// The work folder itself a link to a folder elsewhere (here an older work folder moved away): the
// next publication makes a real work folder in its place and leaves what the link pointed to as
// it was.
TEST_F(PerFileDataFiles, AWorkFolderThatIsALinkIsReplacedByARealFolder) {
    MakeProject("manuals\\manual-r-intro.pdf");
    ASSERT_EQ(Publish().exitCode, 0);
    const fs::path outside = dir / "outside-work";
    fs::rename(Work(), outside);
    fs::create_directory_symlink(outside, Work());
    const auto before = roadtest::FolderContent(outside);

    const auto run = Publish();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(roadtest::FolderContent(outside) == before) << "a file outside the project was written";
    EXPECT_FALSE(fs::is_symlink(Work()));
    EXPECT_EQ(WorkDataFiles().size(), sources.size());
    EXPECT_EQ(ExpectDataFilesCarryTheirEntries(true, dir / "unzipped"), sources.size());
}
