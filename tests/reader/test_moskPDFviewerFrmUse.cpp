// The viewer window in everyday use, on a data file made by the engine: every text of the viewer
// in German and in English (the panes' rows, the zoom box), panes that share the window's space
// instead of growing it, and a form that cannot be changed where its values could not be kept.

#include "reader/moskPDFviewerFrm.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QStatusBar>
#include <QToolBar>

#include <functional>

#include "pdfviewer/PDFViewerHelper.h"
#include "tests/common/PdfTestDocuments.h"
#include "tests/common/PumpUntil.h"
#include "pdfviewer/PdfViewerControl.h"
#include "pdfviewer/PdfViewerPanes.h"
#include "tests/reader/ReaderTestSupport.h"
#include "shared/core/Zymsg.h"
#include "shared/core/inidrell.h"

using testsupport::PumpUntil;
using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

const std::string kEntry = "docs\\handbuch.pdf";

std::string Stream(const std::string& dictionary, const std::string& data) {
    return "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// One page with a line of text, a comment of every kind the Comments pane names, a field of every
// kind the Form Fields pane names, and an attached file. Contents and names are German, so that
// only the viewer's own texts can be English.
std::string TourPdf() {
    const std::string quad = " /QuadPoints [72 755 250 755 72 735 250 735] /Rect [72 735 250 755] ";
    return pdftest::PdfOfObjects({
        // 1
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [18 0 R 19 0 R 20 0 R 21 0 R] /DA (/Helv 12 Tf 0 g) "
        "/DR << /Font << /Helv 5 0 R >> >> >> /Names << /EmbeddedFiles << /Names [(daten.txt) 24 0 R] >> >> >>",
        // 2
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        // 3
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /Helv 5 0 R "
        ">> >> /Annots [6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R 16 0 R 17 0 R 18 0 R "
        "19 0 R 20 0 R 21 0 R] >>",
        // 4
        Stream("", "BT /Helv 14 Tf 72 740 Td (Suchwort im Handbuch) Tj ET"),
        // 5
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        // 6 .. 17: the comments
        "<< /Type /Annot /Subtype /Text /Rect [20 760 40 780] /Contents (Hallo) /P 3 0 R >>",
        "<< /Type /Annot /Subtype /FreeText /Rect [300 700 500 730] /DA (/Helv 12 Tf 0 g) /Contents (Kasten) /P 3 0 R >>",
        "<< /Type /Annot /Subtype /Line /Rect [50 640 250 660] /L [50 650 250 650] /P 3 0 R >>",
        "<< /Type /Annot /Subtype /Square /Rect [300 600 400 650] /P 3 0 R >>",
        "<< /Type /Annot /Subtype /Underline" + quad + "/P 3 0 R >>",
        "<< /Type /Annot /Subtype /StrikeOut" + quad + "/P 3 0 R >>",
        "<< /Type /Annot /Subtype /Squiggly" + quad + "/P 3 0 R >>",
        "<< /Type /Annot /Subtype /Highlight" + quad + "/P 3 0 R >>",
        "<< /Type /Annot /Subtype /Stamp /Rect [400 500 500 550] /Name /Approved /P 3 0 R >>",
        "<< /Type /Annot /Subtype /Ink /Rect [50 450 150 500] /InkList [[50 450 100 500 150 450]] /P 3 0 R >>",
        "<< /Type /Annot /Subtype /Caret /Rect [200 450 210 460] /P 3 0 R >>",
        "<< /Type /Annot /Subtype /FileAttachment /Rect [250 450 270 470] /FS 24 0 R /Name /PushPin /P 3 0 R >>",
        // 18 .. 21: the fields
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Vorname) /Rect [100 300 400 330] /F 4 /DA (/Helv 12 Tf 0 g) "
        "/P 3 0 R >>",
        "<< /Type /Annot /Subtype /Widget /FT /Btn /T (Zustimmung) /Rect [100 250 120 270] /F 4 /P 3 0 R /V /Off "
        "/AS /Off /AP << /N << /Yes 22 0 R /Off 23 0 R >> >> >>",
        "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 131072 /T (Farbe) /Opt [(Rot) (Blau)] /V (Rot) "
        "/Rect [100 200 250 220] /F 4 /DA (/Helv 12 Tf 0 g) /P 3 0 R >>",
        "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Unterschrift) /Rect [100 100 300 140] /F 4 /P 3 0 R >>",
        // 22, 23: the check box's pictures
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 20 20]", "0 0 20 20 re f"),
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 20 20]", ""),
        // 24, 25: the attached file
        "<< /Type /Filespec /F (daten.txt) /UF (daten.txt) /EF << /F 25 0 R >> /Desc (Beilage) >>",
        Stream("/Type /EmbeddedFile /Params << /Size 5 >>", "Hallo"),
    });
}

