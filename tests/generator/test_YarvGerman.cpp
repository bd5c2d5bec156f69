// German throughout: the generator started in German (offscreen, the real start-up and window)
// is walked as a publisher clicks through it: every page of the page area, the ribbon pages, the
// File menu's panels, the logging menu, the data list in its states, the choice lists, the start
// help, the about box and the file dialogs. No text it shows may be the English
// text of the text table where the table has another German one; and no text may read the same
// as in an English run unless it is a name (of a language, a file, the product) or the table
// itself gives both languages the same text.

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTabBar>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>

#include "tests/generator/GeneratorTestSupport.h"
#include "tests/common/PdfTestDocuments.h"
#include "generator/RibbonPager.h"
#include "generator/YarvProgram.h"
#include "shared/gui/ZyFileDialogs.h"
#include "engine/clQrnConfig.h"
#include "engine/clQrnfile.h"
#include "shared/core/drellLanguage.h"
#include "generator/fileFrame.h"

namespace fs = std::filesystem;
using namespace gentest;

namespace {

// What the walk saw: where (a stable description of the place) -> the text shown there.
using TSeen = std::map<std::string, std::string>;

std::string Plain(const QString& text) {
    // Rich text as the user reads it.
    if (Qt::mightBeRichText(text)) return QTextDocumentFragment::fromHtml(text).toPlainText().trimmed().toStdString();
    return text.trimmed().toStdString();
}

std::string PlaceOf(const QObject* o) {
    std::string place;
    for (; o != nullptr; o = o->parent()) {
        const std::string name = o->objectName().toStdString();
        place = (name.empty() ? std::string(o->metaObject()->className()) : name) + (place.empty() ? "" : "/" + place);
    }
    return place;
}

void Note(TSeen& seen, const std::string& place, const QString& text) {
    if (text.trimmed().isEmpty()) return;
    // Places that repeat (unnamed widgets of one class) are told apart by a counter.
    std::string key = place;
    for (int n = 2; seen.count(key) != 0 && seen[key] != text.toStdString(); ++n) key = place + "#" + std::to_string(n);
    seen[key] = text.toStdString();
}

// Every text the window (or dialog) shows now: what its visible widgets say, their hints, the
// entries of its lists, the columns of its tables.
void Collect(QWidget* root, const std::string& step, TSeen& seen) {
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        if (!w->isVisible()) continue;
        const std::string at = step + ": " + PlaceOf(w);
        if (w->isWindow()) Note(seen, at + " (title)", w->windowTitle());
        Note(seen, at + " (hint)", w->toolTip());
        Note(seen, at + " (read aloud)", w->accessibleName());
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->pixmap().isNull()) Note(seen, at, label->text());
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            Note(seen, at, button->text());
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            Note(seen, at, group->title());
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            for (int i = 0; i < combo->count(); ++i) Note(seen, at + "[" + std::to_string(i) + "]", combo->itemText(i));
        } else if (auto* list = qobject_cast<QListWidget*>(w)) {
            for (int i = 0; i < list->count(); ++i)
                Note(seen, at + "[" + std::to_string(i) + "]", list->item(i)->text());
        } else if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
            for (int c = 0; c < tree->columnCount(); ++c)
                Note(seen, at + " (column " + std::to_string(c) + ")", tree->headerItem()->text(c));
            for (int i = 0; i < tree->topLevelItemCount(); ++i)
                for (int c = 1; c < tree->columnCount(); ++c)  // column 0 holds file names
                    Note(seen, at + "[" + std::to_string(i) + "," + std::to_string(c) + "]",
                         tree->topLevelItem(i)->text(c));
        } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < tabs->count(); ++i) Note(seen, at + "[" + std::to_string(i) + "]", tabs->tabText(i));
        } else if (auto* view = qobject_cast<QTreeView*>(w)) {
            // The file dialog's list: its column headings, and the dates and types of its entries.
            QAbstractItemModel* model = view->model();
            if (model == nullptr) continue;
            for (int c = 0; c < model->columnCount(); ++c)
                if (!view->isColumnHidden(c))
                    Note(seen, at + " (column " + std::to_string(c) + ")",
                         model->headerData(c, Qt::Horizontal).toString());
            const QModelIndex parent = view->rootIndex();
            for (int r = 0; r < model->rowCount(parent); ++r)
                for (int c = 1; c < model->columnCount(parent); ++c)  // size, type and date
                    Note(seen, at + "[" + std::to_string(r) + "," + std::to_string(c) + "]",
                         model->index(r, c, parent).data().toString());
        }
    }
}

