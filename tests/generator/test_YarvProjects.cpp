// The project commands of the generator window with the real engine in temporary folders:
// create, open, save, prepare, copy, close, the recent list, the settings-to-form mapping and
// the data page. Message boxes go to the recording presenter.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>

#include <csignal>
#include <filesystem>
#include <fstream>

#include <sys/resource.h>

#include "tests/generator/GeneratorTestSupport.h"
#include "generator/YarvRecentProjects.h"
#include "engine/ResultCodes.h"
#include "engine/ProjectFolders.h"
#include "shared/core/Zyfile.h"
#include "engine/acrdbUtils.h"
#include "engine/clQrnConfig.h"
#include "engine/clQrnVideoFile.h"
#include "engine/clQrnfile.h"
#include "generator/fileFrame.h"

namespace fs = std::filesystem;
using namespace gentest;

namespace {

// Each test gets its own temporary folder and a window opened on the real engine. The tests run
// the commands directly or through the window, then check the state, the form, the files on disk
// and the recorded boxes. `temp` holds the project files as well as the material, so paths in the
// expectations are built from Dir().
class ProjectsTest : public RealWindowFixture {
protected:
    void SetUp() override {
        // The base set-up runs first and the window is opened on top of it. The arguments 5 and 2
        // are the version the window works as: the version test finds them again as 5.2 in its
        // refusal message.
        RealWindowFixture::SetUp();
        OpenRealWindow(5, 2);
    }
    std::string Dir() const { return temp.path().string(); }
    // Joins the recorded boxes, one per line, so that a test can search for a text without knowing
    // which box carried it, or print what was shown when a check fails.
    std::string Texts() const {
        std::string all;
        for (const auto& box : boxes.Shown) all += box.Text + "\n";
        return all;
    }
    // A folder of material with one start-file candidate.
    std::string MakeData(const std::string& name = "data") {
        const fs::path data = temp.path() / name;
        // Creating `sub` creates `data` too, and folders that exist already are accepted. more.txt
        // lies one level down, so a count of three files shows that subfolders are read as well.
        fs::create_directories(data / "sub");
        testsupport::WriteFileText(data / "start.exe", "MZ program");
        testsupport::WriteFileText(data / "notes.docx", "words");
        testsupport::WriteFileText(data / "sub" / "more.txt", "more");
        return data.string();
    }
    // The order matters: creating a project puts its own offer into the base path field, so the
    // material folder is entered afterwards, and reading takes the folder from that field. The
    // project is still new and unsaved on return; tests that need a stored file list save it
    // themselves.
    bool CreateWithData(const std::string& name) {
        if (!c().Project().CreateProject(Dir(), name)) return false;
        v().Data->EditBasepath->setText(QString::fromStdString(MakeData()));
        c().Data().ReadFilesFromFolder();
        return true;
    }
    // Spells out where CreateProject(Dir(), name) puts the file: "Demo" gives Demo.qrn directly in
    // the temporary folder, beside the project's own folder Demo/.
    std::string ProjectFileOf(const std::string& name) const { return (temp.path() / (name + ".qrn")).string(); }

    testsupport::TempDir temp;
};

// Whether the file can be opened exclusively (nobody holds it).
bool Unlocked(const std::string& file) {
    TProjectStore db;
    // The result is kept before closing, so the probe itself leaves no lock behind. An open that
    // fails for some other reason also gives false.
    const bool ok = db.Open(file, TDbOpenMode::Exclusive);
    db.Close();
    return ok;
}

}  // namespace

// Names are refused in two ways: a name with a space gets a message, a blank one is turned down
// silently. Project names are stricter here than publication names, where "My Setup 1.0" is valid.
TEST_F(ProjectsTest, CreateRefusesBadNamesAndAsksBeforeReplacing) {
    v().FileFrame->ShowCreatePanel();
    v().FileFrame->EditProjectname->setText("bad name");
    v().FileFrame->EditProjectpath->setText(QString::fromStdString(Dir()));
    // The button handler takes name and folder from the two form fields, while the later calls
    // hand them to CreateProject directly.
    c().Project().CreateButtonClick();
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_NE(boxes.Shown[0].Text.find("bad name is not a valid filename"), std::string::npos);
    EXPECT_FALSE(c().State().ProjectOpen);

    EXPECT_FALSE(c().Project().CreateProject(Dir(), "  "));  // empty name: refused without a message
    // Still the one box from the refused "bad name": the record was not cleared in between, so an
    // unchanged count proves the silence.
    EXPECT_EQ(boxes.Shown.size(), 1u);

    ASSERT_TRUE(c().Project().CreateProject(Dir(), "Demo"));
    EXPECT_TRUE(c().State().ProjectOpen);
    EXPECT_TRUE(c().State().NewProject);
    // From here on the checks cover what a new project starts with: its file path, a publication
    // name equal to the project name, a work folder ending in a slash, and a generated password
    // and key. The key may contain no double quote.
    EXPECT_EQ(c().State().ProjectFile, ProjectFileOf("Demo"));
    EXPECT_EQ(c().State().GetPublicationName(), "Demo");
    EXPECT_EQ(v().Basic->EditOutputname->text().toStdString(), "Demo");
    EXPECT_EQ(c().State().GetWorkFolder(), Dir() + "/Demo/Work/");
    EXPECT_FALSE(c().State().Config->PDFOwnerPassword.empty());
    EXPECT_FALSE(c().State().Config->VideoEncryptionKey.empty());
    EXPECT_EQ(c().State().Config->VideoEncryptionKey.find('"'), std::string::npos);
    ASSERT_FALSE(ini.LastOpenedFiles->GetStrings().empty());
    // The new project goes to the top of the recent list, as its name and full path joined by
    // "#+###".
    EXPECT_EQ(ini.LastOpenedFiles->GetStrings()[0], TKorpProjectFile::MakeEntry("Demo", ProjectFileOf("Demo")));
    c().Project().CloseProject();
    EXPECT_FALSE(c().State().ProjectOpen);

    // Existing file: No keeps it, Yes replaces it.
    const auto size = fs::file_size(ProjectFileOf("Demo"));
    boxes.Shown.clear();
    // The answer is laid down before the call because the question is asked and answered inside
    // CreateProject.
    boxes.Answers = {MsgBox::IdNo};
    EXPECT_FALSE(c().Project().CreateProject(Dir(), "Demo"));
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_NE(boxes.Shown[0].Text.find("already exists"), std::string::npos);
    EXPECT_EQ(fs::file_size(ProjectFileOf("Demo")), size);
    boxes.Answers = {MsgBox::IdYes};
    EXPECT_TRUE(c().Project().CreateProject(Dir(), "Demo")) << Texts();
    // Less than size + 1 means at most the old size. The file was replaced by a fresh one; content
    // added to the old file would have made it grow.
    EXPECT_LT(fs::file_size(ProjectFileOf("Demo")), size + 1);
}

