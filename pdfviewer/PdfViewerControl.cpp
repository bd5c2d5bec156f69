#include "PdfViewerControl.h"
#include "PdfPageAccess.h"

#include <poppler-annotation.h>
#include <poppler-form.h>
#include <poppler-qt6.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QDockWidget>
#include <QInputDialog>
#include <QIcon>
#include <QIconEngine>
#include <QStyle>
#include <QStyleOption>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPrinter>
#include <QProgressBar>
#include <QHBoxLayout>
#include <QToolButton>
#include <QPainter>
#include <QPixmap>
#include <QAbstractButton>
#include <QRegularExpression>
#include <QTimer>
#include <QEventLoop>
#include <QStatusBar>
#include <QToolBar>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <istream>
#include <iterator>
#include <stdexcept>

#include "PdfMemoryStream.h"
#include "PdfViewerPanes.h"
#include "ZyLog.h"
#include "drellLanguage.h"
#include "language.h"
#include "languageForms.h"

namespace {

// Zoom steps of ZoomIn and ZoomOut, and the fixed zoom commands.
const double kZoomSteps[] = {0.1, 0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0,
                             6.0, 8.0, 12.0, 16.0, 24.0, 32.0, 48.0, 64.0};
const int kZoomCommands[] = {25, 50, 75, 100, 150, 200, 400, 800, 1200, 1600, 2400, 3200, 6400};

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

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
    const auto norm = [&](double x, double y) { return QPointF(x / page.width(), y / page.height()); };
    const auto normRect = [&](const TPdfRect& r) { return QRectF(norm(r.Left, r.Top), norm(r.Right, r.Bottom)); };
    const QColor color = m.Color != 0 ? QColor(QRgb(m.Color)) : DefaultColor(m.Kind);
    Poppler::Annotation::Style style;
    style.setColor(color);
    style.setWidth(1.5);
    const QString text = QString::fromStdString(m.Text);

    // Bounding box of the points, with room for the line width and arrow heads.
    const auto pointsBox = [&](double pad) {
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

    std::unique_ptr<Poppler::Annotation> result;
    switch (m.Kind) {
        case TPdfMarkupKind::Highlight:
        case TPdfMarkupKind::Underline:
        case TPdfMarkupKind::CrossOut: {
            auto a = std::make_unique<Poppler::HighlightAnnotation>();
            a->setHighlightType(m.Kind == TPdfMarkupKind::Highlight   ? Poppler::HighlightAnnotation::Highlight
                                : m.Kind == TPdfMarkupKind::Underline ? Poppler::HighlightAnnotation::Underline
                                                                      : Poppler::HighlightAnnotation::StrikeOut);
            QList<Poppler::HighlightAnnotation::Quad> quads;
            QRectF bounds;
            for (const TPdfRect& r : m.Rects) {
                const QRectF n = normRect(r);
                Poppler::HighlightAnnotation::Quad q;
                q.points[0] = n.topLeft();
                q.points[1] = n.topRight();
                q.points[2] = n.bottomRight();
                q.points[3] = n.bottomLeft();
                q.capStart = false;
                q.capEnd = false;
                q.feather = 0;
                quads << q;
                bounds = bounds.isNull() ? n : bounds.united(n);
            }
            a->setHighlightQuads(quads);
            a->setBoundary(bounds);
            result = std::move(a);
            break;
        }
        case TPdfMarkupKind::StickyNote: {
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
                style.setWidth(0);
            } else if (m.Kind == TPdfMarkupKind::Callout) {
                a->setInplaceIntent(Poppler::TextAnnotation::Callout);
                const TPdfRect& box = m.Rects.front();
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
            a->setInkPaths({points});
            a->setBoundary(pointsBox(4));
            result = std::move(a);
            break;
        }
        case TPdfMarkupKind::Stamp: {
            auto a = std::make_unique<Poppler::StampAnnotation>();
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
    result->setUniqueName(QStringLiteral("cv-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    return result;
}

// Icons of the commands: the desktop's icon theme where a standard name fits (the Tango theme
// when the desktop has none), else a small picture drawn here, so every bar button has an icon
// and the bars stay narrow.
QString ThemeIconName(const QString& command) {
    static const QHash<QString, QString> names = {
        {"Print", "document-print"},        {"Copy", "edit-copy"},
        {"SelectAll", "edit-select-all"},   {"Find", "edit-find"},
        {"ZoomIn", "zoom-in"},              {"ZoomOut", "zoom-out"},
        {"FitPage", "zoom-fit-best"},       {"Zoom100", "zoom-original"},
        {"RotateCW", "object-rotate-right"}, {"RotateCCW", "object-rotate-left"},
        {"FirstPage", "go-first"},          {"PrevPage", "go-previous"},
        {"NextPage", "go-next"},            {"LastPage", "go-last"},
        {"Undo", "edit-undo"},              {"Delete", "edit-delete"},
        {"GoToPage", "go-jump"},            {"SnapshotTool", "camera-photo"},
        {"FindNext", "go-down"},            {"FindPrevious", "go-up"},
    };
    return names.value(command);
}

// A drawn icon: a rounded square in a colour with one or two letters. Drawn when a size of it
// is first asked for (most actions never show their icon in a bar), and kept per size.
class TDrawnIconEngine final : public QIconEngine {
public:
    TDrawnIconEngine(QString letters, QColor colour) : letters_(std::move(letters)), colour_(std::move(colour)) {}

    QIconEngine* clone() const override { return new TDrawnIconEngine(letters_, colour_); }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        const int side = std::max(1, std::min(size.width(), size.height()));
        const quint64 key = (quint64(side) << 8) | quint64(mode);
        const auto it = pixmaps_.constFind(key);
        if (it != pixmaps_.constEnd()) return it.value();
        QPixmap drawn = Draw(side);
        if (mode == QIcon::Disabled) {
            QStyleOption option;
            drawn = QApplication::style()->generatedIconPixmap(QIcon::Disabled, drawn, &option);
        }
        pixmaps_.insert(key, drawn);
        return drawn;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = std::max(1, std::min(size.width(), size.height()));
        return QSize(side, side);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {{16, 16}, {24, 24}, {32, 32}}; }

private:
    QPixmap Draw(int size) const {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(colour_.darker(140), 1));
        painter.setBrush(colour_);
        painter.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), size / 6.0, size / 6.0);
        QFont font = painter.font();
        font.setBold(true);
        font.setPixelSize(std::max(1, letters_.size() > 1 ? size * 9 / 20 : size * 2 / 3));
        painter.setFont(font);
        painter.setPen(colour_.lightness() > 150 ? Qt::black : Qt::white);
        painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, letters_);
        painter.end();
        return pixmap;
    }

    QString letters_;
    QColor colour_;
    QHash<quint64, QPixmap> pixmaps_;
};

QIcon DrawnIcon(const QString& letters, const QColor& colour) { return QIcon(new TDrawnIconEngine(letters, colour)); }

QIcon DrawnCommandIcon(const QString& command) {
    struct TDrawn {
        const char* Letters;
        QRgb Colour;
    };
    static const QHash<QString, TDrawn> drawn = {
        {"HandTool", {"\u270B", 0xf2e6d0}},     {"SelectTool", {"I", 0xdde8ff}},
        {"SnapshotTool", {"\u25A3", 0xdde8ff}}, {"FindCaseSensitive", {"Aa", 0xeeeeee}},
        {"FindWholeWords", {"ab", 0xeeeeee}},   {"FitWidth", {"\u2194", 0xeeeeee}},
        {"FitPage", {"\u2195", 0xeeeeee}},      {"LayoutContinuous", {"\u2261", 0xeeeeee}},
        {"LayoutSinglePage", {"1", 0xeeeeee}},  {"LayoutFacing", {"2", 0xeeeeee}},
        {"GoBack", {"\u21B6", 0xeeeeee}},       {"GoForward", {"\u21B7", 0xeeeeee}},
        {"HighlightTextTool", {"H", 0xffe600}}, {"UnderlineTextTool", {"U", 0x8fd68f}},
        {"CrossOutTextTool", {"S", 0xf4a0a0}},  {"StickyNoteTool", {"N", 0xffe600}},
        {"TypewriterTool", {"T", 0xf0f0f0}},    {"TextBoxTool", {"Tb", 0xf0f0f0}},
        {"CalloutTool", {"Co", 0xf0f0f0}},      {"LineTool", {"/", 0xf4a0a0}},
        {"ArrowTool", {"\u2197", 0xf4a0a0}},    {"RectangleTool", {"\u25AD", 0xf4a0a0}},
        {"OvalTool", {"\u25EF", 0xf4a0a0}},     {"PolygonTool", {"\u2B20", 0xf4a0a0}},
        {"PolyLineTool", {"\u2240", 0xf4a0a0}}, {"CloudTool", {"\u2601", 0xf4a0a0}},
        {"PencilTool", {"\u270E", 0x9db8f0}},   {"StampTool", {"St", 0xf4a0a0}},
        {"EraserTool", {"E", 0xe0e0e0}},        {"Delete", {"\u2715", 0xf4a0a0}},
        {"Undo", {"\u21B6", 0xe0e0e0}},         {"Print", {"P", 0xe0e0e0}},
        {"Copy", {"C", 0xe0e0e0}},              {"ZoomIn", {"+", 0xe0e0e0}},
        {"ZoomOut", {"\u2212", 0xe0e0e0}},      {"RotateCW", {"\u21BB", 0xe0e0e0}},
        {"RotateCCW", {"\u21BA", 0xe0e0e0}},    {"FirstPage", {"\u21E4", 0xe0e0e0}},
        {"PrevPage", {"\u2190", 0xe0e0e0}},     {"NextPage", {"\u2192", 0xe0e0e0}},
        {"LastPage", {"\u21E5", 0xe0e0e0}},     {"FindNext", {"\u2193", 0xe0e0e0}},
        {"FindPrevious", {"\u2191", 0xe0e0e0}},
    };
    const auto it = drawn.constFind(command);
    if (it == drawn.constEnd()) return DrawnIcon(command.left(1), QColor(0xe0e0e0));
    return DrawnIcon(QString::fromUtf8(it->Letters), QColor(it->Colour));
}

