// The generator's own program block and window in a real X session with a window manager
// (tests/with-window-manager.sh): real message boxes answered by clicks on their buttons, real
// clicks on the File menu and the recent list. Flows where a publisher must never lose work:
// switching projects through the recent list with unsaved edits, and a save that fails.

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QStandardPaths>
#include <QPushButton>
#include <QTest>
#include <QElapsedTimer>
#include <QTimer>
#include <QToolButton>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/common/PdfTestDocuments.h"
#include "tests/generator/GeneratorTestSupport.h"
#include "engine/ProjectStore.h"
#include "engine/clQrnConfig.h"
#include "engine/clQrnfile.h"
#include "generator/YarvProgram.h"
#include "generator/fileFrame.h"
#include "generator/progressFrm.h"
#include "platform/ZyProcessRecorder.h"
#include "shared/gui/ZymsgQt.h"

namespace fs = std::filesystem;
using namespace gentest;

namespace {

// ---- A folder that cannot be written, as a read-only mount: the program runs in a mount
// namespace of its own (as root directly, otherwise in a user namespace where it is root), entered
// before any thread exists, so the mounts are seen by this process alone.

const bool gPrivateMounts = testsupport::EnterPrivateMounts();

// The folder (and everything below it) read-only from now on; files open already stay as they are.
bool MakeReadOnly(const fs::path& folder) {
    return ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0 &&
           ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}
bool MakeWritableAgain(const fs::path& folder) { return ::umount2(folder.c_str(), MNT_DETACH) == 0; }

// Answers the message boxes that come up by clicking their buttons, the way a publisher does:
// each box takes the next answer (a button's text); a box without an answer waiting is closed
// by its OK or Cancel button and counted as unexpected.
class TBoxAnswerer {
public:
    TBoxAnswerer() {
        QObject::connect(&poll_, &QTimer::timeout, [this] { Look(); });
        poll_.start(25);
    }

    std::deque<std::string> Answers;
    std::vector<std::string> Seen;      // the texts of all boxes, in order
    std::vector<std::string> Details;   // their expandable details, in the same order
    // Boxes with both No and Cancel whose two buttons look alike (the same picture).
    std::vector<std::string> NoLooksLikeCancel;
    std::vector<std::string> Unexpected;

    int Count(const std::string& text) const {
        int n = 0;
        for (const std::string& seen : Seen) n += seen.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
    std::string All() const {
        std::string all;
        for (const std::string& seen : Seen) all += "[" + seen + "]\n";
        return all;
    }

private:
    void Look() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) return;
        if (box == handled_) {
            // A click that came before the box could take it (a busy machine) is made again.
            if (chosen_ && clicked_.isValid() && clicked_.elapsed() > 1000) Click(chosen_);
            return;
        }
        handled_ = box;
        Seen.push_back(box->text().toStdString());
        Details.push_back(box->detailedText().toStdString());
        const QAbstractButton* no = box->button(QMessageBox::No);
        const QAbstractButton* cancel = box->button(QMessageBox::Cancel);
        if (no != nullptr && cancel != nullptr &&
            no->icon().pixmap(16).toImage() == cancel->icon().pixmap(16).toImage())
            NoLooksLikeCancel.push_back(Seen.back());
        QAbstractButton* chosen = nullptr;
        if (!Answers.empty()) {
            const QString wanted = QString::fromStdString(Answers.front());
            Answers.pop_front();
            for (QAbstractButton* button : box->buttons())
                if (button->text().remove('&') == wanted) chosen = button;
        }
        if (chosen == nullptr) {
            if (box->buttons().size() > 1) Unexpected.push_back(Seen.back());
            chosen = box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)
                     : box->button(QMessageBox::Cancel) ? box->button(QMessageBox::Cancel)
                                                        : box->buttons().front();
        }
        chosen_ = chosen;
        clicked_.invalidate();
        // A real click on the button, after the box has come up on the screen.
        QPointer<QAbstractButton> target(chosen);
        QTimer::singleShot(50, [this, target] { Click(target); });
    }

    void Click(const QPointer<QAbstractButton>& target) {
        if (!target) return;
        clicked_.start();
        QTest::mouseClick(target, Qt::LeftButton);
    }

    QTimer poll_;
    QPointer<QMessageBox> handled_;
    QPointer<QAbstractButton> chosen_;
    QElapsedTimer clicked_;
};

