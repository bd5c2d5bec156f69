#include <gtest/gtest.h>

#include <string>

#include "StubNames.h"

namespace {

struct NameCase {
    const char* path;
    const char* appDir;
    const char* baseName;
    const char* targetDir;
};

class StubNamesTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(StubNamesTest, FollowsTheFirstCaseSensitiveExe) {
    const NameCase& c = GetParam();
    TStubNames names;
    ASSERT_TRUE(ComputeStubNames(c.path, names));
    EXPECT_STREQ(names.AppDir.c_str(), c.appDir);
    EXPECT_STREQ(names.BaseName.c_str(), c.baseName);
    EXPECT_STREQ(names.TargetDir.c_str(), c.targetDir);
}

INSTANTIATE_TEST_SUITE_P(
    Names, StubNamesTest,
    ::testing::Values(NameCase{"/media/cd/Manual.exe", "/media/cd/", "Manual", "/media/cd/Manual"},
                      NameCase{"/m/Catalog 2024.exe", "/m/", "Catalog 2024", "/m/Catalog 2024"},
                      NameCase{"/m/Manual.EXE", "/m/", "", "/m/Manual.EXE_dir"},
                      NameCase{"/m/a.exe.exe", "/m/", "a", "/m/a"},
                      NameCase{"/m/setup.exe.bak", "/m/", "setup", "/m/setup"},
                      NameCase{"/m/readme", "/m/", "", "/m/readme_dir"},
                      // The file name is trimmed before the search.
                      NameCase{"/m/ Guide.exe ", "/m/", "Guide", "/m/Guide"},
                      // A name that is only ".exe" has no base name; nothing may be started.
                      NameCase{"/m/.exe", "/m/", "", "/m/"},
                      NameCase{"/Top.exe", "/", "Top", "/Top"}));

TEST(StubNames, RefusesPathsWithoutFolderOrTooLong) {
    TStubNames names;
    EXPECT_FALSE(ComputeStubNames("Manual.exe", names));
    const std::string longPath = "/" + std::string(TStubText::kCapacity, 'x') + ".exe";
    EXPECT_FALSE(ComputeStubNames(longPath.c_str(), names));
}

}  // namespace
