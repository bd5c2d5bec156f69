// Video encryption: the OEM text per folder depth, the exact calls into the media library per
// live video (through a recording table), failing videos that do not stop the others, the
// once-per-process start of the library, the FLV rule, and a whole run on the real library.

#include "engine/VideoEncryption.h"

#include <gtest/gtest.h>

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/common/TestSupport.h"
#include "tests/engine/VideoTestSupport.h"
#include "engine/clQrnConfig.h"
#include "engine/clQrnVideoFile.h"
#include "platform/yarvcrypt/yarvcrypt.h"

using testsupport::ReadFileText;
using testsupport::TempDir;
using videotest::kDebug;
using videotest::kError;
using videotest::LogCapture;
using videotest::WriteFile;
namespace fs = std::filesystem;

namespace {

// The recording stand-in of the library: every call becomes one line.
struct Recorder {
    // Static because the library table holds plain function pointers with no context argument, so
    // the recorder functions have nowhere else to keep state.
    static inline std::vector<std::string> calls;
    static inline std::set<std::string> failingSources;  // EncryptMediaFileA answers 5
    static inline std::set<std::string> throwingSources; // EncryptMediaFileA throws
    // Zero is the answer that counts as a started library; the test of failed starts sets a
    // non-zero code here.
    static inline int initResult = 0;
    static inline bool initThrows = false;
    // IsSupportedMediaFile takes 0 as supported, so the preset 1 refuses and a test has to ask for
    // acceptance.
    static inline int checkResult = 1;

    // The statics outlive each fixture object, so SetUp calls this; a path or flag left from one
    // test would otherwise change the next.
    static void Reset() {
        calls.clear();
        failingSources.clear();
        throwingSources.clear();
        initResult = 0;
        initThrows = false;
        checkResult = 1;
    }
    // Keeps null and an empty string apart in the record: null gives the bare word, "" gives two
    // quotes. The codec name check depends on that difference.
    static std::string Arg(const char* text) { return text ? "\"" + std::string(text) + "\"" : "null"; }

    static int Init() {
        // Recorded before the throw, so a failed attempt still shows up in the list of calls.
        calls.push_back("InitCheckMedia");
        if (initThrows) throw std::runtime_error("library refused to start");
        return initResult;
    }
    static int Check(const char* path) {
        calls.push_back("CheckMediaA(" + Arg(path) + ")");
        return checkResult;
    }
    static int Oem(const char* text) {
        calls.push_back("SetMediaOemTextA(" + Arg(text) + ")");
        return 0;
    }
    static int AllowRestore(int allow) {
        calls.push_back("SetMediaAllowRestore(" + std::to_string(allow) + ")");
        return 0;
    }
    static int CodecName(const char* text) {
        calls.push_back("SetMediaCodecNameA(" + Arg(text) + ")");
        return 0;
    }
    static int CodecLink(const char* text) {
        calls.push_back("SetMediaCodecLinkA(" + Arg(text) + ")");
        return 0;
    }
    static int Encrypt(const char* source, const char* target, const char* key, int a, int b) {
        calls.push_back("EncryptMediaFileA(" + Arg(source) + ", " + Arg(target) + ", " + Arg(key) + ", " +
                        std::to_string(a) + ", " + std::to_string(b) + ")");
        // Constructing a std::string from null is undefined, hence the fallback; the recorded line
        // above still shows null.
        const std::string s = source ? source : "";
        // Tested before the failing set, so a path put in both sets throws. Neither outcome writes
        // a target.
        if (throwingSources.count(s)) throw std::runtime_error("access violation");
        if (failingSources.count(s)) return 5;
        testsupport::WriteFileText(target, "encrypted " + s);  // the target folder must exist
        return 0;
    }

    static TMediaCryptFunctions Table() {
        TMediaCryptFunctions f;
        f.InitCheckMedia = &Init;
        f.CheckMediaA = &Check;
        f.SetMediaOemTextA = &Oem;
        f.SetMediaAllowRestore = &AllowRestore;
        f.SetMediaCodecNameA = &CodecName;
        f.SetMediaCodecLinkA = &CodecLink;
        f.EncryptMediaFileA = &Encrypt;
        return f;
    }
};

// Runs each test against the recorder with a fixed key and codec link; a test that wants the real
// library takes the table out itself.
class VideoEncryptionTest : public ::testing::Test {
protected:
    void SetUp() override {
        Recorder::Reset();
        const TMediaCryptFunctions table = Recorder::Table();
        SetMediaCryptFunctions(&table);
        config.VideoEncryptionKey = "the-video-key";
        // Left empty on purpose: ExpectedCalls wants an empty name to reach the library as null,
        // not as "".
        config.VideoCodecName = "";
        config.VideoCodecLink = "https://codec.invalid/get";
    }
    // Null removes the recorder table; the real-library test uses the same call to get to the real
    // functions.
    void TearDown() override { SetMediaCryptFunctions(nullptr); }

