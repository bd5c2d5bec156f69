// The paths that belong to a project folder (ProjectFolders).

#include "engine/ProjectFolders.h"

#include <gtest/gtest.h>

// Each row gives a path, a folder and the remainder expected from GetPathBelowFolder. Letter case
// is ignored when matching but kept in the result, a trailing separator on the folder changes
// nothing, and a path outside the folder gives an empty string.
TEST(ProjectFolders, PathsBelowTheProjectFolder) {
    const struct {
        const char* path;
        const char* folder;
        const char* below;
    } cases[] = {
        {"/proj/docs/a.pdf", "/proj", "docs/a.pdf"},
        {"/proj/docs/a.pdf", "/proj/", "docs/a.pdf"},
        {"/PROJ/Docs/a.pdf", "/proj", "Docs/a.pdf"},
        {"/proj/docs/a.pdf", "/other", ""},
        {"/project2/x.pdf", "/proj", "ect2/x.pdf"},  // a plain text comparison
        {"/proj", "/proj/docs", ""},
        {"C:\\proj\\docs\\a.pdf", "C:\\proj", "docs\\a.pdf"},
    };
    for (const auto& c : cases) EXPECT_EQ(GetPathBelowFolder(c.path, c.folder), c.below) << c.path << " " << c.folder;

    // The folder name must be the first part below the project folder, in either letter case.
    EXPECT_TRUE(IsInProjectSubfolder("/p/Demo/Work/a.pdf", "/p/Demo"));
    EXPECT_TRUE(IsInProjectSubfolder("/p/demo/publish cd/a.pdf", "/p/Demo/"));
    EXPECT_TRUE(IsInProjectSubfolder("/p/Demo/Publish EXE/x/y.pdf", "/p/Demo"));
    EXPECT_TRUE(IsInProjectSubfolder("/p/Demo/PUBLISH USB/a", "/p/Demo"));
    // The whole part has to match, so "Workshop" does not count as "Work".
    EXPECT_FALSE(IsInProjectSubfolder("/p/Demo/Workshop/a.pdf", "/p/Demo"));
    EXPECT_FALSE(IsInProjectSubfolder("/p/Demo/docs/Work/a.pdf", "/p/Demo"));
    // The folder itself is not inside itself; something must follow its name.
    EXPECT_FALSE(IsInProjectSubfolder("/p/Demo/Work", "/p/Demo"));
    // The staging folders of a publication are no project files either.
    EXPECT_TRUE(IsInProjectSubfolder("/p/Demo/Publish CD.staging/Demo.qrf", "/p/Demo"));
    EXPECT_TRUE(IsInProjectSubfolder("/p/Demo/publish exe.STAGING-old/x/Demo.exe", "/p/Demo"));
    // After ".staging" the name may end or go on as in "-old", but "stagingx" is another folder.
    // Work has no staging form.
    EXPECT_FALSE(IsInProjectSubfolder("/p/Demo/Publish CD.stagingx/a.pdf", "/p/Demo"));
    EXPECT_FALSE(IsInProjectSubfolder("/p/Demo/Work.staging/a.pdf", "/p/Demo"));
    EXPECT_FALSE(IsInProjectSubfolder("/p/Demo/Work/a.pdf", ""));
}
