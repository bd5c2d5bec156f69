/*
 * Checks that CreateOutputStream replaces a real file's content, and that it returns null and logs
 * the reason when the folder is missing or a virtual file is asked for.
 */
#include "shared/core/BoxedAppHelper.h"

#include <gtest/gtest.h>

#include "tests/common/LogCapture.h"
#include "tests/common/TestSupport.h"

TEST(BoxedAppHelper, RealFilesAreCreatedAnewAndFailuresLogged) {
    testsupport::TempDir dir;
    const auto file = dir / "out.bin";
    testsupport::WriteFileText(file, "old content that is longer");
    {
        // The inner block ends the stream's life, so the text is written out before the file is
        // read back.
        auto stream = CreateOutputStream(file.string(), false);
        ASSERT_NE(stream, nullptr);
        *stream << "new";
    }
    EXPECT_EQ(testsupport::ReadFileText(file), "new");

    testsupport::TLogCapture log;
    EXPECT_EQ(CreateOutputStream((dir / "missing" / "x.bin").string(), false), nullptr);
    EXPECT_TRUE(log.Contains("creating the file in the real file system failed! (windows error:2)"));
}

TEST(BoxedAppHelper, VirtualFilesAreRefusedBecauseTheZoneIsNeverInitialised) {
    testsupport::TempDir dir;
    testsupport::TLogCapture log;
    EXPECT_FALSE(IsVirtualZoneInitialized());
    EXPECT_EQ(CreateOutputStream((dir / "v.bin").string(), true), nullptr);
    EXPECT_TRUE(log.Contains("Cannot create virtual file, because Virtual Zone was not initialized!"));
    // A refused virtual file must not turn into a real one on disk.
    EXPECT_FALSE(std::filesystem::exists(dir / "v.bin"));
    EXPECT_THROW(VirtualRegisterComServer("x.ocx"), std::runtime_error);
}
