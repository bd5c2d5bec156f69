// Whole flows through the generator window (offscreen) the way a publisher clicks them: the File
// menu's create panel for a file project and a video project, reading a folder, pictures, save,
// prepare, Publish EXE and CD, closing; then the built reader (MoskPDFViewer) as a process of
// its own on the published data file, which must show the start PDF. The faults these flows
// once had are checked where a user meets them: the video box read after the menu reset it, a
// question about changes nobody made, an icon the program could not take without a word, a cut
// or oversized JPEG taken as splash, a second writing reader told the wrong thing, English
// buttons in German message boxes and the Help tab shown over the basic page.

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "tests/reader/ReaderTestSupport.h"
#include "tests/common/PdfTestDocuments.h"
#include "tests/generator/GeneratorTestSupport.h"
#include "engine/PublishJob.h"
#include "engine/ResultCodes.h"
#include "engine/ThreadCopyDeployFiles.h"
#include "platform/DbEngine.h"
#include "generator/progressFrm.h"
#include "generator/RibbonPager.h"
#include "shared/core/ZyLog.h"
#include "shared/gui/ZyQtTranslations.h"
#include "shared/gui/ZymsgQt.h"
#include "engine/clQrnConfig.h"
#include "engine/clQrnVideoFile.h"
#include "engine/clQrnfile.h"
#include "generator/fileFrame.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace gentest;

namespace {

const char* const kReaderLogKey = "SOFTWARE\\Tarnwick\\Brinmoor\\Corvantis\\Korp PDF Viewer\\Log";
const std::string kChangedQuestion = "Project has changed. Should it be saved?";

// A program started in the background; ended (SIGTERM) when the object goes.
using Background = testsupport::BackgroundProcess;

// A JPEG of the given size written by Qt.
void WriteJpeg(const fs::path& file, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(20, 120, 200));
    ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "JPEG"));
}

// A 32 x 32 icon file.
void WriteIcon(const fs::path& file) {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(QColor(200, 30, 30));
    ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "ICO"));
}

class Flows : public RealWindowFixture {
protected:
    void SetUp() override {
        RealWindowFixture::SetUp();
        // The real shell: the icon tool and the programs run for real.
        SetShell(nullptr);
        ini.Dbg->SetBoolean(true);
        ini.PlayerFile->SetString(testsupport::BuiltProgram("corvantis_standin_player").string());
        // Projects made here are opened again by the built generator, whatever its version.
        OpenRealWindow(0, 0);
        // The reader's log, read by the tests, lives in the registry the processes share.
        TLog settings("HKEY_CURRENT_USER", kReaderLogKey, "settings", "");
        settings.SetLogPath(readerLog.str());
        settings.SetEnabled(true);
    }
    TFrameFile& menu() { return *v().FileFrame; }

    // File button, "Create Project", name and folder, the video box, "Create".
    void ClickCreate(const std::string& name, bool video) {
        v().Ribbon->AdvShapeButtonFile->click();
        menu().ImageTextItemCreate->click();
        menu().EditProjectname->setText(QString::fromStdString(name));
        menu().EditProjectpath->setText(QString::fromStdString(projects.string()));
        menu().CheckBoxVideoProject->setChecked(video);
        menu().AdvGlowButtonCreate->click();
    }
    void ClickClose() {
        v().Ribbon->AdvShapeButtonFile->click();
        menu().ImageTextItemClose->click();
    }
    void ClickSave() {
        v().Ribbon->AdvShapeButtonFile->click();
        menu().ImageTextItemSave->click();
    }
    int Asked(const std::string& text) const {
        int count = 0;
        for (const auto& box : boxes.Shown) count += box.Text == text ? 1 : 0;
        return count;
    }
    std::string Shown() const {
        std::string all;
        for (const auto& box : boxes.Shown) all += box.Text + "\n";
        return all;
    }
    std::string ReaderLog() {
        std::string all;
        for (const auto& entry : fs::directory_iterator(readerLog.path()))
            if (entry.is_regular_file()) all += testsupport::ReadFileText(entry.path());
        return all;
    }
    bool WaitForReaderLog(const std::string& text, int timeoutMs = 30000) {
        QElapsedTimer timer;
        timer.start();
        while (ReaderLog().find(text) == std::string::npos) {
            if (timer.elapsed() > timeoutMs) return false;
            QThread::msleep(50);
        }
        return true;
    }
    std::vector<std::string> Reader(const std::vector<std::string>& arguments) const {
        std::vector<std::string> argv = {testsupport::BuiltProgram("MoskPDFViewer").string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return argv;
    }
    fs::path Publish(const std::string& name, const std::string& kind) const {
        return projects / name / ("Publish " + kind);
    }

    testsupport::TempDir temp{"flows"};
    testsupport::TempDir readerLog{"readerlog"};
    fs::path projects = temp / "projects";
    fs::path base = temp / "Base Files";
};

}  // namespace