QIcon CommandIcon(const QString& command) {
    static const bool themeReady = [] {
        // Without a desktop theme Qt finds none; the Tango theme is installed with the program.
        if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == QLatin1String("hicolor"))
            QIcon::setFallbackThemeName(QStringLiteral("Tango"));
        return true;
    }();
    (void)themeReady;
    const QString name = ThemeIconName(command);
    if (!name.isEmpty()) {
        const QIcon themed = QIcon::fromTheme(name);
        if (!themed.isNull() && !themed.availableSizes().isEmpty()) return themed;
        if (!themed.isNull() && !themed.pixmap(24).isNull()) return themed;
    }
    return DrawnCommandIcon(command);
}

bool DefaultTextPrompt(QWidget* parent, const QString& title, QString& text) {
    bool ok = false;
    const QString answer = QInputDialog::getMultiLineText(parent, title, title, text, &ok);
    if (ok) text = answer;
    return ok;
}

}  // namespace

// =============================================================================================

TPdfViewerControl::TPdfViewerControl(QWidget* parent) : QMainWindow(parent) {
    InstallPopplerLogBridge();
    setObjectName(QStringLiteral("PdfViewerControl"));
    if (parent) setWindowFlags(Qt::Widget);
    // No context menu of bars and panes: what is shown is the publisher's choice and the
    // commands'.
    setContextMenuPolicy(Qt::NoContextMenu);
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks);
    printTarget_ = std::make_shared<TPdfDialogPrintTarget>();
    textPrompt_ = &DefaultTextPrompt;

    view_ = new TPdfPageView(this);
    setCentralWidget(view_);
    statusBar()->setObjectName(QStringLiteral("Status"));
    pageLabel_ = new QLabel(this);
    zoomLabel_ = new QLabel(this);
    statusBar()->addWidget(pageLabel_);
    statusBar()->addPermanentWidget(zoomLabel_);

    search_ = new TPdfSearchWorker(this);
    connect(search_, &TPdfSearchWorker::HitsFound, this, &TPdfViewerControl::OnSearchHits);
    connect(search_, &TPdfSearchWorker::Progress, this, &TPdfViewerControl::OnSearchProgress);
    connect(search_, &TPdfSearchWorker::Finished, this, &TPdfViewerControl::OnSearchFinished);

    BuildActions();
    BuildPanes();
    BuildMenus();
    BuildBars();

    // The progress of a running search, with its Cancel button, in the status bar.
    findProgress_ = new QWidget(this);
    findProgress_->setObjectName(QStringLiteral("FindProgress"));
    auto* progressLayout = new QHBoxLayout(findProgress_);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    findProgressBar_ = new QProgressBar(findProgress_);
    findProgressBar_->setObjectName(QStringLiteral("FindProgressBar"));
    findProgressBar_->setMaximumWidth(160);
    findProgressBar_->setObjectName(QStringLiteral("FindProgressBar"));
    findProgressBar_->setFormat(tr("Page %v of %m"));
    auto* cancelButton = new QToolButton(findProgress_);
    cancelButton->setObjectName(QStringLiteral("FindCancel"));
    cancelButton->setDefaultAction(cancelFind_);
    cancelButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    progressLayout->addWidget(findProgressBar_);
    progressLayout->addWidget(cancelButton);
    statusBar()->addPermanentWidget(findProgress_);
    findProgress_->hide();

    connect(view_, &TPdfPageView::CurrentPageChanged, this, [this](int page) {
        UpdateStatus();
        if (thumbnailsPane_) thumbnailsPane_->SetCurrentPage(page);
    });
    connect(view_, &TPdfPageView::ZoomChanged, this, [this] { UpdateStatus(); });
    connect(view_, &TPdfPageView::FirstPagePainted, this, [this] {
        // After this paint has reached the screen.
        QTimer::singleShot(0, this, [this] { AttachPanes(); });
    });
    connect(view_, &TPdfPageView::SelectionChanged, this, [this] { UpdateAllCommands(); });
    connect(view_, &TPdfPageView::MarkupGesture, this, &TPdfViewerControl::OnMarkupGesture);
    connect(view_, &TPdfPageView::SnapshotGesture, this,
            [this](int page, QRectF rect) { SnapshotToClipboard(page, rect); });
    connect(view_, &TPdfPageView::EraseGesture, this, &TPdfViewerControl::OnErase);
    connect(view_, &TPdfPageView::ZoomStep, this, [this](int direction, QPointF) { ZoomBy(direction); });
    connect(view_, &TPdfPageView::AnnotationClicked, this, &TPdfViewerControl::OnAnnotationClicked);
    connect(view_, &TPdfPageView::LinkClicked, this, [this](int page, double top) { JumpTo(page, top); });
    connect(view_, &TPdfPageView::ContextMenuWanted, this, &TPdfViewerControl::ShowContextMenu);
    view_->SetClickFilter([this](int page, QPointF points) { return ClickFormField(page, points); });

    observer_ = model_.AddObserver([this](const TPdfChange& change) { OnModelChange(change); });
    ApplySettings();
    UpdateAllCommands();
    ApplyViewItems();
    UpdateStatus();
}

TPdfViewerControl::~TPdfViewerControl() {
    model_.RemoveObserver(observer_);
    // Panes and view hold pointers into the document: detach them before it goes.
    try {
        CloseDocument(0);
    } catch (...) {
    }
}

// ---------------------------------------------------------------------------------------------
// Actions, menus, bars, panes

bool TPdfViewerControl::Online(const char* command) const { return model_.IsOnline(command); }

bool TPdfViewerControl::CanUse(const char* command) const { return document_ && model_.IsOnline(command); }

QAction* TPdfViewerControl::AddCommandAction(const char* command, const QString& text, const QKeySequence& key,
                                             std::function<void()> handler, bool needsDocument) {
    const int id = TPdfCommandModel::FindCommand(command);
    if (id < 0) throw std::logic_error(std::string("Viewer action without a command: ") + command);
    auto* action = new QAction(text, this);
    action->setObjectName(QStringLiteral("act") + QString::fromLatin1(command));
    action->setProperty("command", QString::fromLatin1(command));
    if (!key.isEmpty()) {
        action->setShortcut(key);
        shortcuts_.insert(action, key);
    }
    // Added to the control itself, so its shortcut works whether or not a bar or the menu
    // bar showing it is visible; a disabled action's shortcut never fires.
    addAction(action);
    action->setIcon(CommandIcon(QString::fromLatin1(command)));
    const std::string name = command;
    connect(action, &QAction::triggered, this, [this, name, handler, needsDocument] {
        // Checked again: nothing runs for an Offline command, whatever reached the action.
        if (!model_.IsOnline(name) || (needsDocument && !document_)) return;
        handler();
    });
    actions_[id].append(action);
    needsDocument_.insert(action, needsDocument);
    return action;
}

QAction* TPdfViewerControl::AddToolAction(const char* command, const QString& text, TPdfTool tool,
                                          TPdfMarkupKind markup) {
    QAction* action = AddCommandAction(command, text, QKeySequence(), [this, tool, markup] { view_->SetTool(tool, markup); });
    action->setCheckable(true);
    toolGroup_->addAction(action);
    tools_.insert(action, {tool, markup});
    return action;
}

QMenu* TPdfViewerControl::AddCommandMenu(QMenu* parent, const char* command, const QString& title) {
    QMenu* menu = parent->addMenu(title);
    const int id = TPdfCommandModel::FindCommand(command);
    if (id < 0) throw std::logic_error(std::string("Viewer menu without a command: ") + command);
    menu->menuAction()->setProperty("command", QString::fromLatin1(command));
    menu->setObjectName(QStringLiteral("mnu") + QString::fromLatin1(command));
    actions_[id].append(menu->menuAction());
    needsDocument_.insert(menu->menuAction(), false);
    return menu;
}

void TPdfViewerControl::BindWidget(const char* command, QWidget* widget) {
    bindings_.push_back({TPdfCommandModel::FindCommand(command), widget});
}