    // Adds one entry and, unless create is false, its source file. Tests hold the returned pointer
    // while adding more videos, so the list has to keep its items at fixed addresses.
    TQrnVideoFile* AddVideo(TQrnVideoFiles& list, const std::string& storedName, int state, bool create = true) {
        TQrnVideoFile* item = &list.Add();
        item->Filename = storedName;
        std::string relative = storedName;
        // Stored names use backslashes, the disk here uses slashes: "clips\new.mp4" keeps its form
        // in Filename while FullPath becomes Videos/clips/new.mp4.
        std::replace(relative.begin(), relative.end(), '\\', '/');
        item->FullPath = (base / relative).string();
        // By the expectations below, states 0 and 1 are encrypted and 2 and 3 are skipped.
        item->State = static_cast<TQrnState>(state);
        if (create) WriteFile(item->FullPath, videotest::Mp4Bytes(storedName));
        return item;
    }
    // The five calls one video must cause, in this order: the four settings come first, since the
    // encryption call itself carries no OEM text, restore flag or codec data. The settings are
    // repeated for each video because the OEM text depends on its folder depth.
    std::vector<std::string> ExpectedCalls(const std::string& source, const std::string& target,
                                           const std::string& oemText) {
        return {"SetMediaOemTextA(\"" + oemText + "\")", "SetMediaAllowRestore(0)", "SetMediaCodecNameA(null)",
                "SetMediaCodecLinkA(\"https://codec.invalid/get\")",
                "EncryptMediaFileA(\"" + source + "\", \"" + target + "\", \"the-video-key\", 1, 0)"};
    }

    // Members are built in this order: the log captures before anything else happens and is
    // destroyed last, and base, work and dataFile each derive from a member above them.
    LogCapture log;
    TempDir dir{"videnc"};
    fs::path base = dir / "Videos";
    fs::path work = dir / "Work";
    // The fixture only forms this path and creates neither the file nor its folder; the OEM text
    // is built from the name alone.
    std::string dataFile = (work / "Show.qrf").string();
    TQrnConfig config;
};

}  // namespace

// The text is one "..\" per folder in the stored name, followed by the bare file name of the data
// file. "a\b\intro.mp4" has two folders, so it gives "..\..\Show.qrf".
TEST(VideoOemText, NamesTheDataFileRelativeToTheEncryptedCopy) {
    struct Case {
        const char* storedName;
        const char* dataFile;
        const char* expected;
    };
    // The last two rows vary the data file: without a folder, and with a Windows path. Its folder
    // part is dropped with either separator.
    const Case cases[] = {
        {"intro.mp4", "/p/Work/Show.qrf", "Show.qrf"},
        {"clips\\intro.mp4", "/p/Work/Show.qrf", "..\\Show.qrf"},
        {"a\\b\\intro.mp4", "/p/Work/Show.qrf", "..\\..\\Show.qrf"},
        {"a\\b\\intro.mp4", "Show.qrf", "..\\..\\Show.qrf"},
        {"clips\\intro.mp4", "C:\\Work\\Show.qrf", "..\\Show.qrf"},
    };
    for (const Case& c : cases) EXPECT_EQ(VideoOemText(c.storedName, c.dataFile), c.expected) << c.storedName;
}

TEST(EncryptedVideoPath, KeepsTheCopyInsideTheWorkFolder) {
    // A marker value, so that the loop below can show that a refused name leaves the output
    // argument untouched.
    std::string target = "unchanged";
    EXPECT_TRUE(EncryptedVideoPath("/w/Work", "clips\\intro.mp4", target));
    EXPECT_EQ(target, "/w/Work/clips/intro.mp4.moskvideo");
    // In turn: a climb at the start, a climb hidden behind a folder (one down, two up), a rooted
    // path, a drive letter and an empty name.
    for (const char* bad : {"..\\intro.mp4", "clips\\..\\..\\x.mp4", "\\etc\\x.mp4", "c:\\x.mp4", ""}) {
        target = "unchanged";
        EXPECT_FALSE(EncryptedVideoPath("/w/Work", bad, target)) << bad;
        EXPECT_EQ(target, "unchanged");
    }
}

