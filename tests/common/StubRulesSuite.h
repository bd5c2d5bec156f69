#pragma once
// The rules the Linux stub and the Windows stub share, as one typed suite that each side runs
// with its own driver: the Linux stub as a process of its own, the Windows stub under wine.
//
// A driver (default-constructed once per test) offers:
//   std::string SkipReason()                       empty when it can run here
//   std::string Player()                           the bytes of its stand-in player
//   std::string Stub()                             the stub alone
//   fs::path Publish(const fs::path& content, const std::string& name, const fs::path& file)
//       the single-file publication of the folder `content` (player "<name>.exe") as `file`
//   TStubRun Run(const fs::path& publication)      runs it from its folder, bounded in time
//   std::optional<TStubStart> AwaitStart(std::chrono::milliseconds limit)
//       the player's start (its folder and program, as paths of this system), once recorded
//   void ForgetStart()                             before the next run

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "tests/common/TestSupport.h"

namespace stubrules {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct TStubRun {
    int exitCode = -1;
    bool timedOut = false;
    std::string err;
};

struct TStubStart {
    fs::path folder;
    fs::path program;
};

inline std::map<std::string, std::string> FilesBelow(const fs::path& folder) {
    std::map<std::string, std::string> content;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file() && !e.is_symlink())
            content[fs::relative(e.path(), folder).generic_string()] = testsupport::ReadFileText(e.path());
    return content;
}

// The stub's record of what it unpacked, in the target folder.
inline constexpr char kRecordName[] = ".yarvstub.record";

// The files below the target folder without the record, which must be there.
inline std::map<std::string, std::string> UnpackedBelow(const fs::path& target) {
    auto files = FilesBelow(target);
    EXPECT_EQ(files.erase(kRecordName), 1u) << "no record in " << target;
    return files;
}

inline std::string Noise(size_t size, uint32_t seed) {
    std::mt19937 gen(seed);
    std::string data(size, '\0');
    for (auto& c : data) c = static_cast<char>(gen());
    return data;
}

// Holds a data file the way a reader holds it, from a process of its own: with the database
// engine's locks at their places in the file (its pending byte, its reserved byte, its shared
// range): a reader that may write holds all three for writing, a reader that only reads holds a
// shared lock on the shared range. Released when the object goes.
class TReaderLock {
public:
    TReaderLock(const fs::path& file, bool forWriting, const fs::path& ready) {
        pid_ = testsupport::ForkChild([&] {
            const int fd = open(file.c_str(), forWriting ? O_RDWR : O_RDONLY);
            if (fd < 0) return 2;
            const off_t pending = 0x40000000;
            struct Range {
                off_t start;
                off_t length;
            };
            const std::vector<Range> ranges = forWriting ? std::vector<Range>{{pending, 1}, {pending + 1, 1}, {pending + 2, 510}}
                                                         : std::vector<Range>{{pending + 2, 510}};
            for (const Range& r : ranges) {
                struct flock lock = {};
                lock.l_type = forWriting ? F_WRLCK : F_RDLCK;
                lock.l_whence = SEEK_SET;
                lock.l_start = r.start;
                lock.l_len = r.length;
                if (fcntl(fd, F_SETLK, &lock) != 0) return 3;
            }
            testsupport::WriteFileText(ready, "locked");
            for (;;) pause();
        });
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (!fs::exists(ready) && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
        locked_ = fs::exists(ready);
    }
    ~TReaderLock() {
        kill(pid_, SIGKILL);
        testsupport::WaitChild(pid_);
    }
    TReaderLock(const TReaderLock&) = delete;
    TReaderLock& operator=(const TReaderLock&) = delete;
    bool Locked() const { return locked_; }

private:
    int pid_ = -1;
    bool locked_ = false;
};

inline uint32_t Little(const std::string& s, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes; i-- > 0;) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
    return v;
}

