// The file list against a real folder: what a read of the base folder makes of each item, the
// files it leaves out (ignored, project folders, unreadable, names a stored name cannot tell
// apart), stored names resolved on a case-sensitive file system, the start-file rules, the
// queries, and the list view.

#include "engine/clQrnfile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include "tests/engine/FakeListView.h"
#include "tests/engine/QrnfileTestSupport.h"
#include "tests/common/TestSupport.h"

using namespace qrntest;
using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

// The last read of the folder left the path out.
bool HasImportProblem(const TQrnFiles& files, const std::string& path) {
    for (const TImportProblemEntry& entry : files.ImportProblems)
        if (entry.Path == path) return true;
    return false;
}

class QrnfileTest : public ::testing::Test {
protected:
    TempDir dir{"qrnfiles"};
    LogCapture log;
    TQrnFiles files;
    std::string base = (dir / "base").string();

    void SetUp() override { fs::create_directories(base); }

    std::string Make(const std::string& relative, const std::string& content = "x") {
        return MakeFile(base, relative, content);
    }
    TQrnFile& Item(const std::string& filename, std::int32_t state, std::int32_t blobState) {
        TQrnFile& item = files.Add();
        item.Filename = filename;
        item.State = AsState(state);
        item.BlobState = AsBlob(blobState);
        return item;
    }
    TQrnFile& Item(const std::string& filename, TQrnState state, TQrnBlobState blobState) {
        TQrnFile& item = files.Add();
        item.Filename = filename;
        item.State = state;
        item.BlobState = blobState;
        return item;
    }
    bool Read(bool addNew = true) { return files.ReadFolder(base, addNew, "proj", (dir / "proj.qrn").string()); }
};

}  // namespace

TEST_F(QrnfileTest, FindByFilenameStaysInStepWithAddDeleteAndTheSweep) {
    // Two items whose names differ only in case: the first in collection order is found, and
    // the second once the first has gone.
    TQrnFile& first = files.Add();
    first.Filename = "a.pdf";
    TQrnFile& second = files.Add();
    second.Filename = "A.PDF";
    TQrnFile& third = files.Add();
    third.Filename = "b.txt";
    EXPECT_EQ(files.FindByFilename("A.pdf"), &first);
    files.Delete(0);
    EXPECT_EQ(files.FindByFilename("a.pdf"), &second);
    second.State = TQrnState::Dropped;
    files.RemoveDeletedItems();
    EXPECT_EQ(files.FindByFilename("a.pdf"), nullptr);
    EXPECT_EQ(files.FindByFilename("B.TXT"), &third);
    TQrnFile& fourth = files.Add();
    fourth.Filename = "a.pdf";
    EXPECT_EQ(files.FindByFilename("a.pdf"), &fourth);
    files.Clear();
    EXPECT_EQ(files.FindByFilename("b.txt"), nullptr);
}

TEST_F(QrnfileTest, NewItemsAndTheCollection) {
    TQrnFile& item = files.Add();
    EXPECT_EQ(item.State, TQrnState::New);
    EXPECT_EQ(item.BlobState, TQrnBlobState::Current);
    EXPECT_FALSE(item.IsStart);
    EXPECT_EQ(item.CopyNumber, 1);
    EXPECT_EQ(&item.Collection(), &files);
    EXPECT_TRUE(files.ImportProblems.empty());
    EXPECT_TRUE(files.TempFiles.empty());

    item.Filename = "sub\\deck.pptx";
    EXPECT_EQ(files.FindByFilename("SUB\\Deck.PPTX"), &item);
    EXPECT_EQ(files.FindByFilename("sub\\deck.ppt"), nullptr);
    EXPECT_TRUE(files.Contains(&item));
    TQrnFiles other;
    EXPECT_FALSE(files.Contains(&other.Add()));
    EXPECT_FALSE(files.Contains(static_cast<const void*>(nullptr)));

    // Only A-Z change case in stored names.
    EXPECT_EQ(QrnStoredName("Sub/ÄBC.PDF"), "sub\\Äbc.pdf");
    EXPECT_EQ(QrnBlobStateText(AsBlob(0)), "ok");
    EXPECT_EQ(QrnBlobStateText(AsBlob(1)), "refresh");
    EXPECT_EQ(QrnBlobStateText(AsBlob(2)), "new");
    EXPECT_EQ(QrnBlobStateText(AsBlob(3)), "can not be refreshed");
    EXPECT_EQ(QrnBlobStateText(AsBlob(7)), "???");
}