void TPdfViewerControl::BuildActions() {
    toolGroup_ = new QActionGroup(this);
    toolGroup_->setExclusive(true);

    AddCommandAction("Print", tr("&Print..."), QKeySequence::Print, [this] { Print(); });

    // Selection and copy.
    AddCommandAction("Copy", tr("&Copy"), QKeySequence::Copy, [this] { CopySelection(0); });
    AddCommandAction("CopyAsPlainText", tr("Copy as Plain Text"), QKeySequence(), [this] { CopySelection(0); });
    AddCommandAction("CopyAsFormattedText", tr("Copy as Formatted Text"), QKeySequence(), [this] { CopySelection(1); });
    AddCommandAction("CopyAsRichContent", tr("Copy as Rich Content"), QKeySequence(), [this] { CopySelection(2); });
    AddCommandAction("SelectAll", tr("Select &All"), QKeySequence::SelectAll,
                     [this] { view_->SelectAllOnPage(view_->CurrentPage()); });
    AddCommandAction("Snapshot.SelectEntirePage", tr("Select Entire Page"), QKeySequence(), [this] {
        const int page = view_->CurrentPage();
        if (page >= 0) SnapshotToClipboard(page, QRectF(QPointF(0, 0), document_->page(page)->pageSizeF()));
    });

    // Tools.
    AddToolAction("HandTool", tr("&Hand Tool"), TPdfTool::Hand)->setChecked(true);
    AddToolAction("SelectTool", tr("&Select Text Tool"), TPdfTool::Select);
    AddToolAction("SnapshotTool", tr("S&napshot Tool"), TPdfTool::Snapshot);
    AddToolAction("ZoomInTool", tr("Zoom In Tool"), TPdfTool::ZoomIn);
    AddToolAction("ZoomOutTool", tr("Zoom Out Tool"), TPdfTool::ZoomOut);
    AddToolAction("LoupeTool", tr("Loupe Tool"), TPdfTool::Loupe);
    AddToolAction("PanAndZoomTool", tr("Pan and Zoom Tool"), TPdfTool::PanAndZoom);
    AddToolAction("HighlightTextTool", tr("Highlight Text"), TPdfTool::Markup, TPdfMarkupKind::Highlight);
    AddToolAction("UnderlineTextTool", tr("Underline Text"), TPdfTool::Markup, TPdfMarkupKind::Underline);
    AddToolAction("CrossOutTextTool", tr("Cross Out Text"), TPdfTool::Markup, TPdfMarkupKind::CrossOut);
    AddToolAction("StickyNoteTool", tr("Sticky Note"), TPdfTool::Markup, TPdfMarkupKind::StickyNote);
    AddToolAction("TypewriterTool", tr("Typewriter"), TPdfTool::Markup, TPdfMarkupKind::Typewriter);
    AddToolAction("TextBoxTool", tr("Text Box"), TPdfTool::Markup, TPdfMarkupKind::TextBox);
    AddToolAction("CalloutTool", tr("Callout"), TPdfTool::Markup, TPdfMarkupKind::Callout);
    AddToolAction("LineTool", tr("Line"), TPdfTool::Markup, TPdfMarkupKind::Line);
    AddToolAction("ArrowTool", tr("Arrow"), TPdfTool::Markup, TPdfMarkupKind::Arrow);
    AddToolAction("RectangleTool", tr("Rectangle"), TPdfTool::Markup, TPdfMarkupKind::Rectangle);
    AddToolAction("OvalTool", tr("Oval"), TPdfTool::Markup, TPdfMarkupKind::Oval);
    AddToolAction("PolygonTool", tr("Polygon"), TPdfTool::Markup, TPdfMarkupKind::Polygon);
    AddToolAction("PolyLineTool", tr("Polygonal Line"), TPdfTool::Markup, TPdfMarkupKind::PolyLine);
    AddToolAction("CloudTool", tr("Cloud"), TPdfTool::Markup, TPdfMarkupKind::Cloud);
    AddToolAction("PencilTool", tr("Pencil"), TPdfTool::Markup, TPdfMarkupKind::Pencil);
    AddToolAction("StampTool", tr("Stamp"), TPdfTool::Markup, TPdfMarkupKind::Stamp);
    AddToolAction("EraserTool", tr("Eraser"), TPdfTool::Eraser);

    // Comments.
    AddCommandAction("Delete", tr("&Delete Comment"), QKeySequence::Delete, [this] { DeleteSelected(); });
    AddCommandAction("Undo", tr("&Undo Comment"), QKeySequence::Undo, [this] { UndoMarkup(); });
    AddCommandAction("AnnotProperties", tr("Comment &Text..."), QKeySequence(), [this] { EditSelectedAnnotation(); });
    AddCommandAction("AddNote", tr("Add Note"), QKeySequence(), [this] { AddNoteCommand(false); });
    AddCommandAction("AddNoteToSelText", tr("Add Note to Selected Text"), QKeySequence(), [this] { AddNoteCommand(true); });

    // Find.
    AddCommandAction("Find", tr("&Find..."), QKeySequence::Find, [this] {
        if (findEdit_->isVisibleTo(this) && bars_.value("Find")->isVisible()) {
            findEdit_->setFocus();
            findEdit_->selectAll();
        } else if (Online("ToggleSearchPane")) {
            model_.SetVisible(FindPdfViewItem("Search"), -1, true);
            searchPane_->Edit()->setFocus();
        }
    });
    AddCommandAction("Find", tr("Find &Next"), QKeySequence::FindNext, [this] { FindStep(1); })
        ->setObjectName(QStringLiteral("actFindNext"));
    Actions("Find").last()->setIcon(CommandIcon(QStringLiteral("FindNext")));
    AddCommandAction("Find", tr("Find &Previous"), QKeySequence::FindPrevious, [this] { FindStep(-1); })
        ->setObjectName(QStringLiteral("actFindPrevious"));
    Actions("Find").last()->setIcon(CommandIcon(QStringLiteral("FindPrevious")));
    QAction* caseAction = AddCommandAction("FindCaseSensitive", tr("Match &Case"), QKeySequence(), [] {});
    caseAction->setCheckable(true);
    QAction* wordsAction = AddCommandAction("FindWholeWords", tr("&Whole Words Only"), QKeySequence(), [] {});
    wordsAction->setCheckable(true);
    // Esc stops a running search; the action is enabled only while one runs.
    cancelFind_ = new QAction(tr("Cancel Search"), this);
    cancelFind_->setObjectName(QStringLiteral("actCancelFind"));
    cancelFind_->setShortcut(QKeySequence(Qt::Key_Escape));
    cancelFind_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    cancelFind_->setEnabled(false);
    addAction(cancelFind_);
    connect(cancelFind_, &QAction::triggered, this, [this] { CancelFind(); });

    // Navigation.
    AddCommandAction("FirstPage", tr("&First Page"), QKeySequence(Qt::Key_Home), [this] { JumpTo(0); });
    AddCommandAction("PrevPage", tr("&Previous Page"), QKeySequence(Qt::Key_Left),
                     [this] { view_->GoToPage(view_->CurrentPage() - (view_->Layout() == TPdfPageLayout::Facing ? 2 : 1)); });
    AddCommandAction("NextPage", tr("&Next Page"), QKeySequence(Qt::Key_Right),
                     [this] { view_->GoToPage(view_->CurrentPage() + (view_->Layout() == TPdfPageLayout::Facing ? 2 : 1)); });
    AddCommandAction("LastPage", tr("&Last Page"), QKeySequence(Qt::Key_End), [this] { JumpTo(view_->PageCount() - 1); });
    AddCommandAction("GoToPage", tr("&Go to Page..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N), [this] {
        pageEdit_->setFocus();
        pageEdit_->selectAll();
    });
    AddCommandAction("GoBack", tr("Previous &View"), QKeySequence(Qt::ALT | Qt::Key_Left), [this] { GoHistory(-1); });
    AddCommandAction("GoForward", tr("Next V&iew"), QKeySequence(Qt::ALT | Qt::Key_Right), [this] { GoHistory(1); });
    AddCommandAction("GoBackDoc", tr("Previous Document View"), QKeySequence(), [this] { GoHistory(-1); });
    AddCommandAction("GoForwardDoc", tr("Next Document View"), QKeySequence(), [this] { GoHistory(1); });

    // Zoom, layout, rotation.
    AddCommandAction("ZoomIn", tr("Zoom &In"), QKeySequence::ZoomIn, [this] { ZoomBy(1); });
    AddCommandAction("ZoomOut", tr("Zoom &Out"), QKeySequence::ZoomOut, [this] { ZoomBy(-1); });
    for (int percent : kZoomCommands) {
        const std::string name = "Zoom" + std::to_string(percent);
        AddCommandAction(name.c_str(), tr("%1%").arg(percent),
                         percent == 100 ? QKeySequence(Qt::CTRL | Qt::Key_1) : QKeySequence(),
                         [this, percent] { SetZoomFactor(percent / 100.0); });
    }
    AddCommandAction("ZoomTo", tr("&Zoom To..."), QKeySequence(Qt::CTRL | Qt::Key_M), [this] {
        zoomCombo_->setFocus();
        zoomCombo_->lineEdit()->selectAll();
    });
    AddCommandAction("FitPage", tr("Fit &Page"), QKeySequence(Qt::CTRL | Qt::Key_0),
                     [this] { view_->SetZoom(TPdfZoomMode::FitPage, view_->ZoomFactor()); });
    AddCommandAction("FitWidth", tr("Fit &Width"), QKeySequence(Qt::CTRL | Qt::Key_2),
                     [this] { view_->SetZoom(TPdfZoomMode::FitWidth, view_->ZoomFactor()); });
    AddCommandAction("LayoutContinuous", tr("&Continuous"), QKeySequence(),
                     [this] { view_->SetLayout(TPdfPageLayout::Continuous); }, false);
    AddCommandAction("LayoutSinglePage", tr("&Single Page"), QKeySequence(),
                     [this] { view_->SetLayout(TPdfPageLayout::SinglePage); }, false);
    AddCommandAction("LayoutFacing", tr("&Facing"), QKeySequence(), [this] { view_->SetLayout(TPdfPageLayout::Facing); },
                     false);
    AddCommandAction("RotateCW", tr("Rotate &Clockwise"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Plus),
                     [this] { view_->SetRotation(view_->Rotation() + 1); });
    AddCommandAction("RotateCCW", tr("Rotate C&ounterclockwise"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Minus),
                     [this] { view_->SetRotation(view_->Rotation() + 3); });

    // Bars and panes the user may switch.
    AddCommandAction("ToggleZoomBar", tr("&Zoom Bar"), QKeySequence(), [this] { ToggleBar("Zoom"); }, false)
        ->setCheckable(true);
    AddCommandAction("ToggleCommentingBar", tr("&Comment and Markup Bar"), QKeySequence(),
                     [this] { ToggleBar("CommentAndMarkup"); }, false)
        ->setCheckable(true);
    AddCommandAction("ToggleBookmarksPane", tr("&Bookmarks"), QKeySequence(), [this] { TogglePane("Bookmarks"); })
        ->setCheckable(true);
    AddCommandAction("ToggleThumbnailsPane", tr("&Thumbnails"), QKeySequence(), [this] { TogglePane("Thumbnails"); })
        ->setCheckable(true);
    AddCommandAction("ToggleCommentsPane", tr("&Comments"), QKeySequence(), [this] { TogglePane("Comments"); })
        ->setCheckable(true);
    AddCommandAction("TipLayersContains", tr("&Layers"), QKeySequence(), [this] { TogglePane("Layers"); })
        ->setCheckable(true);
    AddCommandAction("TipFieldsContains", tr("&Form Fields"), QKeySequence(), [this] { TogglePane("Fields"); })
        ->setCheckable(true);
    AddCommandAction("TipAttachmentsContains", tr("&Attachments"), QKeySequence(), [this] {
        attachmentsVisible_ = !attachmentsVisible_;
        ApplyViewItems();
    })->setCheckable(true);
    AddCommandAction("ToggleSearchPane", tr("&Search Pane"), QKeySequence(), [this] { TogglePane("Search"); }, false)
        ->setCheckable(true);
}