TEST_F(Flows, FileProjectFromCreateToTheReaderOpeningThePublishedPdf) {
    // Material: the start PDF and a document beside it; pictures to pick.
    fs::create_directories(base / "docs");
    pdftest::WriteTextPdf(base / "catalog.pdf", 2);
    testsupport::WriteFileText(base / "docs" / "readme.txt", "Read me.\n");
    const fs::path goodJpeg = temp / "splash.jpg";
    WriteJpeg(goodJpeg, 400, 300);
    const std::string good = testsupport::ReadFileText(goodJpeg);
    const fs::path cutJpeg = temp / "cut.jpg";
    testsupport::WriteFileText(cutJpeg, good.substr(0, good.size() * 2 / 3));
    // A JPEG whose frame header claims 12000 x 12000 pixels.
    std::string huge = good;
    const std::size_t sof = huge.find("\xFF\xC0", 2);
    ASSERT_NE(sof, std::string::npos);
    for (std::size_t at : {sof + 5, sof + 7}) {
        huge[at] = char(12000 >> 8);
        huge[at + 1] = char(12000 & 0xFF);
    }
    const fs::path hugeJpeg = temp / "huge.jpg";
    testsupport::WriteFileText(hugeJpeg, huge);
    const fs::path icon = temp / "program.ico";
    WriteIcon(icon);

    // A just-created project, closed untouched: nothing is asked.
    ClickCreate("Untouched", false);
    ASSERT_TRUE(c().State().ProjectOpen) << Shown();
    ClickClose();
    EXPECT_FALSE(c().State().ProjectOpen);
    EXPECT_EQ(Asked(kChangedQuestion), 0) << Shown();

    ClickCreate("Catalog", false);
    ASSERT_TRUE(c().State().ProjectOpen) << Shown();
    EXPECT_FALSE(c().State().Config->IsVideoProject);
    EXPECT_EQ(v().Ribbon->AdvToolBarPagerMain->ActivePage(), v().Ribbon->AdvPageStart);

    v().Ribbon->AdvGlowButtonData->click();
    v().Data->EditBasepath->setText(QString::fromStdString(base.string()));
    v().Data->BitBtnReadFilesFromBasepath->click();
    ASSERT_EQ(c().State().Files->GetStartFileName(), "catalog.pdf") << Shown();

    // Pictures: a cut JPEG and one too large are refused with the message, the box stays empty.
    v().Ribbon->AdvGlowButtonScreenImages->click();
    const std::string refused = "cannot be used: it is no complete JPEG image or it is too large";
    for (const fs::path& bad : {cutJpeg, hugeJpeg}) {
        SCOPED_TRACE(bad.string());
        boxes.Shown.clear();
        dialogs.Answers = {bad.string()};
        v().Pictures->AdvGlowButtonImageSplash_Add->click();
        ASSERT_EQ(boxes.Shown.size(), 1u);
        EXPECT_NE(boxes.Shown[0].Text.find(bad.string()), std::string::npos) << boxes.Shown[0].Text;
        EXPECT_NE(boxes.Shown[0].Text.find(refused), std::string::npos) << boxes.Shown[0].Text;
        EXPECT_TRUE(v().Pictures->ImageSplash->pixmap().isNull());
        EXPECT_FALSE(c().State().Config->ShowSplash);
        EXPECT_TRUE(v().Pictures->AdvGlowButtonImageSplash_Add->isVisible() || !v().Pictures->AdvGlowButtonImageSplash_Add->isHidden());
    }
    boxes.Shown.clear();
    dialogs.Answers = {goodJpeg.string()};
    v().Pictures->AdvGlowButtonImageSplash_Add->click();
    EXPECT_TRUE(boxes.Shown.empty()) << Shown();
    EXPECT_FALSE(v().Pictures->ImageSplash->pixmap().isNull());
    dialogs.Answers = {icon.string()};
    v().Pictures->AdvGlowButtonImageIcon_Add->click();
    EXPECT_TRUE(boxes.Shown.empty()) << Shown();
    EXPECT_TRUE(c().State().Config->UseCustomIcon);

    ClickSave();
    EXPECT_TRUE(boxes.Shown.empty()) << Shown();
    EXPECT_FALSE(c().State().NewProject);

    // Only looking at the pages after the save changes nothing and asks nothing.
    for (QToolButton* page : {v().Ribbon->AdvGlowButtonBasic, v().Ribbon->AdvGlowButtonData, v().Ribbon->AdvGlowButtonDataPDF,
                              v().Ribbon->AdvGlowButtonDataEXE, v().Ribbon->AdvGlowButtonDataFlash, v().Ribbon->AdvGlowButtonScreenImages,
                              v().Ribbon->AdvGlowButtonScreenLanguages}) {
        page->click();
    }
    EXPECT_FALSE(c().Project().HasUnsavedChanges());

    v().Ribbon->AdvToolBarPagerMain->SetActivePage(v().Ribbon->AdvPagePublish);
    v().Ribbon->AdvGlowButtonPreparePublish->click();
    ASSERT_TRUE(boxes.Shown.empty()) << Shown();
    ASSERT_TRUE(v().Ribbon->AdvGlowButtonPublishEXE->isEnabled());

    // EXE: the player is a Linux program, so the icon cannot go into the program; said on the
    // result page, and the data file keeps the icon.
    v().Ribbon->AdvGlowButtonPublishEXE->click();
    EXPECT_EQ(c().State().LastPublishResult, 0) << Shown();
    EXPECT_TRUE(fs::exists(Publish("Catalog", "EXE") / "Catalog.exe"));
    EXPECT_EQ(c().State().LastPublishWarning, GetLang().GetText(1532));
    EXPECT_FALSE(v().PublishResult->LabelPublishWarning->isHidden());
    EXPECT_EQ(v().PublishResult->LabelPublishWarning->text().toStdString(), GetLang().GetText(1532));

    v().Ribbon->AdvGlowButtonPublishCD->click();
    EXPECT_EQ(c().State().LastPublishResult, 0) << Shown();
    EXPECT_TRUE(v().PublishResult->LabelPublishWarning->isHidden());
    // The data file that holds the start PDF (one for the project, or one per file).
    fs::path dataFile;
    for (const std::string candidate : {"catalog.pdf.qrf", "Catalog.qrf"}) {
        if (dataFile.empty() && fs::exists(Publish("Catalog", "CD") / candidate)) dataFile = Publish("Catalog", "CD") / candidate;
    }
    ASSERT_FALSE(dataFile.empty());
    EXPECT_TRUE(boxes.Shown.empty()) << Shown();

    // Closing after prepare and publish: nothing was edited, so nothing is asked; the next open
    // finds the work folder up to date.
    ClickClose();
    EXPECT_EQ(Asked(kChangedQuestion), 0) << Shown();
    TOpenProjectRequest again;
    again.File = (projects / "Catalog.qrn").string();
    ASSERT_TRUE(c().Project().OpenProject(again));
    EXPECT_FALSE(c().State().WorkFolderOutdated);
    EXPECT_TRUE(c().State().Config->UseCustomIcon);
    EXPECT_FALSE(c().Project().HasUnsavedChanges());
    c().Project().CloseProject();
    EXPECT_EQ(Asked(kChangedQuestion), 0) << Shown();

    // The reader, started as the player starts it, shows the start PDF from the CD publication.
    {
        Background reader(Reader({"catalog.pdf", "-DB", dataFile.string(), "-extract", "-allowwrite"}));
        ASSERT_TRUE(WaitForReaderLog("finished loading pdf file...")) << ReaderLog();
        EXPECT_TRUE(reader.Running());
        EXPECT_EQ(ReaderLog().find("Failed to open the PDF document."), std::string::npos) << ReaderLog();

        // A second writing reader on the same data file is told that the file is in use.
        const auto second = testsupport::RunProcess(Reader({"catalog.pdf", "-DB", dataFile.string(), "-extract", "-allowwrite"}));
        EXPECT_EQ(second.exitCode, 1);
        const std::string log = ReaderLog();
        EXPECT_NE(log.find("is in use by another program. Close it there and start again."), std::string::npos) << log;
        EXPECT_EQ(log.find("Failed to open the PDF document."), std::string::npos) << log;
        EXPECT_TRUE(reader.Running());
    }

    // The unattended run of the untouched project asks nothing and names the missing icon.
    const auto run = testsupport::RunProcess(
        {testsupport::BuiltProgram("yarvgenerator").string(), "-re", "-f", (projects / "Catalog.qrn").string(), "-pf", "exe"},
        temp.path(), {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.find(kChangedQuestion), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Unattended: warning: publish: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("published without the custom icon"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::exists(Publish("Catalog", "EXE") / "Catalog.exe"));
}

// A project of several MB is re-stored and compacted by the second unattended publication.
TEST_F(Flows, LargeDocumentSurvivesTwoUnattendedPublications) {
    fs::create_directories(base / "docs");
    pdftest::WriteTextPdf(base / "catalog.pdf", 2);
    // A large document of tens of MB that does not compress.
    std::string big(24u << 20, '\0');
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    for (char& ch : big) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        ch = char(state & 0xFF);
    }
    testsupport::WriteFileText(base / "docs" / "big.bin", big);
    ClickCreate("Catalog", false);
    ASSERT_TRUE(c().State().ProjectOpen) << Shown();
    v().Data->EditBasepath->setText(QString::fromStdString(base.string()));
    v().Data->BitBtnReadFilesFromBasepath->click();
    ClickSave();
    ASSERT_TRUE(boxes.Shown.empty()) << Shown();
    ClickClose();

    // Twice for a CD: each run prepares and publishes afresh, asks nothing, and the published
    // data file gives back the large document byte for byte.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        const auto cd = testsupport::RunProcess(
            {testsupport::BuiltProgram("yarvgenerator").string(), "-re", "-f", (projects / "Catalog.qrn").string(), "-pf", "cd"},
            temp.path(), {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="});
        EXPECT_EQ(cd.exitCode, 0) << cd.err;
        EXPECT_EQ(cd.err.find(kChangedQuestion), std::string::npos) << cd.err;
        EXPECT_FALSE(fs::exists(Publish("Catalog", "EXE")));
        std::optional<std::string> stored;
        // One data file for all, or one per file (docs/big.bin.qrf): wherever the entry is.
        for (const auto& entry : fs::recursive_directory_iterator(Publish("Catalog", "CD"))) {
            if (stored || entry.path().extension() != ".qrf") continue;
            readertest::DataFileView view(entry.path());
            stored = view.Entry("docs\\big.bin");
        }
        ASSERT_TRUE(stored.has_value());
        EXPECT_TRUE(*stored == big) << "the stored document differs from its source";
    }
    // The project itself opens again in the window.
    TOpenProjectRequest request;
    request.File = (projects / "Catalog.qrn").string();
    EXPECT_TRUE(c().Project().OpenProject(request));
}

TEST_F(Flows, VideoProjectFromTheCreatePanel) {
    fs::create_directories(base);
    testsupport::WriteFileText(base / "clip.flv", "FLV" + std::string(4096, 'v'));

    ClickCreate("Film", true);
    ASSERT_TRUE(c().State().ProjectOpen) << Shown();
    EXPECT_TRUE(c().State().Config->IsVideoProject);
    EXPECT_TRUE(v().Ribbon->AdvGlowButtonVideo->isEnabled());
    // The menu closed and its boxes went back to unchecked.
    EXPECT_FALSE(menu().CheckBoxVideoProject->isChecked());

    v().Ribbon->AdvGlowButtonData->click();
    v().Data->EditBasepath->setText(QString::fromStdString(base.string()));
    v().Data->BitBtnReadFilesFromBasepath->click();
    EXPECT_FALSE(c().State().VideoFiles->GetStartFileName().empty()) << Shown();
    EXPECT_EQ(Shown().find("You have to import and select a file"), std::string::npos) << Shown();
    ClickSave();
    EXPECT_TRUE(boxes.Shown.empty()) << Shown();
    ClickClose();
    EXPECT_EQ(Asked(kChangedQuestion), 0) << Shown();

    // Copying it through the copy panel gives an ordinary project.
    v().Ribbon->AdvShapeButtonFile->click();
    menu().ImageTextItemCopy->click();
    menu().EditProjectnameCopied->setText("FilmCopy");
    menu().EditProjectpathCopied->setText(QString::fromStdString(projects.string()));
    menu().AdvGlowButtonCreateProjectCopied->click();
    ASSERT_TRUE(c().State().ProjectOpen) << Shown();
    EXPECT_FALSE(c().State().Config->IsVideoProject);
    EXPECT_EQ(c().State().Config->MasterProjectPath, (projects / "Film.qrn").string());
}

TEST_F(Flows, ProjectOpenedAtStartShowsTheStartTab) {
    fs::create_directories(base);
    testsupport::WriteFileText(base / "start.exe", "MZ program");
    ClickCreate("Opened", false);
    ASSERT_TRUE(c().State().ProjectOpen);
    v().Data->EditBasepath->setText(QString::fromStdString(base.string()));
    v().Data->BitBtnReadFilesFromBasepath->click();
    ClickSave();
    ASSERT_TRUE(boxes.Shown.empty()) << Shown();
    ClickClose();
    // As the command line's project opens: the intro page first, then the basic page.
    c().Navigator().ShowIntroPage();
    EXPECT_EQ(v().Ribbon->AdvToolBarPagerMain->ActivePage(), v().Ribbon->AdvPageHelp);
    TOpenProjectRequest request;
    request.File = (projects / "Opened.qrn").string();
    ASSERT_TRUE(c().Project().OpenProject(request));
    c().Navigator().ShowBasicPage();
    EXPECT_EQ(v().ActiveSheet(), v().Basic->AdvTabSheetBasic);
    EXPECT_EQ(v().Ribbon->AdvToolBarPagerMain->ActivePage(), v().Ribbon->AdvPageStart);
    c().Project().CloseProject();
    EXPECT_EQ(Asked(kChangedQuestion), 0) << Shown();
}

TEST_F(Flows, GermanMessageBoxShowsGermanButtons) {
    // The window takes the generator language as start-up and the language page do.
    lang.SetLanguage(std::to_string(kLanguageGerman));
    c().Languages().TranslateMainWindow();
    TQtMessageBoxPresenter presenter;
    std::vector<std::string> buttons;
    QTimer::singleShot(0, [&] {
        QTimer* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, [&, poll] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) return;
            for (QAbstractButton* b : box->buttons()) buttons.push_back(b->text().toStdString());
            box->button(QMessageBox::No)->click();
            poll->stop();
            poll->deleteLater();
        });
        poll->start(10);
    });
    TMessageBoxRequest request;
    request.Text = "Frage";
    request.Caption = "Corvantis";
    request.Flags = MsgBox::YesNo;
    EXPECT_EQ(presenter.Show(request), MsgBox::IdNo);
    std::sort(buttons.begin(), buttons.end());
    EXPECT_EQ(buttons, (std::vector<std::string>{"&Ja", "&Nein"}));
    lang.SetLanguage(std::to_string(kLanguageEnglish));
    c().Languages().TranslateMainWindow();
}