// Flips bytes in the middle of the stored data of the entry named `name` ("/" or "\\" as
// separator) in a publication whose offsets count from the start of the file; the stored name,
// or "" when there is no such entry.
inline std::string DamageEntry(const fs::path& publication, const std::string& name) {
    std::string bytes = testsupport::ReadFileText(publication);
    const size_t end = bytes.rfind(std::string("PK\x05\x06", 4));
    if (end == std::string::npos) return {};
    size_t at = Little(bytes, end + 16, 4);
    for (uint32_t i = 0, n = Little(bytes, end + 10, 2); i < n; ++i) {
        const size_t nameLength = Little(bytes, at + 28, 2);
        std::string stored = bytes.substr(at + 46, nameLength);
        std::string slashed = stored;
        for (auto& c : slashed)
            if (c == '\\') c = '/';
        if (slashed == name) {
            const size_t local = Little(bytes, at + 42, 4);
            const size_t data = local + 30 + Little(bytes, local + 26, 2) + Little(bytes, local + 28, 2);
            const size_t size = Little(bytes, at + 20, 4);
            for (size_t k = size / 2; k < size / 2 + 16 && k < size; ++k) bytes[data + k] = static_cast<char>(~bytes[data + k]);
            testsupport::WriteFileText(publication, bytes);
            fs::permissions(publication, fs::perms::owner_all);
            return stored;
        }
        at += 46 + nameLength + Little(bytes, at + 30, 2) + Little(bytes, at + 32, 2);
    }
    return {};
}

template <typename Driver>
class StubRules : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string why = driver_.SkipReason();
        if (!why.empty()) GTEST_SKIP() << why;
        fs::create_directories(medium_);
        medium_ = fs::canonical(medium_);
    }

    // A publication folder as the publish thread leaves it, with the driver's player.
    fs::path Content(const std::string& name) {
        const fs::path folder = dir_ / ("content " + name);
        fs::create_directories(folder / "docs" / "deep");
        testsupport::WriteFileText(folder / (name + ".exe"), driver_.Player());
        std::mt19937 gen(7);
        std::string data(300000, '\0');
        for (auto& c : data) c = static_cast<char>(gen());
        testsupport::WriteFileText(folder / (name + ".qrf"), data);
        testsupport::WriteFileText(folder / "autorun.inf", "[autorun]\r\nopen=" + name + ".exe\r\n");
        std::string text;
        for (int i = 0; i < 5000; ++i) text += "Seite " + std::to_string(i) + " des Katalogs\r\n";
        testsupport::WriteFileText(folder / "docs" / "guide.txt", text);
        testsupport::WriteFileText(folder / "docs" / "deep" / "note.txt", "deep");
        return folder;
    }

    // The run ended by itself with the exit code.
    void ExpectEnded(const TStubRun& run, int exitCode) {
        ASSERT_FALSE(run.timedOut) << "the stub hangs";
        EXPECT_EQ(run.exitCode, exitCode) << run.err;
    }

    void ExpectStartedIn(const fs::path& target, const std::string& name) {
        const auto start = driver_.AwaitStart(60s);
        ASSERT_TRUE(start.has_value()) << "the player was not started";
        EXPECT_EQ(start->folder, target);
        EXPECT_EQ(start->program, target / (name + ".exe"));
    }

    void ExpectNothingStarted() { EXPECT_FALSE(driver_.AwaitStart(2s).has_value()); }

    Driver driver_;
    testsupport::TempDir dir_{"stubrules"};
    fs::path medium_ = dir_ / "medium";  // where the publication lies, as on the user's disk
};

TYPED_TEST_SUITE_P(StubRules);