void TPdfViewerControl::BuildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("Menu"));
    bar->setNativeMenuBar(false);

    QMenu* file = bar->addMenu(tr("&File"));

    file->setObjectName(QStringLiteral("mnuFile"));
    file->addAction(Action("Print"));

    QMenu* edit = bar->addMenu(tr("&Edit"));

    edit->setObjectName(QStringLiteral("mnuEdit"));
    edit->addAction(Action("Undo"));
    edit->addSeparator();
    edit->addAction(Action("Copy"));
    edit->addAction(Action("CopyAsPlainText"));
    edit->addAction(Action("CopyAsFormattedText"));
    edit->addAction(Action("CopyAsRichContent"));
    edit->addAction(Action("SelectAll"));
    edit->addSeparator();
    edit->addAction(Action("Delete"));
    edit->addAction(Action("AnnotProperties"));
    edit->addSeparator();
    for (QAction* a : Actions("Find")) edit->addAction(a);
    edit->addAction(Action("FindCaseSensitive"));
    edit->addAction(Action("FindWholeWords"));

    QMenu* view = bar->addMenu(tr("&View"));

    view->setObjectName(QStringLiteral("mnuView"));
    view->addAction(Action("ZoomIn"));
    view->addAction(Action("ZoomOut"));
    QMenu* zoom = view->addMenu(tr("Zoom &Level"));
    zoom->setObjectName(QStringLiteral("mnuZoomLevel"));
    for (int percent : kZoomCommands) zoom->addAction(Action(QStringLiteral("Zoom%1").arg(percent)));
    view->addAction(Action("ZoomTo"));
    view->addAction(Action("FitPage"));
    view->addAction(Action("FitWidth"));
    QMenu* zoomTools = AddCommandMenu(view, "ZoomTools", tr("Zoom &Tools"));
    zoomTools->addAction(Action("ZoomInTool"));
    zoomTools->addAction(Action("ZoomOutTool"));
    zoomTools->addAction(Action("LoupeTool"));
    zoomTools->addAction(Action("PanAndZoomTool"));
    view->addSeparator();
    view->addAction(Action("RotateCW"));
    view->addAction(Action("RotateCCW"));
    QMenu* layout = view->addMenu(tr("Page &Layout"));
    layout->setObjectName(QStringLiteral("mnuPageLayout"));
    layout->addAction(Action("LayoutContinuous"));
    layout->addAction(Action("LayoutSinglePage"));
    layout->addAction(Action("LayoutFacing"));
    view->addSeparator();
    QMenu* bars = view->addMenu(tr("Tool&bars"));
    bars->setObjectName(QStringLiteral("mnuToolbars"));
    bars->addAction(Action("ToggleZoomBar"));
    bars->addAction(Action("ToggleCommentingBar"));
    view->addAction(Action("ToggleBookmarksPane"));
    view->addAction(Action("ToggleThumbnailsPane"));
    view->addAction(Action("ToggleSearchPane"));
    QMenu* other = AddCommandMenu(view, "OtherPanes", tr("&Other Panes"));
    other->addAction(Action("ToggleCommentsPane"));
    other->addAction(Action("TipLayersContains"));
    other->addAction(Action("TipFieldsContains"));
    other->addAction(Action("TipAttachmentsContains"));

    QMenu* go = bar->addMenu(tr("&Go"));

    go->setObjectName(QStringLiteral("mnuGo"));
    for (const char* c : {"FirstPage", "PrevPage", "NextPage", "LastPage", "GoToPage"}) go->addAction(Action(c));
    go->addSeparator();
    for (const char* c : {"GoBack", "GoForward", "GoBackDoc", "GoForwardDoc"}) go->addAction(Action(c));

    QMenu* tools = bar->addMenu(tr("&Tools"));

    tools->setObjectName(QStringLiteral("mnuTools"));
    for (const char* c : {"HandTool", "SelectTool", "SnapshotTool"}) tools->addAction(Action(c));
    QMenu* comments = tools->addMenu(tr("&Comment and Markup Tools"));
    comments->setObjectName(QStringLiteral("mnuCommentTools"));
    for (const char* c : {"HighlightTextTool", "UnderlineTextTool", "CrossOutTextTool", "StickyNoteTool",
                          "TypewriterTool", "TextBoxTool", "CalloutTool", "LineTool", "ArrowTool", "RectangleTool",
                          "OvalTool", "PolygonTool", "PolyLineTool", "CloudTool", "PencilTool", "StampTool",
                          "EraserTool"})
        comments->addAction(Action(c));
    tools->addAction(Action("AddNote"));
    tools->addAction(Action("AddNoteToSelText"));
}

void TPdfViewerControl::BuildBars() {
    const auto makeBar = [this](const char* name, const QString& title) {
        auto* bar = new QToolBar(title, this);
        bar->setObjectName(QString::fromLatin1(name));
        bar->setMovable(false);
        bar->toggleViewAction()->setVisible(false);
        // Icons only, so every bar fits beside the others at the window's design size; the
        // tool tips say what a button does.
        bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
        bar->setIconSize(QSize(20, 20));
        addToolBar(Qt::TopToolBarArea, bar);
        bars_.insert(QString::fromLatin1(name), bar);
        return bar;
    };
    makeBar("File", tr("File"))->addAction(Action("Print"));

    QToolBar* standard = makeBar("Standard", tr("Standard"));
    for (const char* c : {"HandTool", "SelectTool", "SnapshotTool", "Copy"}) standard->addAction(Action(c));

    QToolBar* rotate = makeBar("RotateView", tr("Rotate View"));
    rotate->addAction(Action("RotateCCW"));
    rotate->addAction(Action("RotateCW"));

    QToolBar* zoom = makeBar("Zoom", tr("Zoom"));
    zoom->addAction(Action("ZoomOut"));
    zoomCombo_ = new QComboBox(zoom);
    zoomCombo_->setObjectName(QStringLiteral("ZoomCombo"));
    zoomCombo_->setEditable(true);
    zoomCombo_->setInsertPolicy(QComboBox::NoInsert);
    zoomCombo_->setMinimumContentsLength(7);
    for (int percent : kZoomCommands) zoomCombo_->addItem(QStringLiteral("%1%").arg(percent), percent / 100.0);
    zoomCombo_->addItem(tr("Fit Page"), -2.0);
    zoomCombo_->addItem(tr("Fit Width"), -1.0);
    zoom->addWidget(zoomCombo_);
    BindWidget("ZoomTo", zoomCombo_);
    connect(zoomCombo_, &QComboBox::activated, this, [this](int index) {
        if (!CanUse("ZoomTo")) return;
        const double v = zoomCombo_->itemData(index).toDouble();
        if (v == -2.0)
            view_->SetZoom(TPdfZoomMode::FitPage, view_->ZoomFactor());
        else if (v == -1.0)
            view_->SetZoom(TPdfZoomMode::FitWidth, view_->ZoomFactor());
        else
            SetZoomFactor(v);
    });
    connect(zoomCombo_->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        if (!CanUse("ZoomTo")) return;
        QString text = zoomCombo_->lineEdit()->text().trimmed();
        text.remove(QLatin1Char('%'));
        bool ok = false;
        const double percent = text.toDouble(&ok);
        if (ok && percent > 0) SetZoomFactor(percent / 100.0);
        UpdateStatus();
    });
    zoom->addAction(Action("ZoomIn"));
    zoom->addAction(Action("FitPage"));
    zoom->addAction(Action("FitWidth"));

    QToolBar* find = makeBar("Find", tr("Find"));
    findEdit_ = new QLineEdit(find);
    findEdit_->setObjectName(QStringLiteral("FindEdit"));
    findEdit_->setPlaceholderText(tr("Find"));
    findEdit_->setMinimumWidth(110);
    findEdit_->setMaximumWidth(180);
    find->addWidget(findEdit_);
    BindWidget("FindEdit", findEdit_);
    connect(findEdit_, &QLineEdit::returnPressed, this, [this] {
        if (Online("Find")) FindStep(1);
    });
    for (QAction* a : Actions("Find"))
        if (a->objectName() == QLatin1String("actFindNext") || a->objectName() == QLatin1String("actFindPrevious"))
            find->addAction(a);
    find->addAction(Action("FindCaseSensitive"));
    find->addAction(Action("FindWholeWords"));

    addToolBarBreak();
    QToolBar* markup = makeBar("CommentAndMarkup", tr("Comment and Markup"));
    for (const char* c : {"HighlightTextTool", "UnderlineTextTool", "CrossOutTextTool", "StickyNoteTool",
                          "TypewriterTool", "TextBoxTool", "CalloutTool", "LineTool", "ArrowTool", "RectangleTool",
                          "OvalTool", "PolygonTool", "PolyLineTool", "CloudTool", "PencilTool", "StampTool",
                          "EraserTool", "Delete", "Undo"})
        markup->addAction(Action(c));

    addToolBarBreak();
    QToolBar* layout = makeBar("PagesLayout", tr("Page Layout"));
    layout->addAction(Action("LayoutContinuous"));
    layout->addAction(Action("LayoutSinglePage"));
    layout->addAction(Action("LayoutFacing"));

    QToolBar* nav = makeBar("PagesNavigation", tr("Page Navigation"));
    nav->addAction(Action("FirstPage"));
    nav->addAction(Action("PrevPage"));
    pageEdit_ = new QLineEdit(nav);
    pageEdit_->setObjectName(QStringLiteral("PageEdit"));
    pageEdit_->setMaximumWidth(60);
    pageEdit_->setValidator(new QIntValidator(1, 1000000, pageEdit_));
    nav->addWidget(pageEdit_);
    BindWidget("GoToPage", pageEdit_);
    connect(pageEdit_, &QLineEdit::returnPressed, this, [this] {
        if (CanUse("GoToPage")) JumpTo(pageEdit_->text().toInt() - 1);
    });
    nav->addAction(Action("NextPage"));
    nav->addAction(Action("LastPage"));
    nav->addAction(Action("GoBack"));
    nav->addAction(Action("GoForward"));
}