// Quitting asks Save / Don't save / Cancel. A save that is refused or fails keeps the window open
// with the project and its file as they are; Cancel changes nothing; nothing deletes a project
// file the publisher did not ask to lose.
TEST_F(Flows, QuitKeepsTheWindowWhenTheProjectCannotBeSavedAndCancelChangesNothing) {
    int closedSignals = 0;
    QObject::connect(window.get(), &TFormYarvMain::Closed, [&closedSignals] { ++closedSignals; });
    v().show();
    const auto quit = [&](int answer) {
        boxes.Shown.clear();
        boxes.Answers = {answer};
        v().close();
        QCoreApplication::processEvents();
    };
    const auto lastQuestion = [&]() -> const TMessageBoxRequest* {
        for (auto it = boxes.Shown.rbegin(); it != boxes.Shown.rend(); ++it)
            if (it->Text == kChangedQuestion) return &*it;
        return nullptr;
    };

    // A new project without a start file: Save is refused with its message, the window stays.
    ClickCreate("Leer", false);
    ASSERT_TRUE(c().State().ProjectOpen) << Shown();
    const fs::path leer = projects / "Leer.qrn";
    v().Basic->EditProductname->setText("Product");
    quit(MsgBox::IdYes);
    const TMessageBoxRequest* question = lastQuestion();
    ASSERT_NE(question, nullptr) << Shown();
    EXPECT_EQ(question->Flags & MsgBox::ButtonsMask, MsgBox::YesNoCancel);
    EXPECT_EQ(question->ButtonTexts, (std::vector<std::string>{"Save", "Don't save", "Cancel"}));
    EXPECT_NE(Shown().find(GetLang().GetText(1428)), std::string::npos) << Shown();
    EXPECT_TRUE(v().isVisible());
    EXPECT_EQ(closedSignals, 0);
    EXPECT_FALSE(c().State().Closing);
    EXPECT_TRUE(c().State().ProjectOpen);
    EXPECT_TRUE(fs::exists(leer));
    EXPECT_EQ(v().Basic->EditProductname->text(), "Product");

    // Cancel: nothing changes, nothing is saved.
    quit(MsgBox::IdCancel);
    EXPECT_EQ(boxes.Shown.size(), 1u) << Shown();
    EXPECT_TRUE(v().isVisible());
    EXPECT_EQ(closedSignals, 0);
    EXPECT_TRUE(c().State().ProjectOpen);
    EXPECT_TRUE(c().Project().HasUnsavedChanges());
    EXPECT_TRUE(fs::exists(leer));

    // Closing the project asks the same; Cancel keeps it open.
    boxes.Shown.clear();
    boxes.Answers = {MsgBox::IdCancel};
    ClickClose();
    EXPECT_EQ(Asked(kChangedQuestion), 1) << Shown();
    EXPECT_TRUE(c().State().ProjectOpen);

    // An existing project whose save fails (a file that cannot be stored): the window stays
    // open, the project file stays.
    fs::create_directories(base);
    testsupport::WriteFileText(base / "start.exe", "MZ program");
    v().Data->EditBasepath->setText(QString::fromStdString(base.string()));
    v().Data->BitBtnReadFilesFromBasepath->click();
    boxes.Shown.clear();
    ClickSave();
    ASSERT_TRUE(boxes.Shown.empty()) << Shown();
    ASSERT_FALSE(c().State().NewProject);
    testsupport::WriteFileText(base / "deck.pptx", "not a package");
    v().Data->BitBtnReadFilesFromBasepath->click();
    v().Basic->EditProductname->setText("Product 2");
    quit(MsgBox::IdYes);
    EXPECT_NE(Shown().find(GetLang().GetText(1427)), std::string::npos) << Shown();
    EXPECT_TRUE(v().isVisible());
    EXPECT_EQ(closedSignals, 0);
    EXPECT_TRUE(c().State().ProjectOpen);
    EXPECT_TRUE(fs::exists(leer));
    EXPECT_FALSE(c().State().LastSaveSucceeded);

    // Don't save: the window closes and the saved project stays.
    fs::remove(base / "deck.pptx");
    v().Basic->EditProductname->setText("Product 3");
    quit(MsgBox::IdNo);
    EXPECT_EQ(closedSignals, 1);
    EXPECT_TRUE(c().State().Closing);
    EXPECT_TRUE(fs::exists(leer));
}