// Beside itself into a folder of its name, without the autorun file, the player started there;
// a second run unpacks over the first, keeping what the user added and changed and bringing back
// what the user removed.
TYPED_TEST_P(StubRules, UnpacksBesideItselfStartsThePlayerAndUnpacksOverItAgain) {
    const std::string name = "Katalog Ü 2024";
    const fs::path content = this->Content(name);
    const fs::path publication = this->driver_.Publish(content, name, this->medium_ / (name + ".exe"));
    auto expected = FilesBelow(content);
    expected.erase("autorun.inf");
    const fs::path target = this->medium_ / name;

    this->ExpectEnded(this->driver_.Run(publication), 0);
    this->ExpectStartedIn(target, name);
    EXPECT_EQ(UnpackedBelow(target), expected);

    testsupport::WriteFileText(target / "docs" / "guide.txt", "changed by the user");
    testsupport::WriteFileText(target / "extra.txt", "kept");
    fs::remove(target / "docs" / "deep" / "note.txt");
    this->driver_.ForgetStart();
    this->ExpectEnded(this->driver_.Run(publication), 0);
    this->ExpectStartedIn(target, name);
    expected["extra.txt"] = "kept";
    expected["docs/guide.txt"] = "changed by the user";
    EXPECT_EQ(UnpackedBelow(target), expected);
}