TEST_F(QrnfileTest, ReadingTheFolderAddsEveryFileUnderItsStoredName) {
    const std::string deck = Make("Docs/Deck.PPTX");
    const std::string readme = Make("readme.txt");
    Make("Docs/Sub/Thumbs.DB");
    Make(".DS_Store");

    EXPECT_TRUE(Read());
    ASSERT_EQ(files.Count(), 2);
    // Sorted ignoring case: "Docs/..." before "readme.txt".
    EXPECT_EQ(files[0].Filename, "docs\\deck.pptx");
    EXPECT_EQ(files[0].FullPath, deck);
    EXPECT_EQ(files[1].Filename, "readme.txt");
    EXPECT_EQ(files[1].FullPath, readme);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(files[i].State, TQrnState::New);
        EXPECT_EQ(files[i].BlobState, TQrnBlobState::New);
    }
    EXPECT_TRUE(files[0].IsStart) << "a PowerPoint file without the viewer program is a start file";
    EXPECT_TRUE(log.Has(kDebug + "Filename \"" + base + "/Docs/Sub/Thumbs.DB\" is in ignore list."));
    EXPECT_TRUE(log.Has(kDebug + "Filename \"" + base + "/.DS_Store\" is in ignore list."));

    // Without addNew nothing new comes in.
    Make("later.txt");
    TQrnFiles fresh;
    EXPECT_FALSE(fresh.ReadFolder(base, false, "proj", ""));
    EXPECT_EQ(fresh.Count(), 0);
}

TEST_F(QrnfileTest, TheProjectFileAndTheProjectFoldersAreNotPublished) {
    const std::string projectFile = Make("Proj.qrn");
    Make("proj/Work/player.exe");
    Make("proj/Publish CD/a.pdf");
    Make("proj/publish exe/b.pdf");
    Make("proj/Publish USB/c.pdf");
    Make("proj/notes.txt");

    files.ReadFolder(base, true, " proj ", projectFile);
    ASSERT_EQ(files.Count(), 1);
    EXPECT_EQ(files[0].Filename, "proj\\notes.txt");
    EXPECT_TRUE(log.Has(kDebug + "File \"" + projectFile + "\" is ignored."));
    EXPECT_TRUE(log.Has(kDebug + "File \"" + base + "/proj/Work/player.exe\" is ignored."));
    EXPECT_TRUE(log.Has(kDebug + "File \"" + base + "/proj/publish exe/b.pdf\" is ignored."));
}

// What a read of the folder makes of an item, by its state before, whether its file is still
// there, and addNew.
TEST_F(QrnfileTest, ReadOutcomeByStateAndPresence) {
    struct Case {
        std::int32_t state, blob;
        bool present, addNew;
        std::int32_t stateAfter, blobAfter;
    };
    const std::vector<Case> cases = {
        // found again
        {1, 2, true, true, 1, 2},
        {1, 2, true, false, 1, 2},
        {0, 0, true, true, 0, 1},
        {0, 0, true, false, 0, 0},
        {0, 3, true, false, 0, 3},
        {2, 0, true, true, 0, 1},
        {2, 3, true, false, 0, 3},
        {3, 3, true, true, 0, 1},
        {4, 2, true, true, 0, 1},
        {4, 2, true, false, 0, 2},
        // gone from the folder
        {0, 0, false, true, 2, 3},
        {4, 1, false, true, 2, 3},
        {1, 2, false, false, 3, 3},
        {2, 0, false, true, 2, 3},
        {3, 0, false, true, 3, 3},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        TQrnFiles list;
        const std::string name = "case" + std::to_string(i) + ".txt";
        const fs::path file = fs::path(base) / name;
        fs::remove(file);
        if (c.present) Make(name);
        TQrnFile& item = list.Add();
        item.Filename = name;
        item.State = AsState(c.state);
        item.BlobState = AsBlob(c.blob);
        list.ReadFolder(base, c.addNew, "proj", "");
        SCOPED_TRACE("case " + std::to_string(i));
        ASSERT_EQ(list.FindByFilename(name), &item) << "no second item is made for a known file";
        EXPECT_EQ(item.State, AsState(c.stateAfter));
        EXPECT_EQ(item.BlobState, AsBlob(c.blobAfter));
        if (c.present) {
            EXPECT_EQ(item.FullPath, file.string());
        }
        fs::remove(file);
    }
}