// A project that a second generator holds open is named as in use, not as a file that cannot be
// opened; once the other generator has let it go it opens.
TEST_F(Flows, ProjectHeldByASecondGeneratorIsReportedInUse) {
    fs::create_directories(base);
    testsupport::WriteFileText(base / "start.exe", "MZ program");
    ClickCreate("Held", false);
    ASSERT_TRUE(c().State().ProjectOpen) << Shown();
    v().Data->EditBasepath->setText(QString::fromStdString(base.string()));
    v().Data->BitBtnReadFilesFromBasepath->click();
    ClickSave();
    ASSERT_TRUE(boxes.Shown.empty()) << Shown();
    ClickClose();
    const std::string project = (projects / "Held.qrn").string();
    {
        Background second({testsupport::BuiltProgram("yarvgenerator").string(), "-f", project});
        QElapsedTimer timer;
        timer.start();
        // The second generator has the project once its write lock stands: before that it only reads
        // the file, and an open from here would meet it half-way and make both fail.
        while (DatabaseFileHeldAgainstReaders(project).empty() && second.Running() && timer.elapsed() < 30000)
            QThread::msleep(50);
        ASSERT_FALSE(DatabaseFileHeldAgainstReaders(project).empty());
        ASSERT_TRUE(IsProjectFileInUse(project));
        EXPECT_EQ(WhyProjectCannotBeOpened(project), "the file is in use: another program holds it open");

        boxes.Shown.clear();
        c().Project().RecentEntryClick(project);
        EXPECT_FALSE(c().State().ProjectOpen);
        ASSERT_EQ(boxes.Shown.size(), 1u) << Shown();
        EXPECT_EQ(boxes.Shown[0].Text, "The project \"" + project +
                                           "\" is in use: another program holds it open, for example a second "
                                           "Corvantis. Close the project there and open it again.");
        // In German as well.
        lang.SetLanguage(std::to_string(kLanguageGerman));
        boxes.Shown.clear();
        c().Project().RecentEntryClick(project);
        ASSERT_EQ(boxes.Shown.size(), 1u) << Shown();
        EXPECT_EQ(boxes.Shown[0].Text.rfind("Das Projekt \"" + project + "\" wird verwendet", 0), 0u) << Shown();
        lang.SetLanguage(std::to_string(kLanguageEnglish));
    }
    // A file that is no project is still "cannot be opened", with the file and why.
    const fs::path garbage = temp / "garbage.qrn";
    testsupport::WriteFileText(garbage, std::string(4096, 'x'));
    boxes.Shown.clear();
    c().Project().RecentEntryClick(garbage.string());
    ASSERT_EQ(boxes.Shown.size(), 1u) << Shown();
    EXPECT_EQ(boxes.Shown[0].Text, "The file cannot be opened\r\r\"" + garbage.string() +
                                       "\": not a project, or wrong key, damaged or in use by another program");
    // The other generator has ended: the project opens.
    boxes.Shown.clear();
    QElapsedTimer timer;
    timer.start();
    while (IsProjectFileInUse(project) && timer.elapsed() < 10000) QThread::msleep(50);
    c().Project().RecentEntryClick(project);
    EXPECT_TRUE(c().State().ProjectOpen) << Shown();
}