// The base folder offered to a new project and the projects folder of the create form are named
// in the generator's language.
TEST_F(ProjectsTest, OfferedFoldersAreNamedInTheGeneratorsLanguage) {
    // HOME has to be set in the environment of the test run, because the expected projects folder
    // is built from it.
    const std::string documents = std::string(std::getenv("HOME")) + "/Documents/";
    const struct {
        int Language;
        const char* Project;
        std::string BaseFolder;
        std::string ProjectsFolder;
    } cases[] = {
        {kLanguageEnglish, "Katalog", Dir() + "/Katalog files/", documents + "Corvantis Projects/"},
        {kLanguageGerman, "Prospekt", Dir() + "/Prospekt Dateien/", documents + "Corvantis-Projekte/"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.Project);
        // The language is switched before the project is created, since the base folder gets its
        // name at that moment. English gives "Katalog files", German "Prospekt Dateien".
        lang.SetLanguage(std::to_string(row.Language));
        ASSERT_TRUE(c().Project().CreateProject(Dir(), row.Project)) << Texts();
        EXPECT_EQ(v().Data->EditBasepath->text().toStdString(), row.BaseFolder);
        // The base folder is an offer in the form; creating the project does not make it on disk.
        EXPECT_FALSE(fs::exists(row.BaseFolder));
        // Nothing is saved in this test, so the mark that a save would take away is cleared by
        // hand before closing.
        c().State().NewProject = false;
        c().Project().CloseProject();
        // Without a remembered project file the create panel has no earlier folder to go by and
        // falls back on the projects folder in Documents, which is the name under test.
        ini.LastProjectFile->SetString("");
        v().FileFrame->ShowCreatePanel();
        EXPECT_EQ(v().FileFrame->EditProjectpath->text().toStdString(), row.ProjectsFolder);
    }
    lang.SetLanguage(std::to_string(kLanguageEnglish));
}

// The major number alone decides. The window works as 5.2: a file from 6.1 is refused, one from
// 5.9 opens although its minor number is higher.
TEST_F(ProjectsTest, NewerMajorVersionIsRefusedAndTheFileStaysFree) {
    ASSERT_TRUE(c().Project().CreateProject(Dir(), "Newer"));
    c().State().Config->GeneratorMajorVersion = 6;
    c().State().Config->GeneratorMinorVersion = 1;
    // The version is written straight into the settings of the open project file, and the database
    // is then closed so that the following open reads it from disk.
    ASSERT_TRUE(c().State().Store.Settings().Save(*c().State().Config));
    c().State().NewProject = false;
    c().Project().CloseProjectDatabase();

    TOpenProjectRequest request;
    request.File = ProjectFileOf("Newer");
    EXPECT_FALSE(c().Project().OpenProject(request));
    EXPECT_FALSE(c().State().ProjectOpen);
    EXPECT_NE(Texts().find("newer version(6.1) of Corvantis. It cannot be used with this version(5.2)"),
              std::string::npos)
        << Texts();
    // The version can be read only after the file has been opened, so the refusal has to let go of
    // it again. If it did not, this probe and the exclusive open below would fail.
    EXPECT_TRUE(Unlocked(request.File));

    // Same major, newer minor: opens.
    {
        TProjectStore db;
        TQrnConfig config;
        // The file is changed behind the window's back with a store of its own. It must be closed
        // before the window opens the project again.
        ASSERT_TRUE(db.OpenProject(request.File, config, TDbOpenMode::Exclusive));
        config.GeneratorMajorVersion = 5;
        config.GeneratorMinorVersion = 9;
        ASSERT_TRUE(db.Settings().Save(config));
        db.Close();
    }
    EXPECT_TRUE(c().Project().OpenProject(request));
}

TEST_F(ProjectsTest, PublishedDataFileIsRefused) {
    ASSERT_TRUE(c().Project().CreateProject(Dir(), "Data"));
    // The mark is written into the file itself, so the refusal comes from what the next open reads
    // and not from anything kept in memory. As with the version, the refused file must not stay
    // locked.
    c().State().Store.Settings().MarkDeployed();
    c().State().NewProject = false;
    c().Project().CloseProjectDatabase();
    TOpenProjectRequest request;
    request.File = ProjectFileOf("Data");
    EXPECT_FALSE(c().Project().OpenProject(request));
    EXPECT_TRUE(Unlocked(request.File));
}

