// The viewer control's comments and markups: building a poppler annotation from a markup,
// adding, deleting, undoing and editing comments, and the markup and eraser gestures.

#include "pdfviewer/PdfViewerControl.h"

#include <poppler-annotation.h>
#include <poppler-qt6.h>

#include <QDateTime>
#include <QUuid>
#include <algorithm>

#include "pdfviewer/PdfPageAccess.h"
#include "pdfviewer/PdfViewerPanes.h"
#include "shared/core/ZyLog.h"

namespace {

// Gates deletion and editing: links, form widgets and media are left alone there, while a subtype
// not listed counts as a comment.
bool IsComment(Poppler::Annotation::SubType type) {
    switch (type) {
        case Poppler::Annotation::ALink:
        case Poppler::Annotation::AWidget:
        case Poppler::Annotation::AMovie:
        case Poppler::Annotation::AScreen:
        case Poppler::Annotation::ASound:
        case Poppler::Annotation::ARichMedia:
            return false;
        default:
            return true;
    }
}

// Used only when a markup carries no colour of its own; kinds without a case, such as Line or
// Stamp, get the red of the default branch.
QColor DefaultColor(TPdfMarkupKind kind) {
    switch (kind) {
        case TPdfMarkupKind::Highlight:
        case TPdfMarkupKind::StickyNote:
            return QColor(255, 230, 0);
        case TPdfMarkupKind::Underline:
            return QColor(0, 160, 0);
        case TPdfMarkupKind::Pencil:
            return QColor(0, 70, 220);
        case TPdfMarkupKind::Typewriter:
        case TPdfMarkupKind::TextBox:
        case TPdfMarkupKind::Callout:
            return QColor(200, 0, 0);
        default:
            return QColor(220, 0, 0);
    }
}

// The poppler annotation for a markup; page is the page size in points.
std::unique_ptr<Poppler::Annotation> BuildAnnotation(const TPdfMarkup& m, const QSizeF& page) {
    // Poppler wants annotation coordinates as fractions of the page, from the top left. On a page
    // of 600 x 800 points, (300, 200) becomes (0.5, 0.25).
    const auto norm = [&](double x, double y) { return QPointF(x / page.width(), y / page.height()); };
    const auto normRect = [&](const TPdfRect& r) { return QRectF(norm(r.Left, r.Top), norm(r.Right, r.Bottom)); };
    // A colour of 0 means none was chosen. QColor(QRgb) ignores the alpha bits, so a given colour
    // comes out opaque.
    const QColor color = m.Color != 0 ? QColor(QRgb(m.Color)) : DefaultColor(m.Kind);
    Poppler::Annotation::Style style;
    style.setColor(color);
    style.setWidth(1.5);
    const QString text = QString::fromStdString(m.Text);

    // Bounding box of the points, with room for the line width and arrow heads.
    const auto pointsBox = [&](double pad) {
        // The start values lie beyond any page, so the first point replaces all four; at least one
        // point is needed for a meaningful box. With points (100, 100) and (200, 150) and a pad of
        // 10 the box runs from (90, 90) to (210, 160) before it is scaled to fractions.
        double l = 1e300, t = 1e300, r = -1e300, b = -1e300;
        for (const TPdfPoint& p : m.Points) {
            l = std::min(l, p.X);
            t = std::min(t, p.Y);
            r = std::max(r, p.X);
            b = std::max(b, p.Y);
        }
        return QRectF(norm(l - pad, t - pad), norm(r + pad, b + pad));
    };
    QVector<QPointF> points;
    for (const TPdfPoint& p : m.Points) points << norm(p.X, p.Y);

    // Each kind must have a case that fills this in, because the code after the switch uses it
    // unconditionally. A new kind therefore needs its own case here.
    std::unique_ptr<Poppler::Annotation> result;
    switch (m.Kind) {
        case TPdfMarkupKind::Highlight:
        case TPdfMarkupKind::Underline:
        case TPdfMarkupKind::CrossOut: {
            auto a = std::make_unique<Poppler::HighlightAnnotation>();
            a->setHighlightType(m.Kind == TPdfMarkupKind::Highlight   ? Poppler::HighlightAnnotation::Highlight
                                : m.Kind == TPdfMarkupKind::Underline ? Poppler::HighlightAnnotation::Underline
                                                                      : Poppler::HighlightAnnotation::StrikeOut);
            // One quad per rectangle, so a selection over several lines marks each line by itself
            // and not the whole block between them.
            QList<Poppler::HighlightAnnotation::Quad> quads;
            QRectF bounds;
            for (const TPdfRect& r : m.Rects) {
                const QRectF n = normRect(r);
                Poppler::HighlightAnnotation::Quad q;
                // The corners go clockwise from the top left as seen on the page.
                q.points[0] = n.topLeft();
                q.points[1] = n.topRight();
                q.points[2] = n.bottomRight();
                q.points[3] = n.bottomLeft();
                q.capStart = false;
                q.capEnd = false;
                q.feather = 0;
                quads << q;
                // The first rectangle is taken as it is, later ones widen it. Lines at x 0.5 to
                // 0.9, y 0.10 to 0.12 and x 0.1 to 0.4, y 0.12 to 0.14 give bounds of x 0.1 to
                // 0.9, y 0.10 to 0.14.
                bounds = bounds.isNull() ? n : bounds.united(n);
            }
            a->setHighlightQuads(quads);
            a->setBoundary(bounds);
            result = std::move(a);
            break;
        }
        case TPdfMarkupKind::StickyNote: {
            // Linked gives an icon whose text is shown apart from the page; the InPlace type of
            // the next case writes the text on the page itself. Both read the first rectangle, so
            // Rects must not be empty.
            auto a = std::make_unique<Poppler::TextAnnotation>(Poppler::TextAnnotation::Linked);
            a->setTextIcon(QStringLiteral("Note"));
            a->setBoundary(normRect(m.Rects.front()));
            result = std::move(a);
            break;
        }
        case TPdfMarkupKind::Typewriter:
        case TPdfMarkupKind::TextBox:
        case TPdfMarkupKind::Callout: {
            auto a = std::make_unique<Poppler::TextAnnotation>(Poppler::TextAnnotation::InPlace);
            a->setBoundary(normRect(m.Rects.front()));
            a->setTextColor(Qt::black);
            if (m.Kind == TPdfMarkupKind::Typewriter) {
                a->setInplaceIntent(Poppler::TextAnnotation::TypeWriter);
                // Takes the frame off typewriter text. This works because the style is handed to
                // the annotation only after the switch.
                style.setWidth(0);
            } else if (m.Kind == TPdfMarkupKind::Callout) {
                a->setInplaceIntent(Poppler::TextAnnotation::Callout);
                const TPdfRect& box = m.Rects.front();
                // The callout line runs from the first markup point to the middle of the box's
                // left edge, whichever side the point is on. For a box from (100, 200) to (220,
                // 240) it ends at (100, 220).
                a->setCalloutPoints({norm(m.Points.front().X, m.Points.front().Y),
                                     norm(box.Left, (box.Top + box.Bottom) / 2)});
            }
            result = std::move(a);
            break;
        }
        case TPdfMarkupKind::Line:
        case TPdfMarkupKind::Arrow: {
            auto a = std::make_unique<Poppler::LineAnnotation>(Poppler::LineAnnotation::StraightLine);
            a->setLinePoints(points);
            if (m.Kind == TPdfMarkupKind::Arrow) {
                a->setLineEndStyle(Poppler::LineAnnotation::OpenArrow);
                a->setLineIntent(Poppler::LineAnnotation::Arrow);
            }
            a->setBoundary(pointsBox(10));
            result = std::move(a);
            break;
        }
        case TPdfMarkupKind::Polygon:
        case TPdfMarkupKind::PolyLine:
        case TPdfMarkupKind::Cloud: {
            auto a = std::make_unique<Poppler::LineAnnotation>(Poppler::LineAnnotation::Polyline);
            a->setLinePoints(points);
            // Polygon and Cloud are closed back to their first point; only PolyLine stays open.
            a->setLineClosed(m.Kind != TPdfMarkupKind::PolyLine);
            if (m.Kind == TPdfMarkupKind::Cloud) a->setLineIntent(Poppler::LineAnnotation::PolygonCloud);
            a->setBoundary(pointsBox(6));
            result = std::move(a);
            break;
        }
        case TPdfMarkupKind::Rectangle:
        case TPdfMarkupKind::Oval: {
            auto a = std::make_unique<Poppler::GeomAnnotation>();
            a->setGeomType(m.Kind == TPdfMarkupKind::Rectangle ? Poppler::GeomAnnotation::InscribedSquare
                                                               : Poppler::GeomAnnotation::InscribedCircle);
            a->setBoundary(normRect(m.Rects.front()));
            result = std::move(a);
            break;
        }
        case TPdfMarkupKind::Pencil: {
            auto a = std::make_unique<Poppler::InkAnnotation>();
            // The whole gesture becomes a single stroke in one ink annotation, which is also the
            // unit the eraser removes.
            a->setInkPaths({points});
            a->setBoundary(pointsBox(4));
            result = std::move(a);
            break;
        }
        case TPdfMarkupKind::Stamp: {
            auto a = std::make_unique<Poppler::StampAnnotation>();
            // For a stamp the text names the icon, which is why it is not stored as contents
            // further down.
            a->setStampIconName(text.isEmpty() ? QStringLiteral("Approved") : text);
            a->setBoundary(normRect(m.Rects.front()));
            result = std::move(a);
            break;
        }
    }
    result->setStyle(style);
    if (m.Kind != TPdfMarkupKind::Stamp) result->setContents(text);
    const QDateTime now = QDateTime::currentDateTime();
    result->setCreationDate(now);
    result->setModificationDate(now);
    // UndoMarkup finds the annotation again by this name, so it has to be unique within the
    // document; the UUID sees to that.
    result->setUniqueName(QStringLiteral("cv-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    return result;
}

}  // namespace

// Every refusal is thrown before the page is touched, so a failed call leaves the document, the
// undo list and the modified mark as they were. Callers that run from the user interface catch the
// exception. The returned name is the one kept for undo.
QString TPdfViewerControl::AddMarkup(const TPdfMarkup& markup) {
    model_.CheckMarkup(documentId_, markup);
    if (!document_) throw EPdfControlError("No document is open");
    if (markup.Page < 0 || markup.Page >= document_->numPages())
        throw EPdfControlError("Markup refused: no page " + std::to_string(markup.Page + 1));
    if (!document_->okToAddNotes()) throw EPdfControlError("Markup refused: the document does not allow comments");
    const std::unique_ptr<Poppler::Page> page = document_->page(markup.Page);
    if (!page) throw EPdfControlError("Markup refused: the page cannot be read");
    const QSizeF size = page->pageSizeF();
    // One point of slack on each side lets through coordinates that rounding pushed just over the
    // edge. On a page 600 points wide, x = 600.5 passes and x = 601.5 is refused.
    const QRectF allowed = QRectF(QPointF(0, 0), size).adjusted(-1, -1, 1, 1);
    // Two opposite corners are enough: if both lie inside the allowed rectangle, so does
    // everything between them.
    for (const TPdfRect& r : markup.Rects)
        if (!allowed.contains(QPointF(r.Left, r.Top)) || !allowed.contains(QPointF(r.Right, r.Bottom)))
            throw EPdfControlError("Markup refused: it lies outside the page");
    for (const TPdfPoint& p : markup.Points)
        if (!allowed.contains(QPointF(p.X, p.Y))) throw EPdfControlError("Markup refused: it lies outside the page");

    const std::unique_ptr<Poppler::Annotation> annotation = BuildAnnotation(markup, size);
    page->addAnnotation(annotation.get());
    const QString name = annotation->uniqueName();
    // Page and name are kept, not an index, since indices shift when other annotations are
    // removed. While this list has entries, MayRenewDocument refuses to swap the document, which
    // would lose the markup.
    undo_.emplace_back(markup.Page, name);
    model_.SetModified(documentId_, true);
    AfterDocumentChange(markup.Page);
    return name;
}

// Shared last step of every change to a page's annotations. The selection is a page and an index
// into the annotation list, and that index may now mean another annotation, so it is dropped
// before anything is redrawn. Panes are made on demand and may still be null.
void TPdfViewerControl::AfterDocumentChange(int page) {
    view_->SetSelectedAnnotation(-1, -1, QRectF());
    view_->InvalidatePage(page);
    if (thumbnailsPane_) thumbnailsPane_->InvalidatePage(page);
    if (commentsPane_) commentsPane_->Refresh();
    UpdateAllCommands();
}

// The index counts in the list PdfPageAnnotations returns, the same one OnAnnotationClicked
// selects from. CanUse comes first because it also proves that a document is open before numPages
// is asked. A false result means nothing was changed. The deletion is not put on the undo list.
bool TPdfViewerControl::DeleteAnnotation(int page, int index) {
    if (!CanUse("Delete") || page < 0 || page >= document_->numPages()) return false;
    std::unique_ptr<Poppler::Page> p = document_->page(page);
    if (!p) return false;
    std::vector<std::unique_ptr<Poppler::Annotation>> list = PdfPageAnnotations(*p);
    if (index < 0 || index >= static_cast<int>(list.size()) || !IsComment(list[index]->subType())) return false;
    // removeAnnotation destroys the object it is given.
    p->removeAnnotation(list[index].release());
    model_.SetModified(documentId_, true);
    AfterDocumentChange(page);
    return true;
}

// With nothing selected, page and index are -1 and DeleteAnnotation turns them down.
void TPdfViewerControl::DeleteSelected() {
    DeleteAnnotation(view_->SelectedAnnotationPage(), view_->SelectedAnnotationIndex());
}

// Takes back the newest markup that still exists; only what AddMarkup added is on the list, not
// deletions or text edits. CloseDocument empties the list, so an entry implies an open document.
// Example: A, B and C were added and C was deleted by hand. C's entry is popped without a match,
// then B is popped and removed, and A stays for the next call.
void TPdfViewerControl::UndoMarkup() {
    while (!undo_.empty()) {
        // Copied, not referenced, because pop_back destroys the entry while page and name are
        // still needed.
        const auto [page, name] = undo_.back();
        undo_.pop_back();
        std::unique_ptr<Poppler::Page> p = document_->page(page);
        if (!p) continue;
        std::vector<std::unique_ptr<Poppler::Annotation>> list = PdfPageAnnotations(*p);
        for (auto& a : list) {
            if (a->uniqueName() != name) continue;
            p->removeAnnotation(a.release());
            AfterDocumentChange(page);
            return;
        }
        // Already deleted by the user: take back the one before.
    }
}

void TPdfViewerControl::EditSelectedAnnotation() {
    const int page = view_->SelectedAnnotationPage();
    const int index = view_->SelectedAnnotationIndex();
    if (page < 0 || index < 0) return;
    std::unique_ptr<Poppler::Page> p = document_->page(page);
    if (!p) return;
    std::vector<std::unique_ptr<Poppler::Annotation>> list = PdfPageAnnotations(*p);
    // The list is read afresh from the page, so the stored index is checked against its present
    // size before it is used.
    if (index >= static_cast<int>(list.size()) || !IsComment(list[index]->subType())) return;
    // The present contents go into the prompt as its starting text. A cancelled prompt leaves the
    // annotation untouched; an emptied one is accepted and clears the comment.
    QString text = list[index]->contents();
    if (!PromptText(Text(QStringLiteral("txtCommentText"), tr("Comment text")), text)) return;
    list[index]->setContents(text);
    list[index]->setModificationDate(QDateTime::currentDateTime());
    model_.SetModified(documentId_, true);
    AfterDocumentChange(page);
}

void TPdfViewerControl::OnAnnotationClicked(int page, int index) {
    // A negative index stands for a click that hit no annotation and clears the selection.
    if (index < 0 || !document_) {
        view_->SetSelectedAnnotation(-1, -1, QRectF());
        return;
    }
    std::unique_ptr<Poppler::Page> p = document_->page(page);
    if (!p) return;
    const std::vector<std::unique_ptr<Poppler::Annotation>> list = PdfPageAnnotations(*p);
    if (index >= static_cast<int>(list.size())) return;
    // Any subtype can be selected; whether it may be deleted or edited is decided there. The
    // normalized rectangle has no negative width or height: a top of 0.3 and a bottom of 0.2
    // become 0.2 and 0.3.
    view_->SetSelectedAnnotation(page, index, list[index]->boundary().normalized());
}

// Text is both the starting value and the answer. Without a prompt function the result is false,
// which callers treat like a cancelled prompt.
bool TPdfViewerControl::PromptText(const QString& title, QString& text) {
    return textPrompt_ && textPrompt_(this, title, text);
}

// Takes its own copy of the markup, since the text typed by the user is filled in before it is
// passed to AddMarkup.
void TPdfViewerControl::OnMarkupGesture(TPdfMarkup markup) {
    // Text of notes and boxes comes from the user; no text, no box.
    if (markup.Kind == TPdfMarkupKind::StickyNote || markup.Kind == TPdfMarkupKind::Typewriter ||
        markup.Kind == TPdfMarkupKind::TextBox || markup.Kind == TPdfMarkupKind::Callout) {
        // Asked before the prompt, so the user does not type a text for a command that is switched
        // off.
        if (!Online(PdfMarkupCommand(markup.Kind))) return;
        QString text;
        if (!PromptText(Text(QStringLiteral("txtCommentText"), tr("Comment text")), text)) return;
        // A sticky note still shows its icon without text, so only the boxes are dropped when the
        // text is blank.
        if (markup.Kind != TPdfMarkupKind::StickyNote && text.trimmed().isEmpty()) return;
        markup.Text = text.toStdString();
    }
    // This runs as a slot, and exceptions must not travel through Qt's signal delivery; a refused
    // markup ends as a warning in the log.
    try {
        AddMarkup(markup);
    } catch (const std::exception& e) {
        GetLog().Warn(std::string("Markup not added: ") + e.what());
    }
}

// Either highlights the selected lines with the note as their comment, or puts a sticky note on
// the current page.
void TPdfViewerControl::AddNoteCommand(bool toSelection) {
    TPdfMarkup m;
    if (toSelection) {
        if (!view_->HasSelection()) return;
        m.Kind = TPdfMarkupKind::Highlight;
        m.Page = view_->SelectionPage();
        m.Rects = view_->SelectionLineRects();
    } else {
        m.Kind = TPdfMarkupKind::StickyNote;
        m.Page = std::max(0, view_->CurrentPage());
        // A square of 20 points, 36 points in from the left and top edges of the page.
        m.Rects = {{36, 36, 56, 56}};
    }
    QString text;
    if (!PromptText(Text(QStringLiteral("txtNoteText"), tr("Note text")), text)) return;
    m.Text = text.toStdString();
    try {
        AddMarkup(m);
        // Reached only when the markup was added; after a refusal the selection remains, so the
        // user can try again.
        view_->ClearSelection();
    } catch (const std::exception& e) {
        GetLog().Warn(std::string("Note not added: ") + e.what());
    }
}

// Removes each pencil annotation the eraser came near, as a whole and not just the part touched.
// The gesture's points are in page points, while ink paths are stored as page fractions and are
// scaled up before comparing. Erasing is not put on the undo list.
void TPdfViewerControl::OnErase(int page, const QVector<QPointF>& points) {
    if (!CanUse("EraserTool") || points.isEmpty()) return;
    std::unique_ptr<Poppler::Page> p = document_->page(page);
    if (!p) return;
    const QSizeF s = p->pageSizeF();
    constexpr double kReach = 6.0;  // points
    std::vector<std::unique_ptr<Poppler::Annotation>> list = PdfPageAnnotations(*p);
    bool changed = false;
    for (auto& a : list) {
        // Besides sparing all other markups, this check is what makes the cast below valid.
        if (a->subType() != Poppler::Annotation::AInk) continue;
        const auto* ink = static_cast<const Poppler::InkAnnotation*>(a.get());
        bool touched = false;
        for (const QVector<QPointF>& path : ink->inkPaths()) {
            for (const QPointF& n : path) {
                // On a page of 600 x 800 points a stored (0.5, 0.25) becomes (300, 200). An eraser
                // point at (304, 203) is 5 points away and touches it; one at (304, 205) is about
                // 6.4 away and does not.
                const QPointF q(n.x() * s.width(), n.y() * s.height());
                for (const QPointF& e : points)
                    if (std::hypot(q.x() - e.x(), q.y() - e.y()) <= kReach) touched = true;
                if (touched) break;
            }
            if (touched) break;
        }
        if (touched) {
            // Release leaves a null entry in the local list, whose size does not change, so the
            // loop can go on.
            p->removeAnnotation(a.release());
            changed = true;
        }
    }
    // One refresh after the loop covers all strokes removed by the gesture; if none was touched,
    // the document is not marked as modified.
    if (changed) {
        model_.SetModified(documentId_, true);
        AfterDocumentChange(page);
    }
}
