// Form filling in the viewer control: text fields edited in place, check boxes, radio buttons,
// combo and list boxes.

#include "pdfviewer/PdfViewerControl.h"

#include <poppler-form.h>
#include <poppler-qt6.h>

#include <QAction>
#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

#include "pdfviewer/PdfPageAccess.h"
#include "pdfviewer/PdfViewerPanes.h"

// Both the control's own answer and the document's permission must say yes. ClickFormField asks
// before it opens anything, and CommitFieldEditor asks again before it writes, as the answer may
// change while the editor is open.
bool TPdfViewerControl::CanFillForms() const { return CanUse("FillForms") && document_->okToFillForm(); }

bool TPdfViewerControl::HasForm() const { return document_ && document_->formType() != Poppler::Document::NoForm; }

// The area's layout must stay a QVBoxLayout: BuildMessageBar casts it to one and inserts the bar
// above the view. The stretch of 1 gives the view all the height the bar leaves.
QWidget* TPdfViewerControl::BuildCentralArea() {
    auto* area = new QWidget(this);
    area->setObjectName(QStringLiteral("PageArea"));
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(view_, 1);
    return area;
}

void TPdfViewerControl::BuildMessageBar() {
    QWidget* area = centralWidget();
    messageBar_ = new QFrame(area);
    messageBar_->setObjectName(QStringLiteral("DocumentMessageBar"));
    messageBar_->setAutoFillBackground(true);
    QPalette palette = messageBar_->palette();
    palette.setColor(QPalette::Window, QColor(0xdc, 0xe9, 0xf7));
    palette.setColor(QPalette::WindowText, QColor(0x10, 0x10, 0x10));
    messageBar_->setPalette(palette);
    auto* row = new QHBoxLayout(messageBar_);
    row->setContentsMargins(10, 6, 4, 6);
    messageText_ = new QLabel(messageBar_);
    messageText_->setObjectName(QStringLiteral("DocumentMessageText"));
    messageText_->setWordWrap(true);
    // A long note wraps instead of widening the window.
    messageText_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* close = new QToolButton(messageBar_);
    close->setObjectName(QStringLiteral("DocumentMessageClose"));
    close->setAutoRaise(true);
    close->setText(QStringLiteral("\u00d7"));
    // Closing only hides the bar. The widget stays, so SetDocumentMessage can show it again with
    // the next text.
    connect(close, &QToolButton::clicked, messageBar_, &QWidget::hide);
    row->addWidget(messageText_, 1);
    row->addWidget(close, 0, Qt::AlignTop);
    static_cast<QVBoxLayout*>(area->layout())->insertWidget(0, messageBar_);
}

void TPdfViewerControl::SetDocumentMessage(const QString& text) {
    // Made when first needed: most documents have nothing to say.
    if (!messageBar_) {
        if (text.isEmpty()) return;
        BuildMessageBar();
    }
    messageText_->setText(text);
    messageBar_->setVisible(!text.isEmpty());
}

namespace {

// The form field of a page under a point (normalized page coordinates), with its page.
std::unique_ptr<Poppler::FormField> FieldAt(const Poppler::Page& page, const QPointF& norm) {
    // The first visible match wins where fields overlap. Its pointer is moved out to the caller,
    // and the field goes when the caller's pointer does.
    for (auto& field : PdfPageFormFields(page))
        if (field->isVisible() && field->rect().normalized().contains(norm)) return std::move(field);
    return nullptr;
}

std::unique_ptr<Poppler::FormField> FieldById(const Poppler::Page& page, int id) {
    for (auto& field : PdfPageFormFields(page))
        if (field->id() == id) return std::move(field);
    return nullptr;
}

}  // namespace