void WriteJpeg(const fs::path& file, int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "JPEG"));
}

void WriteIcon(const fs::path& file) {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(QColor(200, 30, 30));
    ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "ICO"));
}

// What a project file holds: its product name and whether it stores a splash picture and icon.
struct TStoredProject {
    std::string Productname;
    bool HasSplash = false;
    bool HasIcon = false;
};

TStoredProject ReadStored(const fs::path& file) {
    TStoredProject stored;
    TProjectStore store("testreadback");
    TQrnConfig config;
    EXPECT_TRUE(store.OpenProject(file, config, TDbOpenMode::ReadOnlyShared)) << file;
    stored.Productname = config.Productname;
    TPictureBytes splash;
    TPictureBytes icon;
    store.Image(kSplashImageRow).Read(splash, TPictureForm::Bitmap);
    store.Image(kIconImageRow).Read(icon, TPictureForm::Icon);
    stored.HasSplash = !splash.empty();
    stored.HasIcon = !icon.empty();
    store.Close();
    return stored;
}

class RealWindow : public GeneratorFixture {
protected:
    void SetUp() override {
        GeneratorFixture::SetUp();
        answerer = std::make_unique<TBoxAnswerer>();
        fs::create_directories(projects);
        fs::create_directories(base);
        pdftest::WriteTextPdf(base / "catalog.pdf", 1);
        WriteJpeg(splash, 320, 200, QColor(20, 120, 200));
        WriteIcon(icon);
    }

    // Runs the generator as the program does, with real message boxes, and the flow inside its
    // event loop; the window closes when the flow ends, however it ends.
    void Run(const std::function<void(TFormYarvMain&)>& flow) {
        TQtMessageBoxPresenter qtBoxes;
        TScopedMessageBoxPresenter scope(&qtBoxes);
        TGeneratorRun run;
        run.Environment = FastEnvironment();
        run.InstallQtPresenters = false;
        run.WindowCreated = [&](TFormYarvMain& window) { qtBoxes.SetOwner(&window); };
        run.Running = [&](TFormYarvMain& window) {
            struct TCloseAtEnd {
                TFormYarvMain& Window;
                ~TCloseAtEnd() {
                    Window.Controller().State().NewProject = false;
                    if (Window.isVisible()) {
                        Window.Controller().State().SettingsChanged = false;
                        Window.Controller().State().PendingFormChange = false;
                        Window.close();
                    }
                }
            } closeAtEnd{window};
            window.resize(1200, 800);
            if (window.StartHelpWindow() != nullptr) window.StartHelpWindow()->close();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
            flow(window);
        };
        RunGenerator(run);
    }