TEST_F(QrnfileTest, AnEmptyBaseFolderTextListsNothing) {
    Item("a.pdf", 0, 0).IsStart = true;
    Item("b.txt", 1, 2);
    EXPECT_FALSE(files.ReadFolder("", true, "proj", ""));
    EXPECT_EQ(files[0].State, TQrnState::ToDelete);
    EXPECT_EQ(files[1].State, TQrnState::Dropped);
    EXPECT_EQ(files[0].BlobState, TQrnBlobState::Gone);
    EXPECT_EQ(files[1].BlobState, TQrnBlobState::Gone);
    EXPECT_EQ(files.GetStartFileName(), "");
}

TEST_F(QrnfileTest, ThirteenFilesHeldOpenAreEachLeftOut) {
    std::vector<std::string> paths;
    std::vector<int> held;
    for (int i = 10; i < 23; ++i) {
        paths.push_back(Make("locked" + std::to_string(i) + ".pdf"));
        // A lock of any process (this one included) keeps the file out.
        const int fd = ::open(paths.back().c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_SH), 0);
        held.push_back(fd);
    }
    // Read-only files are read, not written: they are taken in, for root and everyone else.
    const std::string readOnly = Make("read only.txt");
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                    fs::perm_options::replace);
    Make("fine.txt");
    Read();
    for (const int fd : held) ::close(fd);
    ASSERT_EQ(files.Count(), 2);
    EXPECT_EQ(files[0].Filename, "fine.txt");
    EXPECT_EQ(files[1].Filename, "read only.txt");
    ASSERT_EQ(files.ImportProblems.size(), 13u);
    for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(files.ImportProblems[i].Path, paths[i]);
    EXPECT_EQ(files.ImportProblems[12].Path, paths[12]);
    EXPECT_EQ(ImportProblemText(files.ImportProblems[12]), "another program holds it open");
    EXPECT_TRUE(log.Has(kDebug + "file \"" + paths[12] + "\" is held by another program"));

    // Each read starts the list afresh.
    for (const auto& p : paths) fs::remove(p);
    Read();
    EXPECT_TRUE(files.ImportProblems.empty());
}

// What this process may not read is named with its cause: a file and a subfolder. Root reads
// everything, so the read runs in a child process that has given up root.
TEST_F(QrnfileTest, UnreadableFilesAndSubfoldersAreNamedWithTheirCause) {
    const std::string secret = Make("secret.pdf");
    const std::string hidden = Make("closed/inside.pdf");
    Make("open.pdf");
    fs::permissions(secret, fs::perms::none, fs::perm_options::replace);
    fs::permissions(fs::path(base) / "closed", fs::perms::owner_all, fs::perm_options::replace);
    // The test's own folders are open to everyone (a private temporary folder is not).
    fs::permissions(dir.path(), fs::perms::all, fs::perm_options::add);
    fs::permissions(base, fs::perms::all, fs::perm_options::add);
    const int pid = testsupport::ForkChild([&] {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 2;
        TQrnFiles list;
        list.ReadFolder(base, true, "proj", "");
        if (list.Count() != 1 || list[0].Filename != "open.pdf") return 3;
        if (list.ImportProblems.size() != 2) return 4;
        const TImportProblemEntry& folder = list.ImportProblems[0];
        const TImportProblemEntry& file = list.ImportProblems[1];
        if (folder.Path != base + "/closed/" || folder.Problem != TImportProblem::FolderUnreadable) return 5;
        if (ImportProblemText(folder) != "the folder cannot be read (Permission denied)") return 6;
        if (file.Path != secret || file.Problem != TImportProblem::FileUnreadable || file.Error != EACCES) return 7;
        if (ImportProblemText(file) != "the file cannot be read (Permission denied)") return 8;
        // The base folder itself cannot be read: the list stays as it is.
        TQrnFiles kept;
        TQrnFile& item = kept.Add();
        item.Filename = "a.pdf";
        item.State = TQrnState::Stored;
        kept.ReadFolder(base + "/closed", true, "proj", "");
        if (kept.BaseFolderCheck.State != TBaseFolderState::Unreadable || item.State != TQrnState::Stored) return 9;
        return 0;
    });
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    fs::permissions(fs::path(base) / "closed", fs::perms::all, fs::perm_options::add);
    fs::permissions(secret, fs::perms::all, fs::perm_options::add);
}

