// The resource table the build embeds into this test program (tests/CMakeLists.txt): a text file
// whose path has a blank in it, and the real stub as "EXE_STUB" of type "BIN".

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/common/FailingOutput.h"
#include "tests/common/TestSupport.h"
#include "platform/ZyResources.h"
#include "shared/core/ZyfileShell.h"

using namespace testsupport;

TEST(ZyResources, BuildEmbedsFilesByNameAndType) {
    const std::string expected = ReadFileText(fs::path(CORVANTIS_SOURCE_DIR) / "tests/platform/data/resource sample.txt");
    TResourceView view;
    ASSERT_TRUE(FindEmbeddedResource("sample_text", "text", view));
    EXPECT_EQ(view.Text(), expected);
    // A NUL follows every resource, so a text resource is also a C string.
    EXPECT_EQ(view.Data[view.Size], 0);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(view.Data) % 16, 0u);

    const TStrings all = ListEmbeddedResources();
    EXPECT_NE(std::find(all.begin(), all.end(), "TEXT/SAMPLE_TEXT"), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), "BIN/EXE_STUB"), all.end());
}

TEST(ZyResources, TheStubIsTheFirstResource) {
    const fs::path stub = fs::path(CORVANTIS_BINARY_DIR) / "stub/yarvstub.stripped";
    ASSERT_TRUE(fs::exists(stub));
    TResourceView view;
    ASSERT_TRUE(FindEmbeddedResource("exe_stub", "BIN", view));
    EXPECT_EQ(view.Size, fs::file_size(stub));
    EXPECT_TRUE(view.Text() == ReadFileText(stub));

    // Extracted, it is a runnable program again.
    TempDir dir;
    const fs::path file = dir / "stub";
    ASSERT_TRUE(ExtractResourceToFile("EXE_STUB", "BIN", file.string()));
    EXPECT_EQ(ReadFileText(file), ReadFileText(stub));
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
}

TEST(ZyResources, AFullDiskWhileExtractingLeavesNoPartOfTheFile) {
    TempDir dir;
    const fs::path file = dir / "stub";
    {
        ScopedFailingWrites full(4096);
        try {
            SaveResourceToFile("EXE_STUB", "BIN", file.string());
            ADD_FAILURE() << "the extraction went through";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), OsErrorMessage("Cannot write file", file.string(), ENOSPC));
        }
        EXPECT_FALSE(ExtractResourceToFile("EXE_STUB", "BIN", file.string()));
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}