    static void Click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
        QTest::mouseClick(widget, Qt::LeftButton);
    }
    static void Type(QLineEdit* edit, const std::string& text) {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, QString::fromStdString(text));
    }

    // File menu, Create, name and folder typed, Create; then the base folder read and the project
    // saved.
    void CreateSavedProject(TFormYarvMain& w, const std::string& name) {
        Click(w.Ribbon->AdvShapeButtonFile);
        Click(w.FileFrame->ImageTextItemCreate);
        Type(w.FileFrame->EditProjectname, name);
        Type(w.FileFrame->EditProjectpath, projects.string());
        Click(w.FileFrame->AdvGlowButtonCreate);
        ASSERT_TRUE(WaitUntil([&] { return w.Controller().State().ProjectOpen; }, 20000)) << answerer->All();
        Click(w.Ribbon->AdvGlowButtonData);
        Type(w.Data->EditBasepath, base.string());
        answerer->Answers.push_back("No");  // the single PDF keeps its name
        Click(w.Data->BitBtnReadFilesFromBasepath);
        ASSERT_TRUE(WaitUntil([&] { return w.Controller().State().Files->GetStartFileName() == "catalog.pdf"; }));
        Save(w);
    }
    void Save(TFormYarvMain& w) {
        Click(w.Ribbon->AdvShapeButtonFile);
        Click(w.FileFrame->ImageTextItemSave);
        WaitUntil([&] { return !w.Controller().Window().IsBusy(); }, 60000);
        QTest::qWait(100);
    }

    // Edits the open project: its product name on the basic page, a splash picture and an icon.
    void Edit(TFormYarvMain& w, const std::string& productName) {
        w.Controller().Navigator().ShowBasicPage();
        Type(w.Basic->EditProductname, productName);
        Click(w.Ribbon->AdvGlowButtonScreenImages);
        if (w.Pictures->AdvGlowButtonImageSplash_Remove->isVisible()) {
            answerer->Answers.push_back("Yes");
            Click(w.Pictures->AdvGlowButtonImageSplash_Remove);
            WaitUntil([&] { return w.Pictures->AdvGlowButtonImageSplash_Add->isVisible(); });
        }
        if (w.Pictures->AdvGlowButtonImageIcon_Remove->isVisible()) {
            answerer->Answers.push_back("Yes");
            Click(w.Pictures->AdvGlowButtonImageIcon_Remove);
            WaitUntil([&] { return w.Pictures->AdvGlowButtonImageIcon_Add->isVisible(); });
        }
        dialogs.Answers = {splash.string(), icon.string()};
        Click(w.Pictures->AdvGlowButtonImageSplash_Add);
        Click(w.Pictures->AdvGlowButtonImageIcon_Add);
    }

    // File button, "Recently used Projects", a click on the entry of the project file.
    void ClickRecent(TFormYarvMain& w, const fs::path& file) {
        Click(w.Ribbon->AdvShapeButtonFile);
        Click(w.FileFrame->ImageTextItemOpenLast);
        QListWidget* list = w.FileFrame->AdvVerticalPolyListRecentProjects;
        ASSERT_TRUE(WaitUntil([&] { return list->isVisible(); }));
        QListWidgetItem* entry = nullptr;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->data(Qt::UserRole).toString().toStdString() == file.string()) entry = list->item(i);
        ASSERT_NE(entry, nullptr) << file;
        list->scrollToItem(entry);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(entry).center());
    }

    bool Shows(TFormYarvMain& w, const fs::path& file) {
        return w.Controller().State().ProjectOpen && w.Controller().State().ProjectFile == file.string() &&
               !w.Controller().Window().IsBusy();
    }

    testsupport::TempDir temp{"realwindow"};
    fs::path projects = temp / "projects";
    fs::path base = temp / "Base Files";
    fs::path splash = temp / "splash.jpg";
    fs::path icon = temp / "program.ico";
    std::unique_ptr<TBoxAnswerer> answerer;  // made once the application exists
};

const char* const kChanged = "Project has changed. Should it be saved?";

std::vector<std::string> Lines(const std::string& text, char separator) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(separator, from)) != std::string::npos; from = at + 1)
        lines.push_back(text.substr(from, at - from));
    if (from < text.size()) lines.push_back(text.substr(from));
    return lines;
}

bool Opened(const TRecordingShell& shell, const std::string& part) {
    for (const TShellCall& call : shell.Calls())
        if (call.Kind == TShellCall::TKind::Open && call.Target.find(part) != std::string::npos) return true;
    return false;
}

// The point of a widget in the window's coordinates.
QPoint PlaceIn(const QWidget* widget, const QWidget* window) { return widget->mapTo(window, QPoint(0, 0)); }

}  // namespace