// Reading the base folder the way a new publisher meets it: the folder offered to a new project
// is one of its own, the projects folder itself gives up no project's files, a missing folder is
// named and the list stays, a read-only file comes in, files left out are named with why, and a
// re-read of an unchanged folder changes nothing.
TEST_F(Flows, ReadingTheBaseFolderTakesInOnlyThePublishersFiles) {
    // A single PDF document brings the question about renaming it (answered No); the rest must
    // stay silent.
    const auto silent = [&] {
        for (const auto& box : boxes.Shown)
            if (box.Text != GetLang().GetText(1920)) return false;
        return true;
    };
    // Another project, prepared, beside the new one.
    fs::create_directories(base);
    pdftest::WriteTextPdf(base / "katalog.pdf", 1);
    ClickCreate("katalog", false);
    ASSERT_TRUE(c().State().ProjectOpen) << Shown();
    v().Data->EditBasepath->setText(QString::fromStdString(base.string()));
    v().Data->BitBtnReadFilesFromBasepath->click();
    v().Ribbon->AdvToolBarPagerMain->SetActivePage(v().Ribbon->AdvPagePublish);
    v().Ribbon->AdvGlowButtonPreparePublish->click();
    ASSERT_TRUE(silent()) << Shown();
    ASSERT_TRUE(fs::exists(projects / "katalog" / "Work" / "katalog.exe"));
    ClickClose();

    // The new project is offered a folder of its own, made when it is read.
    ClickCreate("Leer", false);
    ASSERT_TRUE(c().State().ProjectOpen) << Shown();
    const fs::path offered = projects / "Leer files";
    EXPECT_EQ(v().Data->EditBasepath->text().toStdString(), offered.string() + "/");
    EXPECT_FALSE(fs::exists(offered));
    boxes.Shown.clear();
    v().Data->BitBtnReadFilesFromBasepath->click();
    EXPECT_TRUE(fs::is_directory(offered));
    EXPECT_EQ(c().State().Files->Count(), 0);
    // Empty: the message says so and names the folder (answered No: nothing is opened).
    EXPECT_EQ(Shown(), "The base folder \"" + offered.string() +
                           "/\" is empty. Put the files to publish into it, then read it again. Open the folder now?\n");
    for (const TShellCall& call : shell->Calls()) EXPECT_EQ(call.Target.find("Leer files"), std::string::npos) << call.Target;

    // The projects folder itself: only the publisher's own file there comes in.
    testsupport::WriteFileText(projects / "Leer.qrn-journal", "journal");
    testsupport::WriteFileText(projects / "katalog.qrn-compact", "copy");
    pdftest::WriteTextPdf(projects / "readme.pdf", 1);
    v().Data->EditBasepath->setText(QString::fromStdString(projects.string()));
    boxes.Shown.clear();
    v().Data->BitBtnReadFilesFromBasepath->click();
    EXPECT_TRUE(silent()) << Shown();
    ASSERT_EQ(c().State().Files->Count(), 1);
    EXPECT_EQ((*c().State().Files)[0].Filename, "readme.pdf");
    EXPECT_EQ(c().State().Files->GetStartFileName(), "readme.pdf");

    // Back to a folder of material; a read-only file comes in.
    fs::create_directories(base / "docs");
    testsupport::WriteFileText(base / "docs" / "read only.txt", "only read");
    fs::permissions(base / "docs" / "read only.txt",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, fs::perm_options::replace);
    v().Data->EditBasepath->setText(QString::fromStdString(base.string()));
    v().Data->BitBtnReadFilesFromBasepath->click();
    ASSERT_NE(c().State().Files->FindByFilename("docs\\read only.txt"), nullptr) << Shown();
    ClickSave();
    ASSERT_FALSE(c().State().NewProject) << Shown();
    ASSERT_EQ(c().State().Files->FindByFilename("docs\\read only.txt")->State, TQrnState::Stored);

    // Unchanged: a re-read marks nothing for refresh and is no change of the project.
    boxes.Shown.clear();
    v().Data->BitBtnReadFilesFromBasepath->click();
    for (int i = 0; i < c().State().Files->Count(); ++i)
        EXPECT_EQ((*c().State().Files)[i].BlobState, TQrnBlobState::Current) << (*c().State().Files)[i].Filename;
    EXPECT_FALSE(c().Project().HasUnsavedChanges());

    // A missing folder: named with why; the list stays as it was.
    const int count = c().State().Files->Count();
    const fs::path gone = temp / "gone";
    v().Data->EditBasepath->setText(QString::fromStdString(gone.string()));
    boxes.Shown.clear();
    v().Data->BitBtnReadFilesFromBasepath->click();
    ASSERT_EQ(boxes.Shown.size(), 1u) << Shown();
    EXPECT_EQ(boxes.Shown[0].Text, "The base folder \"" + gone.string() +
                                       "\" cannot be read: it does not exist. The list of files stays as it is.");
    EXPECT_EQ(c().State().Files->Count(), count);
    EXPECT_EQ(c().State().Files->FindByFilename("katalog.pdf")->State, TQrnState::Stored);
    EXPECT_EQ(c().State().Files->GetStartFileName(), "katalog.pdf");
    v().Data->EditBasepath->setText("");
    boxes.Shown.clear();
    v().Data->BitBtnReadFilesFromBasepath->click();
    ASSERT_EQ(boxes.Shown.size(), 1u) << Shown();
    EXPECT_EQ(boxes.Shown[0].Text.rfind("No base folder is given.", 0), 0u) << Shown();
    EXPECT_EQ(c().State().Files->Count(), count);

    // Files left out are named with why: one another program holds, one whose name a project
    // cannot keep.
    v().Data->EditBasepath->setText(QString::fromStdString(base.string()));
    const fs::path held = base / "held.pdf";
    pdftest::WriteTextPdf(held, 1);
    testsupport::WriteFileText(base / "back\\slash.txt", "x");
    const int fd = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_SH), 0);
    boxes.Shown.clear();
    v().Data->BitBtnReadFilesFromBasepath->click();
    ::close(fd);
    ASSERT_EQ(boxes.Shown.size(), 1u) << Shown();
    const std::string& text = boxes.Shown[0].Text;
    EXPECT_EQ(text.rfind("The import of the following files failed:\r", 0), 0u) << text;
    EXPECT_NE(text.find("\rLeft out: 2\r"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\"back\\slash.txt\": its name cannot be kept in a project\r"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\"held.pdf\": another program holds it open\r"), std::string::npos) << text;
    // Every entry in the details, one per line.
    const std::string& details = boxes.Shown[0].Details;
    EXPECT_EQ(std::count(details.begin(), details.end(), '\n'), 2) << details;
    EXPECT_NE(details.find("\"back\\slash.txt\": its name cannot be kept in a project\n"), std::string::npos) << details;
    EXPECT_NE(details.find("\"held.pdf\": another program holds it open\n"), std::string::npos) << details;
    EXPECT_EQ(c().State().Files->FindByFilename("held.pdf"), nullptr);
}