TEST_F(VideoEncryptionTest, PassesEachLiveVideoToTheLibraryInOrderAndCreatesItsFolder) {
    TQrnVideoFiles list;
    const TQrnVideoFile* intro = AddVideo(list, "intro.mp4", 0);
    const TQrnVideoFile* fresh = AddVideo(list, "clips\\new.mp4", 1);
    AddVideo(list, "clips\\removed.mp4", 2);
    AddVideo(list, "gone.mp4", 3);
    const TQrnVideoFile* deep = AddVideo(list, "a\\b\\deep.mp4", 0);
    // Building the list can record InitCheckMedia; dropping it leaves only what EncryptVideoFiles
    // causes.
    Recorder::calls.clear();

    EXPECT_TRUE(EncryptVideoFiles(list, config, work.string(), dataFile));

    // Three live videos at five calls each make 15 lines in list order. Comparing the whole vector
    // also proves that the entries with states 2 and 3 cause no call.
    std::vector<std::string> expected;
    for (const auto& part :
         {ExpectedCalls(intro->FullPath, (work / "intro.mp4.moskvideo").string(), "Show.qrf"),
          ExpectedCalls(fresh->FullPath, (work / "clips/new.mp4.moskvideo").string(), "..\\Show.qrf"),
          ExpectedCalls(deep->FullPath, (work / "a/b/deep.mp4.moskvideo").string(), "..\\..\\Show.qrf")})
        expected.insert(expected.end(), part.begin(), part.end());
    EXPECT_EQ(Recorder::calls, expected);
    // The recorder writes its target without making folders, so these files exist only if
    // EncryptVideoFiles created clips and a/b first.
    EXPECT_TRUE(fs::is_regular_file(work / "clips/new.mp4.moskvideo"));
    EXPECT_TRUE(fs::is_regular_file(work / "a/b/deep.mp4.moskvideo"));
    EXPECT_FALSE(fs::exists(work / "clips/removed.mp4.moskvideo"));
    EXPECT_FALSE(fs::exists(work / "gone.mp4.moskvideo"));

    const std::string text = log.Text();
    EXPECT_NE(text.find(kDebug + std::string(32, '*')), std::string::npos);
    EXPECT_NE(text.find(kDebug + "source: \"" + deep->FullPath + "\""), std::string::npos);
    EXPECT_NE(text.find(kDebug + "destination: \"" + (work / "a/b/deep.mp4.moskvideo").string() + "\""),
              std::string::npos);
    EXPECT_NE(text.find(kDebug + "qrf-Path: \"..\\..\\Show.qrf\""), std::string::npos);
    EXPECT_NE(text.find(kDebug + "done with encryption of file \"" + intro->FullPath + "\""), std::string::npos);
    EXPECT_EQ(text.find("the-video-key"), std::string::npos) << "the key is never logged";
}

// Covers both ways a video can fail, an error code and an exception, placed between two good ones
// so that carrying on after each is visible.
TEST_F(VideoEncryptionTest, AFailingVideoIsReportedAndTheOthersAreStillEncrypted) {
    TQrnVideoFiles list;
    const TQrnVideoFile* first = AddVideo(list, "first.mp4", 0);
    const TQrnVideoFile* failing = AddVideo(list, "clips\\failing.mp4", 0);
    const TQrnVideoFile* throwing = AddVideo(list, "clips\\throwing.mp4", 0);
    const TQrnVideoFile* last = AddVideo(list, "last.mp4", 1);
    // Both sets are matched against the source path passed to the library, so they are filled with
    // FullPath after the videos are added.
    Recorder::failingSources = {failing->FullPath};
    Recorder::throwingSources = {throwing->FullPath};

    // One failure is enough for a false result, even though first and last are encrypted.
    EXPECT_FALSE(EncryptVideoFiles(list, config, work.string(), dataFile));

    EXPECT_TRUE(fs::exists(work / "first.mp4.moskvideo"));
    EXPECT_TRUE(fs::exists(work / "last.mp4.moskvideo"));
    EXPECT_FALSE(fs::exists(work / "clips/failing.mp4.moskvideo"));
    const std::string failingTarget = (work / "clips/failing.mp4.moskvideo").string();
    const std::string text = log.Text();
    // The number follows "code" without a blank; the text is matched literally.
    EXPECT_NE(text.find(kError + "encryption of file \"" + failing->FullPath + "\" failed with error code5"),
              std::string::npos);
    // A failed video gets a second error line naming source and target; the throwing one gets it
    // too, after its exception line.
    EXPECT_NE(text.find(kError + "encryption file \"" + failing->FullPath + "\" to dest. file \"" + failingTarget +
                        "\""),
              std::string::npos);
    EXPECT_NE(text.find(kError + "Exception while encryption video \"" + throwing->FullPath +
                        "\" Error: access violation"),
              std::string::npos);
    EXPECT_NE(text.find(kError + "encryption file \"" + throwing->FullPath + "\""), std::string::npos);
    // Success lines read "encryption of file", so searching for "encryption file" finds failure
    // lines only.
    EXPECT_EQ(text.find("encryption file \"" + first->FullPath + "\""), std::string::npos);
    EXPECT_EQ(text.find("encryption file \"" + last->FullPath + "\""), std::string::npos);
}