TEST_F(QrnfileTest, AMissingBaseFolderLeavesTheListAsItIs) {
    TQrnFile& stored = Item("a.pdf", TQrnState::Stored, TQrnBlobState::Current);
    stored.IsStart = true;
    Item("b.txt", TQrnState::New, TQrnBlobState::New);
    for (const std::string& folder : {(dir / "missing").string(), Make("a file.txt")}) {
        SCOPED_TRACE(folder);
        EXPECT_TRUE(files.ReadFolder(folder, true, "proj", ""));
        EXPECT_FALSE(files.BaseFolderCheck.Readable());
        EXPECT_EQ(files[0].State, TQrnState::Stored);
        EXPECT_EQ(files[0].BlobState, TQrnBlobState::Current);
        EXPECT_EQ(files[1].State, TQrnState::New);
        EXPECT_EQ(files.GetStartFileName(), "a.pdf");
    }
    EXPECT_EQ(CheckBaseFolder((dir / "missing").string()).State, TBaseFolderState::Missing);
    EXPECT_EQ(BaseFolderProblemText(CheckBaseFolder((dir / "missing").string())), "it does not exist");
    EXPECT_EQ(CheckBaseFolder(base + "/a file.txt").State, TBaseFolderState::NotAFolder);
    EXPECT_EQ(CheckBaseFolder(" ").State, TBaseFolderState::NotGiven);
    EXPECT_EQ(CheckBaseFolder(base).State, TBaseFolderState::Readable);
}

// A base folder that holds projects (the projects folder itself): no project file, no journal,
// no compaction copy, nothing of any project's work, publication or staging folders.
TEST_F(QrnfileTest, NoProjectFileAndNoFolderOfAnyProjectIsTakenIn) {
    Make("proj.qrn");              // the open project
    Make("proj.qrn-journal");
    Make("proj/Work/proj.exe");
    Make("katalog.QRN");           // another project beside it
    Make("katalog.qrn-compact");
    Make("katalog.qrn-compact-journal");
    Make("katalog/work/katalog.exe");
    Make("katalog/Publish EXE/katalog.exe");
    Make("katalog/Publish CD.staging/katalog.qrf");
    Make("katalog/Publish USB.staging-old/katalog.qrf");
    Make("sub/old.qrn");           // and one in a subfolder
    Make("sub/old/Work/old.qrf");
    Make("katalog/notes.txt");     // the rest is the publisher's
    Make("manual.pdf");
    Make("qrn.txt");
    Read();
    std::vector<std::string> names;
    for (int i = 0; i < files.Count(); ++i) names.push_back(files[i].Filename);
    EXPECT_EQ(names, (std::vector<std::string>{"katalog\\notes.txt", "manual.pdf", "qrn.txt"}));
    EXPECT_EQ(files.GetStartFileName(), "manual.pdf");
    EXPECT_TRUE(files.ImportProblems.empty());
}

// A source's stamp is its size and time as the file system library gives them (projects keep
// stamps written that way), links followed; a folder or a missing file has none.
TEST_F(QrnfileTest, SourceStampIsTheLibrarysSizeAndTimeOfTheLinkedFile) {
    const std::string file = Make("sheet.pdf", "seventeen bytes..");
    const fs::path link = fs::path(base) / "link.pdf";
    fs::create_symlink(file, link);
    fs::last_write_time(file, fs::last_write_time(file) - std::chrono::hours(24 * 400) + std::chrono::nanoseconds(123));
    const auto expected = std::chrono::duration_cast<std::chrono::nanoseconds>(fs::last_write_time(file).time_since_epoch()).count();
    for (const std::string& path : {file, link.string()}) {
        TQrnStoreStamp stamp;
        ASSERT_TRUE(QrnSourceStamp(path, stamp)) << path;
        EXPECT_EQ(stamp.size, 17) << path;
        EXPECT_EQ(stamp.mtime, expected) << path;
    }
    TQrnStoreStamp none;
    EXPECT_FALSE(QrnSourceStamp(base, none));
    EXPECT_FALSE(QrnSourceStamp((fs::path(base) / "missing.pdf").string(), none));
}