// Answers true when the click was used up by a field, even if nothing changed: a read-only field,
// a push button, a menu closed without a choice. It answers false for a bad page, an empty spot or
// a signature field.
bool TPdfViewerControl::ClickFormField(int pageIndex, QPointF points) {
    if (!document_ || pageIndex < 0 || pageIndex >= document_->numPages()) return false;
    // An open editor is written first, so its value is saved before the field under the click is
    // read, and fieldEditor_ is free for a new one.
    CommitFieldEditor(true);
    const std::unique_ptr<Poppler::Page> page = document_->page(pageIndex);
    if (!page) return false;
    const QSizeF size = page->pageSizeF();
    // Fields are placed in fractions of the page: a click at (153, 396) on a page of 612 x 792
    // points gives (0.25, 0.5).
    const QPointF norm(points.x() / size.width(), points.y() / size.height());
    const std::unique_ptr<Poppler::FormField> field = FieldAt(*page, norm);
    if (!field) return false;
    if (!CanFillForms() || field->isReadOnly()) return field->type() != Poppler::FormField::FormSignature;
    switch (field->type()) {
        case Poppler::FormField::FormText: {
            auto* text = static_cast<Poppler::FormFieldText*>(field.get());
            const QRectF n = field->rect().normalized();
            // Kept in points rather than pixels, so PlaceFieldEditor can work out the screen box
            // afresh from the view as it stands.
            fieldPoints_ = QRectF(n.left() * size.width(), n.top() * size.height(), n.width() * size.width(),
                                  n.height() * size.height());
            fieldRotation_ = view_->Rotation();
            fieldPageTurned_ = page->orientation() == Poppler::Page::Landscape ||
                               page->orientation() == Poppler::Page::Seascape;
            fieldEditor_ = new QLineEdit(view_->viewport());
            fieldEditor_->setObjectName(QStringLiteral("FormFieldEditor"));
            fieldEditor_->setText(text->text());
            if (text->isPassword()) fieldEditor_->setEchoMode(QLineEdit::Password);
            if (text->maximumLength() > 0) fieldEditor_->setMaxLength(text->maximumLength());
            // The FormField object ends with this call, so the page and id are what
            // CommitFieldEditor uses to find the field again. They must be set before
            // PlaceFieldEditor, which reads the page and may itself commit.
            fieldPage_ = pageIndex;
            fieldId_ = field->id();
            PlaceFieldEditor();
            connect(fieldEditor_, &QLineEdit::returnPressed, this, [this] { CommitFieldEditor(true); });
            // Enter raises both signals, losing the focus only this one. The first to arrive
            // commits; the second finds fieldEditor_ null and does nothing.
            connect(fieldEditor_, &QLineEdit::editingFinished, this, [this] { CommitFieldEditor(true); });
            // Esc drops the editor without a change.
            auto* drop = new QAction(fieldEditor_);
            drop->setShortcut(QKeySequence(Qt::Key_Escape));
            drop->setShortcutContext(Qt::WidgetShortcut);
            fieldEditor_->addAction(drop);
            connect(drop, &QAction::triggered, this, [this] { CommitFieldEditor(false); });
            fieldEditor_->show();
            fieldEditor_->setFocus();
            fieldEditor_->selectAll();
            return true;
        }
        case Poppler::FormField::FormButton: {
            auto* button = static_cast<Poppler::FormFieldButton*>(field.get());
            switch (button->buttonType()) {
                case Poppler::FormFieldButton::CheckBox:
                    button->setState(!button->state());
                    break;
                case Poppler::FormFieldButton::Radio:
                    // A click does not turn a radio button off; only one that is off gets switched
                    // on and marks the document as changed.
                    if (button->state()) return true;
                    button->setState(true);
                    break;
                case Poppler::FormFieldButton::Push:
                    // Reset and submit buttons would act on the form as a whole or send it away.
                    return true;
            }
            AfterFormChange(pageIndex);
            return true;
        }
        case Poppler::FormField::FormChoice: {
            auto* choice = static_cast<Poppler::FormFieldChoice*>(field.get());
            const QStringList choices = choice->choices();
            if (choices.isEmpty()) return true;
            QMenu menu(this);
            menu.setObjectName(QStringLiteral("FormChoiceMenu"));
            const QList<int> current = choice->currentChoices();
            for (int i = 0; i < choices.size(); ++i) {
                QAction* a = menu.addAction(choices[i]);
                a->setCheckable(true);
                a->setChecked(current.contains(i));
                a->setData(i);
            }
            const QRectF n = field->rect().normalized();
            const QPointF below = view_->PageToViewport(pageIndex, QPointF(n.left() * size.width(), n.bottom() * size.height()));
            // A choicePicker_, when set, picks the action in place of the menu on screen.
            // Otherwise exec waits here and gives null when the menu is dismissed, which leaves
            // the field as it was.
            QAction* chosen = choicePicker_ ? choicePicker_(menu) : menu.exec(view_->viewport()->mapToGlobal(below.toPoint()));
            if (!chosen) return true;
            choice->setCurrentChoices({chosen->data().toInt()});
            AfterFormChange(pageIndex);
            return true;
        }
        case Poppler::FormField::FormSignature:
            return false;
    }
    return false;
}

void TPdfViewerControl::PlaceFieldEditor() {
    if (!fieldEditor_) return;
    // Text runs across the editor: on a view turned since it opened, the value is written and
    // the editor goes (a click on the turned field opens it again, upright).
    if (view_->Rotation() != fieldRotation_) {
        CommitFieldEditor(true);
        return;
    }
    QRectF box = view_->PageRectInViewport(fieldPage_, fieldPoints_);
    // The page is not laid out any more (another page of the single-page layout).
    if (box.isEmpty()) {
        CommitFieldEditor(true);
        return;
    }
    // A field that stands on end on the screen (its page or the view turned a quarter): the
    // editor stays upright, as wide as the field is long, centred on it.
    if ((fieldRotation_ % 2 != 0 || fieldPageTurned_) && box.height() > box.width()) {
        const QPointF centre = box.center();
        box.setSize(box.size().transposed());
        box.moveCenter(centre);
    }
    fieldEditor_->setGeometry(box.toAlignedRect());
}

// With keep false the typed text is thrown away. The editor closes in either case, also when the
// checks below stop the value from being written.
void TPdfViewerControl::CommitFieldEditor(bool keep) {
    if (!fieldEditor_) return;
    QLineEdit* editor = fieldEditor_;
    fieldEditor_ = nullptr;  // editingFinished comes again while the editor goes
    const QString value = editor->text();
    editor->hide();
    // Deleted later because this can run inside one of the editor's own signals, where deleting at
    // once would destroy the sender.
    editor->deleteLater();
    if (!keep || !document_ || fieldPage_ < 0) return;
    const std::unique_ptr<Poppler::Page> page = document_->page(fieldPage_);
    if (!page) return;
    const std::unique_ptr<Poppler::FormField> field = FieldById(*page, fieldId_);
    if (!field || field->type() != Poppler::FormField::FormText || !CanFillForms()) return;
    auto* text = static_cast<Poppler::FormFieldText*>(field.get());
    // An untouched value is not written, so merely clicking into a field does not mark the
    // document as modified.
    if (text->text() == value) return;
    text->setText(value);
    AfterFormChange(fieldPage_);
}

// The common end of the changes made here: a toggled button, a picked choice, a committed text.
// Both pictures of the page are out of date by then; the thumbnails pane may not exist.
void TPdfViewerControl::AfterFormChange(int page) {
    model_.SetModified(documentId_, true);
    view_->InvalidatePage(page);
    if (thumbnailsPane_) thumbnailsPane_->InvalidatePage(page);
    UpdateAllCommands();
}