TQrnConfig ConfigWithFlags(bool on) {
    TQrnConfig config = readertest::ReaderConfig();
    config.PDFRotateView = config.PDFZoom = config.PDFFind = config.PDFAllowPrinting = on;
    config.PDFPageLayout = config.PDFPageNavigation = config.PDFBookmarks = config.PDFBookmarksOnOpen = on;
    config.PDFThumbnails = config.PDFThumbnailsOnOpen = config.PDFMenubar = config.PDFSearchPane = on;
    config.PDFSelect = config.PDFAllowFormFilling = on;
    return config;
}

// Every text the viewer control shows, accelerator marks taken out.
QStringList ViewerTexts(TPdfViewerControl* control) {
    QStringList texts;
    for (QAbstractItemView* view : control->findChildren<QAbstractItemView*>())
        if (const QAbstractItemModel* model = view->model())
            for (int i = 0; i < model->rowCount(); ++i) texts << model->index(i, 0).data().toString();
    for (QComboBox* combo : control->findChildren<QComboBox*>())
        for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
    QList<QAction*> actions = control->findChildren<QAction*>();
    actions += control->actions();
    for (QAction* action : actions) texts << action->text() << action->toolTip();
    for (QMenu* menu : control->findChildren<QMenu*>()) texts << menu->title();
    for (QDockWidget* dock : control->findChildren<QDockWidget*>()) texts << dock->windowTitle();
    for (QToolBar* bar : control->findChildren<QToolBar*>()) texts << bar->windowTitle();
    for (QLabel* label : control->findChildren<QLabel*>()) texts << label->text();
    for (QAbstractButton* button : control->findChildren<QAbstractButton*>()) texts << button->text();
    for (QLineEdit* edit : control->findChildren<QLineEdit*>()) texts << edit->placeholderText();
    texts << control->statusBar()->currentMessage();
    for (QString& text : texts) text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    texts.removeAll(QString());
    return texts;
}

// The rows of a list (a list widget or a view of a model) by its name.
QStringList Rows(TPdfViewerControl* control, const char* list) {
    QStringList rows;
    if (const auto* view = control->findChild<QAbstractItemView*>(QString::fromLatin1(list)))
        if (const QAbstractItemModel* model = view->model())
            for (int i = 0; i < model->rowCount(); ++i) rows << model->index(i, 0).data().toString();
    return rows;
}

class ViewerUseTest : public ::testing::Test {
protected:
    void SetUp() override {
        pdftest::App();
        file_ = dir_ / "Handbuch.qrf";
    }
    void TearDown() override {
        viewer_.reset();
        QApplication::processEvents();
    }

    // A data file with the document secured as the project secures it.
    void MakeData(TQrnConfig config, const std::string& pdf) {
        config.PDFOwnerPassword = pdftest::kOwnerPassword;
        config.PDFUserPassword = pdftest::kUserPassword;
        fs::remove(file_);
        readertest::MakeDataFile(file_, config, {{kEntry, pdftest::SecureLikeTheProject(pdfDir_, pdf, config)}});
    }

    TFormMoskPDFViewer& Start(bool allowWrite) {
        TStrings args = {"MoskPDFViewer", kEntry, "-DB", file_.string(), "-extract"};
        if (allowWrite) args.push_back("-allowwrite");
        viewer_ = std::make_unique<TFormMoskPDFViewer>(args);
        if (!viewer_->StartFailed()) {
            viewer_->show();
            QApplication::processEvents();
        }
        return *viewer_;
    }

    bool CloseAndWait() {
        viewer_->close();
        return PumpUntil([&] { return viewer_->Closed(); });
    }