// A read of an unchanged folder marks nothing for refresh: only files whose size or time differ
// from what their rows were made from.
TEST_F(QrnfileTest, RereadingAnUnchangedFolderMarksOnlyChangedFilesForRefresh) {
    const std::string same = Make("same.pdf", "same");
    const std::string changed = Make("changed.pdf", "old");
    const std::string unknown = Make("unknown.pdf", "u");
    const std::string back = Make("back.pdf", "b");
    TQrnStoreStamps stamps;
    for (const std::string& path : {same, changed, back}) {
        TQrnStoreStamp stamp;
        ASSERT_TRUE(QrnSourceStamp(path, stamp));
        stamps[fs::path(path).filename().string()] = stamp;
    }
    Item("same.pdf", TQrnState::Stored, TQrnBlobState::Current);
    Item("changed.pdf", TQrnState::Stored, TQrnBlobState::Current);
    Item("unknown.pdf", TQrnState::Stored, TQrnBlobState::Current);
    Item("back.pdf", TQrnState::ToDelete, TQrnBlobState::Gone);
    files.SetStoredStamps(stamps);
    Make("changed.pdf", "new content");
    Read();
    EXPECT_EQ(files.FindByFilename("same.pdf")->BlobState, TQrnBlobState::Current);
    EXPECT_EQ(files.FindByFilename("changed.pdf")->BlobState, TQrnBlobState::Refresh);
    EXPECT_EQ(files.FindByFilename("unknown.pdf")->BlobState, TQrnBlobState::Refresh);
    EXPECT_EQ(files.FindByFilename("back.pdf")->State, TQrnState::Stored);
    EXPECT_EQ(files.FindByFilename("back.pdf")->BlobState, TQrnBlobState::Current);
    // A refresh the publisher asked for stays.
    files.FindByFilename("same.pdf")->BlobState = TQrnBlobState::Refresh;
    Read();
    EXPECT_EQ(files.FindByFilename("same.pdf")->BlobState, TQrnBlobState::Refresh);
}

TEST_F(QrnfileTest, StoredNamesResolveOnACaseSensitiveFileSystem) {
    const std::string deck = Make("Docs/Deck.PPTX");
    const std::string plain = Make("plain.pdf");
    files.LoadFromIDList({"docs\\deck.pptx", "plain.pdf", "..\\outside.pdf", "missing\\gone.txt"}, base);
    ASSERT_EQ(files.Count(), 4);
    EXPECT_EQ(files[0].FullPath, deck);
    EXPECT_EQ(files[0].Filename, "docs\\deck.pptx");
    EXPECT_EQ(files[1].FullPath, plain);
    EXPECT_EQ(files[2].FullPath, "") << "a stored name that leaves the folder gets no path";
    EXPECT_TRUE(log.Has(kWarn + "Stored file name \"..\\outside.pdf\" is no safe relative name; it has no path."));
    EXPECT_EQ(files[3].FullPath, base + "/missing/gone.txt");
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(files[i].State, TQrnState::Stored);
        EXPECT_EQ(files[i].BlobState, TQrnBlobState::Current);
    }

    // The folder read finds the mixed-case file under its stored name: no second item.
    Read();
    ASSERT_EQ(files.Count(), 4);
    EXPECT_EQ(files[0].State, TQrnState::Stored);
    EXPECT_EQ(files[0].BlobState, TQrnBlobState::Refresh);
    EXPECT_EQ(files[2].State, TQrnState::ToDelete);
    EXPECT_EQ(files[3].State, TQrnState::ToDelete);
}