// Recently used Projects → another project, with unsaved edits, several times over: the question
// comes each time; Cancel keeps the project and its edits; Save stores them and opens the other;
// the window goes on.
TEST_F(RealWindow, RecentProjectClickedWithUnsavedEditsAsksAndLosesNothing) {
    const fs::path alpha = projects / "Alpha.qrn";
    const fs::path beta = projects / "Beta.qrn";
    Run([&](TFormYarvMain& w) {
        CreateSavedProject(w, "Alpha");
        CreateSavedProject(w, "Beta");
        ASSERT_TRUE(Shows(w, beta)) << answerer->All();

        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            const fs::path from = round % 2 == 0 ? beta : alpha;
            const fs::path to = round % 2 == 0 ? alpha : beta;
            const std::string edit = "Edit " + std::to_string(round);
            Edit(w, edit);
            ASSERT_TRUE(w.Pictures->ImageSplash->pixmap().isNull() == false);

            // Cancel: nothing changes.
            const int asked = answerer->Count(kChanged);
            answerer->Answers.push_back("Cancel");
            ClickRecent(w, to);
            ASSERT_TRUE(WaitUntil([&] { return answerer->Count(kChanged) == asked + 1; }, 10000)) << answerer->All();
            QTest::qWait(200);
            EXPECT_TRUE(Shows(w, from));
            EXPECT_EQ(w.Basic->EditProductname->text().toStdString(), edit);
            EXPECT_FALSE(w.Pictures->ImageSplash->pixmap().isNull());

            // Save: the edits are stored and the other project opens.
            answerer->Answers.push_back("Save");
            ClickRecent(w, to);
            ASSERT_TRUE(WaitUntil([&] { return Shows(w, to); }, 30000)) << answerer->All();
            EXPECT_EQ(answerer->Count(kChanged), asked + 2);
            const TStoredProject stored = ReadStored(from);
            EXPECT_EQ(stored.Productname, edit);
            EXPECT_TRUE(stored.HasSplash);
            EXPECT_TRUE(stored.HasIcon);
        }
        // A last round with Don't save: the other project opens, this one keeps what was stored.
        Edit(w, "Dropped");
        answerer->Answers.push_back("Don't save");
        ClickRecent(w, alpha);
        ASSERT_TRUE(WaitUntil([&] { return Shows(w, alpha); }, 30000)) << answerer->All();
        EXPECT_EQ(ReadStored(beta).Productname, "Edit 2");
        EXPECT_EQ(w.Basic->EditProductname->text().toStdString(), "Edit 3");
    });
    EXPECT_TRUE(answerer->Unexpected.empty()) << answerer->All();
}

// A save that fails (the project folder read-only) keeps every edit in the window, the project
// stays marked changed and the file as it was; quitting asks again each time, a Save that fails
// again keeps the window open, Cancel keeps it too; once the folder can be written, Save on
// quitting stores the edits and the window closes.
TEST_F(RealWindow, FailedSaveKeepsTheEditsAndQuittingAsksUntilTheyAreStored) {
    if (!gPrivateMounts) GTEST_SKIP() << "no private mount namespace here";
    const fs::path show = projects / "Show.qrn";
    std::string storedBefore;
    Run([&](TFormYarvMain& w) {
        TYarvProjectState& state = w.Controller().State();
        CreateSavedProject(w, "Show");
        ASSERT_TRUE(Shows(w, show)) << answerer->All();
        storedBefore = testsupport::ReadFileText(show);
        ASSERT_TRUE(MakeReadOnly(projects));

        Edit(w, "Company X");
        const auto keptEdits = [&] {
            EXPECT_TRUE(state.ProjectOpen);
            EXPECT_EQ(state.ProjectFile, show.string());
            EXPECT_EQ(w.Basic->EditProductname->text().toStdString(), "Company X");
            EXPECT_FALSE(w.Pictures->ImageSplash->pixmap().isNull());
            EXPECT_FALSE(w.Pictures->ImageIcon->pixmap().isNull());
            EXPECT_EQ(state.Files->GetStartFileName(), "catalog.pdf");
            EXPECT_TRUE(w.Controller().Project().HasUnsavedChanges());
            EXPECT_EQ(testsupport::ReadFileText(show), storedBefore) << "the project file changed";
        };

        // File → Save fails: the message comes, the window keeps everything.
        std::size_t seen = answerer->Seen.size();
        Save(w);
        ASSERT_EQ(answerer->Seen.size(), seen + 1) << answerer->All();
        EXPECT_EQ(answerer->Count(kChanged), 0);
        keptEdits();

        // File → Exit: the question; Save fails again; the window stays.
        answerer->Answers = {"Save"};
        Click(w.Ribbon->AdvShapeButtonFile);
        Click(w.FileFrame->ImageTextItemExit);
        ASSERT_TRUE(WaitUntil([&] { return answerer->Seen.size() >= seen + 3 && !w.Controller().Window().IsBusy(); }, 30000))
            << answerer->All();
        QTest::qWait(300);
        EXPECT_EQ(answerer->Count(kChanged), 1) << answerer->All();
        EXPECT_TRUE(w.isVisible());
        keptEdits();

        // The window manager's close (Alt+F4): asked again; Cancel keeps the window.
        const auto closeByWindowManager = [&] {
            w.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
            const auto sent = testsupport::RunProcess({"xdotool", "key", "--clearmodifiers", "alt+F4"});
            ASSERT_EQ(sent.exitCode, 0) << sent.err;
        };
        answerer->Answers = {"Cancel"};
        closeByWindowManager();
        ASSERT_TRUE(WaitUntil([&] { return answerer->Count(kChanged) == 2; }, 10000)) << answerer->All();
        QTest::qWait(300);
        EXPECT_TRUE(w.isVisible());
        keptEdits();

        // The folder can be written again: Save on quitting stores it all and the window goes.
        ASSERT_TRUE(MakeWritableAgain(projects));
        answerer->Answers = {"Save"};
        closeByWindowManager();
        ASSERT_TRUE(WaitUntil([&] { return !w.isVisible(); }, 30000)) << answerer->All();
        EXPECT_EQ(answerer->Count(kChanged), 3) << answerer->All();
    });
    EXPECT_TRUE(answerer->Unexpected.empty()) << answerer->All();
    const TStoredProject stored = ReadStored(show);
    EXPECT_EQ(stored.Productname, "Company X");
    EXPECT_TRUE(stored.HasSplash);
    EXPECT_TRUE(stored.HasIcon);
}

