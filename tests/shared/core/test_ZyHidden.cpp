/*
 * Tests three separate helpers: the lookup of enciphered settings, the probe whether a file can be
 * written, and the fitting of a picture into a box. The lookup uses one table for the whole
 * process and decodes in two steps, first the inner key, then a value with that key; the tests
 * damage each step in turn. TScopedTestTable puts a table with test keys in place and brings back
 * the previous one. The read-only check starts this same program again to run a single test under
 * another user where needed.
 */
#include "shared/core/ZyHidden.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/common/LogCapture.h"
#include "tests/common/TestSupport.h"
#include "shared/core/Zyencrypt.h"
#include "shared/core/ZyfileScramble.h"

namespace fs = std::filesystem;

namespace {

// The position ties a value to its getter: index 0 comes back from GetDatabasePassword, index 1
// from GetSpecialDebugKey, and so on. A new value must go in at the index of its id.
const std::array<std::string, kHiddenStringCount> kTestValues = {
    "test database password", "TestDebugKey23", "https://help.test", "https://help.test/folder/",
    "https://product.test/", "https://updates.test/", ""};

// Installs a table made with the tests' own keys for the lifetime of the object.
class TScopedTestTable {
public:
    // The process-wide setting points at the member table_, so the object must stay where it is
    // while installed; a copy or move would leave the setting on the old address.
    explicit TScopedTestTable(THiddenStringTable table) : table_(std::move(table)) {
        previous_ = SetHiddenStringTable(&table_);
    }
    ~TScopedTestTable() { SetHiddenStringTable(previous_); }
    // Gives write access to the installed table, so a test can damage it without installing it
    // again.
    THiddenStringTable& Table() { return table_; }

private:
    THiddenStringTable table_;
    const THiddenStringTable* previous_ = nullptr;
};

THiddenStringTable TestTable() {
    return MakeHiddenStringTable("TestDecoderKey0123456789", "test inner key", kTestValues);
}

}  // namespace

TEST(ZyHidden, DecodesHiddenStringsMadeWithTestKeys) {
    TScopedTestTable scoped(TestTable());
    const THiddenStringTable& table = scoped.Table();
    // Only enciphered forms: no plain value appears in the table.
    for (const std::string& form : {table.InnerKeyForm, table.Hidden[0], table.Hidden[2]}) {
        EXPECT_EQ(form.find("test"), std::string::npos);
        // A form that passes the filter unchanged holds only characters the filter lets through.
        EXPECT_EQ(Base62Filter(form), form);
    }
    EXPECT_EQ(GetHiddenStringKey(), "test inner key");
    EXPECT_EQ(DecodeHiddenString(table.Hidden[0]), "test database password");
    EXPECT_EQ(DecodeHiddenString(table.Hidden[6]), "");
    EXPECT_EQ(DecodeHiddenString(EncryptTextBlowfish("any value", "test inner key")), "any value");
    EXPECT_EQ(GetDatabasePassword(), "test database password");
    EXPECT_EQ(GetSpecialDebugKey(), "TestDebugKey23");
    EXPECT_EQ(GetHelpServerAddress(), "https://help.test");
    EXPECT_EQ(GetHelpBaseAddress(), "https://help.test/folder/");
    EXPECT_EQ(GetProductWebAddress(), "https://product.test/");
    EXPECT_EQ(GetUpdateInfoAddress(), "https://updates.test/");
    EXPECT_EQ(GetKnowledgeBaseAddress(), "");
    // The count is one past the last valid id, and such an id gives an empty string instead of a
    // read behind the table.
    EXPECT_EQ(GetHiddenString(static_cast<THiddenStringId>(kHiddenStringCount)), "");
}