TEST_F(QrnfileTest, NamesAStoredNameCannotTellApartAreReportedNotMerged) {
    const std::string upper = Make("Report.PDF", "upper");
    const std::string lower = Make("report.pdf", "lower");
    const std::string slash = Make("back\\slash.txt");
    const std::string colon = Make("c:d.txt");
    const std::string keptUpper = Make("Kept.txt");
    const std::string keptLower = Make("kept.TXT");
    Make("ok.txt");
    // A stored file whose name became ambiguous keeps its state and its path.
    TQrnFile& stored = Item("kept.txt", 0, 0);
    stored.FullPath = keptUpper;

    Read();
    EXPECT_EQ(files.ImportProblems.size(), 6u);
    for (const std::string& p : {upper, lower, slash, colon, keptUpper, keptLower})
        EXPECT_TRUE(HasImportProblem(files, p)) << p;
    EXPECT_EQ(files.FindByFilename("report.pdf"), nullptr);
    EXPECT_EQ(files.FindByFilename("back\\slash.txt"), nullptr);
    ASSERT_NE(files.FindByFilename("ok.txt"), nullptr);
    EXPECT_EQ(files.Count(), 2);
    EXPECT_EQ(stored.State, TQrnState::Stored);
    EXPECT_EQ(stored.BlobState, TQrnBlobState::Current);
    EXPECT_EQ(stored.FullPath, keptUpper);

    EXPECT_TRUE(log.Has(kWarn + "File \"" + upper + "\" differs from another file only in case and is left out."));
    EXPECT_TRUE(log.Has(kWarn + "File \"" + lower + "\" differs from another file only in case and is left out."));
    EXPECT_TRUE(log.Has(kWarn + "File name \"" + slash + "\" contains a backslash and cannot be stored."));
    EXPECT_TRUE(log.Has(kWarn + "File name \"" + colon + "\" cannot be stored under its name."));

    // Once one is renamed, the other is an ordinary file again.
    fs::rename(lower, base + "/report-2.pdf");
    Read();
    ASSERT_NE(files.FindByFilename("report.pdf"), nullptr);
    EXPECT_EQ(files.FindByFilename("report.pdf")->FullPath, upper);
}

// Case beyond A to Z clashes as on a Windows file system (umlauts, Greek, Cyrillic, folders): both
// names are reported and neither is stored; their stored names stay as they always were (only
// A to Z lowered), so a stored project keeps its rows.
TEST_F(QrnfileTest, NamesThatDifferInAnyLettersCaseClash) {
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"\xC3\x84rger.pdf", "\xC3\xA4rger.pdf"},                        // Ärger, ärger
        {"\xCE\xA3\xCE\xB9.txt", "\xCF\x83\xCE\xB9.txt"},                // Σι, σι
        {"\xD0\x96\xD1\x83\xD0\xBA.txt", "\xD0\xB6\xD1\x83\xD0\xBA.txt"},  // Жук, жук
        {"\xC3\x9C" "ber/a.txt", "\xC3\xBC" "ber/a.txt"},                   // folders Über, über
    };
    std::vector<std::string> paths;
    for (const auto& [a, b] : pairs) {
        paths.push_back(Make(a, "first"));
        paths.push_back(Make(b, "second"));
    }
    Make("\xC3\xA4hnlich.txt");  // no twin: stored
    Read();
    EXPECT_EQ(files.ImportProblems.size(), paths.size());
    for (const std::string& p : paths) {
        EXPECT_TRUE(HasImportProblem(files, p)) << p;
        EXPECT_TRUE(log.Has(kWarn + "File \"" + p + "\" differs from another file only in case and is left out."))
            << p;
    }
    ASSERT_EQ(files.Count(), 1);
    EXPECT_EQ(files[0].Filename, "\xC3\xA4hnlich.txt");
    EXPECT_EQ(files.FindByFilename("\xC3\x84rger.pdf"), nullptr);

    // Renamed apart, both are stored under the names they always had.
    fs::rename(paths[1], base + "/\xC3\xA4rger-2.pdf");
    Read();
    ASSERT_NE(files.FindByFilename("\xC3\x84rger.pdf"), nullptr);
    EXPECT_EQ(files.FindByFilename("\xC3\x84rger.pdf")->FullPath, paths[0]);
    EXPECT_NE(files.FindByFilename("\xC3\xA4rger-2.pdf"), nullptr);
}

