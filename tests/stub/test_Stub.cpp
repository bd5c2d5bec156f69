// Runs the built stub as its own process on real single-file publications: archives made with
// Info-ZIP "zip", the stub in front, offsets fixed with "zip -A", exactly as a publication is.
// A stand-in player records where and how it was started.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <regex>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/DbEngine.h"
#include "tests/common/StubRulesSuite.h"
#include "tests/stub/StubTestZip.h"
#include "tests/common/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::BuiltProgram;
using testsupport::ProcessResult;
using testsupport::ReadFileText;
using testsupport::RunProcess;
using testsupport::TempDir;
using testsupport::WriteFileText;

// Writes its working folder, its own path and its arguments, one a line, then renames the file
// into place so a reader never sees half of it.
const char* const kPlayer =
    "#!/bin/sh\n"
    "{ pwd -P; echo \"$0\"; echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > \"$STUB_RECORD.tmp\"\n"
    "mv \"$STUB_RECORD.tmp\" \"$STUB_RECORD\"\n"
    "[ -n \"$STUB_LINGER\" ] && sleep \"$STUB_LINGER\"\n"
    "exit 0\n";

// Stands in for the desktop's opener, so no test ever opens anything on the machine.
const char* const kOpener =
    "#!/bin/sh\n"
    "{ echo xdg-open; echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > \"$STUB_RECORD.tmp\"\n"
    "mv \"$STUB_RECORD.tmp\" \"$STUB_RECORD\"\n";

std::vector<std::string> Snapshot(const fs::path& root);

std::string Lines(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
}

class StubTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(BuiltProgram("yarvstub"))) << "yarvstub is not built";
        WriteFileText(fakeBin_ / "xdg-open", kOpener);
        fs::permissions(fakeBin_ / "xdg-open", fs::perms::owner_all);
        fs::create_directories(medium_);
        medium_ = fs::canonical(medium_);
    }

    // A content folder filled with the given files (name -> content).
    fs::path Content(const std::vector<std::pair<std::string, std::string>>& files) {
        const fs::path folder = dir_ / ("content" + std::to_string(++contentCount_));
        fs::create_directories(folder);
        for (const auto& [name, data] : files) WriteFileText(folder / name, data);
        return folder;
    }

    static std::string Program() { return ReadFileText(BuiltProgram("yarvstub")); }

    // Zips the folder with Info-ZIP, puts the stub in front and fixes the offsets.
    fs::path Publish(const std::string& fileName, const fs::path& content) {
        const fs::path zip = dir_ / (fileName + ".zip");
        fs::remove(zip);
        auto r = RunProcess({"zip", "-q", "-r", "-X", zip.string(), "."}, content);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return PublishBytes(fileName, Program() + ReadFileText(zip), true);
    }

    // Writes a publication from raw bytes; `fixOffsets` runs "zip -A" on it.
    fs::path PublishBytes(const std::string& fileName, const std::string& bytes, bool fixOffsets = false) {
        const fs::path file = medium_ / fileName;
        WriteFileText(file, bytes);
        if (fixOffsets) {
            auto r = RunProcess({"zip", "-q", "-A", file.string()});
            EXPECT_EQ(r.exitCode, 0) << r.err;
        }
        fs::permissions(file, fs::perms::owner_all);
        return file;
    }

    ProcessResult Run(const fs::path& publication, const std::vector<std::string>& extraEnv = {}) {
        return RunWith({publication.string()}, extraEnv);
    }

    // Runs a command that starts the publication, with the player's record and the stand-in opener.
    ProcessResult RunWith(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {}) {
        fs::remove(record_);
        std::vector<std::string> env = {"STUB_RECORD=" + record_.string(),
                                        "PATH=" + fakeBin_.string() + ":" + std::getenv("PATH")};
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        return RunProcess(argv, dir_.path(), env);
    }

    // The stub does not wait for the player, so the record is awaited (bounded).
    std::optional<std::string> AwaitRecord(std::chrono::milliseconds limit = 10s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (fs::exists(record_)) return ReadFileText(record_);
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }

    // Nothing was started: a started player would have written its record by now.
    void ExpectNothingStarted() { EXPECT_FALSE(AwaitRecord(700ms).has_value()) << ReadFileText(record_); }

    static std::vector<std::string> Tree(const fs::path& root) {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(root))
            names.push_back(fs::relative(e.path(), root).string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir dir_{"stubrun"};
    fs::path medium_ = dir_ / "medium";  // where the publication lies, as on the user's disk
    fs::path fakeBin_ = dir_ / "bin";
    fs::path record_ = dir_ / "record";
    int contentCount_ = 0;
};

TEST_F(StubTest, UnpacksBesideItselfAndStartsThePlayer) {
    std::string big;
    for (int i = 0; i < 60000; ++i) big += "Seite " + std::to_string(i) + " des Katalogs\n";
    const auto content = Content({{"Catalog 2024.exe", kPlayer},
                                  {"Catalog 2024.qrf", "data file"},
                                  {"autorun.inf", "[autorun]\r\nopen=Catalog 2024.exe\r\n"},
                                  {"docs/manual.txt", big},
                                  {"docs/deep/er/note.txt", "deep"}});
    fs::permissions(content / "Catalog 2024.exe", fs::perms::owner_read | fs::perms::owner_write);
    const fs::path publication = Publish("Catalog 2024.exe", content);

    const auto start = std::chrono::steady_clock::now();
    const ProcessResult r = Run(publication, {"STUB_LINGER=4"});
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
    // The player lingers for seconds; the stub must not wait for it.
    EXPECT_LT(took, 3s);

    const fs::path target = medium_ / "Catalog 2024";
    const auto record = AwaitRecord();
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(*record, Lines({target.string(), (target / "Catalog 2024.exe").string(), "0"}));

    EXPECT_EQ(Tree(target), (std::vector<std::string>{".yarvstub.record", "Catalog 2024.exe", "Catalog 2024.qrf", "docs",
                                                      "docs/deep", "docs/deep/er", "docs/deep/er/note.txt",
                                                      "docs/manual.txt"}));
    EXPECT_EQ(ReadFileText(target / "docs/manual.txt"), big);
    EXPECT_EQ(ReadFileText(target / "docs/deep/er/note.txt"), "deep");
    EXPECT_NE(fs::status(target / "Catalog 2024.exe").permissions() & fs::perms::owner_exec, fs::perms::none);
}

struct NameCase {
    const char* fileName;
    std::vector<std::string> archived;  // players placed in the archive
    const char* folder;                 // expected target folder
    const char* started;                // player expected to start, or nullptr
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.fileName; }

