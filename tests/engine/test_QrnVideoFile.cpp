// The video list: item states, the folder read over a real folder (ignored, passed-over and
// refused files, dropped videos, the start video), the list view rules, the list XML with
// names outside ASCII, and storing the list in a project database.

#include "engine/ProjectPassword.h"
#include "engine/clQrnVideoFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/FakeListView.h"
#include "tests/common/TestSupport.h"
#include "tests/engine/VideoTestSupport.h"
#include "engine/acrdbUtils.h"

using testsupport::TempDir;
using videotest::kDebug;
using videotest::kError;
using videotest::LogCapture;
using videotest::WriteFile;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> Names(const TQrnVideoFiles& list) {
    std::vector<std::string> names;
    for (int i = 0; i < list.Count(); ++i) names.push_back(list.GetItem(i).Filename);
    return names;
}

// States as numbers: 0 is stored, 1 new, 2 waiting for removal and 3 dropped. Items in states 2
// and 3 still count as entries of the list.
std::vector<int> States(const TQrnVideoFiles& list) {
    std::vector<int> states;
    for (int i = 0; i < list.Count(); ++i) states.push_back(QrnStateNumber(list.GetItem(i).State));
    return states;
}

// Tests keep the returned pointer while they add more items, so the list must leave its items at
// fixed addresses. The state is cast from the number without a check.
TQrnVideoFile* AddItem(TQrnVideoFiles& list, const std::string& name, int state, const std::string& fullPath = "") {
    TQrnVideoFile* item = &list.Add();
    item->Filename = name;
    item->State = static_cast<TQrnState>(state);
    item->FullPath = fullPath;
    return item;
}

// Compared character by character with the saved stream, in which the root element follows without
// a line break.
const std::string kDeclaration = R"(<?xml version="1.0" encoding="ISO-8859-1" standalone="yes"?>)";

// The members are initialised in the order of declaration, and each path builds on the one above
// it, so dir has to stay before base and base before projectFile.
class QrnVideoFileTest : public ::testing::Test {
protected:
    LogCapture log;
    TempDir dir{"videolist"};
    fs::path base = dir / "Base";
    std::string projectFile = (base / "Proj.qrn").string();
    // Takes paths with forward slashes as they are on disk, while the names in the list use
    // backslashes.
    std::string P(const std::string& relative) { return (base / relative).string(); }
};

}  // namespace

TEST(QrnVideoFile, NewItemsAreNewAndDeletingFollowsTheirState) {
    TQrnVideoFiles list;
    TQrnVideoFile* item = &list.Add();
    EXPECT_EQ(item->State, TQrnState::New);
    EXPECT_FALSE(item->IsStart);
    EXPECT_EQ(item->Collection(), &list);
    EXPECT_TRUE(list.Contains(item));
    // Deleting turns 0 and 4 into 2, so they wait for removal, while a new item (1) is dropped at
    // once as 3. States 2 and 3 do not change, so deleting twice does no harm.
    const int before[] = {0, 1, 2, 3, 4};
    const int after[] = {2, 3, 2, 3, 2};
    for (int i = 0; i < 5; ++i) {
        item->State = static_cast<TQrnState>(before[i]);
        item->MarkDeleted();
        EXPECT_EQ(QrnStateNumber(item->State), after[i]) << "from " << before[i];
    }
    // Contains takes any address and may only compare it. A pointer that is no item must give
    // false without being read as one.
    int other = 0;
    EXPECT_FALSE(list.Contains(&other));
    EXPECT_FALSE(list.Contains(nullptr));
}