TEST_F(QrnfileTest, StartFileRules) {
    // Candidate given: only it (when live) keeps the mark.
    TQrnFile& a = Item("a.txt", 0, 0);
    TQrnFile& b = Item("b.pdf", 0, 0);
    TQrnFile& c = Item("c.swf", 0, 0);
    a.IsStart = true;
    EXPECT_TRUE(files.SetStartFile(&c));
    EXPECT_FALSE(a.IsStart);
    EXPECT_TRUE(c.IsStart);
    EXPECT_EQ(files.GetStartFileName(), "c.swf");

    // A dead candidate loses the mark; the first live file of a start type gets it.
    c.State = TQrnState::ToDelete;
    EXPECT_TRUE(files.SetStartFile(&c));
    EXPECT_FALSE(c.IsStart);
    EXPECT_TRUE(b.IsStart);

    // Without a candidate the others keep their marks.
    a.IsStart = true;
    EXPECT_TRUE(files.SetStartFile(nullptr));
    EXPECT_TRUE(a.IsStart);

    // By name: exact case only.
    c.State = TQrnState::Stored;
    files.SetStartFileByName("C.SWF");
    EXPECT_FALSE(c.IsStart);
    files.SetStartFileByName("c.swf");
    EXPECT_TRUE(c.IsStart);
    EXPECT_FALSE(b.IsStart);

    // Nothing of a start type: false.
    TQrnFiles none;
    TQrnFile& doc = none.Add();
    doc.Filename = "letter.docx";
    EXPECT_FALSE(none.SetStartFile(nullptr));
}

TEST_F(QrnfileTest, PowerPointIsAStartFileOnlyWithoutTheViewerProgram) {
    Item("deck.pptx", 1, 2);
    Item("tools\\PptView.Exe", 1, 2);
    Item("old.ppt", 1, 2);
    EXPECT_TRUE(files.HasPowerPointViewer());
    EXPECT_TRUE(files.SetStartFile(nullptr));
    EXPECT_EQ(files.GetStartFileName(), "tools\\PptView.Exe");

    files[1].IsStart = false;
    files[1].MarkDeleted();  // the viewer no longer counts
    EXPECT_FALSE(files.HasPowerPointViewer());
    EXPECT_TRUE(files.SetStartFile(nullptr));
    EXPECT_EQ(files.GetStartFileName(), "deck.pptx");
}

TEST_F(QrnfileTest, ADeletedStartFileHandsTheMarkOn) {
    Make("a.txt");
    const std::string start = Make("b.flv");
    Make("c.pdf");
    Read();
    files.SetStartFileByName("b.flv");
    ASSERT_EQ(files.GetStartFileName(), "b.flv");
    // A start file found again stays the start file.
    EXPECT_TRUE(Read());
    EXPECT_EQ(files.GetStartFileName(), "b.flv");

    fs::remove(start);
    EXPECT_TRUE(Read());
    EXPECT_EQ(files.GetStartFileName(), "c.pdf");
    EXPECT_FALSE(files.FindByFilename("b.flv")->IsStart);
}

TEST_F(QrnfileTest, Queries) {
    struct Case {
        const char* name;
        std::int32_t state;
    };
    auto build = [](TQrnFiles& list, const std::vector<Case>& items) {
        for (const Case& c : items) {
            TQrnFile& item = list.Add();
            item.Filename = c.name;
            item.State = AsState(c.state);
        }
    };
    TQrnFiles list;
    build(list, {{"a.SWF", 0}, {"b.exe", 4}, {"c.pdf", 2}, {"d.ppt", 1}, {"e.xlsx", 3}, {"sub.dir\\noext", 0}});
    EXPECT_TRUE(list.HasSwf());
    EXPECT_TRUE(list.HasExe()) << "failed items count as live";
    EXPECT_FALSE(list.HasPdf()) << "an item to delete is not live";
    EXPECT_TRUE(list.HasPowerPoint());
    EXPECT_FALSE(list.HasXlsx());
    EXPECT_TRUE(list.HasFileWithExtension("swf"));
    EXPECT_TRUE(list.HasFileWithExtension("PPT"));
    EXPECT_FALSE(list.HasFileWithExtension("exe")) << "failed items are ignored here";
    EXPECT_FALSE(list.HasFileWithExtension("dir"));
    EXPECT_FALSE(list.IsSinglePdf());

    TQrnFiles single;
    build(single, {{"only.PDF", 4}, {"gone.txt", 3}, {"old.doc", 2}});
    EXPECT_TRUE(single.IsSinglePdf());
    single[2].State = TQrnState::Stored;
    EXPECT_FALSE(single.IsSinglePdf());
}