class StubNameTest : public StubTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(StubNameTest, FolderAndPlayerFollowTheFileName) {
    const NameCase& c = GetParam();
    std::vector<std::pair<std::string, std::string>> files = {{"readme.txt", "hello"}};
    for (const auto& p : c.archived) files.emplace_back(p, kPlayer);
    const fs::path publication = Publish(c.fileName, Content(files));

    const ProcessResult r = Run(publication);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const fs::path target = medium_ / c.folder;
    EXPECT_EQ(ReadFileText(target / "readme.txt"), "hello");
    if (c.started) {
        const auto record = AwaitRecord();
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(*record, Lines({target.string(), (target / c.started).string(), "0"}));
    } else {
        ExpectNothingStarted();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, StubNameTest,
    ::testing::Values(NameCase{"Manual.exe", {"Manual.exe"}, "Manual", "Manual.exe"},
                      NameCase{"Manual.EXE", {"Manual.exe", "Manual.EXE", ".exe"}, "Manual.EXE_dir", nullptr},
                      NameCase{"a.exe.exe", {"a.exe", "a.exe.exe"}, "a", "a.exe"},
                      NameCase{"Orphan.exe", {"Other.exe"}, "Orphan", nullptr},
                      NameCase{"Tax.exemptions 2024.exe", {"Tax.exemptions 2024.exe", "Tax.exe"}, "Tax.exemptions 2024",
                               "Tax.exemptions 2024.exe"}),
    [](const auto& testCase) { return "case" + std::to_string(testCase.index); });

// The processes running the given program file (the kernel's link to their program).
std::vector<int> ProcessesOf(const fs::path& program) {
    std::vector<int> pids;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
        const std::string pid = e.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        const fs::path exe = fs::read_symlink(e.path() / "exe", ec);
        if (!ec && exe == program) pids.push_back(std::stoi(pid));
    }
    return pids;
}

// ".exe", "..exe", "...exe", ". .exe" leave no folder name: the program's own folder or its
// parent would be unpacked over, and "..exe" would start itself again and again. The run ends
// with the error line; nothing is written, nothing started, and no copy of it runs afterwards.
TEST_F(StubTest, ANameThatLeavesNoFolderNameNeverStartsItself) {
    // The player in the archive bears each of the names, as the program itself would be found.
    const auto content = Content({{".exe", kPlayer}, {"..exe", kPlayer}, {"...exe", kPlayer}, {". .exe", kPlayer},
                                  {"autorun.inf", "[autorun]"}, {"notes.txt", "from the archive"}});
    WriteFileText(medium_ / "autorun.inf", "the user's own");
    WriteFileText(medium_ / "notes.txt", "the user's notes");
    for (const char* fileName : {".exe", "..exe", "...exe", ". .exe"}) {
        const fs::path publication = Publish(fileName, content);
        const auto before = Snapshot(dir_.path());
        const ProcessResult r = Run(publication);
        EXPECT_EQ(r.exitCode, 1) << fileName;
        EXPECT_EQ(r.err, std::string("Anwendungsfehler: The program's name \"") + fileName +
                             "\" leaves no name for the folder to unpack into\n");
        ExpectNothingStarted();
        EXPECT_TRUE(ProcessesOf(publication).empty()) << fileName;
        EXPECT_EQ(Snapshot(dir_.path()), before) << fileName;
        fs::remove(publication);
    }
}

TEST_F(StubTest, ADocumentAsPlayerGoesToTheDesktopOpener) {
    const fs::path publication = Publish("Brochure.exe", Content({{"Brochure.exe", "%PDF-1.4 not a program"}}));
    const ProcessResult r = Run(publication);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const auto record = AwaitRecord();
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(*record, Lines({"xdg-open", "1", (medium_ / "Brochure/Brochure.exe").string()}));
}

// A folder without the record (unpacked by an older publication's stub) is unpacked over, as
// it always was.
TEST_F(StubTest, WithoutARecordASecondRunUnpacksOverTheFirst) {
    const auto content = Content({{"Guide.exe", kPlayer}, {"autorun.inf", "[autorun]"}, {"docs/a.txt", "original"}});
    const fs::path publication = Publish("Guide.exe", content);
    ASSERT_EQ(Run(publication).exitCode, 0);
    ASSERT_TRUE(AwaitRecord().has_value());

    const fs::path target = medium_ / "Guide";
    WriteFileText(target / "docs/a.txt", "changed by the user");
    WriteFileText(target / "autorun.inf", "put back");
    WriteFileText(target / "extra.txt", "kept");
    fs::remove(target / "Guide.exe");
    ASSERT_TRUE(fs::remove(target / ".yarvstub.record"));

    const ProcessResult r = Run(publication);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(AwaitRecord().has_value());
    EXPECT_EQ(ReadFileText(target / "docs/a.txt"), "original");
    EXPECT_EQ(ReadFileText(target / "extra.txt"), "kept");
    EXPECT_FALSE(fs::exists(target / "autorun.inf"));
    EXPECT_TRUE(fs::exists(target / "Guide.exe"));
}

// A name that could lead outside the target folder, or an entry that is a link, ends the run
// before anything is written, naming the entry; nothing is started.
struct RefusedCase {
    stubtest::ZipItem refused;
    const char* why;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << '"' << c.refused.name << '"'; }