TEST_F(QrnVideoFileTest, ReadFolderListsTheMediaBelowTheBaseFolder) {
    WriteFile(P("Intro.MP4"), videotest::Mp4Bytes());
    WriteFile(P("clips/Song.mp3"), videotest::Mp3Bytes());
    WriteFile(P("clips/thumbs.db"), "thumbnail cache");
    WriteFile(P("Thumbs.db"), "thumbnail cache");
    WriteFile(P(".DS_Store"), "finder data");
    WriteFile(P("notes.txt"), "some notes");
    WriteFile(P("sub/deep/a.ogg"), videotest::OggBytes());
    // This file and the two below Proj hold real MP4 bytes, so only their place can keep them out
    // of the list, not a test of their content.
    WriteFile(projectFile, videotest::Mp4Bytes());
    WriteFile(P("Proj/Work/intro.mp4.moskvideo"), videotest::Mp4Bytes());
    WriteFile(P("Proj/Publish CD/intro.mp4"), videotest::Mp4Bytes());

    TQrnVideoFiles list;
    EXPECT_TRUE(list.ReadFolder(base.string(), true, "Proj", projectFile));
    // Names are stored in lower case with backslashes and sorted, so "clips/Song.mp3" becomes
    // "clips\song.mp3". FullPath keeps the spelling on disk, which a case-sensitive file system
    // needs to open the file.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"clips\\song.mp3", "intro.mp4", "sub\\deep\\a.ogg"}));
    EXPECT_EQ(States(list), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(list.GetItem(0).FullPath, P("clips/Song.mp3"));
    EXPECT_EQ(list.GetItem(1).FullPath, P("Intro.MP4"));
    EXPECT_EQ(list.GetStartFileName(), "clips\\song.mp3") << "the first live video";
    EXPECT_EQ(list.UnsupportedPaths, (std::vector<std::string>{P("clips/thumbs.db"), P("notes.txt")}))
        << "thumbs.db in a subfolder is tested as a medium";

    const std::string text = log.Text();
    EXPECT_NE(text.find(kDebug + "File \"" + projectFile + "\" is ignored."), std::string::npos);
    EXPECT_NE(text.find(kDebug + "File \"" + P("Proj/Work/intro.mp4.moskvideo") + "\" is ignored."), std::string::npos);
    EXPECT_NE(text.find(kDebug + "File \"" + P("Proj/Publish CD/intro.mp4") + "\" is ignored."), std::string::npos);
    EXPECT_NE(text.find(kDebug + "file \"" + P("notes.txt") + "\" is no supported video/audio file"),
              std::string::npos);
    EXPECT_EQ(text.find(P("Thumbs.db")), std::string::npos) << "passed over without a line";
    EXPECT_EQ(text.find(P(".DS_Store")), std::string::npos);

    // The publisher picks the start video; a vanished video is dropped at once, and without
    // addNew a new file stays out.
    list.SetStartFileByName("intro.mp4");
    fs::remove(P("clips/Song.mp3"));
    WriteFile(P("later.mp4"), videotest::Mp4Bytes());
    // With addNew false, later.mp4 is on disk but does not enter the list; the vanished song keeps
    // its entry and only changes to 3.
    EXPECT_TRUE(list.ReadFolder(base.string(), false, "Proj", projectFile));
    EXPECT_EQ(Names(list), (std::vector<std::string>{"clips\\song.mp3", "intro.mp4", "sub\\deep\\a.ogg"}));
    EXPECT_EQ(States(list), (std::vector<int>{3, 1, 1}));
    EXPECT_EQ(list.GetStartFileName(), "intro.mp4");

    // The start video vanishes: the first live one takes over, and the dropped one, which keeps
    // its mark, is not named as the start video.
    fs::remove(P("Intro.MP4"));
    EXPECT_TRUE(list.ReadFolder(base.string(), false, "Proj", projectFile));
    EXPECT_EQ(States(list), (std::vector<int>{3, 3, 1}));
    EXPECT_EQ(list.GetStartFileName(), "sub\\deep\\a.ogg");

    // Stored videos found again become 0; new ones stay 1.
    for (int i = 0; i < list.Count(); ++i) list.GetItem(i).State = TQrnState::Stored;
    // The song stays away, so its state goes from 0 straight to 3: a vanished file does not pass
    // through 2 as a deletion by MarkDeleted does. The intro is back and is matched to its old
    // entry instead of being added again.
    WriteFile(P("Intro.MP4"), videotest::Mp4Bytes());
    EXPECT_TRUE(list.ReadFolder(base.string(), true, "Proj", projectFile));
    EXPECT_EQ(Names(list), (std::vector<std::string>{"clips\\song.mp3", "intro.mp4", "sub\\deep\\a.ogg", "later.mp4"}));
    EXPECT_EQ(States(list), (std::vector<int>{3, 0, 0, 1}));

    list.RemoveDeletedItems();
    EXPECT_EQ(Names(list), (std::vector<std::string>{"intro.mp4", "sub\\deep\\a.ogg", "later.mp4"}));
    // The two stored videos go from 0 to 2, while later.mp4, still new, leaves the list
    // altogether. That is why two states remain out of three items.
    list.MarkAllDeleted();
    EXPECT_EQ(States(list), (std::vector<int>{2, 2})) << "stored videos wait for removal, new ones leave";
}

TEST_F(QrnVideoFileTest, ReadFolderRefusesEveryOtherNameAndCaseTwins) {
    // Numbering from 10 to 21 keeps two digits in each name, so the sorted order equals the order
    // of the loop; "doc2" would sort after "doc10".
    for (int i = 0; i < 12; ++i) WriteFile(P("doc" + std::to_string(10 + i) + ".txt"), "text");
    WriteFile(P("Clip.mp4"), videotest::Mp4Bytes());
    // Needs a case-sensitive file system; elsewhere both names would mean one file and there would
    // be no twin.
    WriteFile(P("clip.MP4"), videotest::Mp4Bytes());

    TQrnVideoFiles list;
    EXPECT_TRUE(list.ReadFolder(base.string(), true, "", ""));
    ASSERT_EQ(list.Count(), 1) << "two files under one stored name are never merged";
    EXPECT_EQ(list.GetItem(0).Filename, "clip.mp4");
    std::string twin = P("clip.MP4");
    // The sorted order decides which twin is listed; the other is the refused one.
    if (list.GetItem(0).FullPath == P("clip.MP4")) twin = P("Clip.mp4");
    // The refused twin comes first because "clip" sorts before "doc". All twelve text files must
    // follow it, so the list of refused paths is not cut short.
    std::vector<std::string> expected{twin};
    for (int i = 0; i < 12; ++i) expected.push_back(P("doc" + std::to_string(10 + i) + ".txt"));
    EXPECT_EQ(list.UnsupportedPaths, expected);
    EXPECT_TRUE(log.Has("file \"" + twin + "\" differs from another video only in letter case"));
}

TEST_F(QrnVideoFileTest, AnEmptyBaseFolderDropsEveryVideo) {
    TQrnVideoFiles list;
    AddItem(list, "a.mp4", 0)->IsStart = true;
    AddItem(list, "b.mp4", 1);
    // The call reports false and still changes the list: both videos, the stored one too, go to 3,
    // and the mark on a.mp4 no longer makes it the start video.
    EXPECT_FALSE(list.ReadFolder("", true, "", ""));
    EXPECT_EQ(States(list), (std::vector<int>{3, 3}));
    EXPECT_EQ(list.GetStartFileName(), "");
}

TEST(QrnVideoFiles, StartVideoRules) {
    TQrnVideoFiles list;
    EXPECT_FALSE(list.SetStartFile(nullptr)) << "no live item";
    TQrnVideoFile* removed = AddItem(list, "removed.mp4", 2);
    TQrnVideoFile* a = AddItem(list, "a.mp4", 0);
    TQrnVideoFile* b = AddItem(list, "b.mp4", 1);

    // Marking one video takes the mark from the others, so at most one live item carries it.
    EXPECT_TRUE(list.SetStartFile(b));
    EXPECT_EQ(list.GetStartFileName(), "b.mp4");
    EXPECT_FALSE(a->IsStart);

    // A candidate that is not live loses every mark; the first live item takes it.
    EXPECT_TRUE(list.SetStartFile(removed));
    EXPECT_FALSE(removed->IsStart);
    EXPECT_TRUE(a->IsStart);
    EXPECT_FALSE(b->IsStart);

    list.SetStartFileByName("B.mp4");
    EXPECT_EQ(list.GetStartFileName(), "a.mp4") << "names are compared exactly";
    list.SetStartFileByName("b.mp4");
    EXPECT_EQ(list.GetStartFileName(), "b.mp4");

    // The search by name ignores case although choosing the start video does not, so the two
    // cannot share one comparison.
    EXPECT_EQ(list.FindByFilename("B.MP4"), b) << "found ignoring case";
    EXPECT_EQ(list.FindByFilename("c.mp4"), nullptr);

    // The start video removed by the publisher keeps its mark but is no start video any more.
    b->MarkDeleted();
    EXPECT_TRUE(b->IsStart);
    // Nothing takes over here, although a.mp4 is live: asking for the name does not choose a new
    // start video. SetStartFile and ReadFolder do that.
    EXPECT_EQ(list.GetStartFileName(), "");
}

TEST_F(QrnVideoFileTest, ListXmlIsAsciiWithCharacterReferencesAndRoundTrips) {
    WriteFile(P("Clips/intro.mp4"), videotest::Mp4Bytes());
    // The file on disk has a capital letter outside ASCII and the list entry below has the small
    // one, so finding the file takes case folding beyond A to Z.
    WriteFile(P("Clips/\xC3\x84 \xE2\x82\xAC.mp4"), videotest::Mp4Bytes());  // "Ä €.mp4"

    TQrnVideoFiles list;
    AddItem(list, "clips\\intro.mp4", 0);
    AddItem(list, "clips\\\xC3\xA4 \xE2\x82\xAC.mp4", 1)->IsStart = true;  // "clips\ä €.mp4"
    AddItem(list, "removed.mp4", 2);
    AddItem(list, "dropped.mp4", 3);
    std::stringstream stream;
    ASSERT_TRUE(list.SaveToStream(stream));
    // Only the live items, states 0 and 1, are written, and neither state nor start mark goes into
    // the XML. The umlaut is U+00E4, hence 228, and the euro sign U+20AC, hence 8364; the latter
    // has no place in ISO-8859-1, so it can only be written as a reference.
    EXPECT_EQ(stream.str(), kDeclaration +
                                "<VideoFiles><File><Filename>clips\\intro.mp4</Filename></File>"
                                "<File><Filename>clips\\&#228; &#8364;.mp4</Filename></File></VideoFiles>");

    TQrnVideoFiles loaded;
    // Loading has to replace the list, so this entry must be gone afterwards.
    AddItem(loaded, "stale.mp4", 0);
    stream.seekg(0);
    ASSERT_TRUE(loaded.LoadFromStream(stream, base.string()));
    EXPECT_EQ(Names(loaded), (std::vector<std::string>{"clips\\intro.mp4", "clips\\\xC3\xA4 \xE2\x82\xAC.mp4"}));
    // The second item was saved as new, yet everything read from a stored list counts as stored.
    EXPECT_EQ(States(loaded), (std::vector<int>{0, 0}));
    EXPECT_FALSE(loaded.GetItem(1).IsStart);
    EXPECT_EQ(loaded.GetItem(0).FullPath, P("Clips/intro.mp4")) << "resolved ignoring case";
    EXPECT_EQ(loaded.GetItem(1).FullPath, P("Clips/\xC3\x84 \xE2\x82\xAC.mp4"));
    EXPECT_TRUE(loaded.MissingFiles().empty());
}

TEST_F(QrnVideoFileTest, AnEmptyListStoresAnEmptyRoot) {
    TQrnVideoFiles list;
    AddItem(list, "removed.mp4", 2);
    std::stringstream stream;
    ASSERT_TRUE(list.SaveToStream(stream));
    EXPECT_EQ(stream.str(), kDeclaration + "<VideoFiles/>");
    TQrnVideoFiles loaded;
    // No seekg is needed: str() does not move the read position, which is still at the start.
    ASSERT_TRUE(loaded.LoadFromStream(stream, base.string()));
    EXPECT_EQ(loaded.Count(), 0);
}

TEST_F(QrnVideoFileTest, ReadingTakesEveryChildOfTheRootAndRefusesUnsafeNames) {
    std::stringstream stream(
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>\n"
        "<VideoFiles>\n"
        "  <File><Filename>a.mp4</Filename></File>\n"
        "  <Other><Filename>b\\c.mp4</Filename></Other>\n"
        "  <File/>\n"
        "  <File><Filename>..\\..\\secret.mp4</Filename></File>\n"
        "  <File><Filename>caf\xE9.mp4</Filename></File>\n"  // a Latin-1 byte, as the declaration says
        "</VideoFiles>");
    TQrnVideoFiles list;
    ASSERT_TRUE(list.LoadFromStream(stream, base.string()));
    // The tag name of a child is not checked, so Other counts as a video, and an empty File gives
    // an item without a name. The name that climbs out of the base folder is left out, and the
    // Latin-1 byte E9 becomes the UTF-8 pair C3 A9.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"a.mp4", "b\\c.mp4", "", "caf\xC3\xA9.mp4"}));
    EXPECT_EQ(list.GetItem(1).FullPath, P("b/c.mp4"));
    EXPECT_EQ(list.GetItem(2).FullPath, base.string() + "/");
    EXPECT_TRUE(log.Has(kError + "video file name \"..\\..\\secret.mp4\" is no safe relative name; left out"));

    // The list still holds four items from the first load. A failed load has to empty it and
    // return false, so that no old entries pass for the new content.
    std::stringstream broken("<VideoFiles><File>");
    EXPECT_FALSE(list.LoadFromStream(broken, base.string()));
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(log.Has(kError + "Error while loading video file list from stream Error: "));
}

TEST_F(QrnVideoFileTest, MissingFilesListsMissingListedVideos) {
    TQrnVideoFiles list;
    EXPECT_TRUE(list.MissingFiles().empty());

    WriteFile(P("here.mp4"), "x");
    AddItem(list, "here.mp4", 0, P("here.mp4"));
    AddItem(list, "gone.mp4", 1, P("gone.mp4"));
    // Not on disk either, but an item in state 2 must not be reported as missing. The result
    // follows the order of the list.
    AddItem(list, "removed.mp4", 2, P("removed.mp4"));
    AddItem(list, "other.mp4", 0, P("other.mp4"));
    EXPECT_EQ(list.MissingFiles(), (TStrings{P("gone.mp4"), P("other.mp4")}));
}

TEST_F(QrnVideoFileTest, UpdateListViewShowsLiveItemsAndDropsForeignEntries) {
    WriteFile(P("here.mp4"), "x");
    TQrnVideoFiles list;
    TQrnVideoFile* here = AddItem(list, "here.mp4", 0, P("here.mp4"));
    TQrnVideoFile* gone = AddItem(list, "gone.mp4", 1, P("gone.mp4"));
    TQrnVideoFile* removed = AddItem(list, "removed.mp4", 2, P("removed.mp4"));
    AddItem(list, "dropped.mp4", 3, P("dropped.mp4"));
    here->IsStart = true;

    FakeListItems view;
    int foreign = 0;
    // An entry may point to something that is no item of this list, here an int. The update has to
    // ask whether the list contains the address before it uses it as a video.
    view.Add().SetData(&foreign);
    FakeListItem& removedEntry = static_cast<FakeListItem&>(view.Add());
    removedEntry.SetData(removed);
    removedEntry.SetCaption("as it was");
    FakeListItem& goneEntry = static_cast<FakeListItem&>(view.Add());
    goneEntry.SetData(gone);
    goneEntry.AddSubItem("old");
    goneEntry.AddSubItem("second");
    view.Add();  // no data at all

    list.UpdateListView(view);
    // Of four entries, the foreign one and the one without data go. The removed and the gone video
    // keep theirs, and here.mp4 gets a new one at the end, which makes three; dropped.mp4 is not
    // live and gets none.
    ASSERT_EQ(view.Count(), 3);
    EXPECT_EQ(view.At(0).data, removed);
    EXPECT_EQ(view.At(0).caption, "as it was") << "entries of removed items stay unchanged";
    EXPECT_EQ(view.At(1).data, gone);
    EXPECT_EQ(view.At(1).caption, "gone.mp4");
    EXPECT_EQ(view.At(1).image, 1);
    // Only the first sub-item, the file status, is overwritten; later columns keep their text.
    EXPECT_EQ(view.At(1).subItems, (std::vector<std::string>{"not found", "second"}));
    EXPECT_EQ(view.At(2).data, here);
    EXPECT_EQ(view.At(2).caption, "here.mp4");
    EXPECT_EQ(view.At(2).image, 2) << "the start video";
    EXPECT_EQ(view.At(2).subItems, std::vector<std::string>{"ok"});
}

TEST_F(QrnVideoFileTest, LogAllWritesEveryItem) {
    TQrnVideoFiles list;
    TQrnVideoFile* item = AddItem(list, "clips\\a.mp4", 1, "/v/clips/a.mp4");
    item->IsStart = true;
    AddItem(list, "b.mp4", 2);
    list.LogAll();
    const std::string text = log.Text();
    // The start mark is printed as -1 for true and 0 for false. The search covers the whole log,
    // so the order of the lines is not checked.
    for (const char* line :
         {"FFFFF All 2 Files:", "ffffff  content of Video File 0:", "  FullPath   = /v/clips/a.mp4",
          "  Filename   = clips\\a.mp4", "  IsStart    = -1", "  State      = 1", "ffffff  content of Video File 1:",
          "  IsStart    = 0", "  State      = 2"})
        EXPECT_NE(text.find(kDebug + line), std::string::npos) << line;
}

TEST_F(QrnVideoFileTest, TheListIsStoredInTheProjectDatabase) {
    // Has to be set before the database is created, which asks this source for its password. The
    // setting outlives the test object, so it is taken back at the end.
    SetProjectDatabasePasswordSource([] { return std::string("password of the video tests"); });
    const std::string file = (dir / "project.qrn").string();
    ASSERT_TRUE(CreateProjectDatabase(file));
    TProjectStore database;
    ASSERT_TRUE(database.Open(file, TDbOpenMode::Exclusive));

    TQrnVideoFiles read;
    EXPECT_FALSE(ReadVideoFileList(database, read, base.string())) << "nothing stored yet";
    EXPECT_TRUE(log.Has(kError + "Reading form \"videoFiles\" failed"));
    // A null list must be refused with a log line and must not be dereferenced.
    EXPECT_FALSE(SaveVideoFileList(database, nullptr));
    EXPECT_TRUE(log.Has(kError + "Qrn Video file object is nil!"));

    TQrnVideoFiles list;
    AddItem(list, "clips\\\xC3\xA4.mp4", 0);
    AddItem(list, "removed.mp4", 2);
    AddItem(list, "intro.mp4", 1);
    ASSERT_TRUE(SaveVideoFileList(database, &list));
    ASSERT_TRUE(ReadVideoFileList(database, read, base.string()));
    // The removed video is not stored, so it does not come back. The new one does, with its full
    // path rebuilt from the base folder.
    EXPECT_EQ(Names(read), (std::vector<std::string>{"clips\\\xC3\xA4.mp4", "intro.mp4"}));
    EXPECT_EQ(read.GetItem(1).FullPath, P("intro.mp4"));
    EXPECT_TRUE(log.Has(kDebug + "call ReadVideoFileList..."));

    // Closed while the password source is still set and before the fixture removes the folder that
    // holds the file.
    database.Close();
    SetProjectDatabasePasswordSource(nullptr);
}
