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
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>

#include "TestSupport.h"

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
// a second run unpacks over the first, keeping what the user added.
TYPED_TEST_P(StubRules, UnpacksBesideItselfStartsThePlayerAndUnpacksOverItAgain) {
    const std::string name = "Katalog Ü 2024";
    const fs::path content = this->Content(name);
    const fs::path publication = this->driver_.Publish(content, name, this->medium_ / (name + ".exe"));
    auto expected = FilesBelow(content);
    expected.erase("autorun.inf");
    const fs::path target = this->medium_ / name;

    this->ExpectEnded(this->driver_.Run(publication), 0);
    this->ExpectStartedIn(target, name);
    EXPECT_EQ(FilesBelow(target), expected);

    testsupport::WriteFileText(target / "docs" / "guide.txt", "changed by the user");
    testsupport::WriteFileText(target / "extra.txt", "kept");
    this->driver_.ForgetStart();
    this->ExpectEnded(this->driver_.Run(publication), 0);
    this->ExpectStartedIn(target, name);
    expected["extra.txt"] = "kept";
    EXPECT_EQ(FilesBelow(target), expected);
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

// The search for ".exe" is case-sensitive, on Windows too, although its file names are not.
TYPED_TEST_P(StubRules, ANameWithoutLowerCaseExeUnpacksIntoTheDirFolderAndStartsNothing) {
    const fs::path content = this->Content("Manual");
    const fs::path publication = this->driver_.Publish(content, "Manual", this->medium_ / "Manual.EXE");
    this->ExpectEnded(this->driver_.Run(publication), 0);
    auto expected = FilesBelow(content);
    expected.erase("autorun.inf");
    EXPECT_EQ(FilesBelow(this->medium_ / "Manual.EXE_dir"), expected);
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

REGISTER_TYPED_TEST_SUITE_P(StubRules, UnpacksBesideItselfStartsThePlayerAndUnpacksOverItAgain,
                            StubWithoutArchiveEndsWithItsErrorAndStartsNothing,
                            ANameWithoutLowerCaseExeUnpacksIntoTheDirFolderAndStartsNothing,
                            PlantedLinksAreNeverWrittenThrough, ADamagedEntryEndsTheRunNamingItAndStartsNothing,
                            ANameThatLeavesNoFolderNameWritesAndStartsNothing, AnExeInsideAWordBelongsToTheName);

}  // namespace stubrules