    pdftest::LogCapture log_;
    TRecordingMessageBoxPresenter boxes_;
    TScopedMessageBoxPresenter scopedBoxes_{&boxes_};
    TempDir pdfDir_{"pdf"};
    TempDir dir_{"viewer"};
    fs::path file_;
    std::unique_ptr<TFormMoskPDFViewer> viewer_;
};

}  // namespace

// A user who reads in German finds no English in the viewer: the rows of the search results, of
// the comments with their kinds, of the form fields and of the attached files, and the zoom
// box's choices, all in the language of the reader, and in English for an English reader. The
// panes opened one after the other share the window's place: the window keeps its size.
TEST_F(ViewerUseTest, TheViewersTextsInGermanAndEnglishAndPanesThatShareTheWindow) {
    // Bookmarks and thumbnails open from the start; the user opens more panes.
    TQrnConfig config = ConfigWithFlags(true);
    config.EnableOtherPanes = true;
    MakeData(config, TourPdf());

    struct Case {
        int language;
        QStringList comments;  // rows that must be there
        QStringList fields;
        QString attachment;
        QString searchRow;
        QStringList zoomChoices;
        QStringList english;  // English words that must not show (empty for English)
    };
    const QStringList itemFour = {"Page",   "Note",      "Text box", "Line",       "Shape",  "Underline", "Cross-out",
                                  "Squiggly", "Highlight", "Stamp",  "Pencil",    "Caret",  "Attachment", "Comment",
                                  "Button", "Choice",    "Signature", "bytes",    "Fit Page", "Fit Width"};
    const std::vector<Case> cases = {
        {10000,
         {"Seite 1 - Notiz: Hallo", "Seite 1 - Textfeld: Kasten", "Seite 1 - Linie", "Seite 1 - Form",
          "Seite 1 - Unterstreichung", "Seite 1 - Durchstreichung", "Seite 1 - Wellenlinie", "Seite 1 - Hervorhebung",
          "Seite 1 - Stempel", "Seite 1 - Freihandlinie", "Seite 1 - Einfügemarke", "Seite 1 - Dateianhang"},
         {"Seite 1 - Textfeld: Vorname", "Seite 1 - Schaltfläche: Zustimmung", "Seite 1 - Auswahlfeld: Farbe",
          "Seite 1 - Unterschriftsfeld: Unterschrift"},
         "daten.txt (5 Bytes) - Beilage",
         "Seite 1: ",
         {"Ganze Seite", "Seitenbreite"},
         itemFour},
        {20000,
         {"Page 1 - Note: Hallo", "Page 1 - Text box: Kasten", "Page 1 - Line", "Page 1 - Shape", "Page 1 - Underline",
          "Page 1 - Cross-out", "Page 1 - Squiggly", "Page 1 - Highlight", "Page 1 - Stamp", "Page 1 - Pencil",
          "Page 1 - Caret", "Page 1 - Attachment"},
         {"Page 1 - Text: Vorname", "Page 1 - Button: Zustimmung", "Page 1 - Choice: Farbe",
          "Page 1 - Signature: Unterschrift"},
         "daten.txt (5 bytes) - Beilage",
         "Page 1: ",
         {"Fit Page", "Fit Width"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        {
            TDrellIni ini(TDrellIniKind::Reader);
            ini.SetLanguage(c.language);
        }
        TFormMoskPDFViewer& viewer = Start(false);
        ASSERT_TRUE(viewer.DocumentLoaded());
        const QSize windowSize = viewer.size();
        ASSERT_EQ(windowSize, QSize(kViewerDesignWidth, kViewerDesignHeight));
        TPdfViewerControl* control = viewer.CoPDFXCview;
        const std::string document = "Documents[#" + std::to_string(control->DocumentId()) + "].";

        // Of the panes open from the start, the bookmarks are in front; a pane the user opens
        // comes to the front.
        const auto inFront = [control](const char* pane) {
            for (int i = 0; i < 5; ++i) QApplication::processEvents();
            return !control->ViewItemWidget(QString::fromLatin1(pane))->visibleRegion().isEmpty();
        };
        EXPECT_TRUE(inFront("Bookmarks"));
        EXPECT_FALSE(inFront("Thumbnails"));
        control->SetProperty(document + "View.Panes[\"Comments\"].Visible", TPdfValue::Byte(1), 0);
        EXPECT_TRUE(inFront("Comments"));
        EXPECT_FALSE(inFront("Bookmarks"));
        control->SetProperty(document + "View.Panes[\"Fields\"].Visible", TPdfValue::Byte(1), 0);
        control->Action(QStringLiteral("TipAttachmentsContains"))->trigger();
        control->SetProperty("View.Panes[\"Search\"].Visible", TPdfValue::Byte(1), 0);
        ASSERT_GT(control->RunFind(QStringLiteral("Suchwort"), false), 0);
        // The panes read their document a few pages at a time: the last one shown is read at
        // once; the others when brought to the front.
        for (const char* pane : {"Comments", "Fields", "Attachments"}) {
            control->ViewItemWidget(QString::fromLatin1(pane))->raise();
            QApplication::processEvents();
        }
        ASSERT_TRUE(PumpUntil([&] {
            return Rows(control, "CommentsList").size() >= c.comments.size() &&
                   Rows(control, "FieldsList").size() >= c.fields.size() && !Rows(control, "AttachmentsList").isEmpty();
        }));
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        EXPECT_EQ(viewer.size(), windowSize) << "the panes made the window grow";
        for (const char* pane : {"Comments", "Fields", "Attachments", "Search"}) {
            const QWidget* dock = control->ViewItemWidget(QString::fromLatin1(pane));
            EXPECT_FALSE(dock->isHidden()) << pane;
            EXPECT_LE(dock->height(), control->height()) << pane;
        }

        const QStringList comments = Rows(control, "CommentsList");
        for (const QString& row : c.comments) EXPECT_TRUE(comments.contains(row)) << row.toStdString();
        const QStringList fields = Rows(control, "FieldsList");
        for (const QString& row : c.fields) EXPECT_TRUE(fields.contains(row)) << row.toStdString();
        EXPECT_EQ(Rows(control, "AttachmentsList"), QStringList{c.attachment});
        const QStringList results = Rows(control, "SearchResults");
        ASSERT_FALSE(results.isEmpty());
        EXPECT_TRUE(results.first().startsWith(c.searchRow)) << results.first().toStdString();
        const auto* zoom = control->findChild<QComboBox*>(QStringLiteral("ZoomCombo"));
        ASSERT_NE(zoom, nullptr);
        for (const QString& choice : c.zoomChoices) EXPECT_GE(zoom->findText(choice), 0) << choice.toStdString();

        for (const QString& text : ViewerTexts(control))
            for (const QString& english : c.english)
                EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("\\b") + QRegularExpression::escape(english) +
                                                              QStringLiteral("\\b"))))
                    << "\"" << english.toStdString() << "\" in \"" << text.toStdString() << "\"";

        // The rows listed follow a change of the control's language.
        TPDFViewerHelper::SetLocale(control, c.language == 10000 ? 2 : 1);
        EXPECT_TRUE(Rows(control, "CommentsList").contains(c.language == 10000 ? QStringLiteral("Page 1 - Note: Hallo")
                                                                               : QStringLiteral("Seite 1 - Notiz: Hallo")));
        ASSERT_TRUE(CloseAndWait());
        viewer_.reset();
    }
}