void CollectMenu(QMenu* menu, const std::string& step, TSeen& seen) {
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            Note(seen, step + ": " + PlaceOf(menu) + "/" + action->objectName().toStdString(), action->text());
}

// Runs the action, which opens a modal dialog, and collects the dialog before closing it.
void CollectModal(const std::function<void()>& open, const std::string& step, TSeen& seen,
                  const std::function<void(QWidget*)>& arrange = {}) {
    bool seenDialog = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || seenDialog) return;
        seenDialog = true;
        if (arrange) arrange(dialog);
        Collect(dialog, step, seen);
        dialog->reject();
    });
    poll.start(20);
    open();
    poll.stop();
    EXPECT_TRUE(seenDialog) << step;
}

class German : public GeneratorFixture {
protected:
    // Starts the generator in the language, walks it and returns what it showed.
    TSeen Walk(int language, const fs::path& root) {
        {
            TDrellIni settings;
            settings.SetLanguage(language);
        }
        const fs::path projects = root / "projects";
        const fs::path base = root / "Base Files";
        fs::create_directories(projects);
        fs::create_directories(base);
        testsupport::WriteFileText(base / "start.exe", "MZ program");
        pdftest::WriteTextPdf(base / "manual.pdf", 1);
        testsupport::WriteFileText(base / "notes.txt", "Notes.\n");
        testsupport::WriteFileText(root / "picture.jpg", "not opened");
        // The same dates in both runs, so the file dialog's dates can be compared.
        for (const auto& entry : fs::recursive_directory_iterator(root))
            fs::last_write_time(entry.path(),
                                std::chrono::file_clock::from_sys(std::chrono::sys_seconds{
                                    std::chrono::sys_days{std::chrono::year{2024} / 3 / 9} + std::chrono::hours{14}}));

        TSeen seen;
        TGeneratorRun run;
        run.Environment = FastEnvironment();
        run.InstallQtPresenters = false;
        run.WindowCreated = [&](TFormYarvMain& window) {
            // The splash, while it stands before the window.
            if (window.Splash() != nullptr) Collect(window.Splash(), "splash", seen);
        };
        run.Running = [&](TFormYarvMain& window) {
            // The window closes however the walk ends, so a failed assertion ends the run too.
            struct TCloseAtEnd {
                TFormYarvMain& Window;
                ~TCloseAtEnd() { Window.close(); }
            } closeAtEnd{window};
            TYarvMainController& c = window.Controller();
            window.resize(1100, 760);
            QApplication::processEvents();
            const auto look = [&](const std::string& step) {
                QApplication::processEvents();
                Collect(&window, step, seen);
            };
            look("intro");
            ASSERT_NE(window.StartHelpWindow(), nullptr);
            EXPECT_TRUE(WaitUntil([&] { return window.StartHelpWindow()->isVisible(); }));
            Collect(window.StartHelpWindow(), "start help", seen);
            window.StartHelpWindow()->close();

            // The ribbon pages without a project.
            for (QWidget* page :
                 {window.Ribbon->AdvPageStart, window.Ribbon->AdvPagePublish, window.Ribbon->AdvPageExtras, window.Ribbon->AdvPageHelp}) {
                window.Ribbon->AdvToolBarPagerMain->SetActivePage(page);
                look("ribbon " + page->objectName().toStdString());
            }
            CollectMenu(window.Ribbon->AdvPopupMenuLogging, "logging menu", seen);

            // The File menu's panels, then a new project over the base folder.
            TFrameFile& menu = *window.FileFrame;
            window.Ribbon->AdvShapeButtonFile->click();
            menu.ShowRecentPanel();
            look("file menu recent");
            menu.ShowCopyPanel();
            look("file menu copy");
            menu.ImageTextItemCreate->click();
            look("file menu create");
            menu.EditProjectname->setText("Show");
            menu.EditProjectpath->setText(QString::fromStdString(projects.string()));
            menu.AdvGlowButtonCreate->click();
            ASSERT_TRUE(c.State().ProjectOpen);

            window.Ribbon->AdvGlowButtonData->click();
            window.Data->EditBasepath->setText(QString::fromStdString(base.string()));
            window.Data->BitBtnReadFilesFromBasepath->click();
            ASSERT_EQ(c.State().Files->Count(), 3);
            look("data page, files read");
            const std::size_t boxesBefore = boxes.Shown.size();
            c.Project().SaveProjectClick();
            ASSERT_EQ(boxes.Shown.size(), boxesBefore) << boxes.Shown.back().Text;
            c.Navigator().ShowDataPage();
            look("data page, saved");
            window.Data->ListViewFiles->selectAll();
            c.Data().RefreshSelectedFiles();
            look("data page, refresh asked");

            const struct {
                const char* step;
                std::function<void()> show;
            } pages[] = {
                {"basic", [&] { c.Navigator().ShowBasicPage(); }},
                {"pdf", [&] { c.Navigator().ShowPdfOptionsPage(); }},
                {"exe", [&] { c.Navigator().ShowExeOptionsPage(); }},
                {"flash", [&] { c.Navigator().ShowFlashOptionsPage(); }},
                {"video", [&] { c.Navigator().ShowVideoOptionsPage(); }},
                {"powerpoint", [&] { c.Navigator().ShowPowerPointOptionsPage(); }},
                {"excel", [&] { c.Navigator().ShowExcelOptionsPage(); }},
                {"pictures", [&] { c.Navigator().ShowPicturesPage(); }},
                {"languages", [&] { c.Navigator().ShowLanguagesPage(); }},
                {"prepare publish", [&] { c.Navigator().ShowPreparePublishPage(); }},
                {"result cd",
                 [&] {
                     c.State().PublishKind = kPublishKindCD;
                     c.Publish().ShowPublishResult();
                 }},
                {"result exe",
                 [&] {
                     c.State().PublishKind = kPublishKindEXE;
                     c.Publish().ShowPublishResult();
                 }},
                {"generator language", [&] { c.Navigator().ShowGeneratorLanguagePage(); }},
                {"help", [&] { c.Navigator().ShowHelpPage(); }},
            };
            for (const auto& page : pages) {
                page.show();
                look(page.step);
            }
            for (QWidget* page :
                 {window.Ribbon->AdvPageStart, window.Ribbon->AdvPagePublish, window.Ribbon->AdvPageExtras, window.Ribbon->AdvPageHelp}) {
                window.Ribbon->AdvToolBarPagerMain->SetActivePage(page);
                look("project ribbon " + page->objectName().toStdString());
            }

            // The dialogs: the about box as the Info button shows it, the log window, and the
            // file dialogs with the filters the window asks for.
            CollectModal([&] { window.Ribbon->AdvGlowButtonAbout->click(); }, "about box", seen);
            dialogs.Shown.clear();
            window.Ribbon->AdvGlowButtonScreenImages->click();
            window.Pictures->AdvGlowButtonImageSplash_Add->click();
            window.Pictures->AdvGlowButtonImageIcon_Add->click();
            window.Ribbon->AdvGlowButtonMiniNewLic->click();
            ASSERT_EQ(dialogs.Shown.size(), 3u);
            TQtFileDialogPresenter qtDialogs(&window);
            for (std::size_t i = 0; i < dialogs.Shown.size(); ++i) {
                TFileDialogRequest request = dialogs.Shown[i];
                request.InitialFolder = root.string();
                std::string chosen;
                CollectModal([&] { qtDialogs.Show(request, chosen); }, "file dialog " + std::to_string(i), seen,
                             [&](QWidget* dialog) {
                                 auto* files = qobject_cast<QFileDialog*>(dialog);
                                 ASSERT_NE(files, nullptr);
                                 files->setViewMode(QFileDialog::Detail);
                                 files->selectNameFilter(files->nameFilters().last());
                                 // The folder's entries are read in the background.
                                 WaitUntil([&] {
                                     auto* view = dialog->findChild<QTreeView*>("treeView");
                                     return view != nullptr && view->model()->rowCount(view->rootIndex()) >= 2;
                                 });
                                 WaitUntil([] { return false; }, 200);
                                 const QStringList filters = files->nameFilters();
                                 for (int f = 0; f < filters.size(); ++f)
                                     Note(seen, "file dialog " + std::to_string(i) + ": filter " + std::to_string(f),
                                          filters[f].left(filters[f].lastIndexOf(" (")));
                             });
            }
            // A file that went away before the save: the message names it and why.
            fs::remove(base / "notes.txt");
            c.Navigator().ShowDataPage();
            window.Data->ListViewFiles->selectAll();
            c.Data().RefreshSelectedFiles();
            c.Project().SaveProjectClick();
        };
        boxes.Shown.clear();
        EXPECT_EQ(RunGenerator(run), 0);
        // The messages of the run (the player is missing beside the test program).
        for (std::size_t i = 0; i < boxes.Shown.size(); ++i)
            Note(seen, "message " + std::to_string(i), QString::fromStdString(boxes.Shown[i].Text));
        return seen;
    }
};