namespace {

// The names and bytes of every file below a folder.
std::map<std::string, std::string> FolderContent(const fs::path& folder) {
    std::map<std::string, std::string> content;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            content[fs::relative(entry.path(), folder).string()] = testsupport::ReadFileText(entry.path());
    return content;
}

// Whether a line of the form prefix + number + suffix was seen.
bool Showed(const std::vector<std::string>& seen, const std::string& prefix, const std::string& suffix) {
    for (const std::string& line : seen) {
        if (line.size() <= prefix.size() + suffix.size() || line.rfind(prefix, 0) != 0) continue;
        if (line.compare(line.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
        const std::string number = line.substr(prefix.size(), line.size() - prefix.size() - suffix.size());
        if (number.find_first_not_of("0123456789") == std::string::npos) return true;
    }
    return false;
}

// Watches a busy window's work panel while the event loop runs: notes every step and count it
// shows, and presses Cancel once the given step shows at least the given file number.
class TCancelWatch {
public:
    TCancelWatch(TWorkProgressPanel* panel, std::string step, int atNumber)
        : panel_(panel), step_(std::move(step)), atNumber_(atNumber) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
        timer_.start();
    }
    std::vector<std::string> Seen;  // "step | count" as shown
    int CancelledAt = 0;

private:
    void Look() {
        if (!panel_->isVisible() || panel_->Attached() == nullptr) return;
        panel_->Refresh();
        const std::string step = panel_->LabelWorkStep->text().toStdString();
        const std::string count = panel_->LabelWorkCount->text().toStdString();
        const std::string line = step + " | " + count;
        if (Seen.empty() || Seen.back() != line) Seen.push_back(line);
        if (CancelledAt != 0 || step != step_) return;
        const int number = std::atoi(count.c_str());
        if (number < atNumber_) return;
        CancelledAt = number;
        panel_->ButtonWorkCancel->click();
    }
    TWorkProgressPanel* panel_;
    std::string step_;
    int atNumber_;
    QTimer timer_;
};

}  // namespace

// Prepare and publish of 2,000 files show their step and "n of m" files; Cancel stops them
// between files and leaves the project and the earlier publications as they were.
TEST_F(Flows, PrepareOfTwoThousandFilesShowsItsProgressAndCancelKeepsTheEarlierPublications) {
    fs::create_directories(base);
    pdftest::WriteTextPdf(base / "catalog.pdf", 1);
    ClickCreate("Big", false);
    ASSERT_TRUE(c().State().ProjectOpen) << Shown();
    v().Data->EditBasepath->setText(QString::fromStdString(base.string()));
    v().Data->BitBtnReadFilesFromBasepath->click();
    v().SetControlChecked("TrCheckBoxEveryFileInItsOwnQrf", true, true);
    v().Ribbon->AdvToolBarPagerMain->SetActivePage(v().Ribbon->AdvPagePublish);
    v().Ribbon->AdvGlowButtonPreparePublish->click();
    v().Ribbon->AdvGlowButtonPublishEXE->click();
    ASSERT_EQ(c().State().LastPublishResult, 0) << Shown();
    const auto earlierExe = FolderContent(Publish("Big", "EXE"));
    ASSERT_FALSE(earlierExe.empty());

    for (int i = 0; i < 2000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "file%04d.txt", i);
        testsupport::WriteFileText(base / "docs" / name, "page " + std::to_string(i) + "\n");
    }
    v().Ribbon->AdvToolBarPagerMain->SetActivePage(v().Ribbon->AdvPageStart);
    v().Ribbon->AdvGlowButtonData->click();
    v().Data->BitBtnReadFilesFromBasepath->click();
    ASSERT_EQ(c().State().Files->Count(), 2001);
    // What the project file holds: its settings, publication name and stored files.
    const auto stored = [&] {
        std::string all = c().State().Store.Settings().Text("XML").value_or("-") + "\n" +
                          c().State().Store.Settings().Text("PublicationName").value_or("-") + "\n";
        for (const std::string& id : c().State().Store.Files().Ids()) all += id + "\n";
        return all;
    };
    const std::string storedBefore = stored();
    TWorkProgressPanel* prepareBusy = v().ProgressWindow()->WorkProgressPanel;
    v().Ribbon->AdvToolBarPagerMain->SetActivePage(v().Ribbon->AdvPagePublish);