// 55 files whose names a project cannot keep: the question says how many, shows the first ten
// one per line below the base folder, says how many more there are, and its details hold every
// one of them; Yes opens the help topic.
TEST_F(RealWindow, ImportMessageCountsTheFilesLeftOutAndItsDetailsHoldThemAll) {
    Run([&](TFormYarvMain& w) {
        CreateSavedProject(w, "Import");
        fs::create_directories(base / "sub");
        for (int i = 0; i < 40; ++i) testsupport::WriteFileText(base / ("bad\\" + std::to_string(i) + ".txt"), "x");
        for (int i = 0; i < 15; ++i) testsupport::WriteFileText(base / "sub" / ("more\\" + std::to_string(i) + ".txt"), "x");
        // The import question, then the one about the single PDF document, both answered No.
        const std::size_t seen = answerer->Seen.size();
        answerer->Answers = {"No", "No"};
        Click(w.Data->BitBtnReadFilesFromBasepath);
        ASSERT_TRUE(WaitUntil([&] { return answerer->Seen.size() >= seen + 2; }, 20000));
        QTest::qWait(200);
        ASSERT_EQ(answerer->Seen.size(), seen + 2) << answerer->All();

        const std::vector<std::string> lines = Lines(answerer->Seen[seen], '\r');
        ASSERT_EQ(lines.size(), 14u) << answerer->Seen[seen];
        EXPECT_EQ(lines[0], "The import of the following files failed:");
        EXPECT_EQ(lines[1], "Left out: 55");
        for (std::size_t i = 2; i < 12; ++i) {
            EXPECT_EQ(lines[i].rfind("\"", 0), 0u) << lines[i];
            EXPECT_NE(lines[i].find("\": its name cannot be kept in a project"), std::string::npos) << lines[i];
            EXPECT_EQ(lines[i].find(base.string()), std::string::npos) << lines[i];
        }
        EXPECT_EQ(lines[12], "... and 45 more (all of them under \"Show Details...\")");
        EXPECT_EQ(lines[13], "This could be due to miscellaneous reasons. Do you want to see more details?");

        const std::vector<std::string> details = Lines(answerer->Details[seen], '\n');
        ASSERT_EQ(details.size(), 55u) << answerer->Details[seen];
        std::set<std::string> listed(details.begin(), details.end());
        for (int i = 0; i < 40; ++i)
            EXPECT_EQ(listed.count("\"bad\\" + std::to_string(i) + ".txt\": its name cannot be kept in a project"), 1u) << i;
        for (int i = 0; i < 15; ++i)
            EXPECT_EQ(listed.count("\"sub/more\\" + std::to_string(i) + ".txt\": its name cannot be kept in a project"), 1u) << i;
        EXPECT_FALSE(Opened(*shell, "import_files.htm"));

        // Yes: the help topic.
        answerer->Answers = {"Yes", "No"};
        Click(w.Data->BitBtnReadFilesFromBasepath);
        ASSERT_TRUE(WaitUntil([&] { return Opened(*shell, "import_files.htm") && answerer->Seen.size() >= seen + 4; }, 20000))
            << answerer->All();
        EXPECT_EQ(answerer->Details[seen + 2], answerer->Details[seen]);
    });
    EXPECT_TRUE(answerer->Unexpected.empty()) << answerer->All();
}