// Without write access to the data file, a project that keeps changes would lose what the user
// fills in: the form cannot be changed then, and a bar above the page says why. Where the data
// file can be written the form is filled in and kept; where the project keeps no changes at all
// (a form filled in to be printed) it can be filled in, and the bar says before any typing that
// the entries are not kept.
TEST_F(ViewerUseTest, AFormCannotBeChangedWhereItsValuesCouldNotBeKept) {
    struct Row {
        const char* what;
        bool savePdfChanges;
        bool allowWrite;
        bool fillable;
        const char* note;  // a piece of the bar's text; nullptr: no bar
    };
    const std::vector<Row> rows = {
        {"changes kept, data file read-only", true, false, false, "medium that cannot be written to"},
        {"changes kept, data file writable", true, true, true, nullptr},
        {"no changes kept, a form to print", false, false, true, "your entries are not kept"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TQrnConfig config = readertest::ReaderConfig();
        config.SavePDFChanges = row.savePdfChanges;
        config.PDFAllowFormFilling = true;
        MakeData(config, pdftest::FormPdf());
        log_.Clear();
        TFormMoskPDFViewer& viewer = Start(row.allowWrite);
        ASSERT_TRUE(viewer.DocumentLoaded());
        TPdfViewerControl* control = viewer.CoPDFXCview;
        EXPECT_EQ(control->Model().IsOnline("FillForms"), row.fillable);
        EXPECT_EQ(control->CanFillForms(), row.fillable);
        control->ClickFormField(0, QPointF(110, 182));  // the check box
        control->ClickFormField(0, QPointF(250, 127));  // the text field
        EXPECT_EQ(control->FormFieldEditor() != nullptr, row.fillable);
        EXPECT_EQ(TPDFViewerHelper::IsModified(control), row.fillable);
        EXPECT_EQ(log_.Has("Form filling is off: the data file is opened read-only."), !row.fillable);
        QWidget* bar = control->DocumentMessageBar();
        EXPECT_EQ(bar && !bar->isHidden(), row.note != nullptr);
        if (row.note && bar) {
            const auto* text = bar->findChild<QLabel*>(QStringLiteral("DocumentMessageText"));
            EXPECT_TRUE(text->text().contains(QString::fromUtf8(row.note))) << text->text().toStdString();
        }
        if (control->FormFieldEditor()) control->FormFieldEditor()->setText(QStringLiteral("Ilse"));
        boxes_.Answers.push_back(MsgBox::IdNo);
        ASSERT_TRUE(CloseAndWait());
        // A user who could not change anything is not asked to save anything.
        EXPECT_EQ(boxes_.Shown.size(), row.fillable && row.savePdfChanges ? 1u : 0u);
        boxes_.Shown.clear();
        boxes_.Answers.clear();
        viewer_.reset();
    }
}

namespace {

// The letter a menu text gives its entry by "&" (none when it has none; "&&" is a shown "&").
QChar Mnemonic(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) continue;
        if (text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text[i + 1].toLower();
    }
    return {};
}

// Entries of one menu (and, inside, of its sub-menus) that share a letter: "menu: first / second".
QStringList SharedMnemonics(const QList<QAction*>& entries, const QString& where) {
    QStringList shared;
    QHash<QChar, QString> taken;
    for (QAction* action : entries) {
        if (action->isSeparator() || !action->isVisible()) continue;
        const QChar letter = Mnemonic(action->text());
        if (!letter.isNull()) {
            if (taken.contains(letter))
                shared << where + QStringLiteral(": ") + taken[letter] + QStringLiteral(" / ") + action->text();
            else
                taken.insert(letter, action->text());
        }
        if (QMenu* sub = action->menu()) shared << SharedMnemonics(sub->actions(), action->text());
    }
    return shared;
}

}  // namespace