QDockWidget* TPdfViewerControl::AddPane(const QString& name, const QString& title, QWidget* content) {
    auto* dock = new QDockWidget(title, this);
    dock->setObjectName(name);
    // Shown and hidden only through the commands and the object model.
    dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    dock->setWidget(content);
    dock->toggleViewAction()->setVisible(false);
    addDockWidget(Qt::LeftDockWidgetArea, dock);
    dock->hide();
    panes_.insert(name, dock);
    return dock;
}

void TPdfViewerControl::BuildPanes() {
    bookmarksPane_ = new TPdfBookmarksPane(this);
    thumbnailsPane_ = new TPdfThumbnailsPane(this);
    searchPane_ = new TPdfSearchPane(this);
    commentsPane_ = new TPdfCommentsPane(this);
    layersPane_ = new TPdfLayersPane(this);
    fieldsPane_ = new TPdfFieldsPane(this);
    attachmentsPane_ = new TPdfAttachmentsPane(this);
    AddPane(QStringLiteral("Bookmarks"), tr("Bookmarks"), bookmarksPane_);
    AddPane(QStringLiteral("Thumbnails"), tr("Thumbnails"), thumbnailsPane_);
    AddPane(QStringLiteral("Search"), tr("Search"), searchPane_);
    AddPane(QStringLiteral("Comments"), tr("Comments"), commentsPane_);
    AddPane(QStringLiteral("Layers"), tr("Layers"), layersPane_);
    AddPane(QStringLiteral("Fields"), tr("Form Fields"), fieldsPane_);
    AddPane(QStringLiteral("Attachments"), tr("Attachments"), attachmentsPane_);

    const auto toPage = [this](int page, double topNormalized) {
        double top = -1;
        if (topNormalized >= 0 && document_ && page >= 0 && page < document_->numPages())
            top = topNormalized * document_->page(page)->pageSizeF().height();
        JumpTo(page, top);
    };
    connect(bookmarksPane_, &TPdfBookmarksPane::PageRequested, this, toPage);
    connect(thumbnailsPane_, &TPdfThumbnailsPane::PageRequested, this, toPage);
    connect(fieldsPane_, &TPdfFieldsPane::PageRequested, this, [this](int page, double) { JumpTo(page); });
    connect(searchPane_, &TPdfSearchPane::SearchRequested, this,
            [this](const QString& text, bool caseSensitive, bool wholeWords) {
                if (Online("Find"))
                    StartFind(text, caseSensitive && Online("FindCaseSensitive"), wholeWords && Online("FindWholeWords"));
            });
    connect(searchPane_, &TPdfSearchPane::CancelRequested, this, [this] { CancelFind(); });
    connect(searchPane_, &TPdfSearchPane::ResultActivated, this, [this](int index) {
        if (!Online("Find") || index < 0 || index >= static_cast<int>(hits_.size())) return;
        currentHit_ = index;
        view_->ShowHit(index);
    });
    connect(commentsPane_, &TPdfCommentsPane::AnnotationActivated, this, [this](int page, int index) {
        JumpTo(page);
        OnAnnotationClicked(page, index);
    });
    connect(layersPane_, &TPdfLayersPane::LayersChanged, this, [this] {
        view_->InvalidateAll();
        for (int i = 0; i < view_->PageCount(); ++i) thumbnailsPane_->InvalidatePage(i);
    });
}

// ---------------------------------------------------------------------------------------------
// Observing the model

void TPdfViewerControl::OnModelChange(const TPdfChange& change) {
    switch (change.Kind) {
        case TPdfChangeKind::Command:
            UpdateCommand(change.Command);
            break;
        case TPdfChangeKind::ViewItem:
            ApplyViewItems();
            break;
        case TPdfChangeKind::Modified:
            if (change.Document == documentId_) emit ModifiedChanged(model_.IsModified(documentId_));
            break;
        case TPdfChangeKind::Documents:
            UpdateAllCommands();
            ApplyViewItems();
            break;
        case TPdfChangeKind::Settings:
            ApplySettings();
            break;
        case TPdfChangeKind::Locale:
            Retranslate();
            break;
    }
}

void TPdfViewerControl::UpdateCommand(int command) {
    const bool online = model_.IsOnline(command);
    for (QAction* action : actions_.value(command)) {
        const bool needsDoc = needsDocument_.value(action, true);
        action->setEnabled(online && (!needsDoc || document_ != nullptr));
    }
    for (const TBinding& b : bindings_)
        if (b.Command == command && b.Widget) b.Widget->setEnabled(online && document_ != nullptr);
    const std::string name = PdfCommandTable()[command].Name;
    const std::string lower = Lower(name);
    if (lower == "find" || lower == "findcasesensitive" || lower == "findwholewords") {
        searchPane_->SetSearchEnabled(Online("Find") && document_ != nullptr);
        searchPane_->SetCaseEnabled(Online("FindCaseSensitive"));
        searchPane_->SetWholeWordsEnabled(Online("FindWholeWords"));
        if (!Online("Find")) CancelFind();
    }
    // A pane the publisher switched off has no menu entry at all, and does not stay open.
    if (lower == "togglesearchpane") {
        for (QAction* action : actions_.value(command)) action->setVisible(online);
        if (!online && model_.IsVisible("Search", -1)) model_.SetVisible(FindPdfViewItem("Search"), -1, false);
    }
    if (lower == "tipattachmentscontains" && !online && attachmentsVisible_) {
        attachmentsVisible_ = false;
        ApplyViewItems();
    }
    // The current tool goes when its command goes Offline.
    if (QAction* checked = toolGroup_->checkedAction()) {
        if (!checked->isEnabled()) ChooseFallbackTool();
    } else if (online && lower == "handtool" && document_) {
        ChooseFallbackTool();
    }
}

void TPdfViewerControl::UpdateAllCommands() {
    for (int i = 0; i < static_cast<int>(PdfCommandTable().size()); ++i) UpdateCommand(i);
}

void TPdfViewerControl::ChooseFallbackTool() {
    QAction* hand = Action("HandTool");
    if (hand && hand->isEnabled()) {
        hand->setChecked(true);
        view_->SetTool(TPdfTool::Hand);
    } else {
        if (QAction* checked = toolGroup_->checkedAction()) {
            toolGroup_->setExclusive(false);
            checked->setChecked(false);
            toolGroup_->setExclusive(true);
        }
        view_->SetTool(TPdfTool::None);
    }
}

void TPdfViewerControl::ApplyViewItems() {
    const auto& items = PdfViewItemTable();
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        const QString name = QString::fromLatin1(items[i].Name);
        const bool visible = model_.IsVisible(i, documentId_);
        if (QWidget* w = ViewItemWidget(name)) w->setVisible(visible);
    }
    if (QDockWidget* dock = panes_.value(QStringLiteral("Attachments")))
        dock->setVisible(attachmentsVisible_ && document_ && Online("TipAttachmentsContains"));
    // Check marks of the switching actions follow what is shown.
    const auto mark = [this](const char* command, bool on) {
        for (QAction* a : Actions(QString::fromLatin1(command)))
            if (a->isCheckable()) a->setChecked(on);
    };
    mark("ToggleZoomBar", model_.IsVisible("Zoom", -1));
    mark("ToggleCommentingBar", model_.IsVisible("CommentAndMarkup", -1));
    mark("ToggleBookmarksPane", model_.IsVisible("Bookmarks", documentId_));
    mark("ToggleThumbnailsPane", model_.IsVisible("Thumbnails", documentId_));
    mark("ToggleCommentsPane", model_.IsVisible("Comments", documentId_));
    mark("TipLayersContains", model_.IsVisible("Layers", documentId_));
    mark("TipFieldsContains", model_.IsVisible("Fields", documentId_));
    mark("TipAttachmentsContains", attachmentsVisible_);
    mark("ToggleSearchPane", model_.IsVisible("Search", -1));
}