TYPED_TEST_P(StubRules, StubWithoutArchiveEndsWithItsErrorAndStartsNothing) {
    const fs::path bare = this->medium_ / "Bare.exe";
    testsupport::WriteFileText(bare, this->driver_.Stub());
    fs::permissions(bare, fs::perms::owner_all);
    const TStubRun run = this->driver_.Run(bare);
    this->ExpectEnded(run, 1);
    EXPECT_NE(run.err.find("Anwendungsfehler: Invalid file - not a PKZip file"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::is_directory(this->medium_ / "Bare"));
    EXPECT_TRUE(fs::is_empty(this->medium_ / "Bare"));
    this->ExpectNothingStarted();
}

// A target folder that cannot be made (here a file of its name is in the way, as good as a
// read-only medium) ends the run with the error line naming the folder and the system's reason;
// the file stays as it is and nothing is started.
TYPED_TEST_P(StubRules, ATargetFolderThatCannotBeMadeEndsWithItsErrorAndStartsNothing) {
    const fs::path content = this->Content("Blocked");
    const fs::path publication = this->driver_.Publish(content, "Blocked", this->medium_ / "Blocked.exe");
    testsupport::WriteFileText(this->medium_ / "Blocked", "not a folder");
    const TStubRun run = this->driver_.Run(publication);
    this->ExpectEnded(run, 1);
    // The folder's path as the stub's system writes it, then the system's own text.
    const std::regex line(R"(Anwendungsfehler: Cannot create the target folder "[^"\n]*/Blocked": [^\n]+\n?)");
    EXPECT_TRUE(std::regex_search(run.err, line)) << run.err;
    EXPECT_EQ(testsupport::ReadFileText(this->medium_ / "Blocked"), "not a folder");
    this->ExpectNothingStarted();
}

// The search for ".exe" is case-sensitive, on Windows too, although its file names are not.
TYPED_TEST_P(StubRules, ANameWithoutLowerCaseExeUnpacksIntoTheDirFolderAndStartsNothing) {
    const fs::path content = this->Content("Manual");
    const fs::path publication = this->driver_.Publish(content, "Manual", this->medium_ / "Manual.EXE");
    this->ExpectEnded(this->driver_.Run(publication), 0);
    auto expected = FilesBelow(content);
    expected.erase("autorun.inf");
    EXPECT_EQ(UnpackedBelow(this->medium_ / "Manual.EXE_dir"), expected);
    this->ExpectNothingStarted();
}

// A folder link planted inside the target folder is never written through: the entries below it
// cannot be unpacked, which ends the run naming the first of them, and nothing is started. A
// target folder that is a link ends the run with the error line.
TYPED_TEST_P(StubRules, PlantedLinksAreNeverWrittenThrough) {
    const std::string name = "Linked";
    const fs::path content = this->Content(name);
    const fs::path publication = this->driver_.Publish(content, name, this->medium_ / (name + ".exe"));
    const fs::path elsewhere = this->dir_ / "elsewhere";
    fs::create_directories(elsewhere);
    testsupport::WriteFileText(elsewhere / "guide.txt", "untouched");
    const std::map<std::string, std::string> untouched = {{"guide.txt", "untouched"}};
    const fs::path target = this->medium_ / name;
    fs::create_directories(target);
    fs::create_directory_symlink(elsewhere, target / "docs");

    TStubRun run = this->driver_.Run(publication);
    this->ExpectEnded(run, 1);
    EXPECT_NE(run.err.find("Anwendungsfehler: Cannot unpack \"docs"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("a folder on the way is a symbolic link or no folder"), std::string::npos) << run.err;
    this->ExpectNothingStarted();
    EXPECT_EQ(FilesBelow(elsewhere), untouched);
    EXPECT_TRUE(fs::is_symlink(target / "docs"));

    fs::remove_all(target);
    fs::create_directory_symlink(elsewhere, target);
    run = this->driver_.Run(publication);
    this->ExpectEnded(run, 1);
    EXPECT_NE(run.err.find("Anwendungsfehler: The target folder is a symbolic link: "), std::string::npos) << run.err;
    EXPECT_EQ(FilesBelow(elsewhere), untouched);
    this->ExpectNothingStarted();
}

// An entry whose data is damaged ends the run with the error line naming it: no part file is
// left, the entry's file is not there and the player is not started.
TYPED_TEST_P(StubRules, ADamagedEntryEndsTheRunNamingItAndStartsNothing) {
    const std::string name = "Damaged";
    const fs::path content = this->Content(name);
    const fs::path publication = this->driver_.Publish(content, name, this->medium_ / (name + ".exe"));
    const std::string stored = DamageEntry(publication, "docs/guide.txt");
    ASSERT_FALSE(stored.empty());

    const TStubRun run = this->driver_.Run(publication);
    this->ExpectEnded(run, 1);
    const std::string line = "Anwendungsfehler: Cannot unpack \"" + stored + "\": ";
    EXPECT_TRUE(run.err.find(line + "CRC error") != std::string::npos ||
                run.err.find(line + "Invalid compressed data") != std::string::npos)
        << run.err;
    this->ExpectNothingStarted();
    const fs::path target = this->medium_ / name;
    EXPECT_FALSE(fs::exists(target / "docs" / "guide.txt"));
    for (const auto& e : fs::recursive_directory_iterator(target))
        EXPECT_EQ(e.path().filename().string().find(".part"), std::string::npos) << e.path();
}

// Every entry below the folder: files with their content, folders and links by name.
inline std::map<std::string, std::string> EverythingBelow(const fs::path& folder) {
    std::map<std::string, std::string> all;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(e.path(), folder).generic_string();
        if (e.is_symlink()) all[name] = "-> " + fs::read_symlink(e.path()).string();
        else if (e.is_regular_file()) all[name] = testsupport::ReadFileText(e.path());
        else all[name] = "/";
    }
    return all;
}

// A name whose part before ".exe" is empty or only dots and blanks names no folder of its own:
// the folder would be the program's own folder or its parent and the player the program itself.
// The run ends with the error line; nothing is written anywhere and nothing is started.
TYPED_TEST_P(StubRules, ANameThatLeavesNoFolderNameWritesAndStartsNothing) {
    const fs::path content = this->Content("Show");
    const fs::path made = this->driver_.Publish(content, "Show", this->medium_ / "Show.exe");
    // What the user keeps beside the publication and above it.
    testsupport::WriteFileText(this->medium_ / "autorun.inf", "the user's own");
    testsupport::WriteFileText(this->medium_ / "docs" / "guide.txt", "the user's guide");
    testsupport::WriteFileText(this->dir_ / "autorun.inf", "above");
    for (const char* fileName : {".exe", "..exe", "...exe", ". .exe"}) {
        const fs::path publication = this->medium_ / fileName;
        fs::rename(made, publication);
        const auto before = EverythingBelow(this->dir_.path());
        const TStubRun run = this->driver_.Run(publication);
        this->ExpectEnded(run, 1);
        EXPECT_NE(run.err.find(std::string("Anwendungsfehler: The program's name \"") + fileName +
                               "\" leaves no name for the folder to unpack into"),
                  std::string::npos)
            << run.err;
        this->ExpectNothingStarted();
        EXPECT_EQ(EverythingBelow(this->dir_.path()), before) << fileName;
        fs::rename(publication, made);
    }
}

// An ".exe" inside a word is part of the name: the folder and the player bear the whole name.
TYPED_TEST_P(StubRules, AnExeInsideAWordBelongsToTheName) {
    const std::string name = "Tax.exemptions 2024";
    const fs::path content = this->Content(name);
    const fs::path publication = this->driver_.Publish(content, name, this->medium_ / (name + ".exe"));
    this->ExpectEnded(this->driver_.Run(publication), 0);
    this->ExpectStartedIn(this->medium_ / name, name);
    EXPECT_FALSE(fs::exists(this->medium_ / "Tax"));
}

// Part files that runs killed while writing left behind (in the target folder and in an entry's
// folder) are removed by the next start, which unpacks the publication whole. The id in their
// names is one no process has on either system.
TYPED_TEST_P(StubRules, PartFilesOfEndedRunsAreRemoved) {
    const std::string name = "Leftovers";
    const fs::path content = this->Content(name);
    const fs::path publication = this->driver_.Publish(content, name, this->medium_ / (name + ".exe"));
    const fs::path target = this->medium_ / name;
    const std::vector<std::string> leftovers = {".yarvstub-4294967291.part", ".yarvstub-4294967291.record.part",
                                                "docs/.yarvstub-4294967291.part"};
    for (const auto& leftover : leftovers) testsupport::WriteFileText(target / leftover, Noise(70000, 5));
    testsupport::WriteFileText(target / "docs" / "mine.part", "the user's");

    this->ExpectEnded(this->driver_.Run(publication), 0);
    this->ExpectStartedIn(target, name);
    for (const auto& leftover : leftovers) EXPECT_FALSE(fs::exists(target / leftover)) << leftover;
    auto expected = FilesBelow(content);
    expected.erase("autorun.inf");
    expected["docs/mine.part"] = "the user's";
    EXPECT_TRUE(UnpackedBelow(target) == expected);
}

// The end user starts the publication again and again, and the reader saves markups and form
// values into the data file: a start keeps every file the user changed whose entry is unchanged.
// A new publication replaces a changed entry's file; the user's changed copy is first moved aside
// under a name that says what it is and when, and stays there.
TYPED_TEST_P(StubRules, StartedAgainItKeepsTheUsersEditsAndANewPublicationPutsThemAside) {
    const std::string name = "Notes";
    const fs::path content = this->Content(name);
    const std::string published = Noise(24u << 20, 11);
    testsupport::WriteFileText(content / (name + ".qrf"), published);
    const fs::path file = this->medium_ / (name + ".exe");
    this->driver_.Publish(content, name, file);
    const fs::path target = this->medium_ / name;
    auto expected = FilesBelow(content);
    expected.erase("autorun.inf");

    this->ExpectEnded(this->driver_.Run(file), 0);
    this->ExpectStartedIn(target, name);
    ASSERT_EQ(UnpackedBelow(target), expected);

    // The reader's write-back: a data file of another size. The guide keeps its size and gets a
    // later time.
    const std::string edits = Noise(26u << 20, 12);
    testsupport::WriteFileText(target / (name + ".qrf"), edits);
    std::string guide = expected["docs/guide.txt"];
    guide.replace(0, 18, "Mine, not theirs! ");
    testsupport::WriteFileText(target / "docs" / "guide.txt", guide);
    fs::last_write_time(target / "docs" / "guide.txt", fs::file_time_type::clock::now() + 1h);
    expected[name + ".qrf"] = edits;
    expected["docs/guide.txt"] = guide;
    for (int run = 0; run < 2; ++run) {
        this->driver_.ForgetStart();
        this->ExpectEnded(this->driver_.Run(file), 0);
        this->ExpectStartedIn(target, name);
        EXPECT_TRUE(UnpackedBelow(target) == expected) << "start " << run;
    }

    // A new publication with another data file; the guide's entry is unchanged.
    const std::string republished = Noise(22u << 20, 13);
    testsupport::WriteFileText(content / (name + ".qrf"), republished);
    fs::remove(file);
    this->driver_.Publish(content, name, file);
    expected[name + ".qrf"] = republished;
    for (int run = 0; run < 2; ++run) {
        this->driver_.ForgetStart();
        this->ExpectEnded(this->driver_.Run(file), 0);
        this->ExpectStartedIn(target, name);
        auto files = UnpackedBelow(target);
        const std::regex aside(name + R"( \(edited \d{4}-\d{2}-\d{2} \d{2}\.\d{2}\.\d{2}\)\.qrf)");
        std::string asideName;
        for (const auto& [path, data] : files)
            if (std::regex_match(path, aside)) asideName = path;
        ASSERT_FALSE(asideName.empty()) << "the user's copy was not kept, start " << run;
        EXPECT_TRUE(files[asideName] == edits) << asideName;
        files.erase(asideName);
        EXPECT_TRUE(files == expected) << "start " << run;
    }
}

// A data file held open for writing by a reader is not replaced: the run ends with a message
// naming it before anything is written, and the player is not started. Once the reader is gone
// the next start replaces it. A reader that only reads does not hold the file back.
TYPED_TEST_P(StubRules, ADataFileOpenForWritingInAReaderIsNotReplaced) {
    const std::string name = "Held";
    const fs::path content = this->Content(name);
    const fs::path file = this->medium_ / (name + ".exe");
    this->driver_.Publish(content, name, file);
    const fs::path target = this->medium_ / name;
    this->ExpectEnded(this->driver_.Run(file), 0);
    this->ExpectStartedIn(target, name);

    // A new publication: another data file and another guide.
    testsupport::WriteFileText(content / (name + ".qrf"), Noise(400000, 21));
    testsupport::WriteFileText(content / "docs" / "guide.txt", "the new guide");
    fs::remove(file);
    this->driver_.Publish(content, name, file);
    auto expected = FilesBelow(content);
    expected.erase("autorun.inf");

    {
        TReaderLock reader(target / (name + ".qrf"), true, this->dir_ / "writer.ready");
        ASSERT_TRUE(reader.Locked());
        const auto before = EverythingBelow(target);
        this->driver_.ForgetStart();
        const TStubRun run = this->driver_.Run(file);
        this->ExpectEnded(run, 1);
        EXPECT_NE(run.err.find("Anwendungsfehler: The data file \"" + name +
                               ".qrf\" is open for writing in a reader and is not replaced"),
                  std::string::npos)
            << run.err;
        this->ExpectNothingStarted();
        EXPECT_TRUE(EverythingBelow(target) == before);
    }
    {
        TReaderLock reader(target / (name + ".qrf"), false, this->dir_ / "reader.ready");
        ASSERT_TRUE(reader.Locked());
        this->driver_.ForgetStart();
        this->ExpectEnded(this->driver_.Run(file), 0);
        this->ExpectStartedIn(target, name);
        EXPECT_TRUE(UnpackedBelow(target) == expected);
    }
}

REGISTER_TYPED_TEST_SUITE_P(StubRules, UnpacksBesideItselfStartsThePlayerAndUnpacksOverItAgain,
                            StubWithoutArchiveEndsWithItsErrorAndStartsNothing,
                            ATargetFolderThatCannotBeMadeEndsWithItsErrorAndStartsNothing,
                            ANameWithoutLowerCaseExeUnpacksIntoTheDirFolderAndStartsNothing,
                            PlantedLinksAreNeverWrittenThrough, ADamagedEntryEndsTheRunNamingItAndStartsNothing,
                            PartFilesOfEndedRunsAreRemoved,
                            ANameThatLeavesNoFolderNameWritesAndStartsNothing, AnExeInsideAWordBelongsToTheName,
                            StartedAgainItKeepsTheUsersEditsAndANewPublicationPutsThemAside,
                            ADataFileOpenForWritingInAReaderIsNotReplaced);

}  // namespace stubrules