// Follows the stamp through three saves: one with changes leaves it empty and the work folder
// outdated, one without changes stores it, and one after a new output name empties it again. A
// filled stamp therefore means that the settings have not changed since the save before.
TEST_F(ProjectsTest, SaveStoresTheFolderStampOnlyWithoutChanges) {
    ASSERT_TRUE(CreateWithData("Saved"));
    ASSERT_EQ(c().State().Files->GetStartFileName(), "start.exe");
    c().Project().SaveProjectClick();  // a new project has changed settings
    EXPECT_TRUE(c().State().ProjectOpen);
    EXPECT_FALSE(c().State().NewProject);
    EXPECT_TRUE(c().State().Config->PublishCheckSum.empty());
    EXPECT_TRUE(c().State().WorkFolderOutdated);
    EXPECT_EQ(c().State().Files->GetStartFileName(), "start.exe");  // read back from the file

    c().Project().SaveProjectClick();  // nothing changed
    // The expected stamp is calculated anew from the project folder, so this also shows that
    // saving leaves the folder in the state the stamp describes.
    EXPECT_EQ(c().State().Config->PublishCheckSum, c().State().ProjectFolderStamp());
    EXPECT_EQ(c().State().Config->PublishCheckSum.size(), 32u);
    EXPECT_FALSE(c().State().WorkFolderOutdated);
    EXPECT_FALSE(c().State().SettingsChanged);

    // The publication name survives in its own row.
    v().Basic->EditOutputname->setText("Setup.EXE");
    // The field drops the extension as soon as the text is set, whatever its case, so "Setup.EXE"
    // is already "Setup" before anything is saved.
    EXPECT_EQ(v().Basic->EditOutputname->text().toStdString(), "Setup");
    c().Project().SaveProjectClick();
    EXPECT_EQ(c().State().GetPublicationName(), "Setup");
    EXPECT_TRUE(c().State().Config->PublishCheckSum.empty());
    EXPECT_EQ(boxes.Shown.size(), 0u) << Texts();
}

TEST_F(ProjectsTest, FailedPrepareShowsItsMessageRemovesTheWorkFolderAndReadsTheProjectBack) {
    ASSERT_TRUE(CreateWithData("Prep"));
    c().Project().SaveProjectClick();
    // An old work folder with a file in it is laid out first; otherwise the check that it is gone
    // would pass without anything having been removed.
    fs::create_directories(c().State().GetWorkFolder());
    testsupport::WriteFileText(fs::path(c().State().GetWorkFolder()) / "old.txt", "x");
    // No player beside the test program: the deploy step fails with 11.
    c().Project().PrepareSaveOrPublish(false);
    // Text 1596 belongs to result code 11, as the table in SaveCodesGiveTheirMessages shows.
    EXPECT_NE(Texts().find(GetLang().GetText(1596)), std::string::npos) << Texts();
    EXPECT_FALSE(fs::exists(c().State().GetWorkFolder()));
    EXPECT_TRUE(c().State().ProjectOpen);
    EXPECT_EQ(c().State().ProjectFile, ProjectFileOf("Prep"));
    // A prepare that failed must not count as done, although the project was saved and read back
    // on the way.
    EXPECT_FALSE(c().State().PreparedSinceSave);

    // Without a start file nothing is saved: text 1428 and the data page.
    boxes.Shown.clear();
    c().State().Files->GetItem(0).IsStart = false;
    // The start mark is taken from the list in memory, item by item, so that no file is left to
    // start with. The project file still has its start file.
    for (int i = 0; i < c().State().Files->Count(); ++i) c().State().Files->GetItem(i).IsStart = false;
    c().Project().PrepareSaveOrPublish(true);
    // Exactly one box: the check for a start file ends the command before any later step could
    // report something of its own.
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text, GetLang().GetText(1428));
    EXPECT_EQ(v().ActiveSheet(), v().Data->AdvTabSheetData);
}

// A save the system refuses (here a file size limit below what the project file needs) names
// the project file and what the system said, in place of the advice to reboot.
TEST_F(ProjectsTest, AFailedSaveNamesTheFileAndTheSystemsReason) {
    ASSERT_TRUE(CreateWithData("Limited"));
    c().Project().SaveProjectClick();
    boxes.Shown.clear();
    // A changed name gives the save something to write.
    v().Basic->EditOutputname->setText("Another");
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // By default SIGXFSZ ends the process when a write passes the limit. With the signal ignored
    // the write fails with an error instead, and the system's text for it is the "File too large"
    // expected below.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    // Only the soft limit is lowered, so the process may raise it again afterwards. The limit
    // holds for each file the process writes, so it covers the save alone, and no check stands
    // between setting and restoring it: a failed ASSERT would leave the test with the limit in
    // force.
    small.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    c().Project().SaveProjectClick();
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(c().State().LastSaveSucceeded);
    ASSERT_EQ(boxes.Shown.size(), 1u) << Texts();
    const std::string& text = boxes.Shown[0].Text;
    // rfind with position 0 finds the text only at the very start, so the message has to begin
    // with text 660 and name cause and file after it.
    EXPECT_EQ(text.rfind(GetLang().GetText(660), 0), 0u) << text;
    EXPECT_NE(text.find("File too large"), std::string::npos) << text;
    EXPECT_NE(text.find("\"" + ProjectFileOf("Limited") + "\""), std::string::npos) << text;
    EXPECT_EQ(text.find("reboot"), std::string::npos) << text;
    // The project is read back from its file and stays open.
    EXPECT_TRUE(c().State().ProjectOpen);
}