class StubRefusedTest : public StubTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(StubRefusedTest, ARefusedEntryEndsTheRunBeforeAnythingIsWritten) {
    const std::string program = Program();
    const fs::path outside = dir_ / "outside";
    const stubtest::ZipItem& refused = GetParam().refused;
    const fs::path publication = PublishBytes(
        "Tampered.exe", program + stubtest::BuildZip({stubtest::Stored("Tampered.exe", kPlayer),
                                                      stubtest::Stored("good.txt", "good"), refused,
                                                      stubtest::Deflated("sub/fine.txt", "fine")},
                                                     program.size()));
    const ProcessResult r = Run(publication);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Anwendungsfehler: Cannot unpack \"" + refused.name + "\": " + GetParam().why + "\n");
    EXPECT_EQ(r.out, "");
    ExpectNothingStarted();
    EXPECT_TRUE(fs::is_empty(medium_ / "Tampered"));
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_EQ(Tree(dir_.path()), (std::vector<std::string>{"bin", "bin/xdg-open", "medium", "medium/Tampered",
                                                    "medium/Tampered.exe"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StubRefusedTest,
    ::testing::Values(RefusedCase{stubtest::Stored("../escape.txt", "x"), "its name is refused"},
                      RefusedCase{stubtest::Stored("../../escape2.txt", "x"), "its name is refused"},
                      RefusedCase{stubtest::Stored("/tmp/absolute.txt", "x"), "its name is refused"},
                      RefusedCase{stubtest::Stored("C:/drive.txt", "x"), "its name is refused"},
                      RefusedCase{stubtest::Stored("C:\\windows.txt", "x"), "its name is refused"},
                      RefusedCase{stubtest::Stored("sub\\..\\..\\back.txt", "x"), "its name is refused"},
                      RefusedCase{stubtest::Stored("docs/../../up.txt", "x"), "its name is refused"},
                      RefusedCase{stubtest::Stored(".yarvstub.record", "x"), "its name is reserved"},
                      RefusedCase{stubtest::Stored("docs/.yarvstub-7.part", "x"), "its name is reserved"},
                      RefusedCase{stubtest::Symlink("link", "../outside"), "it is a symbolic link"},
                      RefusedCase{stubtest::Symlink("Tampered.exe", "/bin/sh"), "it is a symbolic link"}),
    [](const auto& testCase) { return "case" + std::to_string(testCase.index); });

TEST_F(StubTest, AControlCharacterInARefusedNameIsShownAsAQuestionMark) {
    const std::string program = Program();
    const fs::path publication = PublishBytes(
        "Odd.exe", program + stubtest::BuildZip({stubtest::Stored("../a\nb\x1b[2J.txt", "x")}, program.size()));
    const ProcessResult r = Run(publication);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Anwendungsfehler: Cannot unpack \"../a?b?[2J.txt\": its name is refused\n");
}

// Any entry that cannot be unpacked whole ends the run with the error line naming it: no part
// file is left, the entry's file is not there, and the player (unpacked before it) is not started.
struct DamagedCase {
    const char* what;
    std::function<stubtest::ZipItem()> make;
    const char* why;
};

void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.what; }