// The table's English texts that German shows otherwise: English text -> its id.
std::map<std::string, int> EnglishOnlyTexts() {
    std::map<std::string, int> texts;
    const TTextTable& table = GeneratorTextTable();
    for (int id : table.TextIdsOf(kLanguageEnglish)) {
        const char* en = table.FindText(id, kLanguageEnglish);
        const char* de = table.FindText(id, kLanguageGerman);
        if (en == nullptr || de == nullptr || std::string(en) == de) continue;
        const std::string text = Plain(QString::fromUtf8(en));
        if (!text.empty()) texts.emplace(text, id);
    }
    return texts;
}

// Texts that read the same in every language: the table gives English and German the same text,
// or they are names.
bool SameInEveryLanguage(const std::string& text) {
    static const std::set<std::string> same = [] {
        std::set<std::string> texts;
        const TTextTable& table = GeneratorTextTable();
        for (int id : table.TextIdsOf(kLanguageEnglish)) {
            const char* en = table.FindText(id, kLanguageEnglish);
            const char* de = table.FindText(id, kLanguageGerman);
            if (en != nullptr && de != nullptr && std::string(en) == de) texts.insert(Plain(QString::fromUtf8(en)));
        }
        for (int id = 10000; id <= 230000; id += 10000) texts.insert(TdrellLanguage::DisplayNameOfId(id));
        return texts;
    }();
    if (same.count(text) != 0) return true;
    // No word at all (numbers, signs), or the product's name, a version or an address.
    if (std::none_of(text.begin(), text.end(), [](unsigned char ch) { return std::isalpha(ch) != 0; })) return true;
    for (const char* name : {"Corvantis", "http", "Version ", "/"})
        if (text.find(name) != std::string::npos) return true;
    // Words German shares: the about box's button, the file dialog's first column, a file type.
    return text == "OK" || text == "Name" || text == "HTML";
}

