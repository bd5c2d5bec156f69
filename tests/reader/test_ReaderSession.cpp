// Opening the data file at reader start: read-only and shared, or exclusively with write
// permission; the read-only attribute; the unwritable folder and file (as an unprivileged user);
// the files that cannot be opened; the compacted copy an ended write-back left; the language of
// the reader.

#include "reader/ReaderSession.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <thread>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/common/PdfTestDocuments.h"
#include "tests/reader/ReaderTestSupport.h"
#include "platform/ZyFileSystem.h"
#include "shared/core/Zymsg.h"
#include "shared/core/ZyfilePath.h"
#include "reader/clSavePDFThread.h"

using readertest::DataFileView;
using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

const std::string kEntry = "handbook.pdf";

using testsupport::InChild;

// A second reader process: this test program again, running only ChildReader.Open, which opens
// the data file as the reader does and prints what came of it.
std::string OpenInOtherProcess(const fs::path& file, bool allowWrite) {
    const auto result = testsupport::RunProcess(
        {ProgramPath(), "--gtest_filter=ChildReader.Open"}, {},
        {"READER_CHILD_DB=" + file.string(), std::string("READER_CHILD_ALLOWWRITE=") + (allowWrite ? "1" : "0")});
    for (const char* word : {"child: opened read-only", "child: opened for writing", "child: failed"})
        if (result.out.find(word) != std::string::npos) return word;
    return "child: no answer (exit " + std::to_string(result.exitCode) + ")\n" + result.out + result.err;
}

// Leaves root for the user nobody (group nogroup, no other groups); false when that fails.
bool BecomeNobody() {
    const passwd* user = getpwnam("nobody");
    const group* grp = getgrnam("nogroup");
    if (user == nullptr) return false;
    const gid_t gid = grp != nullptr ? grp->gr_gid : user->pw_gid;
    return setgroups(0, nullptr) == 0 && setresgid(gid, gid, gid) == 0 &&
           setresuid(user->pw_uid, user->pw_uid, user->pw_uid) == 0;
}

class ReaderSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        file_ = dir_ / "Handbook.qrf";
        readertest::MakeDataFile(file_, readertest::ReaderConfig(), {{kEntry, "%PDF-1.7 document"}});
    }

    pdftest::LogCapture log_;
    TempDir dir_{"session"};
    fs::path file_;
};

TEST_F(ReaderSessionTest, ReadOnlyStartLetsOtherReadersIn) {
    TReaderSession session;
    ASSERT_TRUE(OpenDatabase(session, file_.string(), false));
    EXPECT_FALSE(session.WritePermission);
    ASSERT_TRUE(session.Store.IsOpen());
    EXPECT_TRUE(session.Store.IsReadOnly());
    EXPECT_EQ(session.Config->StartFile, "Handbook.pdf");
    EXPECT_EQ(GetDrellIni(), session.Ini.get());
    EXPECT_EQ(&GetLang(), session.Language.get());
    EXPECT_EQ(GetLang().GetLanguageId(), 20000);  // Auto gives English
    EXPECT_EQ(GetMessageCaption(), ExtractFileNameNoExt(ProgramPath()));
    EXPECT_TRUE(log_.Has("Database to open is \"" + file_.string() + "\"..."));
    EXPECT_TRUE(log_.Has("open DB read only!"));
    EXPECT_TRUE(log_.Has("Using Language 20000"));

    // Another reader, read-only too, opens the same file meanwhile; an exclusive one cannot.
    EXPECT_NO_THROW(DataFileView other(file_));
    EXPECT_EQ(OpenInOtherProcess(file_, false), "child: opened read-only");
    EXPECT_EQ(OpenInOtherProcess(file_, true), "child: failed");

    // The session uninstalls what it installed.
    session.CloseDataFile();
    EXPECT_FALSE(session.Store.IsOpen());
}