    // Cancel while the files are stored: nothing was stored, the window keeps the new files.
    {
        TCancelWatch watch(prepareBusy, "Storing files", 5);
        boxes.Shown.clear();
        v().Ribbon->AdvGlowButtonPreparePublish->click();
        ASSERT_GE(watch.CancelledAt, 5) << ::testing::PrintToString(watch.Seen);
        EXPECT_LT(watch.CancelledAt, 2000);
        EXPECT_TRUE(Showed(watch.Seen, "Storing files | ", " of 2000 files")) << ::testing::PrintToString(watch.Seen);
    }
    EXPECT_EQ(Shown(), GetLang().GetText(578) + "\n");
    EXPECT_FALSE(c().State().LastPrepareSucceeded);
    ASSERT_TRUE(c().State().Store.IsOpen());
    EXPECT_TRUE(stored() == storedBefore) << "the project file changed";
    EXPECT_EQ(FolderContent(Publish("Big", "EXE")), earlierExe);
    EXPECT_TRUE(c().State().ProjectOpen);
    ASSERT_EQ(c().State().Files->Count(), 2001);
    EXPECT_EQ(c().State().Files->FindByFilename("docs\\file0000.txt")->State, TQrnState::New);
    EXPECT_TRUE(c().Project().HasUnsavedChanges());
    EXPECT_FALSE(v().Ribbon->AdvGlowButtonPublishCD->isEnabled());