TEST_F(German, NoTextOfTheWindowIsLeftInEnglish) {
    testsupport::TempDir dir{"german"};
    const TSeen english = Walk(kLanguageEnglish, dir / "en");
    const TSeen german = Walk(kLanguageGerman, dir / "de");
    ASSERT_GT(german.size(), 300u);

    const std::map<std::string, int> englishOnly = EnglishOnlyTexts();
    for (const auto& [place, text] : german) {
        const std::string plain = Plain(QString::fromStdString(text));
        const auto table = englishOnly.find(plain);
        if (table != englishOnly.end() && !SameInEveryLanguage(plain))
            ADD_FAILURE() << place << ": \"" << plain << "\" is the English text " << table->second;
        // The splash's step texts are fixed English texts, the same in every language.
        const bool splashStep = place.find("frmSplash/PanelBottom/LabelProgress") != std::string::npos;
        const auto other = english.find(place);
        if (other != english.end() && other->second == text && !SameInEveryLanguage(plain) && !splashStep)
            ADD_FAILURE() << place << ": \"" << plain << "\" reads the same in English";
    }
    // The save's message gives the reason in German.
    const auto saveFailure = std::find_if(german.begin(), german.end(), [](const auto& e) {
        return e.first.rfind("message", 0) == 0 && e.second.find("notes.txt") != std::string::npos;
    });
    ASSERT_NE(saveFailure, german.end());
    EXPECT_NE(saveFailure->second.find("die Datei ist nicht mehr vorhanden"), std::string::npos) << saveFailure->second;
    EXPECT_EQ(saveFailure->second.find("the file is gone"), std::string::npos) << saveFailure->second;

    // The walk saw what it was meant to see in German.
    for (const char* expected :
         {"neu", "aktuell", "erneuern", "Alle Dateien", "Symboldatei 32*32",
          "Gesch\u00fctzte Ver\u00f6ffentlichungen f\u00fcr PCs",
          // The languages in their own language and script.
          "\u0420\u0443\u0441\u0441\u043A\u0438\u0439", "\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC",
          "\u65E5\u672C\u8A9E", "\u7B80\u4F53\u4E2D\u6587", "\u7E41\u9AD4\u4E2D\u6587", "Lietuvi\u0173",
          "\u0411\u044A\u043B\u0433\u0430\u0440\u0441\u043A\u0438", "JPEG-Bilddatei (*.jpg)", "Halvery-Dateien",
          "Vielen Dank an alle, die bei der \u00dcbersetzung von Corvantis geholfen haben.",
          "\u010Ce\u0161tina"}) {
        EXPECT_TRUE(std::any_of(german.begin(), german.end(), [&](const auto& e) { return e.second == expected; }))
            << expected;
    }
}

}  // namespace
