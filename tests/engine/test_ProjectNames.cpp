// The rules for project and file names (ProjectNames).

#include "engine/ProjectNames.h"

#include <gtest/gtest.h>

#include <string>

TEST(ProjectNames, CharactersAndNames) {
    // Backspace (8) passes this check for single characters, although the name "a\bb" is refused
    // below.
    for (char32_t c : {U'0', U'9', U'a', U'z', U'A', U'Z', U'-', U'_', char32_t(8)})
        EXPECT_TRUE(IsProjectNameChar(c)) << static_cast<unsigned>(c);
    for (char32_t c : {U' ', U'.', U'/', U'\\', U'ä', U'@', char32_t(0), char32_t(9)})
        EXPECT_FALSE(IsProjectNameChar(c)) << static_cast<unsigned>(c);

    for (char32_t c : {U'"', U'*', U'/', U':', U'<', U'>', U'?', U'\\', U'|'})
        EXPECT_FALSE(IsFileNameChar(c)) << static_cast<unsigned>(c);
    // File names are wider than project names: blanks, dots, brackets and umlauts pass here.
    for (char32_t c : {U'a', U' ', U'.', U'-', U'ä', U'(', char32_t(8)})
        EXPECT_TRUE(IsFileNameChar(c)) << static_cast<unsigned>(c);

    // The names add what single characters cannot show: an empty name is invalid, and a name of
    // only dashes and underscores is valid.
    const struct {
        std::string name;
        bool valid;
    } names[] = {{"My-Project_2", true}, {"x", true},      {"", false},          {"My Project", false},
                 {"my.project", false},  {"Über", false},  {"a\bb", false},      {"..", false},
                 {"a/b", false},         {"-_-", true}};
    for (const auto& n : names) EXPECT_EQ(IsValidProjectName(n.name), n.valid) << n.name;
}

TEST(ProjectNames, NamesFromPaths) {
    std::string folder;
    std::string name;
    SplitFilePath("/data/projects/Demo.qrn", folder, name);
    EXPECT_EQ(folder, "/data/projects/");
    EXPECT_EQ(name, "Demo");
    // The variables still hold the values of the first call, so this also proves that a path
    // without a folder clears the old one.
    SplitFilePath("Demo", folder, name);
    EXPECT_EQ(folder, "");
    EXPECT_EQ(name, "Demo");

    // The extension goes and the outer blanks are trimmed, while the inner blank stays. The result
    // "My Project" is not a valid project name by IsValidProjectName.
    EXPECT_EQ(GetProjectNameFromPath("/data/ My Project .qrn"), "My Project");
    // Only the last extension is cut off, so ".v2" remains.
    EXPECT_EQ(GetProjectNameFromPath("/data/archive.v2.qrn"), "archive.v2");
    EXPECT_EQ(GetProjectNameFromPath(""), "");
}