TEST_F(ReaderSessionTest, WriteStartHoldsTheFileExclusively) {
    TReaderSession session;
    ASSERT_TRUE(OpenDatabase(session, file_.string(), true));
    EXPECT_TRUE(session.WritePermission);
    EXPECT_EQ(session.Store.Mode(), TDbOpenMode::Exclusive);
    EXPECT_TRUE(log_.Has("open DB with write rights!"));
    // No probe file is left beside the data file.
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir_.path())) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);

    EXPECT_THROW(DataFileView other(file_), EDBEngineError);
    // A second reader process, with or without write permission, cannot open it.
    EXPECT_EQ(OpenInOtherProcess(file_, true), "child: failed");
    EXPECT_EQ(OpenInOtherProcess(file_, false), "child: failed");
    session.CloseDataFile();
    EXPECT_EQ(OpenInOtherProcess(file_, true), "child: opened for writing");
}

TEST_F(ReaderSessionTest, ReadOnlyAttributeIsClearedInBothModes) {
    for (bool allowWrite : {false, true}) {
        SCOPED_TRACE(allowWrite ? "allowwrite" : "read-only");
        fs::permissions(file_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        ASSERT_TRUE(IsReadOnlyFile(file_.string()));
        TReaderSession session;
        ASSERT_TRUE(OpenDatabase(session, file_.string(), allowWrite));
        EXPECT_FALSE(IsReadOnlyFile(file_.string()));
        EXPECT_EQ(session.WritePermission, allowWrite);
        EXPECT_TRUE(log_.Has("Read-only file \"" + file_.string() + "\" is set to read-write."));
    }
}

TEST_F(ReaderSessionTest, UnwritableFolderOrFileOpensReadOnly) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
    // The folder belongs to root and is closed to others; the file is readable.
    fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                               fs::perms::others_read);
    // A second file in an open folder, belonging to root and read-only for everyone: its
    // attribute cannot be cleared by the reader, so it stays unwritable.
    const fs::path openFolder = dir_ / "open";
    fs::create_directory(openFolder);
    fs::permissions(openFolder, fs::perms::all);
    const fs::path lockedFile = openFolder / "Locked.qrf";
    fs::copy_file(file_, lockedFile);
    fs::permissions(lockedFile, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    // The child's log lines cannot reach the parent's private folder: the child reports through
    // its exit code.
    for (const fs::path& path : {file_, lockedFile}) {
        SCOPED_TRACE(path.string());
        const int rc = InChild([&] {
            if (!BecomeNobody()) return 90;
            TReaderSession session;
            if (!OpenDatabase(session, path.string(), true)) return 1;
            if (session.WritePermission) return 2;
            if (!session.Store.IsReadOnly()) return 3;
            if (!session.Store.Files().Exists(kEntry)) return 4;
            // Nothing was left in, or taken from, the folder.
            if (fs::exists(path.string() + "-journal")) return 5;
            return 0;
        });
        EXPECT_EQ(rc, 0);
    }
    int files = 0;
    for (const auto& entry : fs::directory_iterator(openFolder)) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1) << "a probe file was left behind";
}

TEST_F(ReaderSessionTest, FilesThatCannotBeOpened) {
    const fs::path damaged = dir_ / "damaged.qrf";
    {
        std::ofstream out(damaged, std::ios::binary);
        for (int i = 0; i < 8192; ++i) out.put(static_cast<char>((i * 7919) & 0xFF));
    }
    const fs::path emptyXml = dir_ / "emptyxml.qrf";
    readertest::MakeDataFile(emptyXml, readertest::ReaderConfig(), {{kEntry, "%PDF"}});
    readertest::ExecOnDataFile(emptyXml, "UPDATE tblSetting SET Setting = '' WHERE SettingName = 'XML'");
    const fs::path truncated = dir_ / "truncated.qrf";
    fs::copy_file(file_, truncated);
    fs::resize_file(truncated, 4096 + 100);

    for (const std::string& path : {std::string(), (dir_ / "missing.qrf").string(), damaged.string(),
                                    emptyXml.string(), truncated.string()}) {
        for (bool allowWrite : {false, true}) {
            SCOPED_TRACE(path + (allowWrite ? " allowwrite" : ""));
            TReaderSession session;
            EXPECT_FALSE(OpenDatabase(session, path, allowWrite));
            EXPECT_FALSE(session.Store.IsOpen());
            EXPECT_FALSE(session.WritePermission);
            // Settings and texts exist all the same, for the message that follows.
            EXPECT_TRUE(session.Ini);
            EXPECT_EQ(GetLang().GetText(1988).empty(), false);
        }
    }
    EXPECT_TRUE(log_.Has("Severe Error: Database can not be opened, terminating app."));
    // The damaged files are still there as they were.
    EXPECT_EQ(fs::file_size(damaged), 8192u);
}