// Maps result codes to texts. Code 0 is success and has no text; 2, 4 and 15 have no text of their
// own and share 1582, which carries the number, for example "Error Code 15".
TEST_F(ProjectsTest, SaveCodesGiveTheirMessages) {
    const struct {
        int Code;
        int TextId;
    } rows[] = {{0, 0}, {1, 1427}, {11, 1596}, {31, 1242}, {77, 1973}, {2, 1582}, {4, 1582}, {15, 1582}};
    for (const auto& row : rows) {
        const TResultMessage message = SaveResultMessage(row.Code);
        EXPECT_EQ(message.TextId, row.TextId) << row.Code;
        // With the system's cause known, a failed write is told as such; other codes keep theirs.
        EXPECT_EQ(SaveResultMessage(row.Code, "Read-only file system: \"/p/Show.qrn\"").TextId,
                  row.Code == 31 ? 660 : row.TextId)
            << row.Code;
        const std::string text = ResultMessageText(message, GetLang());
        EXPECT_EQ(text.empty(), row.TextId == 0) << row.Code;
        if (row.TextId == 1582) {
            EXPECT_NE(text.find("Error Code " + std::to_string(row.Code)), std::string::npos);
        }
    }
}

TEST_F(ProjectsTest, CopyOfAVideoProjectIsAnOrdinaryEmptyProject) {
    v().FileFrame->ShowCreatePanel();
    // The box is ticked before CreateProject, which takes the kind of project from the form.
    v().FileFrame->CheckBoxVideoProject->setChecked(true);
    ASSERT_TRUE(c().Project().CreateProject(Dir(), "Video"));
    EXPECT_TRUE(c().State().Config->IsVideoProject);
    ASSERT_TRUE(c().State().Store.Settings().Save(*c().State().Config));
    c().State().NewProject = false;
    const std::string source = c().State().ProjectFile;
    // Remembered here because the copy replaces the record in the state; the copy must get an
    // extract path that differs from this one.
    const std::string extract = c().State().Config->ExtractExePath;
    c().Project().CloseProject();

    // Onto itself: refused before anything is touched.
    boxes.Shown.clear();
    const auto size = fs::file_size(source);
    // Name and folder together give the path of the source itself. The unchanged size shows that
    // the refusal comes before the target is opened for writing.
    EXPECT_FALSE(c().Project().CopyProject(source, "Video", Dir(), false));
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text, GetLang().GetText(1606));
    EXPECT_EQ(fs::file_size(source), size);

    // A successful copy is left open, so the state now describes the copy. It is an ordinary
    // project without start file or video start file, recorded as a sub-project with the source as
    // its master.
    ASSERT_TRUE(c().Project().CopyProject(source, "Copy", Dir(), true));
    EXPECT_FALSE(c().State().Config->IsVideoProject);
    EXPECT_TRUE(c().State().Config->IsSubProject);
    EXPECT_EQ(c().State().Config->MasterProjectPath, source);
    EXPECT_NE(c().State().Config->ExtractExePath, extract);
    EXPECT_EQ(c().State().GetPublicationName(), "Copy");
    EXPECT_TRUE(c().State().Files->GetStartFileName().empty());
    EXPECT_TRUE(c().State().Config->VideoStartFile.empty());
}

TEST_F(ProjectsTest, RecentListMovesEntriesToTheTopAndHoldsFifteen) {
    ASSERT_TRUE(c().Project().CreateProject(Dir(), "Recent"));
    ASSERT_TRUE(c().State().Store.Settings().Save(*c().State().Config));
    c().State().NewProject = false;
    const std::string file = c().State().ProjectFile;
    c().Project().CloseProject();
    TStrings lines;
    // Sixteen invented entries plus the real one at index 5 make 17 lines. Opening the project
    // moves its line to the top and cuts the list to 15, so P0 to P13 follow it and P14 and P15
    // drop out.
    for (int i = 0; i < 16; ++i) lines.push_back("P" + std::to_string(i) + "#+###/nowhere/p" + std::to_string(i) + ".qrn");
    lines.insert(lines.begin() + 5, "Stored name#+###" + file);
    ini.LastOpenedFiles->SetStrings(lines);

    TOpenProjectRequest request;
    request.File = file;
    ASSERT_TRUE(c().Project().OpenProject(request)) << Texts();
    // Read fetches the list again from the settings, so the checks below see what was stored and
    // not a copy in memory.
    ini.LastOpenedFiles->Read();
    const TStrings after = ini.LastOpenedFiles->GetStrings();
    ASSERT_EQ(after.size(), 15u);
    // The moved line keeps the name it had in the list, although the project is called "Recent".
    EXPECT_EQ(after[0], "Stored name#+###" + file);
    EXPECT_EQ(after[1], lines[0]);

    // Paths compare exactly: another case is another project.
    EXPECT_EQ(IndexOfRecentPath(after, file), 0);
    std::string upper = file;
    upper.back() = 'N';
    EXPECT_EQ(IndexOfRecentPath(after, upper), -1);

    // The File menu lists at most 15 entries between its heading and splitter.
    v().FileFrame->ShowRecentPanel();
    // Fifteen entries plus the heading and the splitter.
    EXPECT_EQ(v().FileFrame->AdvVerticalPolyListRecentProjects->count(), 17);

    // A missing project from the list: text 1607 with the file and why, no project open.
    c().State().ProjectJustOpened = false;
    boxes.Shown.clear();
    c().Project().RecentEntryClick("/nowhere/p0.qrn");
    // The project opened above is closed as well: after a click on a missing entry the window has
    // no project.
    EXPECT_FALSE(c().State().ProjectOpen);
    ASSERT_FALSE(boxes.Shown.empty());
    EXPECT_EQ(boxes.Shown.back().Text, GetLang().GetText(1607) + "\r\r\"/nowhere/p0.qrn\": the file does not exist");
}