TEST(ZyHidden, GarbledHiddenStringFailsWithTheDocumentedLogLine) {
    TScopedTestTable scoped(TestTable());
    testsupport::TLogCapture log;
    std::string garbled = scoped.Table().Hidden[0];
    // Changes one character in the middle and makes sure it really differs: an A becomes B,
    // anything else becomes A.
    garbled[garbled.size() / 2] = garbled[garbled.size() / 2] == 'A' ? 'B' : 'A';
    EXPECT_NE(DecodeHiddenString(garbled), "test database password");
    EXPECT_EQ(DecodeHiddenString("not a hidden string"), "");
    EXPECT_EQ(DecodeHiddenString(EncryptTextBlowfish("value", "another inner key")), "");
    const std::string text = log.Text();
    // The letter tells the cases apart: b is logged for a value that cannot be decoded, while d
    // shows up in the next test when the form of the inner key is empty. The log must not contain
    // the inner key either.
    EXPECT_NE(text.find("Error dec b"), std::string::npos);
    EXPECT_EQ(text.find("Error dec d"), std::string::npos);
    EXPECT_EQ(text.find("test inner key"), std::string::npos);
}

TEST(ZyHidden, DamagedInnerKeyMakesEveryValueFail) {
    THiddenStringTable table = TestTable();
    // A properly formed cipher text made with the wrong outer key, so the failure comes from
    // decoding and not from the shape of the form.
    table.InnerKeyForm = EncryptText3DES("test inner key", "some other decoder key");
    TScopedTestTable scoped(table);
    testsupport::TLogCapture log;
    EXPECT_NE(GetHiddenStringKey(), "test inner key");
    EXPECT_EQ(GetDatabasePassword(), "");  // empty: the caller treats it as failure
    EXPECT_TRUE(log.Contains("Error dec"));

    scoped.Table().InnerKeyForm.clear();
    EXPECT_EQ(GetHiddenStringKey(), "");
    EXPECT_TRUE(log.Contains("Error dec d"));
}

TEST(ZyHidden, BuiltInTableDecodesTheBuildSettings) {
    // Null selects the built-in table, so the getters below read the settings of the build.
    SetHiddenStringTable(nullptr);
    const THiddenStringTable& table = BuiltInHiddenStringTable();
    EXPECT_FALSE(table.InnerKeyForm.empty());
    const std::string password = GetDatabasePassword();
    EXPECT_FALSE(password.empty());
    for (const std::string& form : table.Hidden) EXPECT_EQ(form.find(password), std::string::npos);
    EXPECT_EQ(GetHelpBaseAddress().back(), '/');
    EXPECT_EQ(Base62Filter(GetSpecialDebugKey()), GetSpecialDebugKey());
}