// The first start: the create form offers the projects folder; a form without a full folder asks
// for one and makes nothing when the publisher cancels, never in the current folder. The new
// project's base folder, empty, is named and opened on request; closing the project with "Don't
// save" (its own picture, not Cancel's) leaves no empty base folder behind.
TEST_F(RealWindow, FirstProjectGoesWhereThePublisherChoosesAndLeavesNoEmptyFolder) {
    const fs::path offered = fs::path(std::getenv("HOME")) / "Documents" / "Corvantis Projects";
    const fs::path current = fs::current_path();
    Run([&](TFormYarvMain& w) {
        TFrameFile& menu = *w.FileFrame;
        Click(w.Ribbon->AdvShapeButtonFile);
        Click(menu.ImageTextItemCreate);
        EXPECT_EQ(menu.EditProjectpath->text().toStdString(), offered.string() + "/");

        // No folder: the folder dialog, cancelled; nothing is made.
        Type(menu.EditProjectname, "First");
        Type(menu.EditProjectpath, "");
        dialogs.Answers = {""};
        Click(menu.AdvGlowButtonCreate);
        ASSERT_EQ(dialogs.Shown.size(), 1u);
        EXPECT_EQ(dialogs.Shown[0].Title, "Choose the folder for the new project");
        EXPECT_EQ(dialogs.Shown[0].InitialFolder, offered.string() + "/");
        QTest::qWait(100);
        EXPECT_FALSE(w.Controller().State().ProjectOpen);
        EXPECT_FALSE(fs::exists(current / "First.qrn"));
        // A relative folder is no choice either.
        Type(menu.EditProjectpath, "relative");
        dialogs.Answers = {""};
        Click(menu.AdvGlowButtonCreate);
        EXPECT_EQ(dialogs.Shown.size(), 2u);
        EXPECT_FALSE(fs::exists(current / "relative"));
        EXPECT_FALSE(w.Controller().State().ProjectOpen);

        // The dialog's choice is taken.
        dialogs.Answers = {offered.string()};
        Click(menu.AdvGlowButtonCreate);
        ASSERT_TRUE(WaitUntil([&] { return w.Controller().State().ProjectOpen; }, 20000)) << answerer->All();
        EXPECT_EQ(w.Controller().State().ProjectFile, (offered / "First.qrn").string());
        EXPECT_FALSE(fs::exists(current / "First.qrn"));

        // The offered base folder, empty: named, and opened on Yes.
        Click(w.Ribbon->AdvGlowButtonData);
        const fs::path empty = offered / "First files";
        EXPECT_EQ(w.Data->EditBasepath->text().toStdString(), empty.string() + "/");
        answerer->Answers.push_back("Yes");
        Click(w.Data->BitBtnReadFilesFromBasepath);
        ASSERT_TRUE(WaitUntil([&] { return Opened(*shell, empty.string()); }, 10000)) << answerer->All();
        EXPECT_EQ(answerer->Seen.back(), "The base folder \"" + empty.string() +
                                             "/\" is empty. Put the files to publish into it, then read it again. "
                                             "Open the folder now?");
        EXPECT_TRUE(fs::is_directory(empty));

        // Closed without saving: the empty folder goes, the question told its buttons apart.
        w.Controller().Navigator().ShowBasicPage();
        Type(w.Basic->EditProductname, "Never stored");
        answerer->Answers.push_back("Don't save");
        Click(w.Ribbon->AdvShapeButtonFile);
        Click(menu.ImageTextItemClose);
        ASSERT_TRUE(WaitUntil([&] { return !w.Controller().State().ProjectOpen; }, 10000)) << answerer->All();
        EXPECT_EQ(answerer->Count(kChanged), 1);
        EXPECT_FALSE(fs::exists(empty));
        EXPECT_TRUE(answerer->NoLooksLikeCancel.empty()) << answerer->All();

        // A base folder with something in it stays.
        CreateSavedProject(w, "Second");
        fs::create_directories(projects / "Second files");
        testsupport::WriteFileText(projects / "Second files" / "kept.txt", "mine");
        w.Controller().Navigator().ShowBasicPage();
        Type(w.Basic->EditProductname, "Changed");
        answerer->Answers.push_back("Don't save");
        Click(w.Ribbon->AdvShapeButtonFile);
        Click(menu.ImageTextItemClose);
        ASSERT_TRUE(WaitUntil([&] { return !w.Controller().State().ProjectOpen; }, 10000)) << answerer->All();
        EXPECT_TRUE(fs::exists(projects / "Second files" / "kept.txt"));
    });
    EXPECT_TRUE(answerer->Unexpected.empty()) << answerer->All();
}