TEST_F(VideoEncryptionTest, AStoredNameLeadingOutOfTheWorkFolderIsNeverPassed) {
    TQrnVideoFiles list;
    TQrnVideoFile* evil = AddVideo(list, "ok.mp4", 0);
    // Only the stored name is changed. FullPath still points to the existing ok.mp4, so the name
    // is the sole reason for the refusal.
    evil->Filename = "..\\..\\escaped.mp4";
    AddVideo(list, "fine.mp4", 0);
    Recorder::calls.clear();

    EXPECT_FALSE(EncryptVideoFiles(list, config, work.string(), dataFile));
    // Five calls are exactly one video's worth; index 4 is its EncryptMediaFileA line.
    ASSERT_EQ(Recorder::calls.size(), 5u) << "only the safe video reaches the library";
    EXPECT_NE(Recorder::calls[4].find("fine.mp4.moskvideo"), std::string::npos);
    // Work lies directly in dir, so one step up from it is dir and two steps up is dir's parent.
    // Both places are checked.
    EXPECT_FALSE(fs::exists(dir / "escaped.mp4.moskvideo"));
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "escaped.mp4.moskvideo"));
    EXPECT_TRUE(log.Has("is no safe relative name"));
}

TEST_F(VideoEncryptionTest, TheLibraryStartsOnceForSeveralLists) {
    {
        // Both lists are gone before the third is built, which shows that the started state does
        // not end with the list that caused it.
        TQrnVideoFiles one;
        TQrnVideoFiles two;
    }
    TQrnVideoFiles three;
    EXPECT_EQ(Recorder::calls, std::vector<std::string>{"InitCheckMedia"});
    // The count goes up with each list built while the library is started, not with each
    // InitCheckMedia call: three lists, one call.
    EXPECT_EQ(VideoEncryptionStartCount(), 3);
}

TEST_F(VideoEncryptionTest, AFailedStartIsLoggedAndTriedAgainByTheNextList) {
    Recorder::initThrows = true;
    { TQrnVideoFiles one; }
    EXPECT_EQ(VideoEncryptionStartCount(), 0);
    EXPECT_TRUE(log.Has(kError + "Error while initializing video encryption. Error: library refused to start"));

    Recorder::initThrows = false;
    // The second kind of failed start: a non-zero answer without an exception must not count
    // either.
    Recorder::initResult = YARVCRYPT_E_CRYPTO;  // our library's answer when it cannot start
    { TQrnVideoFiles two; }
    EXPECT_EQ(VideoEncryptionStartCount(), 0);

    Recorder::initResult = 0;
    { TQrnVideoFiles three; }
    { TQrnVideoFiles four; }
    // One call that threw, one that returned an error and one that succeeded; the fourth list
    // finds the library started and adds none. Only the last two lists are counted.
    EXPECT_EQ(Recorder::calls, (std::vector<std::string>{"InitCheckMedia", "InitCheckMedia", "InitCheckMedia"}));
    EXPECT_EQ(VideoEncryptionStartCount(), 2);
}

