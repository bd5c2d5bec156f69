// The editor of a form's text field stays over its field when the view zooms, scrolls or is
// resized, and writes its value and goes when the view turns; on a turned view it opens upright.

#include <gtest/gtest.h>
#include <poppler-form.h>
#include <poppler-qt6.h>

#include <QAction>
#include <QLineEdit>
#include <QScrollBar>

#include "tests/common/PdfTestDocuments.h"
#include "pdfviewer/PdfViewerControl.h"

using namespace pdftest;

namespace {

// The text field "Name" of FormPdf, in page points.
const QRectF kNameField(100, 112, 300, 30);

class PdfFormEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        control_ = std::make_unique<TPdfViewerControl>();
        control_->resize(900, 700);
        control_->show();
        QApplication::processEvents();
        id_ = control_->OpenDocument(Bytes(FormPdf()), QByteArray());
        View()->SetZoom(TPdfZoomMode::Fixed, 1.0);
        View()->GoToPage(0);
        QApplication::processEvents();
    }

    TPdfPageView* View() const { return control_->PageView(); }
    // Where the field is on the screen now.
    QRect FieldOnScreen() const { return View()->PageRectInViewport(0, kNameField).toAlignedRect(); }
    void Pump() {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
    QString NameInDocument() const {
        for (const auto& field : control_->Document()->page(0)->formFields())
            if (field->name() == QLatin1String("Name")) return static_cast<Poppler::FormFieldText*>(field.get())->text();
        return QString();
    }

    std::unique_ptr<TPdfViewerControl> control_;
    int id_ = -1;
};

}  // namespace

TEST_F(PdfFormEditorTest, TheEditorFollowsZoomScrollAndResizeAndCommitsWhenTheViewTurns) {
    ASSERT_TRUE(control_->ClickFormField(0, kNameField.center()));
    QLineEdit* editor = control_->FormFieldEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->geometry(), FieldOnScreen());
    const int widthAtActualSize = editor->width();
    editor->setText(QStringLiteral("Gerda"));

    // Zoomed in by the command: twice as wide, still over the field, still editing.
    control_->Action(QStringLiteral("Zoom200"))->trigger();
    Pump();
    ASSERT_EQ(control_->FormFieldEditor(), editor);
    EXPECT_EQ(editor->geometry(), FieldOnScreen());
    EXPECT_NEAR(editor->width(), 2 * widthAtActualSize, 2);

    // Scrolled down and sideways.
    View()->verticalScrollBar()->setValue(View()->verticalScrollBar()->value() + 60);
    View()->horizontalScrollBar()->setValue(View()->horizontalScrollBar()->value() + 40);
    Pump();
    EXPECT_EQ(editor->geometry(), FieldOnScreen());

    // Fitted to the width, then the window made narrower: the zoom follows the window.
    control_->Action(QStringLiteral("FitWidth"))->trigger();
    Pump();
    EXPECT_EQ(editor->geometry(), FieldOnScreen());
    control_->resize(700, 700);
    Pump();
    EXPECT_EQ(editor->geometry(), FieldOnScreen());
    EXPECT_EQ(editor->text(), QStringLiteral("Gerda"));
    EXPECT_EQ(NameInDocument(), QString());  // not written while it is being edited

    // Turned: the value is written and the editor goes.
    control_->Action(QStringLiteral("RotateCW"))->trigger();
    Pump();
    EXPECT_EQ(control_->FormFieldEditor(), nullptr);
    EXPECT_EQ(NameInDocument(), QStringLiteral("Gerda"));
    EXPECT_TRUE(control_->Model().IsModified(id_));

    // On the turned view the field stands upright on the screen; its editor lies across it, as
    // wide as the field is long, so the text can be read.
    ASSERT_TRUE(control_->ClickFormField(0, kNameField.center()));
    editor = control_->FormFieldEditor();
    ASSERT_NE(editor, nullptr);
    const QRect field = FieldOnScreen();
    ASSERT_GT(field.height(), field.width());
    EXPECT_NEAR(editor->width(), field.height(), 2);
    EXPECT_NEAR(editor->height(), field.width(), 2);
    EXPECT_LE(std::abs(editor->geometry().center().x() - field.center().x()), 1);
    EXPECT_LE(std::abs(editor->geometry().center().y() - field.center().y()), 1);
    EXPECT_EQ(editor->text(), QStringLiteral("Gerda"));
}

// A page turned a quarter by the document itself: its field stands on end on the screen, and its
// editor lies across it, upright.
TEST_F(PdfFormEditorTest, OnAPageTurnedByTheDocumentTheEditorStaysUpright) {
    control_->OpenDocument(Bytes(FormPdf(" /Rotate 90")), QByteArray());
    View()->SetZoom(TPdfZoomMode::Fixed, 1.0);
    View()->GoToPage(0);
    Pump();
    const std::unique_ptr<Poppler::Page> first = control_->Document()->page(0);
    ASSERT_EQ(first->orientation(), Poppler::Page::Landscape);
    QRectF name;
    for (const auto& field : first->formFields())
        if (field->name() == QLatin1String("Name")) name = field->rect().normalized();
    const QSizeF size = first->pageSizeF();
    const QRectF points(name.left() * size.width(), name.top() * size.height(), name.width() * size.width(),
                        name.height() * size.height());
    const QRect field = View()->PageRectInViewport(0, points).toAlignedRect();
    ASSERT_GT(field.height(), field.width());

    ASSERT_TRUE(control_->ClickFormField(0, points.center()));
    QLineEdit* editor = control_->FormFieldEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_NEAR(editor->width(), field.height(), 2);
    EXPECT_NEAR(editor->height(), field.width(), 2);
    EXPECT_LE(std::abs(editor->geometry().center().x() - field.center().x()), 1);
    EXPECT_LE(std::abs(editor->geometry().center().y() - field.center().y()), 1);
}