// Every menu entry can be reached by its own letter, in German and in English: no two entries of
// one menu (nor two menus of the bar) share the letter Alt opens them with.
TEST_F(ViewerUseTest, EveryMenuEntryHasItsOwnLetterInBothLanguages) {
    MakeData(ConfigWithFlags(true), pdftest::FormPdf());
    for (const int language : {10000, 20000}) {
        SCOPED_TRACE(language);
        {
            TDrellIni ini(TDrellIniKind::Reader);
            ini.SetLanguage(language);
        }
        TFormMoskPDFViewer& viewer = Start(false);
        ASSERT_TRUE(viewer.DocumentLoaded());
        auto* bar = viewer.CoPDFXCview->findChild<QMenuBar*>(QStringLiteral("Menu"));
        ASSERT_NE(bar, nullptr);
        const auto* view = bar->findChild<QMenu*>(QStringLiteral("mnuView"));
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(Mnemonic(view->title()), language == 10000 ? QChar('a') : QChar('v'));
        const QStringList shared = SharedMnemonics(bar->actions(), QStringLiteral("menu bar"));
        EXPECT_TRUE(shared.isEmpty()) << shared.join(QStringLiteral("; ")).toStdString();
        ASSERT_TRUE(CloseAndWait());
        viewer_.reset();
    }
}