QWidget* TPdfViewerControl::ViewItemWidget(const QString& name) const {
    if (name.compare(QLatin1String("Menu"), Qt::CaseInsensitive) == 0) return menuWidget();
    if (name.compare(QLatin1String("Status"), Qt::CaseInsensitive) == 0) return findChild<QStatusBar*>();
    for (auto it = bars_.begin(); it != bars_.end(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0) return it.value();
    for (auto it = panes_.begin(); it != panes_.end(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0) return it.value();
    return nullptr;
}

QList<QAction*> TPdfViewerControl::Actions(const QString& command) const {
    return actions_.value(TPdfCommandModel::FindCommand(command.toStdString()));
}

QAction* TPdfViewerControl::Action(const QString& command) const {
    const QList<QAction*> list = Actions(command);
    return list.isEmpty() ? nullptr : list.first();
}

void TPdfViewerControl::ApplySettings() {
    const TPdfCosmeticSettings& s = model_.Settings();
    view_->SetLayout(s.Layout);
    view_->SetZoom(s.ZoomMode, s.ZoomPercent / 100.0);
    QList<QDockWidget*> docks;
    QList<int> widths;
    for (QDockWidget* dock : panes_) {
        docks << dock;
        widths << s.PaneWidth;
    }
    resizeDocks(docks, widths, Qt::Horizontal);
}

void TPdfViewerControl::UpdateStatus() {
    const int count = view_->PageCount();
    const int current = view_->CurrentPage();
    pageLabel_->setText(count > 0 ? Text(QStringLiteral("txtPageOfPages"), tr("Page %1 of %2")).arg(current + 1).arg(count)
                                   : QString());
    const int percent = int(std::lround(view_->ZoomFactor() * 100));
    zoomLabel_->setText(count > 0 ? QStringLiteral("%1%").arg(percent) : QString());
    if (pageEdit_ && !pageEdit_->hasFocus()) pageEdit_->setText(count > 0 ? QString::number(current + 1) : QString());
    if (zoomCombo_ && !zoomCombo_->hasFocus()) zoomCombo_->setEditText(QStringLiteral("%1%").arg(percent));
}

// ---------------------------------------------------------------------------------------------
// The object model

void TPdfViewerControl::DoVerb(const std::string& path, const std::string& verb, const TPdfValue& input,
                               TPdfValue& output, int) {
    const std::string v = Lower(verb);
    if (v == "set") {
        model_.SetProperty(path, input);
        return;
    }
    if (v == "get") {
        output = model_.GetProperty(path);
        return;
    }
    if (v == "opendocument") {
        if (!path.empty()) throw EPdfControlError("OpenDocument takes no path");
        const TPdfValue::TArray& args = input.AsArray();
        if (args.empty()) throw EPdfControlError("OpenDocument: stream expected");
        const TPdfStream& stream = args[0].AsStream();
        if (!stream) throw EPdfControlError("OpenDocument: no stream");
        const std::string password = args.size() > 1 && !args[1].IsEmpty() ? args[1].AsText() : std::string();
        // A memory stream hands its bytes over as they are; any other stream is read in large
        // blocks straight into the document's buffer (a long manual is tens of MB).
        if (const auto* memory = dynamic_cast<const TPdfMemoryStream*>(stream.get())) {
            output = TPdfValue::Int(OpenDocument(memory->Bytes(), QByteArray::fromStdString(password)));
            return;
        }
        stream->clear();
        stream->seekg(0, std::ios::end);
        const std::streamoff size = stream->tellg();
        stream->seekg(0, std::ios::beg);
        QByteArray bytes;
        if (size > 0) {
            bytes.resize(static_cast<qsizetype>(size));
            stream->read(bytes.data(), static_cast<std::streamsize>(size));
            if (stream->gcount() != size) throw EPdfControlError("OpenDocument: the stream could not be read");
        } else {
            std::string rest((std::istreambuf_iterator<char>(*stream)), std::istreambuf_iterator<char>());
            bytes = QByteArray::fromStdString(rest);
        }
        if (stream->bad()) throw EPdfControlError("OpenDocument: the stream could not be read");
        const int id = OpenDocument(bytes, QByteArray::fromStdString(password));
        output = TPdfValue::Int(id);
        return;
    }
    if (v == "savedocument") {
        if (!path.empty()) throw EPdfControlError("SaveDocument takes no path");
        const TPdfValue::TArray& args = input.AsArray();
        if (args.size() < 2) throw EPdfControlError("SaveDocument: document id and stream expected");
        const int id = args[0].AsInt();
        const TPdfStream& stream = args[1].AsStream();
        if (!stream) throw EPdfControlError("SaveDocument: no stream");
        CommitFieldEditor(true);
        const QByteArray bytes = SaveDocument(id);
        stream->clear();
        stream->write(bytes.constData(), bytes.size());
        stream->flush();
        if (!*stream) throw EPdfControlError("SaveDocument: the stream could not be written");
        return;
    }
    throw EPdfControlError("Unknown verb '" + verb + "'");
}

void TPdfViewerControl::SetProperty(const std::string& path, const TPdfValue& value, int) {
    model_.SetProperty(path, value);
    // Setting the locale puts the texts in again even when the id stays (the window's own
    // form translation may have been there meanwhile).
    if (Lower(path) == "international.localeid") Retranslate();
}

TPdfValue TPdfViewerControl::GetProperty(const std::string& path, int) { return model_.GetProperty(path); }

TPdfValue TPdfViewerControl::GetDocumentProperty(int documentId, const std::string& name, int) {
    // A value still in its editor belongs to the document ("Modified" before closing).
    CommitFieldEditor(true);
    return model_.GetDocumentProperty(documentId, name);
}

void TPdfViewerControl::SetDocumentProperty(int documentId, const std::string& name, const TPdfValue& value, int) {
    model_.SetDocumentProperty(documentId, name, value);
}

int TPdfViewerControl::GetActiveDocument() {
    if (!document_ || documentId_ < 0) throw EPdfControlError("No document is open");
    return documentId_;
}

void TPdfViewerControl::LoadSettings(const std::string& source) { model_.LoadSettings(source); }

void TPdfViewerControl::SaveSettings(const std::string& destination) {
    // What the user has now becomes the stored look.
    TPdfCosmeticSettings s = model_.Settings();
    s.ZoomMode = view_->ZoomMode();
    s.ZoomPercent = int(std::lround(view_->ZoomFactor() * 100));
    s.Layout = view_->Layout();
    for (QDockWidget* dock : panes_) {
        if (dock->isVisible() && dock->width() > 0) {
            s.PaneWidth = dock->width();
            break;
        }
    }
    model_.SetSettings(s);
    model_.SaveSettings(destination);
}

void TPdfViewerControl::SetAllowAccelerators(bool allow) {
    allowAccelerators_ = allow;
    for (auto it = shortcuts_.begin(); it != shortcuts_.end(); ++it)
        it.key()->setShortcut(allow ? it.value() : QKeySequence());
}

// ---------------------------------------------------------------------------------------------
// Documents

int TPdfViewerControl::OpenDocument(const QByteArray& bytes, const QByteArray& password) {
    if (bytes.isEmpty()) throw EPdfControlError("The document is empty");
    // Masked while poppler may talk about it.
    TPopplerLogSecret secret(password);
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::loadFromData(bytes, password, password);
    if (!doc) throw EPdfControlError("The document could not be read");
    if (doc->isLocked()) throw EPdfControlError("The password does not open the document");
    if (doc->numPages() <= 0) throw EPdfControlError("The document has no pages");
    CloseDocument(0);
    doc->setRenderHint(Poppler::Document::Antialiasing, true);
    doc->setRenderHint(Poppler::Document::TextAntialiasing, true);
    document_ = std::move(doc);
    password_ = password;
    secret_ = std::move(secret);
    view_->SetDocument(document_.get());
    // First page first: the panes get the document once the view has painted (they read it
    // only when shown, and the long scans a few pages at a time).
    panesAttached_ = false;
    if (!view_->isVisible()) AttachPanes();
    searchPane_->Clear();
    bytes_ = bytes;
    search_->SetDocument(bytes_, password_);
    documentId_ = model_.AddDocument();  // observers enable the commands and show the bars
    ApplySettings();
    ChooseFallbackTool();
    UpdateStatus();
    GetLog().Debug("PDF document opened: " + std::to_string(document_->numPages()) + " pages" +
                   (document_->isEncrypted() ? ", encrypted" : ""));
    emit DocumentOpened(documentId_);
    return documentId_;
}

void TPdfViewerControl::AttachPanes() {
    if (panesAttached_ || !document_) return;
    panesAttached_ = true;
    Poppler::Document* document = document_.get();
    bookmarksPane_->SetDocument(document);
    thumbnailsPane_->SetDocument(document);
    commentsPane_->SetDocument(document);
    layersPane_->SetDocument(document);
    fieldsPane_->SetDocument(document);
    attachmentsPane_->SetDocument(document);
}

void TPdfViewerControl::CloseDocument(int) {
    if (!document_) return;
    CommitFieldEditor(false);
    search_->SetDocument(QByteArray(), QByteArray());
    bytes_.clear();
    view_->SetDocument(nullptr);
    panesAttached_ = false;
    bookmarksPane_->SetDocument(nullptr);
    thumbnailsPane_->SetDocument(nullptr);
    commentsPane_->SetDocument(nullptr);
    layersPane_->SetDocument(nullptr);
    fieldsPane_->SetDocument(nullptr);
    attachmentsPane_->SetDocument(nullptr);
    searchPane_->Clear();
    hits_.clear();
    currentHit_ = -1;
    findText_.clear();
    view_->SetHits({}, -1);
    back_.clear();
    forward_.clear();
    undo_.clear();
    attachmentsVisible_ = false;
    const int id = documentId_;
    documentId_ = -1;
    document_.reset();
    password_.fill('\0');
    password_.clear();
    secret_ = TPopplerLogSecret();
    model_.RemoveDocument(id);
    UpdateStatus();
    emit DocumentClosed();
}

QByteArray TPdfViewerControl::SaveDocument(int documentId) const {
    if (!document_ || documentId != documentId_) throw EPdfControlError("No document #" + std::to_string(documentId));
    // Poppler writes the changes as an incremental update after the original bytes, encrypted
    // with the original's key, so the encryption and both passwords stay as they were.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const std::unique_ptr<Poppler::PDFConverter> converter = document_->pdfConverter();
    converter->setOutputDevice(&buffer);
    converter->setPDFOptions(Poppler::PDFConverter::WithChanges);
    if (!converter->convert())
        throw EPdfControlError("The document could not be written (error " + std::to_string(converter->lastError()) + ")");
    buffer.close();
    // Never hand out bytes that would not open again as the same document.
    TPopplerLogSecret secret(password_);
    const std::unique_ptr<Poppler::Document> check = Poppler::Document::loadFromData(buffer.data(), password_, password_);
    if (!check || check->isLocked() || check->numPages() != document_->numPages() ||
        check->isEncrypted() != document_->isEncrypted())
        throw EPdfControlError("The written document does not read back as the original");
    return buffer.data();
}

// ---------------------------------------------------------------------------------------------
// Markups

QString TPdfViewerControl::AddMarkup(const TPdfMarkup& markup) {
    model_.CheckMarkup(documentId_, markup);
    if (!document_) throw EPdfControlError("No document is open");
    if (markup.Page < 0 || markup.Page >= document_->numPages())
        throw EPdfControlError("Markup refused: no page " + std::to_string(markup.Page + 1));
    if (!document_->okToAddNotes()) throw EPdfControlError("Markup refused: the document does not allow comments");
    const std::unique_ptr<Poppler::Page> page = document_->page(markup.Page);
    if (!page) throw EPdfControlError("Markup refused: the page cannot be read");
    const QSizeF size = page->pageSizeF();
    const QRectF allowed = QRectF(QPointF(0, 0), size).adjusted(-1, -1, 1, 1);
    for (const TPdfRect& r : markup.Rects)
        if (!allowed.contains(QPointF(r.Left, r.Top)) || !allowed.contains(QPointF(r.Right, r.Bottom)))
            throw EPdfControlError("Markup refused: it lies outside the page");
    for (const TPdfPoint& p : markup.Points)
        if (!allowed.contains(QPointF(p.X, p.Y))) throw EPdfControlError("Markup refused: it lies outside the page");

    const std::unique_ptr<Poppler::Annotation> annotation = BuildAnnotation(markup, size);
    page->addAnnotation(annotation.get());
    const QString name = annotation->uniqueName();
    undo_.emplace_back(markup.Page, name);
    model_.SetModified(documentId_, true);
    AfterDocumentChange(markup.Page);
    return name;
}

// ---------------------------------------------------------------------------------------------
// Texts

void TPdfViewerControl::SetTextIds(const QHash<QString, int>& ids) {
    textIds_ = ids;
    QList<QObject*> objects = findChildren<QObject*>();
    for (QAction* a : QWidget::actions()) objects << a;
    for (QObject* object : objects) {
        const auto it = textIds_.constFind(object->objectName());
        if (it != textIds_.constEnd() && !object->objectName().isEmpty()) SetControlTag(object, it.value());
    }
    Retranslate();
}

int TPdfViewerControl::LanguageId() const {
    switch (model_.LocaleId()) {
        case 0: return GetLang().GetLanguageId();
        case 1031: return kLanguageGerman;
        case 1036: return 30000;
        case 3082: return 90000;
        default: return kLanguageEnglish;
    }
}

QString TPdfViewerControl::Text(const QString& name, const QString& english) const {
    const auto it = textIds_.constFind(name);
    if (it == textIds_.constEnd()) return english;
    const std::string text = GetLang().GetTextIn(it.value(), LanguageId());
    return text.empty() ? english : QString::fromStdString(text);
}

void TPdfViewerControl::Retranslate() {
    if (textIds_.isEmpty()) return;
    const int language = LanguageId();
    QList<QObject*> objects = findChildren<QObject*>();
    for (QAction* a : QWidget::actions()) objects << a;
    for (QObject* object : objects) {
        const int tag = ControlTag(object);
        if (tag <= 0) continue;
        const std::string found = GetLang().GetTextIn(tag, language);
        if (found.empty()) continue;
        const QString text = QString::fromStdString(found);
        QString plain = text;
        plain.remove(QRegularExpression(QStringLiteral("&(?!&)")));
        if (plain.endsWith(QLatin1String("..."))) plain.chop(3);
        if (auto* action = qobject_cast<QAction*>(object)) {
            action->setText(text);
            action->setToolTip(plain);
        } else if (auto* menu = qobject_cast<QMenu*>(object)) {
            menu->setTitle(text);
        } else if (auto* dock = qobject_cast<QDockWidget*>(object)) {
            dock->setWindowTitle(plain);
        } else if (auto* bar = qobject_cast<QToolBar*>(object)) {
            bar->setWindowTitle(plain);
        } else if (auto* button = qobject_cast<QAbstractButton*>(object)) {
            button->setText(text);
        } else if (auto* edit = qobject_cast<QLineEdit*>(object)) {
            edit->setPlaceholderText(plain);
        } else if (auto* label = qobject_cast<QLabel*>(object)) {
            label->setText(text);
        }
    }
    // Texts put together from parts.
    findProgressBar_->setFormat(Text(QStringLiteral("txtPageOfPagesProgress"), tr("Page %v of %m")));
    UpdateStatus();
}

void TPdfViewerControl::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    Retranslate();
}

// ---------------------------------------------------------------------------------------------
// Form filling

bool TPdfViewerControl::CanFillForms() const { return CanUse("FillForms") && document_->okToFillForm(); }

namespace {

// The form field of a page under a point (normalized page coordinates), with its page.
std::unique_ptr<Poppler::FormField> FieldAt(const Poppler::Page& page, const QPointF& norm) {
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

bool TPdfViewerControl::ClickFormField(int pageIndex, QPointF points) {
    if (!document_ || pageIndex < 0 || pageIndex >= document_->numPages()) return false;
    CommitFieldEditor(true);
    const std::unique_ptr<Poppler::Page> page = document_->page(pageIndex);
    if (!page) return false;
    const QSizeF size = page->pageSizeF();
    const QPointF norm(points.x() / size.width(), points.y() / size.height());
    const std::unique_ptr<Poppler::FormField> field = FieldAt(*page, norm);
    if (!field) return false;
    if (!CanFillForms() || field->isReadOnly()) return field->type() != Poppler::FormField::FormSignature;
    switch (field->type()) {
        case Poppler::FormField::FormText: {
            auto* text = static_cast<Poppler::FormFieldText*>(field.get());
            const QRectF n = field->rect().normalized();
            const QRectF inPoints(n.left() * size.width(), n.top() * size.height(), n.width() * size.width(),
                                  n.height() * size.height());
            fieldEditor_ = new QLineEdit(view_->viewport());
            fieldEditor_->setObjectName(QStringLiteral("FormFieldEditor"));
            fieldEditor_->setText(text->text());
            if (text->isPassword()) fieldEditor_->setEchoMode(QLineEdit::Password);
            if (text->maximumLength() > 0) fieldEditor_->setMaxLength(text->maximumLength());
            fieldEditor_->setGeometry(view_->PageRectInViewport(pageIndex, inPoints).toAlignedRect());
            fieldPage_ = pageIndex;
            fieldId_ = field->id();
            connect(fieldEditor_, &QLineEdit::returnPressed, this, [this] { CommitFieldEditor(true); });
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

void TPdfViewerControl::CommitFieldEditor(bool keep) {
    if (!fieldEditor_) return;
    QLineEdit* editor = fieldEditor_;
    fieldEditor_ = nullptr;  // editingFinished comes again while the editor goes
    const QString value = editor->text();
    editor->hide();
    editor->deleteLater();
    if (!keep || !document_ || fieldPage_ < 0) return;
    const std::unique_ptr<Poppler::Page> page = document_->page(fieldPage_);
    if (!page) return;
    const std::unique_ptr<Poppler::FormField> field = FieldById(*page, fieldId_);
    if (!field || field->type() != Poppler::FormField::FormText || !CanFillForms()) return;
    auto* text = static_cast<Poppler::FormFieldText*>(field.get());
    if (text->text() == value) return;
    text->setText(value);
    AfterFormChange(fieldPage_);
}

void TPdfViewerControl::AfterFormChange(int page) {
    model_.SetModified(documentId_, true);
    view_->InvalidatePage(page);
    thumbnailsPane_->InvalidatePage(page);
    UpdateAllCommands();
}

void TPdfViewerControl::AfterDocumentChange(int page) {
    view_->SetSelectedAnnotation(-1, -1, QRectF());
    view_->InvalidatePage(page);
    thumbnailsPane_->InvalidatePage(page);
    commentsPane_->Refresh();
    UpdateAllCommands();
}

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

void TPdfViewerControl::DeleteSelected() {
    DeleteAnnotation(view_->SelectedAnnotationPage(), view_->SelectedAnnotationIndex());
}

void TPdfViewerControl::UndoMarkup() {
    while (!undo_.empty()) {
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
    if (index >= static_cast<int>(list.size()) || !IsComment(list[index]->subType())) return;
    QString text = list[index]->contents();
    if (!PromptText(Text(QStringLiteral("txtCommentText"), tr("Comment text")), text)) return;
    list[index]->setContents(text);
    list[index]->setModificationDate(QDateTime::currentDateTime());
    model_.SetModified(documentId_, true);
    AfterDocumentChange(page);
}

void TPdfViewerControl::OnAnnotationClicked(int page, int index) {
    if (index < 0 || !document_) {
        view_->SetSelectedAnnotation(-1, -1, QRectF());
        return;
    }
    std::unique_ptr<Poppler::Page> p = document_->page(page);
    if (!p) return;
    const std::vector<std::unique_ptr<Poppler::Annotation>> list = PdfPageAnnotations(*p);
    if (index >= static_cast<int>(list.size())) return;
    view_->SetSelectedAnnotation(page, index, list[index]->boundary().normalized());
}

bool TPdfViewerControl::PromptText(const QString& title, QString& text) {
    return textPrompt_ && textPrompt_(this, title, text);
}

void TPdfViewerControl::OnMarkupGesture(TPdfMarkup markup) {
    // Text of notes and boxes comes from the user; no text, no box.
    if (markup.Kind == TPdfMarkupKind::StickyNote || markup.Kind == TPdfMarkupKind::Typewriter ||
        markup.Kind == TPdfMarkupKind::TextBox || markup.Kind == TPdfMarkupKind::Callout) {
        if (!Online(PdfMarkupCommand(markup.Kind))) return;
        QString text;
        if (!PromptText(Text(QStringLiteral("txtCommentText"), tr("Comment text")), text)) return;
        if (markup.Kind != TPdfMarkupKind::StickyNote && text.trimmed().isEmpty()) return;
        markup.Text = text.toStdString();
    }
    try {
        AddMarkup(markup);
    } catch (const std::exception& e) {
        GetLog().Warn(std::string("Markup not added: ") + e.what());
    }
}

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
        m.Rects = {{36, 36, 56, 56}};
    }
    QString text;
    if (!PromptText(Text(QStringLiteral("txtNoteText"), tr("Note text")), text)) return;
    m.Text = text.toStdString();
    try {
        AddMarkup(m);
        view_->ClearSelection();
    } catch (const std::exception& e) {
        GetLog().Warn(std::string("Note not added: ") + e.what());
    }
}

void TPdfViewerControl::OnErase(int page, const QVector<QPointF>& points) {
    if (!CanUse("EraserTool") || points.isEmpty()) return;
    std::unique_ptr<Poppler::Page> p = document_->page(page);
    if (!p) return;
    const QSizeF s = p->pageSizeF();
    constexpr double kReach = 6.0;  // points
    std::vector<std::unique_ptr<Poppler::Annotation>> list = PdfPageAnnotations(*p);
    bool changed = false;
    for (auto& a : list) {
        if (a->subType() != Poppler::Annotation::AInk) continue;
        const auto* ink = static_cast<const Poppler::InkAnnotation*>(a.get());
        bool touched = false;
        for (const QVector<QPointF>& path : ink->inkPaths()) {
            for (const QPointF& n : path) {
                const QPointF q(n.x() * s.width(), n.y() * s.height());
                for (const QPointF& e : points)
                    if (std::hypot(q.x() - e.x(), q.y() - e.y()) <= kReach) touched = true;
                if (touched) break;
            }
            if (touched) break;
        }
        if (touched) {
            p->removeAnnotation(a.release());
            changed = true;
        }
    }
    if (changed) {
        model_.SetModified(documentId_, true);
        AfterDocumentChange(page);
    }
}

// ---------------------------------------------------------------------------------------------
// Copy, snapshot, print

void TPdfViewerControl::CopySelection(int format) {
    if (!document_->okToCopy()) {
        GetLog().Info("Copy: the document does not allow copying.");
        return;
    }
    const QString text = view_->SelectedText();
    if (text.isEmpty()) return;
    auto* data = new QMimeData;
    data->setText(text);
    if (format == 2) data->setHtml(QStringLiteral("<p>") + text.toHtmlEscaped().replace('\n', QStringLiteral("<br>")) +
                                   QStringLiteral("</p>"));
    QGuiApplication::clipboard()->setMimeData(data);
}

void TPdfViewerControl::SnapshotToClipboard(int page, const QRectF& rect) {
    if (!CanUse("SnapshotTool") || !Online("SnapshotToClipboard") || !document_->okToCopy()) return;
    const QImage image = view_->RenderRegion(page, rect);
    if (!image.isNull()) QGuiApplication::clipboard()->setImage(image);
}

bool TPdfViewerControl::Print() {
    if (!CanUse("Print")) return false;
    if (!document_->okToPrint()) {
        GetLog().Warn("Print: the document does not allow printing.");
        return false;
    }
    TPdfPrintRequest request;
    request.Parent = this;
    request.PageCount = document_->numPages();
    request.CurrentPage = std::max(0, view_->CurrentPage());
    request.AllowPrintToFile = Online("PrintToFile");
    if (printTarget_ && !printTarget_->HasPrinter(request)) {
        // The window tells the user; nothing else happens.
        GetLog().Warn("Print: no printer is installed.");
        emit NoPrinter();
        return false;
    }
    std::unique_ptr<QPrinter> printer = printTarget_ ? printTarget_->ChoosePrinter(request) : nullptr;
    if (!printer) {
        GetLog().Debug("Print: no printer chosen, nothing printed.");
        return true;
    }
    const int pages = PrintPdfDocument(*document_, *printer, request.CurrentPage);
    if (pages < 0) return false;
    GetLog().Debug("Print: " + std::to_string(pages) + " pages printed.");
    return true;
}

void TPdfViewerControl::SetPrintTarget(std::shared_ptr<IPdfPrintTarget> target) { printTarget_ = std::move(target); }

void TPdfViewerControl::SetTextPrompt(TTextPrompt prompt) { textPrompt_ = std::move(prompt); }

// ---------------------------------------------------------------------------------------------
// View commands

void TPdfViewerControl::TogglePane(const char* name) {
    const int item = FindPdfViewItem(name);
    const bool global = PdfViewItemTable()[item].Global;
    if (!global && documentId_ < 0) return;
    model_.SetVisible(item, global ? -1 : documentId_, !model_.IsVisible(item, documentId_));
}

void TPdfViewerControl::ToggleBar(const char* name) {
    const int item = FindPdfViewItem(name);
    model_.SetVisible(item, -1, !model_.IsVisible(item, -1));
}

void TPdfViewerControl::SetZoomFactor(double factor) {
    view_->SetZoom(TPdfZoomMode::Fixed, factor);
    UpdateStatus();
}

void TPdfViewerControl::ZoomBy(int direction) {
    if (!CanUse(direction > 0 ? "ZoomIn" : "ZoomOut")) return;
    const double current = view_->ZoomFactor();
    double next = current;
    if (direction > 0) {
        for (double z : kZoomSteps)
            if (z > current * 1.001) {
                next = z;
                break;
            }
    } else {
        for (auto it = std::rbegin(kZoomSteps); it != std::rend(kZoomSteps); ++it)
            if (*it < current * 0.999) {
                next = *it;
                break;
            }
    }
    SetZoomFactor(next);
}

void TPdfViewerControl::JumpTo(int page, double topPoints) {
    if (!document_) return;
    const int from = view_->CurrentPage();
    if (from >= 0 && from != page) {
        back_.push_back(from);
        forward_.clear();
    }
    view_->GoToPage(page, topPoints);
}

void TPdfViewerControl::GoHistory(int direction) {
    std::vector<int>& from = direction < 0 ? back_ : forward_;
    std::vector<int>& to = direction < 0 ? forward_ : back_;
    if (from.empty()) return;
    to.push_back(view_->CurrentPage());
    const int page = from.back();
    from.pop_back();
    view_->GoToPage(page);
}

bool TPdfViewerControl::FindOption(const char* command) const {
    if (!Online(command)) return false;
    const QAction* action = Action(command);
    return action && action->isChecked();
}

void TPdfViewerControl::StartFind(const QString& text, bool caseSensitive, bool wholeWords) {
    search_->Cancel();
    hits_.clear();
    currentHit_ = -1;
    findText_ = text;
    findCase_ = caseSensitive;
    findWords_ = wholeWords;
    findStartPage_ = std::max(0, view_->CurrentPage());
    view_->SetHits({}, -1);
    searchPane_->Clear();
    if (!document_ || text.isEmpty()) return;
    findProgressBar_->setRange(0, document_->numPages());
    findProgressBar_->setValue(0);
    findProgress_->show();
    cancelFind_->setEnabled(true);
    searchPane_->SetProgress(Text(QStringLiteral("txtSearching"), tr("Searching...")));
    search_->Start(text, {caseSensitive, wholeWords});
}

void TPdfViewerControl::CancelFind() { search_->Cancel(); }

bool TPdfViewerControl::FindRunning() const { return search_->Running(); }

int TPdfViewerControl::RunFind(const QString& text, bool caseSensitive, bool wholeWords) {
    StartFind(text, caseSensitive, wholeWords);
    while (search_->Running()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return static_cast<int>(hits_.size());
}

void TPdfViewerControl::OnSearchHits(int, const std::vector<TPdfSearchHit>& hits) {
    std::vector<TPdfPageView::THit> viewHits;
    std::vector<TPdfSearchPane::TResult> results;
    viewHits.reserve(hits.size());
    results.reserve(hits.size());
    const int first = static_cast<int>(hits_.size());
    for (const TPdfSearchHit& h : hits) {
        viewHits.push_back({h.Page, h.Rect});
        results.push_back({h.Page, h.Context});
    }
    hits_.insert(hits_.end(), viewHits.begin(), viewHits.end());
    view_->AddHits(viewHits);
    searchPane_->AddResults(results);
    // The first hit from where the user is jumps into view at once.
    if (currentHit_ < 0) {
        for (int k = first; k < static_cast<int>(hits_.size()); ++k)
            if (hits_[k].Page >= findStartPage_) {
                currentHit_ = k;
                view_->ShowHit(k);
                break;
            }
    }
}

void TPdfViewerControl::OnSearchProgress(int, int pagesDone, int pageCount) {
    findProgressBar_->setRange(0, std::max(1, pageCount));
    findProgressBar_->setValue(pagesDone);
    searchPane_->SetProgress(
        Text(QStringLiteral("txtSearchingPage"), tr("Searching page %1 of %2")).arg(pagesDone).arg(pageCount));
}

void TPdfViewerControl::OnSearchFinished(int, bool cancelled, int) {
    findProgress_->hide();
    cancelFind_->setEnabled(false);
    searchPane_->SetProgress(QString());
    // Nothing from the current page on: the first hit of the document (not when the user
    // stopped the search).
    if (!cancelled && currentHit_ < 0 && !hits_.empty()) {
        currentHit_ = 0;
        view_->ShowHit(0);
    }
    if (cancelled)
        statusBar()->showMessage(Text(QStringLiteral("txtSearchCancelled"), tr("Search cancelled: %1 hits")).arg(hits_.size()),
                                 4000);
    else
        statusBar()->showMessage(Text(QStringLiteral("txtHits"), tr("%1 hits")).arg(hits_.size()), 4000);
    emit FindFinished(static_cast<int>(hits_.size()), cancelled);
}

void TPdfViewerControl::FindStep(int direction) {
    const QString text = findEdit_->text().isEmpty() ? searchPane_->Edit()->text() : findEdit_->text();
    if (text.isEmpty()) return;
    const bool caseSensitive = FindOption("FindCaseSensitive");
    const bool wholeWords = FindOption("FindWholeWords");
    if (text != findText_ || caseSensitive != findCase_ || wholeWords != findWords_) {
        StartFind(text, caseSensitive, wholeWords);
        return;
    }
    if (hits_.empty()) return;
    const int n = static_cast<int>(hits_.size());
    currentHit_ = ((currentHit_ + direction) % n + n) % n;
    view_->ShowHit(currentHit_);
}

void TPdfViewerControl::ShowContextMenu(const QPoint& globalPos) {
    QMenu menu(this);
    if (view_->Tool() == TPdfTool::Snapshot) {
        menu.addAction(Action("Snapshot.SelectEntirePage"));
    } else {
        menu.addAction(Action("Copy"));
        menu.addAction(Action("SelectAll"));
    }
    if (view_->SelectedAnnotationIndex() >= 0) {
        menu.addSeparator();
        menu.addAction(Action("AnnotProperties"));
        menu.addAction(Action("Delete"));
    }
    menu.addSeparator();
    menu.addAction(Action("ZoomIn"));
    menu.addAction(Action("ZoomOut"));
    menu.addAction(Action("RotateCW"));
    menu.exec(globalPos);
}