    // Cancel while the data files are written: the project is stored, the work folder given up,
    // the earlier publication stays. The files are saved first: a prepare that stores them makes
    // their data files while storing, and then only moves them into place, faster than a window
    // on a busy machine can look.
    ClickSave();
    ASSERT_TRUE(c().State().LastSaveSucceeded) << Shown();
    ASSERT_EQ(FolderContent(Publish("Big", "EXE")), earlierExe);
    {
        TCancelWatch watch(prepareBusy, "Writing data files", 5);
        boxes.Shown.clear();
        v().Ribbon->AdvGlowButtonPreparePublish->click();
        ASSERT_GE(watch.CancelledAt, 5) << ::testing::PrintToString(watch.Seen);
        EXPECT_LT(watch.CancelledAt, 2001);
        EXPECT_TRUE(Showed(watch.Seen, "Writing data files | ", " of 2001 files")) << ::testing::PrintToString(watch.Seen);
    }
    EXPECT_EQ(Shown(), GetLang().GetText(576) + "\n");
    EXPECT_FALSE(c().State().LastPrepareSucceeded);
    EXPECT_EQ(FolderContent(Publish("Big", "EXE")), earlierExe);
    EXPECT_FALSE(fs::exists(projects / "Big" / "Work"));
    EXPECT_TRUE(c().State().ProjectOpen);
    EXPECT_EQ(c().State().Files->FindByFilename("docs\\file0000.txt")->State, TQrnState::Stored);
    EXPECT_FALSE(v().Ribbon->AdvGlowButtonPublishCD->isEnabled());

    // A prepare that runs to its end: now the earlier publication goes.
    boxes.Shown.clear();
    v().Ribbon->AdvGlowButtonPreparePublish->click();
    ASSERT_TRUE(c().State().LastPrepareSucceeded) << Shown();
    EXPECT_FALSE(fs::exists(Publish("Big", "EXE")));
    v().Ribbon->AdvGlowButtonPublishEXE->click();
    ASSERT_EQ(c().State().LastPublishResult, 0) << Shown();
    const auto exe = FolderContent(Publish("Big", "EXE"));

    // Publishing shows its files as well; Cancel leaves nothing of the CD publication and the
    // EXE publication as it was.
    {
        TCancelWatch watch(v().ProgressGifWindow()->WorkProgressPanel, "Copying files", 5);
        boxes.Shown.clear();
        v().Ribbon->AdvGlowButtonPublishCD->click();
        ASSERT_GE(watch.CancelledAt, 5) << ::testing::PrintToString(watch.Seen);
    }
    EXPECT_EQ(c().State().LastPublishResult, kPublishCancelled);
    EXPECT_EQ(Shown(), GetLang().GetText(577) + "\n");
    EXPECT_FALSE(fs::exists(Publish("Big", "CD")));
    EXPECT_FALSE(fs::exists(PublishStagingFolder(Publish("Big", "CD").string())));
    EXPECT_EQ(FolderContent(Publish("Big", "EXE")), exe);
    // And once more to its end.
    v().Ribbon->AdvGlowButtonPublishCD->click();
    EXPECT_EQ(c().State().LastPublishResult, 0) << Shown();
    EXPECT_TRUE(fs::exists(Publish("Big", "CD") / "docs" / "file1999.txt.qrf"));
}
