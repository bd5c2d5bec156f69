/*
 * Checks how the path of a program is split into its folder, a base name and the folder to unpack
 * into. Each row of the table runs one path through ComputeStubNames and compares the fields it
 * fills, then asks IsUsableBaseName about the base name if ".exe" was found. A separate test
 * covers the paths that are refused.
 */
#include <gtest/gtest.h>

#include <string>

#include "stub/StubNames.h"

namespace {

struct NameCase {
    const char* path;
    const char* appDir;
    const char* baseName;
    const char* targetDir;
    // Rows give the two flags only where they differ from these defaults.
    bool hasExe = true;
    bool usable = true;  // the base name names a folder of its own
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << '"' << c.path << '"'; }

class StubNamesTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(StubNamesTest, EndAtTheFirstExeThatEndsTheNameOrIsFollowedByADot) {
    const NameCase& c = GetParam();
    TStubNames names;
    // The fields are compared only after success, so a refused path ends the test here.
    ASSERT_TRUE(ComputeStubNames(c.path, names));
    EXPECT_STREQ(names.AppDir.c_str(), c.appDir);
    EXPECT_STREQ(names.BaseName.c_str(), c.baseName);
    EXPECT_STREQ(names.TargetDir.c_str(), c.targetDir);
    EXPECT_EQ(names.HasExe, c.hasExe);
    // Without ".exe" the base name is empty and the target is the file name with "_dir" added, so
    // there is no base name to judge.
    if (c.hasExe) {
        EXPECT_EQ(IsUsableBaseName(names.BaseName), c.usable);
    }
}

// In "x.exec.exe.exe" the first ".exe" is followed by "c" and is skipped; the second is followed
// by a dot, so the base name is "x.exec". The search is case-sensitive: "Manual.EXE" counts as
// having no ".exe". With ".exe" found, the target is the folder plus the base name.
INSTANTIATE_TEST_SUITE_P(
    Names, StubNamesTest,
    ::testing::Values(NameCase{"/media/cd/Manual.exe", "/media/cd/", "Manual", "/media/cd/Manual"},
                      NameCase{"/m/Catalog 2024.exe", "/m/", "Catalog 2024", "/m/Catalog 2024"},
                      NameCase{"/m/Manual.EXE", "/m/", "", "/m/Manual.EXE_dir", false},
                      NameCase{"/m/a.exe.exe", "/m/", "a", "/m/a"},
                      NameCase{"/m/setup.exe.bak", "/m/", "setup", "/m/setup"},
                      NameCase{"/m/readme", "/m/", "", "/m/readme_dir", false},
                      // An ".exe" inside a word belongs to the name.
                      NameCase{"/m/Tax.exemptions 2024.exe", "/m/", "Tax.exemptions 2024", "/m/Tax.exemptions 2024"},
                      NameCase{"/m/x.exec.exe.exe", "/m/", "x.exec", "/m/x.exec"},
                      NameCase{"/m/Tax.exemptions", "/m/", "", "/m/Tax.exemptions_dir", false},
                      NameCase{"/m/v1..exe", "/m/", "v1.", "/m/v1."},
                      // The file name is trimmed before the search.
                      NameCase{"/m/ Guide.exe ", "/m/", "Guide", "/m/Guide"},
                      // Only dots and blanks before ".exe": the program's own folder or its parent.
                      NameCase{"/m/.exe", "/m/", "", "/m/", true, false},
                      NameCase{"/m/..exe", "/m/", ".", "/m/.", true, false},
                      NameCase{"/m/...exe", "/m/", "..", "/m/..", true, false},
                      NameCase{"/m/. .exe", "/m/", ". ", "/m/. ", true, false},
                      NameCase{"/m/.exe.exe", "/m/", "", "/m/", true, false},
                      NameCase{"/m/.a.exe", "/m/", ".a", "/m/.a"},
                      NameCase{"/Top.exe", "/", "Top", "/Top"}));

TEST(StubNames, RefusesPathsWithoutFolderOrTooLong) {
    TStubNames names;
    EXPECT_FALSE(ComputeStubNames("Manual.exe", names));
    // With the slash and ".exe" the path is five characters longer than kCapacity, so it is too
    // long whatever that constant is.
    const std::string longPath = "/" + std::string(TStubText::kCapacity, 'x') + ".exe";
    EXPECT_FALSE(ComputeStubNames(longPath.c_str(), names));
}

}  // namespace
