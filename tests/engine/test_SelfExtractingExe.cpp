// The single-file builder: the ZIP written behind the stub with offsets from the start of the
// file, "best method" per entry, the finished program in the emptied folder, the icon tool, the
// private temporary folder, and the program unpacking itself and starting the player.

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/common/FailingOutput.h"
#include "platform/FileOutput.h"
#include "tests/common/LogCapture.h"
#include "engine/SelfExtractingExe.h"
#include "stub/StubPlatform.h"
#include "tests/common/TestSupport.h"
#include "stub/ZipArchiveReader.h"
#include "engine/ZipStreamWriter.h"
#include "platform/ZyProcess.h"
#include "platform/ZyProcessRecorder.h"
#include "platform/ZyResources.h"
#include "tests/engine/support/RoadTestSupport.h"

namespace {

namespace fs = std::filesystem;
using roadtest::FolderContent;
using roadtest::FolderFiles;
using roadtest::RandomBytes;
using roadtest::TextBytes;
using roadtest::WriteBytes;
using testsupport::ReadFileText;
using testsupport::RunProcess;
using testsupport::ScopedEnv;
using testsupport::TempDir;

// Reads every entry of an archive with the stub's own reader.
std::map<std::string, std::string> ReadWithStubReader(const fs::path& file) {
    std::map<std::string, std::string> content;
    TStubFileSource source;
    if (!source.Open(file.c_str())) return content;
    TZipArchiveReader reader(source.Source());
    if (reader.Open() != TZipResult::Ok) return content;
    TZipEntry entry;
    while (reader.Next(entry) == TZipResult::Ok) {
        std::string data;
        auto write = [](void* context, const uint8_t* bytes, size_t size) {
            static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(bytes), size);
            return true;
        };
        if (reader.Extract(entry, write, &data) != TZipResult::Ok) return {};
        content[std::string(entry.name, entry.nameLength)] = data;
    }
    return content;
}

class SelfExtractingExeTest : public ::testing::Test {
protected:
    TempDir dir_{"sfx"};
    fs::path temp_ = dir_ / "tmp";
    std::unique_ptr<ScopedEnv> tmpEnv_;

    void SetUp() override {
        fs::create_directories(temp_);
        tmpEnv_ = std::make_unique<ScopedEnv>("TMPDIR", temp_.string());
    }

    bool TempIsEmpty() const { return fs::is_empty(temp_); }

    // A publication folder as the publish thread leaves it.
    fs::path MakePublication() {
        const fs::path folder = dir_ / "Publish EXE";
        fs::create_directories(folder);
        fs::copy_file(roadtest::StandInPlayer(), folder / "Show.exe", fs::copy_options::overwrite_existing);
        WriteBytes(folder / "Show.qrf", RandomBytes(3u << 20, 1));
        WriteBytes(folder / "autorun.inf", "[autorun]\r\nopen=Show.exe\r\n");
        WriteBytes(folder / "docs" / "guide.txt", TextBytes(200000));
        WriteBytes(folder / "docs" / "deep" / "clip.bin", RandomBytes(100000, 2));
        WriteBytes(folder / ".hidden", "dot file");
        fs::create_directories(folder / "empty");
        return folder;
    }
};