class StubDamagedTest : public StubTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(StubDamagedTest, ADamagedEntryEndsTheRunAndStartsNothing) {
    const std::string program = Program();
    const stubtest::ZipItem damaged = GetParam().make();
    const fs::path publication =
        PublishBytes("Damaged.exe", program + stubtest::BuildZip({stubtest::Stored("Damaged.exe", kPlayer),
                                                                  stubtest::Stored("docs/ok.txt", "ok"), damaged,
                                                                  stubtest::Stored("after.txt", "after")},
                                                                 program.size()));
    const ProcessResult r = Run(publication);
    EXPECT_EQ(r.exitCode, 1) << GetParam().what;
    EXPECT_EQ(r.err, "Anwendungsfehler: Cannot unpack \"" + damaged.name + "\": " + GetParam().why + "\n");
    ExpectNothingStarted();
    // What came before stays; nothing of the damaged entry, nothing after it, no part file.
    EXPECT_EQ(Tree(medium_ / "Damaged"),
              (std::vector<std::string>{".yarvstub.record", "Damaged.exe", "docs", "docs/ok.txt"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StubDamagedTest,
    ::testing::Values(
        DamagedCase{"stored, wrong CRC",
                    [] {
                        auto item = stubtest::Stored("docs/bad.txt", "content");
                        item.crc = 0xDEADBEEF;
                        return item;
                    },
                    "CRC error"},
        DamagedCase{"deflated, wrong CRC",
                    [] {
                        auto item = stubtest::Deflated("docs/bad.bin", std::string(2000000, 'b'));
                        item.crc = 1;
                        return item;
                    },
                    "CRC error"},
        DamagedCase{"deflated, size too small",
                    [] {
                        auto item = stubtest::Deflated("short.txt", std::string(100000, 's'));
                        item.uncompressedSize = 5;
                        return item;
                    },
                    "Invalid compressed data"},
        DamagedCase{"unknown method",
                    [] {
                        auto item = stubtest::Stored("method.txt", "abc");
                        item.method = 14;
                        return item;
                    },
                    "Unsupported compression method"},
        DamagedCase{"encrypted",
                    [] {
                        auto item = stubtest::Stored("secret.txt", "abc");
                        item.flags = 1;
                        return item;
                    },
                    "Encrypted entries are not supported"},
        DamagedCase{"the player itself",
                    [] {
                        auto item = stubtest::Stored("Damaged.exe", std::string(kPlayer) + "# later version\n");
                        item.crc = 2;
                        return item;
                    },
                    "CRC error"}),
    [](const auto& testCase) {
        std::string n = testCase.param.what;
        for (auto& c : n)
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    });

struct BrokenCase {
    const char* what;
    std::function<std::string(const std::string& program, const std::string& publication)> make;
    const char* message;
};

void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.what; }

class StubBrokenTest : public StubTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(StubBrokenTest, ReportsOneErrorLineAndStartsNothing) {
    const auto content = Content({{"Broken.exe", kPlayer}, {"docs/a.txt", std::string(20000, 'a')}});
    const std::string good = ReadFileText(Publish("Broken.exe", content));
    fs::remove_all(medium_);
    fs::create_directories(medium_);
    const fs::path publication = PublishBytes("Broken.exe", GetParam().make(Program(), good));

    const ProcessResult r = Run(publication);
    EXPECT_EQ(r.exitCode, 1) << GetParam().what;
    EXPECT_EQ(r.err, std::string("Anwendungsfehler: ") + GetParam().message + "\n") << GetParam().what;
    EXPECT_EQ(r.out, "");
    // Nothing was unpacked.
    EXPECT_TRUE(fs::is_empty(medium_ / "Broken")) << GetParam().what;
    ExpectNothingStarted();
}

std::string RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(gen());
    return s;
}

uint16_t Get16(const std::string& s, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
}
uint32_t Get32(const std::string& s, size_t at) { return Get16(s, at) | static_cast<uint32_t>(Get16(s, at + 2)) << 16; }
void Set32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

const char* const kNotZip = "Invalid file - not a PKZip file";

INSTANTIATE_TEST_SUITE_P(
    Cases, StubBrokenTest,
    ::testing::Values(
        BrokenCase{"stub without archive", [](const std::string& p, const std::string&) { return p; }, kNotZip},
        BrokenCase{"cut after the stub", [](const std::string& p, const std::string& g) { return g.substr(0, p.size() + 100); },
                   kNotZip},
        BrokenCase{"cut in the directory", [](const std::string&, const std::string& g) { return g.substr(0, g.size() - 60); },
                   kNotZip},
        BrokenCase{"last byte missing", [](const std::string&, const std::string& g) { return g.substr(0, g.size() - 1); },
                   kNotZip},
        BrokenCase{"garbage after the stub",
                   [](const std::string& p, const std::string&) { return p + RandomBytes(300000, 5); }, kNotZip},
        BrokenCase{"garbage ending in an end record",
                   [](const std::string& p, const std::string&) {
                       std::string end("PK\x05\x06\0\0\0\0\x01\0\x01\0\x2e\0\0\0\0\0\0\0\0\0", 22);
                       return p + RandomBytes(5000, 6) + end;
                   },
                   kNotZip},
        BrokenCase{"offsets not fixed",
                   [](const std::string& p, const std::string& g) {
                       // The end record as zip wrote it, counting from the archive's own start.
                       std::string s = g;
                       const size_t end = s.size() - 22;
                       Set32(s, end + 16, Get32(s, end + 16) - static_cast<uint32_t>(p.size()));
                       return s;
                   },
                   kNotZip},
        BrokenCase{"damaged directory",
                   [](const std::string&, const std::string& g) {
                       std::string s = g;
                       const size_t first = Get32(s, s.size() - 22 + 16);
                       const size_t second = first + 46 + Get16(s, first + 28) + Get16(s, first + 30) + Get16(s, first + 32);
                       s[second + 1] = 'X';
                       return s;
                   },
                   "Invalid file - the archive is damaged"}),
    [](const auto& testCase) {
        std::string n = testCase.param.what;
        for (auto& c : n)
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    });

// A target folder that cannot be made ends the run with the error line naming the folder and the
// system's reason, exit code 1; nothing is unpacked and nothing is started. A file of the folder's
// name in the way; a folder the user may not write into (a read-only medium): as root the run
// drops to the user nobody, for whom the folder is read-only.
TEST_F(StubTest, ATargetFolderThatCannotBeMadeEndsWithItsError) {
    const fs::path publication = Publish("Blocked.exe", Content({{"Blocked.exe", kPlayer}}));
    const fs::path target = medium_ / "Blocked";
    WriteFileText(target, "not a folder");
    ProcessResult r = Run(publication);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err, "Anwendungsfehler: Cannot create the target folder \"" + target.string() + "\": File exists\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFileText(target), "not a folder");
    ExpectNothingStarted();

    fs::remove(target);
    std::vector<std::string> argv = {publication.string()};
    if (geteuid() == 0) {
        argv.insert(argv.begin(), {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
        fs::permissions(dir_.path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
        fs::permissions(publication, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    }
    fs::permissions(medium_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                 fs::perms::others_exec);
    r = RunWith(argv);
    fs::permissions(medium_, fs::perms::owner_all);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err, "Anwendungsfehler: Cannot create the target folder \"" + target.string() +
                         "\": Permission denied\n");
    EXPECT_FALSE(fs::exists(target));
    ExpectNothingStarted();
}

// The target folder on a file system too small for an entry (a 3 MB tmpfs in a private mount
// namespace, a 6 MB entry): the write fails, the run ends with the error line naming the entry
// and the system's reason, no part file is left and the player is not started.
TEST_F(StubTest, AFullDiskEndsTheRunNamingTheEntry) {
    const std::string program = Program();
    const fs::path publication = PublishBytes(
        "Full.exe", program + stubtest::BuildZip({stubtest::Stored("Full.exe", kPlayer),
                                                  stubtest::Stored("docs/small.txt", "small"),
                                                  stubtest::Stored("media/film.bin", RandomBytes(6u << 20, 9))},
                                                 program.size()));
    const fs::path target = medium_ / "Full";
    fs::create_directories(target);
    // The tmpfs lives as long as the namespace, so the folder is listed from inside it.
    const char* const script =
        "mount -t tmpfs -o size=3m tmpfs \"$1\" || exit 97\n"
        "echo mounted\n"
        "\"$2\"\n"
        "echo \"exit $?\"\n"
        "cd \"$1\" && find . -mindepth 1 | sort\n";
    const ProcessResult r =
        RunWith({"unshare", "-m", "--propagation", "private", "sh", "-c", script, "sh", target.string(),
                 publication.string()});
    if (r.out.rfind("mounted\n", 0) != 0) GTEST_SKIP() << "no private tmpfs can be mounted here: " << r.err;

    EXPECT_EQ(r.out, Lines({"mounted", "exit 1", "./.yarvstub.record", "./Full.exe", "./docs", "./docs/small.txt",
                            "./media"}));
    EXPECT_EQ(r.err, "Anwendungsfehler: Cannot unpack \"media/film.bin\": Error writing the file: "
                     "No space left on device\n");
    ExpectNothingStarted();
}

}  // namespace

namespace {

// Every file below the folder with its content, links listed as "-> target".
std::vector<std::string> Snapshot(const fs::path& root) {
    std::vector<std::string> lines;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string name = e.path().lexically_relative(root).string();
        if (e.is_symlink()) lines.push_back(name + " -> " + fs::read_symlink(e.path()).string());
        else if (e.is_regular_file()) lines.push_back(name + ": " + ReadFileText(e.path()));
        else lines.push_back(name + "/");
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

}  // namespace

// Links that someone planted in the target folder before the run are never written through: an
// entry whose folder is a link (at any level) cannot be unpacked, which ends the run naming it;
// nothing is started. A file link in place of an entry is replaced by the entry itself.
TEST_F(StubTest, PlantedFolderLinksAreNeverWrittenThrough) {
    const fs::path elsewhere = dir_ / "elsewhere";
    fs::create_directories(elsewhere / "deep");
    WriteFileText(elsewhere / "keep.txt", "untouched");
    WriteFileText(elsewhere / "deep/one.txt", "old one");
    const auto before = Snapshot(elsewhere);
    const fs::path target = medium_ / "Linked";
    const std::string program = Program();
    auto publish = [&](const std::vector<stubtest::ZipItem>& items) {
        return PublishBytes("Linked.exe", program + stubtest::BuildZip(items, program.size()));
    };

    struct Case {
        const char* link;                      // planted below the target
        std::vector<stubtest::ZipItem> items;  // the entry through the link comes last
    };
    const std::vector<Case> cases = {
        {"chapters", {stubtest::Stored("Linked.exe", kPlayer), stubtest::Stored("chapters/keep.txt", "replaced?")}},
        {"parts/deep", {stubtest::Stored("Linked.exe", kPlayer), stubtest::Stored("parts/two.txt", "two"),
                        stubtest::Stored("parts/deep/one.txt", "deep one")}},
        {"docs", {stubtest::Stored("Linked.exe", kPlayer), stubtest::Stored("docs/", "")}},
    };
    for (const Case& c : cases) {
        fs::remove_all(target);
        fs::create_directories((target / c.link).parent_path());
        fs::create_directory_symlink(elsewhere, target / c.link);
        const ProcessResult r = Run(publish(c.items));
        EXPECT_EQ(r.exitCode, 1) << c.link;
        EXPECT_EQ(r.err, "Anwendungsfehler: Cannot unpack \"" + c.items.back().name + "\": " +
                             (c.items.back().name.back() == '/' ? "the folder" : "its folder") +
                             " cannot be used: a folder on the way is a symbolic link or no folder\n");
        ExpectNothingStarted();
        EXPECT_EQ(Snapshot(elsewhere), before) << c.link;
        EXPECT_TRUE(fs::is_symlink(target / c.link));
    }

    fs::remove_all(target);
    fs::create_directories(target);
    fs::create_symlink(elsewhere / "keep.txt", target / "intro.txt");
    const ProcessResult r = Run(publish({stubtest::Stored("Linked.exe", kPlayer), stubtest::Stored("intro.txt", "intro")}));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(AwaitRecord().has_value());
    EXPECT_EQ(Snapshot(elsewhere), before);
    EXPECT_FALSE(fs::is_symlink(target / "intro.txt"));
    EXPECT_EQ(ReadFileText(target / "intro.txt"), "intro");
}

// A target folder that is itself a link ends the run with the error line before anything is
// written, wherever the link points (an existing folder or nowhere).
TEST_F(StubTest, TargetFolderThatIsALinkEndsWithAnError) {
    const fs::path elsewhere = dir_ / "elsewhere";
    fs::create_directories(elsewhere);
    WriteFileText(elsewhere / "Pointed.exe", "#!/bin/sh\necho planted > \"$STUB_RECORD\"\n");
    const auto before = Snapshot(elsewhere);
    const fs::path publication =
        Publish("Pointed.exe", Content({{"Pointed.exe", kPlayer}, {"autorun.inf", "[autorun]"}, {"a.txt", "a"}}));

    for (const fs::path& destination : {elsewhere, dir_ / "nowhere"}) {
        const fs::path target = medium_ / "Pointed";
        fs::remove(target);
        fs::create_directory_symlink(destination, target);
        const ProcessResult r = Run(publication);
        EXPECT_EQ(r.exitCode, 1) << destination;
        EXPECT_EQ(r.err, "Anwendungsfehler: The target folder is a symbolic link: " + target.string() + "\n");
        EXPECT_EQ(r.out, "");
        ExpectNothingStarted();
        EXPECT_EQ(Snapshot(elsewhere), before);
        EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
        EXPECT_TRUE(fs::is_symlink(target));
    }
}

// Tens of MB through the built stub, unpacked twice over itself: every byte as in the source,
// the folder walk (no link anywhere) costs nothing in correctness at this size. Between the runs
// the user removes a file; the second run brings it back.
TEST_F(StubTest, LargePublicationUnpacksTwiceByteForByte) {
    std::mt19937 gen(17);
    std::string noise(14u << 20, '\0');
    for (auto& c : noise) c = static_cast<char>(gen());
    std::string text;
    for (int i = 0; text.size() < (12u << 20); ++i) text += "Kapitel " + std::to_string(i) + " - Seite " + std::to_string(i % 97) + "\n";
    const auto content = Content({{"Large.exe", kPlayer},
                                  {"media/deep/er/film.bin", noise},
                                  {"docs/handbook.txt", text},
                                  {"docs/small.txt", "small"}});
    const fs::path publication = Publish("Large.exe", content);
    const fs::path target = medium_ / "Large";
    for (int run = 0; run < 2; ++run) {
        const ProcessResult r = Run(publication);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ASSERT_TRUE(AwaitRecord().has_value()) << run;
        auto unpacked = Tree(target);
        ASSERT_EQ(unpacked.front(), ".yarvstub.record");
        unpacked.erase(unpacked.begin());
        ASSERT_EQ(unpacked, Tree(content)) << run;
        for (const auto& e : fs::recursive_directory_iterator(content)) {
            if (!e.is_regular_file()) continue;
            const fs::path relative = e.path().lexically_relative(content);
            EXPECT_TRUE(ReadFileText(target / relative) == ReadFileText(e.path())) << relative << " run " << run;
        }
        fs::remove(target / "docs/handbook.txt");
    }
}

// A process id that is no running process any more: a child that has ended and was waited for.
unsigned long EndedProcessId() {
    const int pid = testsupport::ForkChild([] { return 0; });
    EXPECT_EQ(testsupport::WaitChild(pid), 0);
    return static_cast<unsigned long>(pid);
}

// A process that has ended but was not waited for yet (a zombie): its id still answers.
class TZombie {
public:
    TZombie() : pid_(testsupport::ForkChild([] { return 0; })) {
        // Ended once /proc says so; not reaped until the object goes.
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < end && State() != 'Z') std::this_thread::sleep_for(5ms);
    }
    ~TZombie() { testsupport::WaitChild(pid_); }
    TZombie(const TZombie&) = delete;
    TZombie& operator=(const TZombie&) = delete;
    unsigned long Pid() const { return static_cast<unsigned long>(pid_); }
    char State() const {
        const std::string stat = ReadFileText("/proc/" + std::to_string(pid_) + "/stat");
        const auto close = stat.rfind(')');
        return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
    }

private:
    int pid_;
};

// A part file being written: held open with its lock, as a running start holds it.
class TLockedPart {
public:
    explicit TLockedPart(const fs::path& file) : fd_(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {
        EXPECT_GE(fd_, 0) << file;
        EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0) << file;
    }
    ~TLockedPart() { ::close(fd_); }
    TLockedPart(const TLockedPart&) = delete;
    TLockedPart& operator=(const TLockedPart&) = delete;

private:
    int fd_;
};

// Runs killed while writing left part files in the target folder and in the entries' folders:
// each start removes those no run is writing before it unpacks beside them, also where it has
// nothing to write, and the unpacked files are whole and byte for byte the source. The process id
// in a name says nothing: a part file named after an ended process, a zombie not yet waited for
// or a running process (an id taken again) goes unless its lock is held. Part files being
// written (locked) and the user's own files stay.
TEST_F(StubTest, PartFilesOfEndedRunsAreRemovedAndThoseBeingWrittenKept) {
    std::mt19937 gen(23);
    std::string noise(16u << 20, '\0');
    for (auto& c : noise) c = static_cast<char>(gen());
    std::string text;
    for (int i = 0; text.size() < (10u << 20); ++i) text += "Abschnitt " + std::to_string(i) + "\n";
    const auto content = Content({{"Parts.exe", kPlayer},
                                  {"Parts.qrf", noise},
                                  {"docs/handbook.txt", text},
                                  {"media/deep/clip.bin", noise.substr(0, 3u << 20)}});
    const fs::path publication = Publish("Parts.exe", content);
    const fs::path target = medium_ / "Parts";
    const TZombie zombie;
    ASSERT_EQ(zombie.State(), 'Z');
    const std::string ended = std::to_string(EndedProcessId());
    const std::string dead = std::to_string(zombie.Pid());
    const std::string running = std::to_string(getpid());
    const std::vector<std::string> leftovers = {".yarvstub-" + ended + ".part", ".yarvstub-" + ended + ".record.part",
                                                "docs/.yarvstub-" + dead + ".part",
                                                "media/deep/.yarvstub-" + running + ".part",
                                                ".yarvstub-" + dead + ".record.part"};
    const std::vector<std::string> written = {"docs/.yarvstub-" + running + ".part",
                                              ".yarvstub-" + running + ".record.part"};
    const std::vector<std::string> users = {"docs/notes.part", ".yarvstub-.part", ".yarvstub-" + ended + ".part.txt"};

    for (int run = 0; run < 2; ++run) {
        // The second start finds every file as it unpacked it and writes nothing.
        for (const auto& name : leftovers) WriteFileText(target / name, noise.substr(0, 1u << 20));
        for (const auto& name : written) WriteFileText(target / name, "written " + name);
        for (const auto& name : users) WriteFileText(target / name, "kept " + name);
        std::vector<std::unique_ptr<TLockedPart>> locks;
        for (const auto& name : written) locks.push_back(std::make_unique<TLockedPart>(target / name));
        const ProcessResult r = Run(publication);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ASSERT_TRUE(AwaitRecord().has_value()) << run;
        for (const auto& name : leftovers) EXPECT_FALSE(fs::exists(target / name)) << name << " run " << run;
        for (const auto& name : written) EXPECT_EQ(ReadFileText(target / name), "written " + name) << run;
        for (const auto& name : users) EXPECT_EQ(ReadFileText(target / name), "kept " + name) << run;
        for (const auto& e : fs::recursive_directory_iterator(content)) {
            if (!e.is_regular_file()) continue;
            const fs::path relative = e.path().lexically_relative(content);
            EXPECT_TRUE(ReadFileText(target / relative) == ReadFileText(e.path())) << relative << " run " << run;
        }
        auto unpacked = Tree(target);
        for (const auto& name : written) std::erase(unpacked, name);
        for (const auto& name : users) std::erase(unpacked, name);
        EXPECT_EQ(unpacked.front(), ".yarvstub.record");
        unpacked.erase(unpacked.begin());
        EXPECT_EQ(unpacked, Tree(content)) << run;
    }
}

// The files of the folder whose names say they are the end user's changed copies of `stem`.
std::vector<std::string> AsideCopies(const fs::path& folder, const std::string& stem, const std::string& ext) {
    const std::regex aside(stem + R"( \(edited \d{4}-\d{2}-\d{2} \d{2}\.\d{2}\.\d{2}(, \d+)?\))" + ext);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        if (std::regex_match(e.path().filename().string(), aside)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The tables of a data file, as the database engine is told them.
const TDbLayout kStubTestLayout{{"tblSetting", "SettingName", "Setting", "SettingBlob", 100},
                                {"tblData", "ID", "Val", "idx", 500}};

// A data file opened by the database engine in another process, as the reader opens it: for
// writing (exclusive) it is not replaced, only read (shared) it is. Released when the object goes.
class TEngineHolder {
public:
    TEngineHolder(const fs::path& file, TDbOpenMode mode, const fs::path& ready) {
        pid_ = testsupport::ForkChild([&] {
            auto db = TDbDatabase::Open(file.string(), "StubTestHolder", "stub test key", mode, kStubTestLayout);
            WriteFileText(ready, "open");
            for (;;) pause();
            return 0;
        });
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (!fs::exists(ready) && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
    }
    ~TEngineHolder() {
        kill(pid_, SIGKILL);
        testsupport::WaitChild(pid_);
    }
    TEngineHolder(const TEngineHolder&) = delete;
    TEngineHolder& operator=(const TEngineHolder&) = delete;

private:
    int pid_ = -1;
};

TEST_F(StubTest, ADataFileTheEngineHoldsForWritingIsNotReplaced) {
    const fs::path first = dir_ / "first.qrf";
    const fs::path second = dir_ / "second.qrf";
    TDbDatabase::Create(first.string(), "StubTestFirst", "stub test key", kStubTestLayout);
    TDbDatabase::Create(second.string(), "StubTestSecond", "stub test key", kStubTestLayout);
    ASSERT_NE(ReadFileText(first), ReadFileText(second));
    const fs::path target = medium_ / "Notes";
    const fs::path data = target / "Notes.qrf";
    ASSERT_EQ(Run(Publish("Notes.exe", Content({{"Notes.exe", kPlayer}, {"Notes.qrf", ReadFileText(first)}}))).exitCode, 0);
    ASSERT_TRUE(AwaitRecord().has_value());
    const fs::path republished = Publish("Notes.exe", Content({{"Notes.exe", kPlayer}, {"Notes.qrf", ReadFileText(second)},
                                                               {"new.txt", "new"}}));
    {
        TEngineHolder reader(data, TDbOpenMode::Exclusive, dir_ / "exclusive.ready");
        ASSERT_TRUE(fs::exists(dir_ / "exclusive.ready"));
        const auto before = Snapshot(target);
        const ProcessResult r = Run(republished);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "Anwendungsfehler: The data file \"Notes.qrf\" is open for writing in a reader and is not "
                         "replaced; close the reader and start the publication again\n");
        ExpectNothingStarted();
        EXPECT_TRUE(Snapshot(target) == before);
    }
    {
        TEngineHolder reader(data, TDbOpenMode::ReadOnlyShared, dir_ / "shared.ready");
        ASSERT_TRUE(fs::exists(dir_ / "shared.ready"));
        const ProcessResult r = Run(republished);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(AwaitRecord().has_value());
        EXPECT_TRUE(ReadFileText(data) == ReadFileText(second));
        EXPECT_EQ(ReadFileText(target / "new.txt"), "new");
    }
}

// A file the record does not know (the user made it, or the record cannot be read) is the end
// user's: it is kept aside unless it already holds the entry. Nothing is lost either way.
TEST_F(StubTest, FilesTheRecordDoesNotKnowAreKeptAsideUnlessTheyHoldTheEntry) {
    const fs::path target = medium_ / "Known";
    ASSERT_EQ(Run(Publish("Known.exe", Content({{"Known.exe", kPlayer}, {"a.txt", "a, published"}}))).exitCode, 0);
    ASSERT_TRUE(AwaitRecord().has_value());
    // Files of the names of the next publication's new entries, made by the user meanwhile.
    WriteFileText(target / "b.txt", "b, the user's");
    WriteFileText(target / "c.txt", "c, published");
    const fs::path next = Publish("Known.exe", Content({{"Known.exe", kPlayer}, {"a.txt", "a, published"},
                                                        {"b.txt", "b, published"}, {"c.txt", "c, published"}}));
    ASSERT_EQ(Run(next).exitCode, 0);
    ASSERT_TRUE(AwaitRecord().has_value());
    EXPECT_EQ(ReadFileText(target / "b.txt"), "b, published");
    ASSERT_EQ(AsideCopies(target, "b", ".txt").size(), 1u);
    EXPECT_EQ(ReadFileText(target / AsideCopies(target, "b", ".txt")[0]), "b, the user's");
    EXPECT_TRUE(AsideCopies(target, "c", ".txt").empty());
    EXPECT_EQ(ReadFileText(target / "c.txt"), "c, published");

    // A record that cannot be read knows no file: the changed one goes aside, the others stay.
    WriteFileText(target / "a.txt", "a, the user's");
    WriteFileText(target / ".yarvstub.record", "yarvstub record 1\nnot a line of it\n");
    const ProcessResult r = Run(next);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(AwaitRecord().has_value());
    EXPECT_EQ(ReadFileText(target / "a.txt"), "a, published");
    ASSERT_EQ(AsideCopies(target, "a", ".txt").size(), 1u);
    EXPECT_EQ(ReadFileText(target / AsideCopies(target, "a", ".txt")[0]), "a, the user's");
    EXPECT_EQ(AsideCopies(target, "b", ".txt").size(), 1u);
    EXPECT_TRUE(AsideCopies(target, "c", ".txt").empty());
}

// A run that fails after it replaced files still records what it wrote: the next start of the
// mended publication keeps the stub's own files, and the user's copy stays where it was put.
TEST_F(StubTest, AFailedRunStillRecordsWhatItWrote) {
    const std::string program = Program();
    auto publish = [&](std::vector<stubtest::ZipItem> items) {
        return PublishBytes("Mended.exe", program + stubtest::BuildZip(items, program.size()));
    };
    const fs::path target = medium_ / "Mended";
    ASSERT_EQ(Run(publish({stubtest::Stored("Mended.exe", kPlayer), stubtest::Stored("Mended.qrf", "first")})).exitCode, 0);
    ASSERT_TRUE(AwaitRecord().has_value());
    WriteFileText(target / "Mended.qrf", "the user's markups");

    stubtest::ZipItem damaged = stubtest::Stored("docs/later.txt", "later");
    damaged.crc = 7;
    const ProcessResult failed =
        Run(publish({stubtest::Stored("Mended.exe", kPlayer), stubtest::Stored("Mended.qrf", "second"), damaged}));
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.err, "Anwendungsfehler: Cannot unpack \"docs/later.txt\": CRC error\n");
    ExpectNothingStarted();
    EXPECT_EQ(ReadFileText(target / "Mended.qrf"), "second");
    ASSERT_EQ(AsideCopies(target, "Mended", ".qrf").size(), 1u);

    const ProcessResult mended = Run(publish({stubtest::Stored("Mended.exe", kPlayer), stubtest::Stored("Mended.qrf", "second"),
                                              stubtest::Stored("docs/later.txt", "later")}));
    EXPECT_EQ(mended.exitCode, 0) << mended.err;
    EXPECT_TRUE(AwaitRecord().has_value());
    EXPECT_EQ(ReadFileText(target / "Mended.qrf"), "second");
    const auto aside = AsideCopies(target, "Mended", ".qrf");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadFileText(target / aside[0]), "the user's markups");
    EXPECT_EQ(ReadFileText(target / "docs/later.txt"), "later");
}

// Every file below the folder whose name says it is a part file or an end user's kept copy.
std::vector<std::string> PartsAndAsideCopies(const fs::path& root) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string name = e.path().filename().string();
        if (name.find(".part") != std::string::npos || name.find(" (edited ") != std::string::npos)
            names.push_back(e.path().lexically_relative(root).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A new version of a publication started over an older one and killed at random moments while
// it unpacks (sometimes started again before the killed one was waited for), then run to the
// end: only the file the end user edited is kept aside, once; every file the killed starts wrote
// counts as the stub's own; no part file is left; every file is the new version's.
TEST_F(StubTest, KilledWhileUpdatingThenStartedAgainKeepsAsideOnlyTheUsersEdit) {
    std::mt19937 gen(31);
    const auto noise = [&gen](std::size_t size) {
        std::string bytes(size, '\0');
        for (auto& c : bytes) c = static_cast<char>(gen());
        return bytes;
    };
    const auto version = [&](int v) {
        std::vector<std::pair<std::string, std::string>> files = {
            {"Update.exe", kPlayer},
            {"Update.qrf", noise(6u << 20)},
            {"big.bin", noise(24u << 20)},
            {"docs/handbook.txt", "version " + std::to_string(v) + "\n" + noise(3u << 20)},
            {"docs/notes.txt", "notes of version " + std::to_string(v)}};
        for (int i = 0; i < 30; ++i)
            files.push_back({"sub/page" + std::to_string(i) + ".txt", noise(40000 + 1000 * static_cast<std::size_t>(i))});
        if (v == 2) files.push_back({"sub/new.txt", "new in version 2"});
        return Content(files);
    };
    const fs::path target = medium_ / "Update";
    ASSERT_EQ(Run(Publish("Update.exe", version(1))).exitCode, 0);
    ASSERT_TRUE(AwaitRecord().has_value());
    WriteFileText(target / "docs" / "notes.txt", "the end user's own notes");
    const fs::path content = version(2);
    const fs::path publication = Publish("Update.exe", content);

    const std::string program = publication.string();
    const std::string recordEnv = "STUB_RECORD=" + (dir_ / "killed-record").string();
    const auto start = [&] {
        return testsupport::ForkChild([&] {
            putenv(const_cast<char*>(recordEnv.c_str()));
            if (chdir(dir_.path().c_str()) != 0) return 98;
            execl(program.c_str(), program.c_str(), nullptr);
            return 97;
        });
    };
    const auto waitFor = [](const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(200us);
    };
    const std::string firstRecord = ReadFileText(target / ".yarvstub.record");
    const std::string newPage = ReadFileText(content / "sub" / "page5.txt");

    // The first start is killed once it replaced some files but before it recorded them.
    int pid = start();
    waitFor([&] { return fs::exists(target / "sub" / "page5.txt") && ReadFileText(target / "sub" / "page5.txt") == newPage; });
    kill(pid, SIGKILL);
    testsupport::WaitChild(pid);
    ASSERT_EQ(ReadFileText(target / "sub" / "page5.txt"), newPage) << "the start was not killed in the middle";
    ASSERT_EQ(ReadFileText(target / ".yarvstub.record"), firstRecord);

    // Then at random moments: while a part file is written in one of the folders, or at once.
    std::vector<int> unreaped;
    const std::vector<fs::path> folders = {target, target / "docs", target / "sub"};
    for (int round = 0; round < 10; ++round) {
        pid = start();
        const fs::path part = folders[gen() % folders.size()] / (".yarvstub-" + std::to_string(pid) + ".part");
        // A start that has nothing more to write there ends meanwhile.
        const auto ended = [pid] {
            const std::string stat = ReadFileText("/proc/" + std::to_string(pid) + "/stat");
            const auto close = stat.rfind(')');
            return close == std::string::npos || (close + 2 < stat.size() && stat[close + 2] == 'Z');
        };
        if (round % 3 != 2) waitFor([&] { return fs::exists(part) || ended(); });
        std::this_thread::sleep_for(std::chrono::microseconds(gen() % 3000));
        kill(pid, SIGKILL);
        // Every other killed start is waited for only after the next one began.
        if (round % 2 == 0) {
            unreaped.push_back(pid);
        } else {
            for (int p : unreaped) testsupport::WaitChild(p);
            unreaped.clear();
            testsupport::WaitChild(pid);
        }
    }
    const ProcessResult r = Run(publication);
    for (int p : unreaped) testsupport::WaitChild(p);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(AwaitRecord().has_value());

    const auto kept = PartsAndAsideCopies(target);
    ASSERT_EQ(kept.size(), 1u) << Lines(kept);
    EXPECT_EQ(AsideCopies(target / "docs", "notes", ".txt").size(), 1u) << Lines(kept);
    EXPECT_EQ(ReadFileText(target / kept[0]), "the end user's own notes");
    auto unpacked = Tree(target);
    std::erase(unpacked, kept[0]);
    ASSERT_EQ(unpacked.front(), ".yarvstub.record");
    unpacked.erase(unpacked.begin());
    EXPECT_EQ(unpacked, Tree(content));
    for (const auto& e : fs::recursive_directory_iterator(content)) {
        if (!e.is_regular_file()) continue;
        const fs::path relative = e.path().lexically_relative(content);
        EXPECT_TRUE(ReadFileText(target / relative) == ReadFileText(e.path())) << relative;
    }
}

// A folder or a link bearing the record's name ends the start before anything is unpacked: the
// run could not record what it wrote.
TEST_F(StubTest, AFolderOrLinkInTheRecordsPlaceEndsTheRunBeforeUnpacking) {
    const fs::path publication = Publish("Blocked.exe", Content({{"Blocked.exe", kPlayer}, {"a.txt", "a"}}));
    const fs::path target = medium_ / "Blocked";
    const fs::path record = target / ".yarvstub.record";
    const fs::path elsewhere = dir_ / "elsewhere.txt";
    WriteFileText(elsewhere, "elsewhere");
    const std::vector<std::function<void()>> blockers = {
        [&] { fs::create_directories(record); },
        [&] { fs::create_symlink(elsewhere, record); },
        [&] { fs::create_symlink(dir_ / "nowhere", record); },
    };
    for (std::size_t i = 0; i < blockers.size(); ++i) {
        SCOPED_TRACE(i);
        fs::remove_all(target);
        fs::create_directories(target);
        blockers[i]();
        const ProcessResult r = Run(publication);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "Anwendungsfehler: The record of the unpacked files \"" + target.string() +
                             "/.yarvstub.record\" is a folder or a link, not a file; remove it and start the "
                             "publication again\n");
        ExpectNothingStarted();
        EXPECT_FALSE(fs::exists(target / "a.txt"));
        EXPECT_EQ(ReadFileText(elsewhere), "elsewhere");
    }
}

// ---------------------------------------------------------------------------------------------
// The rules both stubs share (StubRulesSuite.h), with the built Linux stub.

namespace {

class LinuxStubDriver {
public:
    LinuxStubDriver() {
        WriteFileText(fakeBin_ / "xdg-open", kOpener);
        fs::permissions(fakeBin_ / "xdg-open", fs::perms::owner_all);
    }
    std::string SkipReason() const { return fs::exists(BuiltProgram("yarvstub")) ? "" : "yarvstub is not built"; }
    std::string Player() const { return kPlayer; }
    std::string Stub() const { return ReadFileText(BuiltProgram("yarvstub")); }

    // Zipped with Info-ZIP, the stub in front, the offsets fixed with "zip -A".
    fs::path Publish(const fs::path& content, const std::string&, const fs::path& file) {
        const fs::path zip = dir_ / "publication.zip";
        fs::remove(zip);
        const auto zipped = RunProcess({"zip", "-q", "-r", "-X", zip.string(), "."}, content);
        EXPECT_EQ(zipped.exitCode, 0) << zipped.err;
        WriteFileText(file, Stub() + ReadFileText(zip));
        const auto fixed = RunProcess({"zip", "-q", "-A", file.string()});
        EXPECT_EQ(fixed.exitCode, 0) << fixed.err;
        fs::permissions(file, fs::perms::owner_all);
        return file;
    }

    stubrules::TStubRun Run(const fs::path& publication) {
        const ProcessResult r = RunProcess({publication.string()}, publication.parent_path(),
                                           {"STUB_RECORD=" + record_.string(),
                                            "PATH=" + fakeBin_.string() + ":" + std::getenv("PATH")});
        stubrules::TStubRun run;
        run.exitCode = r.exitCode;
        run.err = r.err;
        return run;
    }

    // The player's record: its folder, its own path, its argument count.
    std::optional<stubrules::TStubStart> AwaitStart(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (fs::exists(record_)) {
                std::istringstream lines(ReadFileText(record_));
                stubrules::TStubStart start;
                std::string folder, program;
                std::getline(lines, folder);
                std::getline(lines, program);
                start.folder = folder;
                start.program = program;
                return start;
            }
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }
    void ForgetStart() { fs::remove(record_); }

private:
    TempDir dir_{"stubdriver"};
    fs::path fakeBin_ = dir_ / "bin";
    fs::path record_ = dir_ / "record";
};

}  // namespace

namespace stubrules {
INSTANTIATE_TYPED_TEST_SUITE_P(Linux, StubRules, LinuxStubDriver);
}