TEST(ZyHidden, CanWriteFileInAWritableFolderLeavesNoFile) {
    testsupport::TempDir dir;
    EXPECT_TRUE(CanWriteFile((dir / "drelltest").string()));
    EXPECT_TRUE(fs::is_empty(dir.path()));
    EXPECT_FALSE(CanWriteFile((dir / "missing-folder" / "x.qrn").string()));
    EXPECT_FALSE(CanWriteFile(""));
    EXPECT_FALSE(CanWriteFile(dir.str()));  // a folder is no file
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(ZyHidden, CanWriteFileLeavesAnExistingFileIntact) {
    testsupport::TempDir dir;
    const fs::path project = dir / "project.qrn";
    testsupport::WriteFileText(project, "precious project data");
    // The time is compared as well as the content, because a probe that wrote the same bytes back
    // would leave the content equal.
    const auto before = fs::last_write_time(project);
    EXPECT_TRUE(CanWriteFile(project.string()));
    EXPECT_EQ(testsupport::ReadFileText(project), "precious project data");
    EXPECT_EQ(fs::last_write_time(project), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(ZyHidden, CanWriteFileRefusesAReadOnlyFolderOrFile) {
    // Root may write anywhere: the checks run in a child that drops to an unprivileged user.
    testsupport::TempDir dir;
    const fs::path folder = dir / "readonly";
    fs::create_directory(folder);
    testsupport::WriteFileText(folder / "existing.qrn", "data");
    testsupport::WriteFileText(dir / "locked.qrn", "data");
    // The execute bits stay set because reaching a file inside a folder needs them; only the right
    // to write is taken away.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(dir / "locked.qrn", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // With a writable parent, a refusal for locked.qrn can come only from the permissions of the
    // file itself.
    fs::permissions(dir.path(), fs::perms::all);  // the parent stays writable for everybody

    const fs::path self = fs::read_symlink("/proc/self/exe");
    std::vector<std::string> argv = {self.string(), "--gtest_filter=ZyHiddenChild.ProbeGivenPaths"};
    std::vector<std::string> env = {"CRYPT_PROBE_FOLDER=" + folder.string(),
                                    "CRYPT_PROBE_LOCKED=" + (dir / "locked.qrn").string()};
    if (geteuid() == 0) {
        // The other user must be able to pass through the folder of the test program to start it.
        fs::permissions(self.parent_path(), fs::perms::others_exec, fs::perm_options::add);
        // Put in front of the arguments, setpriv becomes the program that is started and runs the
        // test program as its own command.
        argv.insert(argv.begin(), {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
    }
    const auto result = testsupport::RunProcess(argv, {}, env);
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    // The exit code is not enough: a skipped test or a filter that matches nothing also ends with
    // 0, but then the line does not report one passed test.
    EXPECT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << result.out;
    EXPECT_EQ(testsupport::ReadFileText(folder / "existing.qrn"), "data");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    // Gives the owner the right to write again; without it the content of the folder could not be
    // deleted by an ordinary user.
    fs::permissions(folder, fs::perms::owner_all);
}

TEST(ZyHiddenChild, ProbeGivenPaths) {
    const char* folder = std::getenv("CRYPT_PROBE_FOLDER");
    const char* locked = std::getenv("CRYPT_PROBE_LOCKED");
    // In a normal run the variables are not set and the test is skipped.
    if (!folder || !locked) GTEST_SKIP() << "runs as a child of CanWriteFileRefusesAReadOnlyFolderOrFile";
    EXPECT_FALSE(CanWriteFile(std::string(folder) + "/new.qrn"));
    // Without root the child is the user who created this file, so the refusal shows that the
    // folder counts too.
    EXPECT_FALSE(CanWriteFile(std::string(folder) + "/existing.qrn"));
    EXPECT_FALSE(CanWriteFile(locked));
}

TEST(ZyHidden, ImageFitScalesLargePicturesDownAndGivesSmallOnesTheBox) {
    const struct {
        int pw, ph, bw, bh;
        // Expected width, height and stretch flag. A picture larger than the box is scaled by the
        // smaller of the two ratios: 300x1000 in 128x128 gives 0.128, so 38.4 by 128, rounded to
        // 38. One that fits, even exactly, gets the size of the box and no stretching.
        TImageFit expected;
    } cases[] = {
        {400, 300, 200, 200, {200, 150, true}},
        {100, 50, 200, 200, {200, 200, false}},
        {200, 200, 200, 200, {200, 200, false}},
        {0, 0, 128, 128, {128, 128, false}},      // no picture
        {300, 1000, 128, 128, {38, 128, true}},   // 38.4
        {256, 5, 128, 128, {128, 2, true}},       // 2.5 rounds to even
        {256, 7, 128, 128, {128, 4, true}},       // 3.5 rounds to even
    };
    for (const auto& c : cases) {
        const TImageFit fit = ComputeImageFit(c.pw, c.ph, c.bw, c.bh);
        EXPECT_EQ(fit.Width, c.expected.Width) << c.pw << "x" << c.ph;
        EXPECT_EQ(fit.Height, c.expected.Height) << c.pw << "x" << c.ph;
        EXPECT_EQ(fit.Stretch, c.expected.Stretch) << c.pw << "x" << c.ph;
    }
}