TEST_F(SelfExtractingExeTest, WriterPutsTheArchiveBehindThePrefixWithTheBestMethodPerEntry) {
    const fs::path source = dir_ / "src";
    WriteBytes(source / "text.txt", TextBytes(300000));                 // small, deflates
    WriteBytes(source / "big text.txt", TextBytes(5u << 20));           // large, deflates
    WriteBytes(source / "video.bin", RandomBytes(4u << 20, 3));         // large, compressed already
    WriteBytes(source / "picture.bin", RandomBytes(50000, 4));          // small, compressed already
    WriteBytes(source / "empty.txt", "");
    WriteBytes(source / "sub" / "Überblick.html", TextBytes(1000));
    fs::create_directories(source / "nothing");

    const fs::path program = dir_ / "program";
    const std::string prefix = "\x7F" "ELF" + RandomBytes(5000, 9);
    WriteBytes(program, prefix);
    {
        const int fd = open(program.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        TZipStreamWriter writer(fd);
        EXPECT_EQ(writer.ArchiveStart(), prefix.size());
        ASSERT_TRUE(ZipFolderIntoWriter(writer, source.string())) << writer.Error();
        ASSERT_TRUE(writer.Finish()) << writer.Error();
        EXPECT_EQ(writer.DeflatedCount(), 3);
        EXPECT_EQ(writer.StoredCount(), 3);
        close(fd);
    }
    const std::string bytes = ReadFileText(program);
    EXPECT_EQ(bytes.substr(0, prefix.size()), prefix);
    EXPECT_EQ(bytes.substr(prefix.size(), 2), "PK");

    // Info-ZIP accepts it as it stands: no "extra bytes" to correct, since offsets count from
    // the start of the file.
    const auto test = RunProcess({"unzip", "-t", program.string()});
    EXPECT_EQ(test.exitCode, 0) << test.out << test.err;
    EXPECT_EQ(test.out.find("extra bytes"), std::string::npos) << test.out;
    EXPECT_EQ(test.err.find("warning"), std::string::npos) << test.err;

    const auto methods = roadtest::ZipMethods(program);
    EXPECT_EQ(methods.at("text.txt"), "defN");
    EXPECT_EQ(methods.at("big text.txt"), "defN");
    EXPECT_EQ(methods.at("sub/Überblick.html"), "defN");
    EXPECT_EQ(methods.at("video.bin"), "stor");
    EXPECT_EQ(methods.at("picture.bin"), "stor");
    EXPECT_EQ(methods.at("empty.txt"), "stor");
    EXPECT_EQ(methods.count("nothing/"), 1u);

    // The stub's reader gives back every byte.
    auto read = ReadWithStubReader(program);
    auto expected = FolderContent(source);
    expected["nothing/"] = "";
    EXPECT_EQ(read, expected);
}

TEST_F(SelfExtractingExeTest, ProgramReplacesTheFolderAndUnpacksItselfAndStartsThePlayer) {
    const fs::path folder = MakePublication();
    const auto before = FolderContent(folder);

    {
        // A build that works logs no error.
        testsupport::TLogCapture log;
        ASSERT_TRUE(MakeSelfExtractingExe("Show", folder.string(), ""));
        EXPECT_TRUE(log.Has("create temp. zip file "));
        EXPECT_FALSE(log.Has(" [*****Error] ")) << log.Text();
    }
    EXPECT_EQ(FolderFiles(folder), std::vector<std::string>{"Show.exe"});
    EXPECT_TRUE(TempIsEmpty());

    const fs::path program = folder / "Show.exe";
    struct stat st {};
    ASSERT_EQ(stat(program.c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IXUSR, 0u);
    const std::string bytes = ReadFileText(program);
    TResourceView stub;
    ASSERT_TRUE(FindEmbeddedResource("EXE_STUB", "BIN", stub));
    EXPECT_EQ(bytes.substr(0, stub.Size), std::string(stub.Text())) << "the stub's bytes unchanged";
    const auto test = RunProcess({"unzip", "-t", program.string()});
    EXPECT_EQ(test.exitCode, 0) << test.out << test.err;

    // Moved elsewhere and run as its own process: it unpacks beside itself and starts the player
    // there.
    const fs::path site = dir_ / "end user";
    fs::create_directories(site);
    fs::copy_file(program, site / "Show.exe");
    const fs::path record = dir_ / "player.record";
    const auto run = RunProcess({(site / "Show.exe").string()}, dir_.path(),
                                {"CORVANTIS_STANDIN_RECORD=" + record.string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    ASSERT_TRUE(roadtest::WaitForRecord(record));
    const std::string started = ReadFileText(record);
    EXPECT_NE(started.find("cwd=" + (site / "Show").string() + "\n"), std::string::npos) << started;
    EXPECT_NE(started.find("argc=1\n"), std::string::npos) << started;

    auto unpacked = FolderContent(site / "Show");
    EXPECT_EQ(unpacked.erase(".yarvstub.record"), 1u) << "the stub records what it unpacked";
    auto expected = before;
    expected.erase("autorun.inf");   // the stub never leaves the CD's autorun file
    EXPECT_EQ(unpacked, expected);
    EXPECT_TRUE(fs::is_directory(site / "Show" / "empty"));
}

TEST_F(SelfExtractingExeTest, IconToolRunsWithTheDocumentedArgumentsAndNeverStopsTheBuild) {
    // Recorded: the tool is run with one argument per documented part, hidden, and waited for.
    {
        const fs::path folder = MakePublication();
        const fs::path icon = dir_ / "ic1234.tmp.ico";
        WriteBytes(icon, std::string("\0\0\1\0\1\0", 6) + RandomBytes(100));
        auto shell = std::make_shared<TRecordingShell>();
        shell->SetExitCode(2);
        SetShell(shell);
        const bool built = MakeSelfExtractingExe("Show", folder.string(), icon.string());
        SetShell(nullptr);
        EXPECT_TRUE(built);
        const auto calls = shell->Calls();
        ASSERT_EQ(calls.size(), 1u);
        const TProcessStart& request = calls[0].Request;
        EXPECT_EQ(fs::path(request.Program).filename(), "iconmodexe.exe");
        ASSERT_EQ(request.Arguments.size(), 5u);
        EXPECT_EQ(fs::path(request.Arguments[0]).filename(), "yarvstubexe");
        EXPECT_EQ(request.Arguments[1], "/ADD");
        EXPECT_EQ(request.Arguments[2], "MAINICON");
        EXPECT_EQ(request.Arguments[3], "/ICON");
        EXPECT_EQ(request.Arguments[4], icon.string());
        EXPECT_EQ(request.ShowMode, SW_HIDE);
        EXPECT_FALSE(fs::exists(icon)) << "the caller's temporary icon file is removed";
        EXPECT_TRUE(TempIsEmpty());
        fs::remove_all(folder);
    }
    // The real tool on our ELF stub: it reports that there is no icon resource and ends
    // non-zero; the program is built with the stub unchanged. What the tool says goes into the
    // log, not into our standard output or error.
    {
        const fs::path folder = MakePublication();
        const fs::path icon = dir_ / "real.ico";
        WriteBytes(icon, std::string("\0\0\1\0\1\0", 6) + RandomBytes(100));
        bool iconNotApplied = false;
        // The log's folder goes before the temporary folder is checked.
        auto log = std::make_unique<testsupport::TLogCapture>();
        const fs::path ourOutput = dir_ / "our-output.txt";
        std::fflush(stdout);
        std::fflush(stderr);
        const int savedOut = dup(STDOUT_FILENO);
        const int savedErr = dup(STDERR_FILENO);
        const int file = open(ourOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(file, 0);
        dup2(file, STDOUT_FILENO);
        dup2(file, STDERR_FILENO);
        close(file);
        const bool built = MakeSelfExtractingExe("Show", folder.string(), icon.string(), &iconNotApplied);
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(savedOut, STDOUT_FILENO);
        dup2(savedErr, STDERR_FILENO);
        close(savedOut);
        close(savedErr);
        ASSERT_TRUE(built);
        EXPECT_EQ(ReadFileText(ourOutput), "");
        EXPECT_TRUE(log->Has("icon tool: iconmod:")) << log->Text();
        EXPECT_TRUE(log->Has("no icon resource")) << log->Text();
        log.reset();
        EXPECT_TRUE(iconNotApplied) << "the caller is told that the program has no icon";
        TResourceView stub;
        ASSERT_TRUE(FindEmbeddedResource("EXE_STUB", "BIN", stub));
        EXPECT_EQ(ReadFileText(folder / "Show.exe").substr(0, stub.Size), std::string(stub.Text()));
        EXPECT_FALSE(fs::exists(icon));
        EXPECT_TRUE(TempIsEmpty());
        fs::remove_all(folder);
    }
    // An icon file that does not exist: no tool, result true.
    {
        const fs::path folder = MakePublication();
        auto shell = std::make_shared<TRecordingShell>();
        SetShell(shell);
        bool iconNotApplied = false;
        const bool built = MakeSelfExtractingExe("Show", folder.string(), (dir_ / "missing.ico").string(), &iconNotApplied);
        SetShell(nullptr);
        EXPECT_TRUE(built);
        EXPECT_TRUE(iconNotApplied);
        EXPECT_TRUE(shell->Calls().empty());
        EXPECT_EQ(FolderFiles(folder), std::vector<std::string>{"Show.exe"});
    }
}

TEST_F(SelfExtractingExeTest, TheIconToolItselfRefusesLinuxProgramsAndBadArguments) {
    const fs::path tool = testsupport::BuiltProgram("iconmod");
    const fs::path icon = dir_ / "a.ico";
    WriteBytes(icon, std::string("\0\0\1\0\1\0", 6) + RandomBytes(40));
    const fs::path elf = dir_ / "prog";
    fs::copy_file(roadtest::StandInPlayer(), elf);
    const std::string before = ReadFileText(elf);

    auto r = RunProcess({tool.string(), elf.string(), "/ADD", "MAINICON", "/ICON", icon.string()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("no icon resource"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFileText(elf), before);

    EXPECT_EQ(RunProcess({tool.string(), elf.string(), "/ICON", icon.string()}).exitCode, 1);
    EXPECT_EQ(RunProcess({tool.string(), elf.string(), "/ADD", "MAINICON", "/ICON", elf.string()}).exitCode, 4);
    EXPECT_EQ(RunProcess({tool.string(), (dir_ / "none").string(), "/ADD", "MAINICON", "/ICON", icon.string()}).exitCode,
              3);
}

TEST_F(SelfExtractingExeTest, AFailedBuildLeavesTheFolderAsItWasAndNoTemporaryFile) {
    const fs::path folder = MakePublication();
    const auto before = FolderContent(folder);
    const fs::path icon = dir_ / "ic.ico";
    WriteBytes(icon, std::string("\0\0\1\0\1\0", 6));

    // A stub resource that is no program (looked up first: the last table registered wins).
    static const unsigned char bad[] = "this is no program";
    const TResourceEntry table[] = {{"EXE_STUB", "BIN", bad, bad + sizeof bad - 1}};
    {
        TResourceTableRegistration registration(table, 1);
        EXPECT_FALSE(MakeSelfExtractingExe("Show", folder.string(), icon.string()));
    }
    EXPECT_EQ(FolderContent(folder), before);
    EXPECT_TRUE(TempIsEmpty());
    EXPECT_FALSE(fs::exists(icon));

    // A folder that does not exist: nothing to pack.
    EXPECT_FALSE(MakeSelfExtractingExe("Show", (dir_ / "no such folder").string(), ""));
    EXPECT_FALSE(fs::exists(dir_ / "no such folder"));
    EXPECT_TRUE(TempIsEmpty());
}

// The disk fills up while the archive is written: in the stub, in an entry's header or data, in
// the central directory. The writer says so, and the file it writes into (made beside the
// target, as the single-file builder makes it) never takes the target's place.
TEST_F(SelfExtractingExeTest, DiskFullWhileTheArchiveIsWrittenLeavesTheOldProgram) {
    const fs::path source = dir_ / "src";
    WriteBytes(source / "a.txt", TextBytes(300000));
    WriteBytes(source / "b.bin", RandomBytes(3u << 20, 5));
    WriteBytes(source / "c.txt", "short");
    const std::string prefix = "\x7F" "ELF" + RandomBytes(5000, 9);
    const fs::path out = dir_ / "out";
    fs::create_directories(out);
    const fs::path target = out / "Show.exe";

    // The size of the whole program, as the budget's yardstick.
    std::uint64_t total = 0;
    {
        testsupport::ScopedFailingWrites counting(~std::uint64_t{0});
        TAtomicFile file(target.string());
        file.Write(prefix);
        TZipStreamWriter writer(file.Fd());
        ASSERT_TRUE(ZipFolderIntoWriter(writer, source.string())) << writer.Error();
        ASSERT_TRUE(writer.Finish()) << writer.Error();
        total = testsupport::ScopedFailingWrites::Written();
        file.Commit();
    }
    ASSERT_GT(total, (3u << 20));
    const std::string old = ReadFileText(target);

    for (const std::uint64_t budget : {std::uint64_t{100}, std::uint64_t{prefix.size() + 10}, std::uint64_t{1u << 20},
                                       total - 30}) {
        SCOPED_TRACE("budget " + std::to_string(budget));
        {
            testsupport::ScopedFailingWrites full(budget);
            try {
                TAtomicFile file(target.string());
                file.Write(prefix);
                TZipStreamWriter writer(file.Fd());
                EXPECT_FALSE(ZipFolderIntoWriter(writer, source.string()) && writer.Finish());
                EXPECT_EQ(writer.Error(), "writing the archive failed: " + OsErrorText(ENOSPC));
            } catch (const EOsError& e) {
                EXPECT_EQ(e.Code(), ENOSPC);
                EXPECT_LT(budget, prefix.size());
            }
        }
        EXPECT_EQ(ReadFileText(target), old);
        EXPECT_EQ(FolderFiles(out), std::vector<std::string>{"Show.exe"});
    }

    // The whole builder, with the disk full shortly before the end: the folder stays as it was.
    const fs::path folder = MakePublication();
    const auto before = FolderContent(folder);
    {
        testsupport::ScopedFailingWrites full(2u << 20);
        EXPECT_FALSE(MakeSelfExtractingExe("Show", folder.string(), ""));
    }
    EXPECT_EQ(FolderContent(folder), before);
    EXPECT_TRUE(TempIsEmpty());
}

TEST(SelfExtractingExe, StubKindDecidesTheMagic) {
    EXPECT_TRUE(IsStubProgramImage("MZ\x90\0"));
    EXPECT_TRUE(IsStubProgramImage("\x7F" "ELF"));
    EXPECT_FALSE(IsStubProgramImage("PK\3\4"));
    EXPECT_FALSE(IsStubProgramImage("M"));
    EXPECT_FALSE(IsStubProgramImage(""));
}

}  // namespace