TEST_F(ProjectsTest, FillThenExtractGivesBackTheSameRecord) {
    ASSERT_TRUE(c().Project().CreateProject(Dir(), "Round"));
    // `k` refers to the live record, so FillConfigFromForm writes over the very values that
    // FillFormFromConfig read. The XML text taken between the two calls is what the result is
    // compared with; a field that is missing in either direction shows up as a difference.
    TQrnConfig& k = *c().State().Config;
    k.Productname = "Product";
    k.OEM = "Maker";
    k.AppVersion = "1.2";
    k.BasePath = "/data/";
    k.EveryFileInItsOwnQrf = false;
    k.VideoCodecLink = "http://codec";
    k.VideoCodecName = "codec";
    k.VideoStreamingStartURL = "http://stream";
    k.ExeStartParam = "-x";
    k.ExeExtractAllFiles = true;
    k.ExtractToRamDisk = false;
    k.ExeDeleteAllFiles = true;
    k.ExeRunUnprotected = true;
    k.ShowProgressWindow = true;
    k.EnableOtherPanes = true;
    k.SnapShotTool = true;
    k.SavePDFChanges = true;
    k.PDFOpenPassword = "secret";
    k.UseMoskPDFViewer = true;
    k.PDFAllowPrinting = true;
    k.PDFSelect = true;
    k.PDFMenubar = true;
    k.PDFSearchPane = true;
    k.PDFThumbnailsOnOpen = true;
    k.PDFStartFromInstFolder = true;
    k.PlayerSizeType = 3;
    k.PlayerWidth = 1024;
    k.PlayerHeight = 768;
    k.AllowPrint = true;
    k.UseAlwaysRelative = true;
    k.MaintainOriginalPath = true;
    k.UseControlBar = true;
    k.ControlBarPosition = 3;
    k.Languages = "de";
    k.DefaultLanguage = "de";
    k.PPTAllowSave = true;
    k.PPTAllowPPTViewer = true;
    k.PPTViewerDownloadURL = "http://ppt";
    k.ExcelAllowPrinting = true;
    k.ExcelExtractAll = true;
    k.ExcelViewerDownloadURL = "http://xls";
    // The publication name is kept beside the record and is not part of the XML comparison, so it
    // is checked on its own.
    c().State().PublicationName = "Published";
    c().Form().FillFormFromConfig();
    EXPECT_EQ(v().Pdf->EditPDFOpenPassword->echoMode(), QLineEdit::Password);

    TQrnConfig before;
    std::string xmlBefore;
    // Set to the window's own 5.2, so that the version numbers cannot be what makes the two texts
    // differ.
    k.GeneratorMajorVersion = 5;
    k.GeneratorMinorVersion = 2;
    k.SaveToXml(xmlBefore, false);
    // Both marks are cleared after the form is filled, so the returned value tells only whether
    // the extraction itself found a difference.
    c().State().SettingsChanged = false;
    c().State().PendingFormChange = false;
    const bool changed = c().Form().FillConfigFromForm();
    std::string xmlAfter;
    // The modification date is no setting of the form, so it is set to 0 on both sides. For the
    // earlier text that takes a round trip: load it, clear the date, write it again.
    k.LastModifyDate = 0;
    before.LoadFromXml(xmlBefore);
    before.LastModifyDate = 0;
    before.SaveToXml(xmlBefore, false);
    k.SaveToXml(xmlAfter, false);
    EXPECT_EQ(xmlAfter, xmlBefore);
    EXPECT_FALSE(changed);
    EXPECT_EQ(c().State().PublicationName, "Published");
    EXPECT_FALSE(c().Form().FillConfigFromForm());

    // Choosing the default size stores 2, 0 and 0.
    v().Flash->ComboBoxPlayerSize->setCurrentIndex(2);
    // Size type 3 was stored with 1024 x 768. Choosing index 2 reports a change and drops both
    // numbers, so no old measurements stay behind a default size.
    EXPECT_TRUE(c().Form().FillConfigFromForm());
    EXPECT_EQ(k.PlayerSizeType, 2);
    EXPECT_EQ(k.PlayerWidth, 0);
    EXPECT_EQ(k.PlayerHeight, 0);
}

