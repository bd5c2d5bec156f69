// The file list and the video list through their one interface: the same folder read, start
// file, list view, removal and item access, and the project's active list chosen by its type.

#include "engine/ActiveFileList.h"
#include "engine/QrnFileList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "tests/engine/FakeListView.h"
#include "tests/common/TestSupport.h"
#include "tests/engine/VideoTestSupport.h"
#include "engine/clQrnConfig.h"
#include "engine/clQrnVideoFile.h"
#include "engine/clQrnfile.h"

namespace fs = std::filesystem;

namespace {

// Runs one test body against both list classes: a ListKind supplies the factory, the content
// builder and the extension, the fixture writes matching files into a temporary folder, and the
// body works on the list only through IQrnFileList. Its steps build on each other: the folder read
// creates the items, the start file and view checks address them by index, and removal comes last
// because it empties the list. A separate test checks the choice between the two lists by
// comparing addresses.
struct ListKind {
    const char* name;
    std::function<std::unique_ptr<IQrnFileList>()> make;
    // The content of a file the list takes.
    std::string (*content)(const std::string&);
    const char* ext;
};

std::string PlainContent(const std::string& tail) { return "document " + tail; }

class FileListTest : public ::testing::TestWithParam<ListKind> {
protected:
    // Members initialize in declaration order, so dir has to stay ahead of base and projectFile,
    // which take their paths from it.
    testsupport::TempDir dir{"filelist"};
    videotest::LogCapture log;
    fs::path base = dir / "base";
    std::string projectFile = (dir / "proj.qrn").string();

    void Write(const std::string& name) {
        // The name goes into the content too, so "a" and "b" differ in their bytes as well as in
        // their names.
        videotest::WriteFile(base / (name + GetParam().ext), GetParam().content(name));
    }
    std::string Stored(const std::string& name) const { return name + GetParam().ext; }
};

}  // namespace

TEST_P(FileListTest, OneInterfaceReadsMarksShowsAndHandsOutItems) {
    const std::unique_ptr<IQrnFileList> owned = GetParam().make();
    IQrnFileList& list = *owned;
    Write("a");
    Write("b");
    ASSERT_TRUE(list.ReadFolder(base.string(), true, "proj", projectFile));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetItem(0).Filename, Stored("a"));
    // With two items the valid indexes are 0 and 1, so 2 and -1 are the nearest misses on either
    // side.
    EXPECT_THROW(list.GetItem(2), std::out_of_range);
    EXPECT_THROW(list.GetItem(-1), std::out_of_range);
    // The file was written with a lower-case "b", so the lookup has to ignore case in the name.
    EXPECT_EQ(list.FindByFilename(Stored("B")), &list.GetItem(1));
    // No start file has been set yet; the first item holds that role after the read.
    EXPECT_EQ(list.GetStartFileName(), Stored("a"));

    list.SetStartFileByName(Stored("b"));
    EXPECT_EQ(list.GetStartFileName(), Stored("b"));
    EXPECT_TRUE(list.SetStartFile(&list.GetItem(0)));
    EXPECT_EQ(list.GetStartFileName(), Stored("a"));

    FakeListItems view;
    int foreign = 0;
    // The row carries the address of a local int, which belongs to no list item.
    view.Add().SetData(&foreign);
    list.UpdateListView(view);
    ASSERT_EQ(view.Count(), 2) << "the foreign entry goes, each live item gets one";
    EXPECT_EQ(list.ItemOf(view.At(0).Data()), &list.GetItem(0));
    EXPECT_EQ(list.ItemOf(&foreign), nullptr);
    EXPECT_EQ(list.ItemOf(nullptr), nullptr);
    EXPECT_TRUE(list.Contains(&list.GetItem(1)));

    // Items are removed through the common item.
    TQrnListItem* second = list.ItemOf(view.At(1).Data());
    // Stops the test here on null, as the pointer is dereferenced next.
    ASSERT_NE(second, nullptr);
    second->MarkDeleted();
    EXPECT_FALSE(second->IsLive());
    list.MarkAllDeleted();
    EXPECT_EQ(list.Count(), 0) << "new items are dropped at once";
}

// The last lambda turns the name field into the test name suffix, "files" or "videos"; GoogleTest
// needs these unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    BothLists, FileListTest,
    ::testing::Values(ListKind{"files", [] { return std::make_unique<TQrnFiles>(); }, PlainContent, ".pdf"},
                      ListKind{"videos", [] { return std::make_unique<TQrnVideoFiles>(); },
                               [](const std::string& tail) { return videotest::Mp4Bytes(tail); }, ".mp4"}),
    [](const ::testing::TestParamInfo<ListKind>& testCase) { return std::string(testCase.param.name); });

TEST(ActiveFileList, TheProjectTypeChoosesTheList) {
    TQrnConfig config;
    TQrnFiles files;
    TQrnVideoFiles videos;
    config.IsVideoProject = false;
    EXPECT_EQ(&ActiveFileList(config, files, videos), static_cast<IQrnFileList*>(&files));
    // The same config object is switched over, so the choice has to follow the flag's value at
    // each call.
    config.IsVideoProject = true;
    EXPECT_EQ(&ActiveFileList(config, files, videos), static_cast<IQrnFileList*>(&videos));
}