// A reader killed while it compacted the data file on writing back left the compacted copy (and
// its journal) beside it. The next reader removes them once it holds the data file, in either
// mode, and the data file stays whole. While another process holds the data file exclusively (a
// compaction may run there) the reader cannot open it, and the copy stays.
TEST_F(ReaderSessionTest, CompactedCopyOfAnEndedWriteBackIsRemovedAtOpen) {
    const fs::path copy = file_.string() + "-compact";
    const fs::path journal = file_.string() + "-compact-journal";
    for (bool allowWrite : {false, true}) {
        SCOPED_TRACE(allowWrite ? "allowwrite" : "read-only");
        // As a kill just before the rename leaves it: a complete copy, and a journal of it.
        fs::copy_file(file_, copy, fs::copy_options::overwrite_existing);
        testsupport::WriteFileText(journal, "journal of the copy");
        log_.Clear();
        {
            TReaderSession session;
            ASSERT_TRUE(OpenDatabase(session, file_.string(), allowWrite));
            EXPECT_FALSE(fs::exists(copy));
            EXPECT_FALSE(fs::exists(journal));
            EXPECT_TRUE(session.Store.Files().Exists(kEntry));
        }
        EXPECT_TRUE(log_.Has("the compacted copy \"" + copy.string() + "\" of an ended run removed."));
        EXPECT_EQ(readertest::EntryOf(file_, kEntry), "%PDF-1.7 document");
    }

    // Another process holds the data file exclusively; it goes with the object.
    struct THolder {
        explicit THolder(const fs::path& file, const fs::path& ready) {
            pid = testsupport::ForkChild([&] {
                TProjectStore db(kDbNameSource);
                db.OpenOrThrow(file.string(), TDbOpenMode::Exclusive);
                testsupport::WriteFileText(ready, "open");
                for (;;) pause();
                return 0;
            });
            for (int i = 0; i < 1000 && !fs::exists(ready); ++i) usleep(10000);
        }
        ~THolder() {
            kill(pid, SIGKILL);
            testsupport::WaitChild(pid);
        }
        int pid = -1;
    };
    {
        const THolder holder(file_, dir_ / "holder.ready");
        ASSERT_TRUE(fs::exists(dir_ / "holder.ready"));
        fs::copy_file(file_, copy, fs::copy_options::overwrite_existing);
        TReaderSession session;
        EXPECT_FALSE(OpenDatabase(session, file_.string(), false));
        EXPECT_TRUE(session.DataFileInUse);
        EXPECT_TRUE(fs::exists(copy));
    }
    TReaderSession session;
    ASSERT_TRUE(OpenDatabase(session, file_.string(), false));
    EXPECT_FALSE(fs::exists(copy));
}

TEST_F(ReaderSessionTest, LanguageOfTheSettings) {
    {
        TDrellIni ini(TDrellIniKind::Reader);
        ini.SetLanguage(10000);
    }
    TReaderSession session;
    ASSERT_TRUE(OpenDatabase(session, file_.string(), false));
    EXPECT_EQ(GetLang().GetLanguageId(), 10000);
    EXPECT_EQ(GetLang().GetText(1988), "Das PDF-Dokument konnte nicht geöffnet werden.");
    EXPECT_TRUE(log_.Has("Using Language 10000"));
    EXPECT_EQ(ReaderLanguageId(0), 20000);
    EXPECT_EQ(ReaderLanguageId(20000), 20000);
}