TEST_F(VideoEncryptionTest, FlvFilesPassByTheirExtensionOnlyWhenTheyCanBeOpenedExclusively) {
    // The upper-case extension also checks that case is ignored, and the content is plain text so
    // that only the name can lead to acceptance.
    const fs::path flv = base / "clip.FLV";
    WriteFile(flv, "no flv header at all");
    EXPECT_TRUE(IsSupportedMediaFile(flv.string()));
    EXPECT_TRUE(Recorder::calls.empty()) << "the extension decides";

    // Held open (locked) by another program: the library judges it.
    const int fd = ::open(flv.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // An flock lock belongs to the open file description, so a second open of the same file
    // conflicts with it even inside this process. That lets the test play the other program.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    // With the lock held the extension no longer decides: the answer follows checkResult, first 1
    // for refused, then 0 for supported.
    EXPECT_FALSE(IsSupportedMediaFile(flv.string()));
    Recorder::checkResult = 0;
    EXPECT_TRUE(IsSupportedMediaFile(flv.string()));
    ::close(fd);
    // One call for each query made under the lock; the query before it added none.
    EXPECT_EQ(Recorder::calls, (std::vector<std::string>{"CheckMediaA(\"" + flv.string() + "\")",
                                                         "CheckMediaA(\"" + flv.string() + "\")"}));

    const fs::path mp4 = base / "movie.mp4";
    WriteFile(mp4, "anything");
    // For other extensions the library is asked even when the file is free, so the answer follows
    // checkResult both times.
    Recorder::checkResult = 1;
    EXPECT_FALSE(IsSupportedMediaFile(mp4.string()));
    Recorder::checkResult = 0;
    EXPECT_TRUE(IsSupportedMediaFile(mp4.string()));
}

TEST_F(VideoEncryptionTest, RealLibraryEncryptsTheListAndAMissingVideoFailsAlone) {
    // Has to come before the list is built, because building a list starts whichever library is
    // set at that moment.
    SetMediaCryptFunctions(nullptr);
    config.VideoEncryptionKey = "project video key";
    TQrnVideoFiles list;
    const TQrnVideoFile* intro = AddVideo(list, "intro.mp4", 0);
    // The entry is live but has no source file, so the real library has to report a source error
    // for it.
    const TQrnVideoFile* missing = AddVideo(list, "clips\\missing.mp4", 0, false);
    const TQrnVideoFile* deep = AddVideo(list, "a\\b\\deep.mp4", 1);

    EXPECT_FALSE(EncryptVideoFiles(list, config, work.string(), dataFile));

    EXPECT_TRUE(log.Has(kError + "encryption of file \"" + missing->FullPath + "\" failed with error code" +
                        std::to_string(YARVCRYPT_E_SOURCE)));
    EXPECT_FALSE(fs::exists(work / "clips/missing.mp4.moskvideo"));
    EXPECT_TRUE(fs::is_directory(work / "clips")) << "the folder is made before the library is called";
    struct Expect {
        const TQrnVideoFile* item;
        fs::path copy;
        std::string oem;
    };
    // Reads back from each finished copy what the setting calls put in, then decrypts it with the
    // same key. This also shows that the failure between the two did not upset the settings of the
    // second.
    for (const Expect& e : {Expect{intro, work / "intro.mp4.moskvideo", "Show.qrf"},
                            Expect{deep, work / "a/b/deep.mp4.moskvideo", "..\\..\\Show.qrf"}}) {
        char oem[64] = {};
        ASSERT_EQ(GetMediaTextA(e.copy.c_str(), YARVCRYPT_TEXT_OEM, oem, sizeof oem, nullptr), YARVCRYPT_OK);
        EXPECT_EQ(std::string(oem), e.oem);
        char link[64] = {};
        ASSERT_EQ(GetMediaTextA(e.copy.c_str(), YARVCRYPT_TEXT_CODEC_LINK, link, sizeof link, nullptr), YARVCRYPT_OK);
        EXPECT_EQ(std::string(link), "https://codec.invalid/get");
        // Preset to -1, so the 0 expected below can only come from the call.
        int allow = -1;
        ASSERT_EQ(GetMediaFlags(e.copy.c_str(), &allow, nullptr), YARVCRYPT_OK);
        EXPECT_EQ(allow, 0);
        // Both rounds use the same output path, so the second decryption has to replace the first
        // result.
        const fs::path back = dir / "back.bin";
        ASSERT_EQ(DecryptMediaFileA(e.copy.c_str(), back.c_str(), "project video key"), YARVCRYPT_OK);
        EXPECT_EQ(ReadFileText(back), ReadFileText(e.item->FullPath));
    }
    EXPECT_FALSE(log.Has("project video key"));

    // Without a key nothing is written.
    config.VideoEncryptionKey.clear();
    // Removes the copies of the first run; otherwise the check for a missing intro.mp4.moskvideo
    // would find the old one.
    fs::remove_all(work);
    EXPECT_FALSE(EncryptVideoFiles(list, config, work.string(), dataFile));
    // The false result alone proves little, as the missing video still fails; this line ties the
    // empty key to a video whose source exists.
    EXPECT_TRUE(log.Has("encryption of file \"" + intro->FullPath + "\" failed with error code" +
                        std::to_string(YARVCRYPT_E_EMPTY_KEY)));
    EXPECT_FALSE(fs::exists(work / "intro.mp4.moskvideo"));
}