TEST_F(ProjectsTest, BindingRulesThatDependOnOrder) {
    ASSERT_TRUE(c().Project().CreateProject(Dir(), "Order"));
    TQrnConfig& k = *c().State().Config;

    // RAM disk chosen: the delete-all box is cleared and disabled by the run-mode rule, every
    // time, whatever the window showed before.
    for (int round = 0; round < 2; ++round) {
        // The values are set anew in each round because the extraction at its end writes the
        // cleared delete-all box back into the record. The register box is ticked as well, to show
        // that the rule leaves other boxes alone.
        k.ExtractToRamDisk = true;
        k.ExeDeleteAllFiles = true;
        k.RegisterDLLOCX = true;
        c().Form().FillFormFromConfig();
        EXPECT_TRUE(v().Exe->TrRadioButtonRunEXERAMDisk->isChecked());
        EXPECT_FALSE(v().Exe->TrCheckBoxExeDeleteAllFiles->isChecked());
        EXPECT_FALSE(v().Exe->TrCheckBoxExeDeleteAllFiles->isEnabled());
        EXPECT_TRUE(v().Exe->TrCheckBoxRegisterDLLOCX->isChecked());
        c().Form().FillConfigFromForm();
        EXPECT_FALSE(k.ExeDeleteAllFiles);
        EXPECT_TRUE(k.ExtractToRamDisk);
    }
    // The way back: without the RAM disk the same stored value must tick the box and enable it
    // again, although the window still shows it cleared and disabled.
    k.ExtractToRamDisk = false;
    k.ExeDeleteAllFiles = true;
    c().Form().FillFormFromConfig();
    EXPECT_TRUE(v().Exe->TrRadioButtonRunEXEWithoutRAMDisk->isChecked());
    EXPECT_TRUE(v().Exe->TrCheckBoxExeDeleteAllFiles->isChecked());
    EXPECT_TRUE(v().Exe->TrCheckBoxExeDeleteAllFiles->isEnabled());

    // Control bar positions both ways; an unknown position leaves the defined start (none).
    const int indexOf[] = {0, 4, 2, 1, 3};
    for (int position = 1; position <= 4; ++position) {
        k.UseControlBar = true;
        k.ControlBarPosition = position;
        c().Form().FillFormFromConfig();
        EXPECT_EQ(v().Flash->ComboBoxControlBar->currentIndex(), indexOf[position]) << position;
        // Wiped before extracting, so the position can come back only from the combo box.
        k.ControlBarPosition = 0;
        c().Form().FillConfigFromForm();
        EXPECT_EQ(k.ControlBarPosition, position);
        EXPECT_TRUE(k.UseControlBar);
    }
    k.ControlBarPosition = 9;
    c().Form().FillFormFromConfig();
    EXPECT_EQ(v().Flash->ComboBoxControlBar->currentIndex(), 0);
    c().Form().FillConfigFromForm();
    // Entry 0 switches the bar off and leaves the stored number alone, so the unknown 9 survives
    // the round.
    EXPECT_FALSE(k.UseControlBar);
    EXPECT_EQ(k.ControlBarPosition, 9);

    // Player size 7 shows full screen and is stored as 0.
    k.PlayerSizeType = 7;
    c().Form().FillFormFromConfig();
    EXPECT_EQ(v().Flash->ComboBoxPlayerSize->currentIndex(), 0);
    c().Form().FillConfigFromForm();
    EXPECT_EQ(k.PlayerSizeType, 0);

    // Languages: none stored -> none checked -> "en;us;uk" and an empty default.
    k.Languages = "";
    k.DefaultLanguage = "de";
    c().Form().FillFormFromConfig();
    int checked = 0;
    for (int i = 0; i < v().Languages->CheckListBoxLanguages->count(); ++i) {
        checked += v().Languages->CheckListBoxLanguages->item(i)->checkState() == Qt::Checked ? 1 : 0;
    }
    EXPECT_EQ(checked, 0);
    c().Form().FillConfigFromForm();
    EXPECT_EQ(k.Languages, "en;us;uk");
    EXPECT_EQ(k.DefaultLanguage, "");
    // A default that is not among the checked languages becomes the first checked one; the
    // test is on whole codes ("e" is no code of "de;en").
    k.Languages = "de;en";
    k.DefaultLanguage = "fr";
    c().Form().FillFormFromConfig();
    c().Form().FillConfigFromForm();
    // Either order is accepted, as the codes are collected from the list in the window. The
    // default is then the first two characters: "de" for "de;en", "en" for "en;de".
    EXPECT_TRUE(k.Languages == "de;en" || k.Languages == "en;de") << k.Languages;
    EXPECT_EQ(k.DefaultLanguage, k.Languages.substr(0, 2));

    // An empty viewer download address gets the default on open and keeps it on Extract.
    k.PPTViewerDownloadURL = "";
    c().Form().FillFormFromConfig();
    EXPECT_FALSE(v().PowerPoint->ViewerDownloadURL->text().isEmpty());
    c().Form().FillConfigFromForm();
    EXPECT_FALSE(k.PPTViewerDownloadURL.empty());
}

TEST_F(ProjectsTest, PublicationNamesAndTheDeleteGuard) {
    for (const char* good : {"Demo", "My Setup 1.0", "a-b_c"}) EXPECT_TRUE(IsValidPublicationName(good)) << good;
    // The refused names are the empty one, the two that stand for folders, and names with a path
    // separator, a character that Windows file names may not contain, or a control character such
    // as the tab.
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "a:b", "a*b", "a?b", "a\"b", "a<b", "a>b", "a|b", "a\tb"}) {
        EXPECT_FALSE(IsValidPublicationName(bad)) << bad;
    }
    const std::string project = Dir() + "/P/";
    fs::create_directories(project + "Work/sub");
    testsupport::WriteFileText(fs::path(project) / "keep.txt", "k");
    // The guard accepts a folder strictly below the project folder. Refused in turn are an empty
    // path, a relative one, the root, the project folder itself, a path that leads back to it
    // through "..", its parent, and a real subfolder when the project folder is given as the root.
    EXPECT_FALSE(DeleteProjectSubfolder("", project));
    EXPECT_FALSE(DeleteProjectSubfolder("Work", project));
    EXPECT_FALSE(DeleteProjectSubfolder("/", project));
    EXPECT_FALSE(DeleteProjectSubfolder(project, project));
    EXPECT_FALSE(DeleteProjectSubfolder(project + "Work/../", project));
    EXPECT_FALSE(DeleteProjectSubfolder(Dir(), project));
    EXPECT_FALSE(DeleteProjectSubfolder(project + "Work/", "/"));
    // Checked after the refusals and before the one permitted call, so a refusal that deleted
    // something all the same would be noticed here.
    EXPECT_TRUE(fs::exists(project + "Work/sub"));
    EXPECT_TRUE(DeleteProjectSubfolder(project + "Work/", project));
    EXPECT_FALSE(fs::exists(project + "Work"));
    EXPECT_TRUE(fs::exists(project + "keep.txt"));
}