TEST_F(QrnfileTest, MarkingDeletingAndRefreshing) {
    TQrnFile& stored = Item("a.pptx", 0, 3);
    TQrnFile& failed = Item("b.PPTX", 4, 0);
    TQrnFile& fresh = Item("c.pptx", 1, 2);
    TQrnFile& going = Item("d.pptx", 2, 3);
    TQrnFile& other = Item("e.xlsx", 0, 0);
    files.MarkTypeForRefresh("pptx");
    EXPECT_EQ(stored.BlobState, TQrnBlobState::Refresh);
    EXPECT_EQ(failed.BlobState, TQrnBlobState::Current) << "only State 0 items";
    EXPECT_EQ(fresh.BlobState, TQrnBlobState::New);
    EXPECT_EQ(going.BlobState, TQrnBlobState::Gone);
    EXPECT_EQ(other.BlobState, TQrnBlobState::Current);

    stored.MarkDeleted();
    failed.MarkDeleted();
    fresh.MarkDeleted();
    going.MarkDeleted();
    EXPECT_EQ(stored.State, TQrnState::ToDelete);
    EXPECT_EQ(failed.State, TQrnState::ToDelete);
    EXPECT_EQ(fresh.State, TQrnState::Dropped);
    EXPECT_EQ(going.State, TQrnState::ToDelete);
    EXPECT_EQ(stored.BlobState, TQrnBlobState::Current);
    EXPECT_EQ(going.BlobState, TQrnBlobState::Gone) << "State 2 stays as it is";

    files.RemoveDeletedItems();
    EXPECT_EQ(files.Count(), 4);
    files.MarkAllDeleted();
    EXPECT_EQ(files.Count(), 4) << "stored items wait in State 2 for the save";
    EXPECT_EQ(other.State, TQrnState::ToDelete);
    files[0].State = TQrnState::Dropped;
    files.MarkAllDeleted();
    EXPECT_EQ(files.Count(), 3);
    EXPECT_EQ(files.FindByFilename("a.pptx"), nullptr);
}

TEST_F(QrnfileTest, TheListViewShowsTheLiveItems) {
    TQrnFile& start = Item("intro.flv", 0, 0);
    start.IsStart = true;
    TQrnFile& plain = Item("a.pdf", 1, 2);
    TQrnFile& going = Item("b.pdf", 2, 3);
    TQrnFile& failed = Item("c.pdf", 4, 1);

    FakeListItems list;
    // A stale entry, an entry of the item to delete (kept as it is), and one of a live item.
    FakeListItem& stale = static_cast<FakeListItem&>(list.Add());
    stale.caption = "stale";
    FakeListItem& ofGoing = static_cast<FakeListItem&>(list.Add());
    ofGoing.data = &going;
    ofGoing.caption = "as it was";
    FakeListItem& ofPlain = static_cast<FakeListItem&>(list.Add());
    ofPlain.data = &plain;
    ofPlain.subItems = {"old", "second"};

    files.UpdateListView(list);
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.At(0).caption, "as it was");
    EXPECT_EQ(list.At(1).caption, "a.pdf");
    EXPECT_EQ(list.At(1).image, 1);
    EXPECT_EQ(list.At(1).subItems, (std::vector<std::string>{"new", "second"}));
    EXPECT_EQ(list.At(2).data, &start);
    EXPECT_EQ(list.At(2).image, 2) << "a start file of type flv";
    EXPECT_EQ(list.At(2).subItems, std::vector<std::string>{"ok"});
    EXPECT_EQ(list.At(3).data, &failed);
    EXPECT_EQ(list.At(3).subItems, std::vector<std::string>{"refresh"});

    start.Filename = "intro.pdf";
    FakeListItem entry;
    start.ShowInListItem(entry);
    EXPECT_EQ(entry.image, 0);
}

TEST_F(QrnfileTest, LogAllWritesEveryItem) {
    TQrnFile& item = Item("sub\\a.pdf", 4, 1);
    item.FullPath = "/base/sub/a.pdf";
    item.IsStart = true;
    files.LogAll();
    EXPECT_TRUE(log.Has(kDebug + "FFFFF All 1 Files:"));
    EXPECT_TRUE(log.Has(kDebug + "ffffff  content of File 0:"));
    EXPECT_TRUE(log.Has(kDebug + "  FullPath   = /base/sub/a.pdf"));
    EXPECT_TRUE(log.Has(kDebug + "  Filename   = sub\\a.pdf"));
    EXPECT_TRUE(log.Has(kDebug + "  IsStart    = true"));
    EXPECT_TRUE(log.Has(kDebug + "  State      = 4"));
    EXPECT_TRUE(log.Has(kDebug + "  BlobState  = 1"));
}