// The busy window stands on the main window's client area and follows it when it moves; the
// pictures page's boxes keep their frame and their buttons' place when a picture comes in.
TEST_F(RealWindow, BusyWindowFollowsTheWindowAndPictureBoxesKeepTheirPlace) {
    Run([&](TFormYarvMain& w) {
        w.showNormal();
        w.resize(900, 560);
        w.move(40, 30);
        QTest::qWait(200);
        const auto centredOnWindow = [&w](const QWidget* busy) {
            const QRect client = w.geometry();
            return busy->isVisible() && busy->x() == w.x() + (w.width() - busy->width()) / 2 &&
                   std::abs(busy->geometry().center().y() - client.center().y()) <= 1 && busy->geometry().top() >= client.top();
        };
        for (const TBusyLook look : {TBusyLook::Progress, TBusyLook::Publish}) {
            w.ShowBusyLook(look, nullptr);
            QWidget* busy = look == TBusyLook::Progress ? static_cast<QWidget*>(w.ProgressWindow())
                                                        : static_cast<QWidget*>(w.ProgressGifWindow());
            ASSERT_TRUE(QTest::qWaitForWindowExposed(busy));
            EXPECT_TRUE(WaitUntil([&] { return centredOnWindow(busy); }, 5000))
                << "busy " << busy->isVisible() << " " << busy->geometry().x() << "," << busy->geometry().y() << " global "
                << busy->mapToGlobal(QPoint()).x() << "," << busy->mapToGlobal(QPoint()).y() << " window " << w.geometry().x()
                << "," << w.geometry().y() << " " << w.width() << "x" << w.height() << " " << w.isMaximized();
            const QRect before = w.geometry();
            w.move(w.x() + 240, w.y() + 150);
            ASSERT_TRUE(WaitUntil([&] { return w.geometry().topLeft() != before.topLeft(); }, 5000));
            EXPECT_TRUE(WaitUntil([&] { return centredOnWindow(busy); }, 5000))
                << "window " << w.geometry().x() << "," << w.geometry().y() << " busy " << busy->geometry().x() << ","
                << busy->geometry().y();
            w.EndBusyLook(look);
            EXPECT_FALSE(busy->isVisible());
            w.move(40, 30);
        }

        CreateSavedProject(w, "Pictures");
        Click(w.Ribbon->AdvGlowButtonScreenImages);
        QWidget* frame = w.Pictures->ImageSplash->parentWidget();
        ASSERT_NE(frame, nullptr);
        const QRect frameBefore(PlaceIn(frame, &w), frame->size());
        const QPoint addAt = PlaceIn(w.Pictures->AdvGlowButtonImageSplash_Add, &w);
        const QPoint iconAt = PlaceIn(w.Pictures->ImageIcon, &w);
        dialogs.Answers = {splash.string()};
        Click(w.Pictures->AdvGlowButtonImageSplash_Add);
        ASSERT_TRUE(WaitUntil([&] { return w.Pictures->AdvGlowButtonImageSplash_Remove->isVisible(); }));
        QTest::qWait(100);
        EXPECT_EQ(QRect(PlaceIn(frame, &w), frame->size()), frameBefore);
        EXPECT_EQ(PlaceIn(w.Pictures->AdvGlowButtonImageSplash_Remove, &w), addAt);
        EXPECT_EQ(PlaceIn(w.Pictures->ImageIcon, &w), iconAt);
        // The 320 x 200 picture fitted into 128 x 80, in the middle of its frame.
        EXPECT_EQ(w.Pictures->ImageSplash->size(), QSize(128, 80));
        const QPoint gap = QRect(PlaceIn(w.Pictures->ImageSplash, &w), w.Pictures->ImageSplash->size()).center() - frameBefore.center();
        EXPECT_LE(std::abs(gap.x()) + std::abs(gap.y()), 1);
    });
    EXPECT_TRUE(answerer->Unexpected.empty()) << answerer->All();
}