TEST_F(ProjectsTest, DataPageReadsAFolderAndEditsTheList) {
    ASSERT_TRUE(CreateWithData("DataPage"));
    QTreeWidget* list = v().Data->ListViewFiles;
    // Three rows: the file in the subfolder is listed beside the two at the top level.
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(c().State().Files->GetStartFileName(), "start.exe");
    EXPECT_TRUE(c().State().PendingFormChange);

    // Looks a row up by its full name in the first column and gives nullptr if there is none. The
    // rows are looked up anew for each step, since a save reads the project back and the list with
    // it.
    auto entryNamed = [&](const QString& name) -> QTreeWidgetItem* {
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            if (list->topLevelItem(i)->text(0) == name) return list->topLevelItem(i);
        }
        return nullptr;
    };
    // Set as start on a .docx changes nothing; the buttons follow the selection.
    list->clearSelection();
    entryNamed("notes.docx")->setSelected(true);
    c().Data().UpdateFileButtons();
    EXPECT_TRUE(v().Data->BitBtnDelete->isEnabled());
    EXPECT_TRUE(v().Data->BitBtnRefresh->isEnabled());
    EXPECT_FALSE(v().Data->BitBtnSetAsStart->isEnabled());
    // Called directly although its button is disabled, so the command itself has to turn the .docx
    // down.
    c().Data().SetSelectedAsStart();
    EXPECT_EQ(c().State().Files->GetStartFileName(), "start.exe");

    // Refresh marks a stored file for refresh.
    c().Project().SaveProjectClick();
    ASSERT_EQ(list->topLevelItemCount(), 3);
    list->clearSelection();
    entryNamed("notes.docx")->setSelected(true);
    c().Data().RefreshSelectedFiles();
    EXPECT_EQ(c().State().Files->FindByFilename("notes.docx")->BlobState, TQrnBlobState::Refresh);

    // Deleting the start file leaves the project without one.
    list->clearSelection();
    entryNamed("start.exe")->setSelected(true);
    c().Data().DeleteSelectedFiles();
    EXPECT_EQ(list->topLevelItemCount(), 2);
    // No other file moves up to be the start file; the project has none until one is chosen.
    EXPECT_TRUE(c().State().Files->GetStartFileName().empty());
    EXPECT_TRUE(fs::exists(fs::path(Dir()) / "data" / "start.exe"));  // nothing deleted on disk
}

TEST_F(ProjectsTest, LargeFolderAsksBeforeReading) {
    ASSERT_TRUE(c().Project().CreateProject(Dir(), "Large"));
    const fs::path data = temp.path() / "big";
    fs::create_directories(data);
    {
        std::ofstream out(data / "start.exe", std::ios::binary);
        out << "MZ";
    }
    fs::resize_file(data / "start.exe", 262144000ULL);  // sparse
    v().Data->EditBasepath->setText(QString::fromStdString(data.string()));
    boxes.Shown.clear();
    boxes.Answers = {MsgBox::IdNo};
    // Exactly 250 MiB: no question (the read itself is not needed here).
    EXPECT_EQ(FolderSize(data.string(), true), 262144000LL);
    // One byte above 250 x 1024 x 1024 = 262144000 is enough to bring the question. It is answered
    // with No, and the list stays empty because nothing was read.
    fs::resize_file(data / "start.exe", 262144001ULL);
    c().Data().ReadFilesFromFolder();
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text, GetLang().GetText(1229));
    EXPECT_EQ(boxes.Shown[0].Caption, GetLang().GetText(1228));
    EXPECT_EQ(c().State().Files->Count(), 0);
}

namespace {

// Changes the process's current folder while it lives.
class CurrentFolder {
public:
    // The old folder is stored before the body changes it, and the destructor goes back there,
    // even when a failed ASSERT leaves the test early.
    explicit CurrentFolder(const fs::path& folder) : before_(fs::current_path()) { fs::current_path(folder); }
    ~CurrentFolder() { fs::current_path(before_); }
    // A copy would switch the folder back a second time, possibly after another object had changed
    // it.
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    fs::path before_;
};

}  // namespace