// The open on a thread of its own, as the reader starts it beside the building of its window:
// the follow-up runs on that thread after a successful open only, its stream is taken once, and
// a failure of either is reported as the open itself reports it.
TEST_F(ReaderSessionTest, DataFileOpensOnAThreadOfItsOwnAndTheFollowUpAfterIt) {
    const auto mainThread = std::this_thread::get_id();
    {
        TReaderSession session;
        ASSERT_TRUE(PrepareSession(session, file_.string()));
        std::thread::id followUpThread;
        TDataFileOpening opening;
        opening.Start(session, file_.string(), false, [&](TReaderSession& s) {
            followUpThread = std::this_thread::get_id();
            return ReadEntryToStream(&s.Store, kEntry);
        });
        ASSERT_TRUE(opening.Opened());
        EXPECT_TRUE(opening.Opened()) << "asked again: the same answer";
        ASSERT_TRUE(FinishSessionOpen(session, file_.string()));
        EXPECT_TRUE(session.Store.IsReadOnly());
        EXPECT_EQ(session.Config->StartFile, "Handbook.pdf");
        EXPECT_EQ(GetLang().GetLanguageId(), 20000);
        ASSERT_TRUE(opening.FollowUpPending());
        const TPdfStream stream = opening.TakeFollowUp();
        ASSERT_TRUE(stream);
        stream->seekg(0);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(*stream), {}), "%PDF-1.7 document");
        EXPECT_NE(followUpThread, mainThread);
        EXPECT_FALSE(opening.FollowUpPending());
        EXPECT_EQ(opening.TakeFollowUp(), nullptr);
        // A second reader process opens the file beside this one, as after OpenDatabase.
        EXPECT_EQ(OpenInOtherProcess(file_, false), "child: opened read-only");
    }
    {
        // A failed open runs no follow-up.
        TReaderSession session;
        ASSERT_TRUE(PrepareSession(session, (dir_ / "missing.qrf").string()));
        bool ran = false;
        TDataFileOpening opening;
        opening.Start(session, (dir_ / "missing.qrf").string(), true, [&](TReaderSession&) {
            ran = true;
            return TPdfStream();
        });
        EXPECT_FALSE(opening.Opened());
        EXPECT_EQ(opening.TakeFollowUp(), nullptr);
        opening.Wait();
        EXPECT_FALSE(ran);
        EXPECT_FALSE(session.Store.IsOpen());
        EXPECT_TRUE(log_.Has("Severe Error: Database can not be opened, terminating app."));
    }
    {
        // A follow-up that throws leaves no stream and says why; the data file stays open.
        TReaderSession session;
        ASSERT_TRUE(PrepareSession(session, file_.string()));
        TDataFileOpening opening;
        opening.Start(session, file_.string(), false,
                      [](TReaderSession&) -> TPdfStream { throw std::runtime_error("the disk went away"); });
        EXPECT_TRUE(opening.Opened());
        EXPECT_EQ(opening.TakeFollowUp(), nullptr);
        EXPECT_TRUE(log_.Has("Error reading the document"));
        EXPECT_TRUE(log_.Has("the disk went away"));
        EXPECT_TRUE(session.Store.IsOpen());
    }
    // Never started: nothing opened, nothing to take, nothing to wait for.
    TDataFileOpening idle;
    EXPECT_FALSE(idle.Opened());
    EXPECT_FALSE(idle.FollowUpPending());
    idle.Wait();
}

// The second reader of OpenInOtherProcess; does nothing in a normal run.
TEST(ChildReader, Open) {
    const std::string path = EnvText("READER_CHILD_DB");
    if (path.empty()) GTEST_SKIP() << "runs only as the second reader of another test";
    TReaderSession session;
    if (!OpenDatabase(session, path, EnvText("READER_CHILD_ALLOWWRITE") == "1"))
        std::printf("child: failed\n");
    else
        std::printf(session.WritePermission ? "child: opened for writing\n" : "child: opened read-only\n");
    std::fflush(stdout);
}

}  // namespace