TEST_F(ProjectsTest, RelativeProjectPathsBecomeAbsoluteWhereTheyEnter) {
    ASSERT_TRUE(CreateWithData("Rel"));
    c().Project().SaveProjectClick();
    c().Project().CloseProject();
    const std::string absolute = ProjectFileOf("Rel");
    fs::create_directories(temp.path() / "sub");
    // Both spellings lead to the same file, so state, last project and recent list must show the
    // same absolute path in either round.
    for (const std::string relative : {"Rel.qrn", "./sub/../Rel.qrn"}) {
        SCOPED_TRACE(relative);
        // Lives for one round, so the open and the prepare both run with the temporary folder as
        // the current one.
        CurrentFolder here(temp.path());
        TOpenProjectRequest request;
        request.File = relative;
        ASSERT_TRUE(c().Project().OpenProject(request)) << Texts();
        EXPECT_EQ(c().State().ProjectFile, absolute);
        EXPECT_EQ(ini.LastProjectFile->GetString(), absolute);
        ini.LastOpenedFiles->Read();
        EXPECT_EQ(ini.LastOpenedFiles->GetStrings().front(), "Rel#+###" + absolute);
        // The relative spelling must not be found, which shows that the path was resolved before
        // it was stored.
        EXPECT_EQ(IndexOfRecentPath(ini.LastOpenedFiles->GetStrings(), relative), -1);

        // A prepare that fails (no player beside the test program) leaves the earlier
        // publication of the project's absolute folder as it was.
        const fs::path published = temp.path() / "Rel" / "Publish CD";
        testsupport::WriteFileText(published / "stale.qrf", "old publication");
        c().Project().PreparePublish();
        EXPECT_FALSE(c().State().LastPrepareSucceeded);
        EXPECT_TRUE(fs::exists(published / "stale.qrf"));
        // Removed so that the next round starts without the earlier publication.
        fs::remove_all(published);
        c().Project().CloseProject();
    }
}

TEST_F(ProjectsTest, RelativeRecentEntriesAreResolvedOnceAndMerged) {
    CurrentFolder here(temp.path());
    const std::string a = (temp.path() / "A.qrn").string();
    const std::string b = (temp.path() / "b" / "B.qrn").string();
    // Five lines become three. A.qrn and its absolute form are one project, and the first name,
    // "First", stays. "b/x/../B.qrn" resolves to b/B.qrn and takes the name "B" from its file; "B
    // twice" is the same path and drops out. The absolute line without a name is left as it is.
    ini.LastOpenedFiles->SetStrings({"First#+###A.qrn", "Again#+###" + a, "b/x/../B.qrn", "/elsewhere/C.qrn",
                                     "B twice#+###./b/B.qrn"});
    const TStrings lines = ReadRecentProjects(ini);
    EXPECT_EQ(lines, (TStrings{"First#+###" + a, "B#+###" + b, "/elsewhere/C.qrn"}));
    // Written back once: the next read finds nothing to change.
    ini.LastOpenedFiles->Read();
    EXPECT_EQ(ini.LastOpenedFiles->GetStrings(), lines);
    // Starts as true so that the call has to set it to false itself when no entry needs resolving.
    bool changed = true;
    EXPECT_EQ(ResolveRecentEntries(lines, changed), lines);
    EXPECT_FALSE(changed);
}

// The message of a prepare that failed names what failed and why: here the player program.
TEST_F(ProjectsTest, PlayerThatCannotBeCopiedIsNamedInTheMessage) {
    ASSERT_TRUE(CreateWithData("NoPlayer"));
    ASSERT_FALSE(c().State().Files->GetStartFileName().empty());
    const std::string player = (temp.path() / "no player.exe").string();
    // With this switch on, the player is taken from the configured path, here one where no file
    // exists, so the copy into the work folder fails.
    ini.Dbg->SetBoolean(true);
    ini.PlayerFile->SetString(player);
    boxes.Shown.clear();
    c().Project().PreparePublish();
    EXPECT_FALSE(c().State().LastPrepareSucceeded);
    ASSERT_EQ(boxes.Shown.size(), 1u) << Texts();
    const std::string text = boxes.Shown.front().Text;
    EXPECT_EQ(text.rfind(GetLang().GetText(1596), 0), 0u) << text;
    EXPECT_NE(text.find("\r\r\"" + player + "\": the player program cannot be copied into the work folder"),
              std::string::npos)
        << text;
    EXPECT_FALSE(fs::exists(c().State().GetWorkFolder()));
}

TEST_F(ProjectsTest, FileThatCannotBeStoredStaysInTheListAndIsNamed) {
    ASSERT_TRUE(c().Project().CreateProject(Dir(), "Broken"));
    const std::string data = MakeData();
    // Plain text under the name of a presentation: the folder reads without trouble, and the
    // damage comes to light when the file is to be stored.
    testsupport::WriteFileText(fs::path(data) / "deck.pptx", "not a package");
    v().Data->EditBasepath->setText(QString::fromStdString(data));
    c().Data().ReadFilesFromFolder();
    ASSERT_FALSE(c().State().Files->GetStartFileName().empty());
    boxes.Shown.clear();
    c().Project().PrepareSaveOrPublish(false);
    ASSERT_FALSE(boxes.Shown.empty());
    const std::string text = boxes.Shown.front().Text;
    // Text 1427 belongs to result code 1. The file and the reason follow it after two carriage
    // returns, as in the message about the player.
    EXPECT_EQ(text.rfind(GetLang().GetText(1427), 0), 0u) << text;
    EXPECT_NE(text.find("\r\r\"" + data + "/deck.pptx\": not an Office package (damaged)"), std::string::npos)
        << text;
    // Read back from the project file, the file is still listed, marked as failed.
    ASSERT_TRUE(c().State().ProjectOpen);
    const TQrnFile* deck = c().State().Files->FindByFilename("deck.pptx");
    ASSERT_NE(deck, nullptr);
    // The failed state was written to the project file with the entry, so after the reload the
    // user still sees which file is concerned.
    EXPECT_EQ(deck->State, TQrnState::Failed);
    EXPECT_FALSE(v().Data->ListViewFiles->findItems("deck.pptx", Qt::MatchContains | Qt::MatchRecursive, 0).isEmpty());
}
