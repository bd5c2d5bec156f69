// The viewer control: construction, the object model, documents, texts, find, copy, print and
// the view commands. Its other parts: PdfViewerActions.cpp (actions, menus, bars, panes, command
// icons), PdfViewerAnnotations.cpp (comments and markups), PdfViewerForms.cpp (form filling).

#include "pdfviewer/PdfViewerControl.h"

#include <poppler-qt6.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QKeyEvent>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QDockWidget>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPrinter>
#include <QProgressBar>
#include <QScrollBar>
#include <QAbstractButton>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QToolButton>
#include <QTimer>
#include <QStatusBar>
#include <QToolBar>
#include <algorithm>
#include <cmath>
#include <istream>
#include <iterator>

#include "pdfviewer/PdfCommandIcons.h"
#include "pdfviewer/PdfDocumentBytes.h"
#include "pdfviewer/PdfMemoryStream.h"
#include "pdfviewer/PdfViewerPanes.h"
#include "shared/core/ZyLog.h"
#include "platform/ZyMemory.h"
#include "shared/core/drellLanguage.h"
#include "shared/core/language.h"
#include "shared/gui/languageForms.h"

namespace {

// How long after pictures were dropped the freed memory goes back to the system.
constexpr int kTrimDelayMs = 1000;
// How long after enough pages were read the document is read anew.
constexpr int kRenewDelayMs = 200;
// Below this resident memory nothing is given back.
constexpr long long kTrimAboveBytes = 96LL << 20;

// Zoom steps of ZoomIn and ZoomOut.
const double kZoomSteps[] = {0.1, 0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0,
                             6.0, 8.0, 12.0, 16.0, 24.0, 32.0, 48.0, 64.0};

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A menu text as a tool tip or list entry: without its accelerator marks and the dots of a
// command that asks for more.
QString PlainText(const QString& text) {
    // Every "&" goes that is not followed by another ("&&" is a shown "&"). A loop and not a
    // regular expression: the control translates some hundred texts at its start.
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] != QLatin1Char('&') || (i + 1 < text.size() && text[i + 1] == QLatin1Char('&'))) plain += text[i];
    if (plain.endsWith(QLatin1String("..."))) plain.chop(3);
    return plain;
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
    PreparePdfIconTheme();
    setObjectName(QStringLiteral("PdfViewerControl"));
    if (parent) setWindowFlags(Qt::Widget);
    // No context menu of bars and panes: what is shown is the publisher's choice and the
    // commands'.
    setContextMenuPolicy(Qt::NoContextMenu);
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks);
    printTarget_ = std::make_shared<TPdfDialogPrintTarget>();
    textPrompt_ = &DefaultTextPrompt;

    view_ = new TPdfPageView(this);
    setCentralWidget(BuildCentralArea());
    statusBar()->setObjectName(QStringLiteral("Status"));
    pageLabel_ = new QLabel(this);
    zoomLabel_ = new QLabel(this);
    statusBar()->addWidget(pageLabel_);
    statusBar()->addPermanentWidget(zoomLabel_);

    search_ = new TPdfSearchWorker(this);
    connect(search_, &TPdfSearchWorker::HitsFound, this, &TPdfViewerControl::OnSearchHits);
    connect(search_, &TPdfSearchWorker::Finished, this, &TPdfViewerControl::OnSearchFinished);

    BuildActions();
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
    findProgressBar_->setFormat(tr("%v of %m pages searched"));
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
    // A text field's editor stays over its field whatever the view does.
    connect(view_, &TPdfPageView::ZoomChanged, this, [this] { PlaceFieldEditor(); });
    connect(view_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { PlaceFieldEditor(); });
    connect(view_->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { PlaceFieldEditor(); });
    view_->viewport()->installEventFilter(this);
    // Keys reach the widget with the focus; the rotation key is resolved before them.
    qApp->installEventFilter(this);

    trimTimer_ = new QTimer(this);
    trimTimer_->setObjectName(QStringLiteral("TrimTimer"));
    trimTimer_->setSingleShot(true);
    trimTimer_->setInterval(kTrimDelayMs);
    connect(trimTimer_, &QTimer::timeout, this, [this] {
        // Giving memory back takes the window's thread tens of milliseconds on a large heap: not
        // while a search delivers its hits, and only when the process has grown.
        if (search_->Running()) {
            trimTimer_->start();
            return;
        }
        if (ResidentMemoryBytes() > kTrimAboveBytes) ReleaseFreeHeapMemory();
    });
    // Counted from the first pictures freed: while pages keep coming (a document scrolled through
    // page after page) the memory goes back once a second, not only when they stop.
    connect(view_, &TPdfPageView::PicturesFreed, trimTimer_, [this] {
        if (!trimTimer_->isActive()) trimTimer_->start();
    });

    // The document is read anew once poppler keeps much of it.
    renewTimer_ = new QTimer(this);
    renewTimer_->setObjectName(QStringLiteral("RenewTimer"));
    renewTimer_->setSingleShot(true);
    renewTimer_->setInterval(kRenewDelayMs);
    connect(renewTimer_, &QTimer::timeout, this, [this] {
        if (pagesReadCount_ >= kPagesBeforeRenewal) StartRenewal();
    });
    view_->SetPageReadHandler([this](int page) { NotePageRead(page); });

    observer_ = model_.AddObserver([this](const TPdfChange& change) { OnModelChange(change); });
    ApplySettings();
    UpdateAllCommands();
    ApplyViewItems();
    UpdateStatus();
}

TPdfViewerControl::~TPdfViewerControl() {
    JoinRenewal();
    model_.RemoveObserver(observer_);
    // Panes and view hold pointers into the document: detach them before it goes.
    try {
        CloseDocument(0);
    } catch (...) {
    }
}

// ---------------------------------------------------------------------------------------------
// Commands

bool TPdfViewerControl::Online(const char* command) const { return model_.IsOnline(command); }

bool TPdfViewerControl::CanUse(const char* command) const { return document_ && model_.IsOnline(command); }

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
            // A document just added is the active one before AddDocument returns: the
            // per-document bars and panes apply with its id from the start.
            if (document_ && model_.HasDocument(model_.ActiveDocument())) documentId_ = model_.ActiveDocument();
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
        if (searchPane_) UpdateSearchPaneCommands();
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

void TPdfViewerControl::UpdateSearchPaneCommands() {
    searchPane_->SetSearchEnabled(Online("Find") && document_ != nullptr);
    searchPane_->SetCaseEnabled(Online("FindCaseSensitive"));
    searchPane_->SetWholeWordsEnabled(Online("FindWholeWords"));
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
        // A hidden pane not made yet stays unmade.
        if (!visible && items[i].Pane && !PaneBuilt(name)) continue;
        if (QWidget* w = ViewItemWidget(name)) {
            const bool wasShown = !w->isHidden();
            w->setVisible(visible);
            if (visible && !wasShown)
                if (auto* dock = qobject_cast<QDockWidget*>(w)) BringPaneToFront(dock);
        }
    }
    const bool attachments = attachmentsVisible_ && document_ && Online("TipAttachmentsContains");
    if (attachments || PaneBuilt(QStringLiteral("Attachments"))) {
        QDockWidget* dock = BuildPane(QStringLiteral("Attachments"));
        const bool wasShown = !dock->isHidden();
        dock->setVisible(attachments);
        if (!wasShown && !dock->isHidden()) BringPaneToFront(dock);
    }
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

void TPdfViewerControl::BringPaneToFront(QDockWidget* dock) {
    // The panes are tabs of one place: the one just opened comes to the front. Of the panes
    // opened in one go (the publisher's bookmarks and thumbnails at the start) the first wins.
    if (paneToFront_) return;
    paneToFront_ = dock;
    QTimer::singleShot(0, this, [this] {
        if (paneToFront_ && !paneToFront_->isHidden()) paneToFront_->raise();
        paneToFront_ = nullptr;
    });
}

QWidget* TPdfViewerControl::ViewItemWidget(const QString& name) {
    if (name.compare(QLatin1String("Menu"), Qt::CaseInsensitive) == 0) return menuWidget();
    if (name.compare(QLatin1String("Status"), Qt::CaseInsensitive) == 0) return findChild<QStatusBar*>();
    for (auto it = bars_.begin(); it != bars_.end(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0) return it.value();
    return BuildPane(name);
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
    ApplyPaneWidth();
}

void TPdfViewerControl::ApplyPaneWidth() {
    if (panes_.isEmpty()) return;
    QList<QDockWidget*> docks;
    QList<int> widths;
    for (QDockWidget* dock : panes_) {
        docks << dock;
        widths << model_.Settings().PaneWidth;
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
    // Not while the user types a number into it.
    if (pageEdit_ && !pageEdit_->isModified()) pageEdit_->setText(count > 0 ? QString::number(current + 1) : QString());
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
        if (auto* memory = dynamic_cast<TPdfMemoryStream*>(stream.get())) {
            output = TPdfValue::Int(
                OpenDocument(memory->Bytes(), QByteArray::fromStdString(password), memory->TakePreparedDocument()));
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
        it.key()->setShortcuts(allow ? it.value() : QList<QKeySequence>());
}

// ---------------------------------------------------------------------------------------------
// Documents

int TPdfViewerControl::OpenDocument(const QByteArray& bytes, const QByteArray& password,
                                    std::unique_ptr<TPdfPreparedDocument> prepared) {
    if (bytes.isEmpty()) throw EPdfControlError("The document is empty");
    // Masked while poppler may talk about it.
    TPopplerLogSecret secret(password);
    std::unique_ptr<QIODevice> device;
    std::unique_ptr<Poppler::Document> doc;
    if (prepared && prepared->Matches(bytes, password)) {
        device = std::move(prepared->Device);
        doc = std::move(prepared->Document);
    } else {
        doc = LoadPdfFromBytes(bytes, password, device);
    }
    prepared.reset();
    if (!doc) throw EPdfControlError("The document could not be read");
    if (doc->isLocked()) throw EPdfControlError("The password does not open the document");
    if (doc->numPages() <= 0) throw EPdfControlError("The document has no pages");
    CloseDocument(0);
    ++opened_;
    doc->setRenderHint(Poppler::Document::Antialiasing, true);
    doc->setRenderHint(Poppler::Document::TextAntialiasing, true);
    documentDevice_ = std::move(device);
    document_ = std::move(doc);
    password_ = password;
    secret_ = std::move(secret);
    view_->SetDocument(document_.get());
    // First page first: the panes get the document once the view has painted (they read it
    // only when shown, and the long scans a few pages at a time).
    panesAttached_ = false;
    if (!view_->isVisible()) AttachPanes();
    if (searchPane_) searchPane_->Clear();
    hits_.Reset(document_->numPages());
    view_->SetHits(&hits_);
    ResetPagesRead();
    bytes_ = bytes;
    search_->SetDocument(bytes_, password_);
    documentId_ = model_.AddDocument();  // observers enable the commands and show the bars (with the id)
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
    // Panes made later get it when made.
    Poppler::Document* document = document_.get();
    for (TPdfLazyPane* pane : LazyPanes()) pane->SetDocument(document);
}

void TPdfViewerControl::ResetPagesRead() {
    pagesRead_.assign(document_ ? static_cast<std::size_t>(document_->numPages()) : 0, false);
    pagesReadCount_ = 0;
}

void TPdfViewerControl::NotePageRead(int page) {
    if (page < 0 || page >= static_cast<int>(pagesRead_.size())) return;
    if (!pagesRead_[page]) {
        pagesRead_[page] = true;
        ++pagesReadCount_;
    }
    // Also while the user goes on scrolling: reading the document takes a few hundredths of a
    // second, once every few hundred pages.
    if (pagesReadCount_ >= kPagesBeforeRenewal && !renewTimer_->isActive()) renewTimer_->start();
}

bool TPdfViewerControl::MayRenewDocument() const {
    if (!document_ || bytes_.isEmpty()) return false;
    // What lives only in this document: changes, a field being edited, the layers the user
    // switched; and a menu or dialog may be working with it.
    if (model_.IsModified(documentId_) || fieldEditor_ || !undo_.empty()) return false;
    if (layersPane_ && layersPane_->Loaded() && document_->hasOptionalContent()) return false;
    return !QApplication::activeModalWidget() && !QApplication::activePopupWidget();
}

bool TPdfViewerControl::RenewDocument() {
    if (!MayRenewDocument()) return false;
    TPopplerLogSecret secret(password_);
    std::unique_ptr<QIODevice> device;
    std::unique_ptr<Poppler::Document> document = LoadPdfFromBytes(bytes_, password_, device);
    if (!document || document->isLocked() || document->numPages() != document_->numPages()) return false;
    SwapInDocument(std::move(device), std::move(document));
    return true;
}

void TPdfViewerControl::StartRenewal() {
    if (renewing_ || !MayRenewDocument()) return;
    JoinRenewal();
    renewing_ = true;
    // Reading a long encrypted document takes the better part of a tenth of a second: on a thread
    // of its own, so the window keeps answering; the document is swapped in on the window's.
    const int opened = opened_;
    renewThread_ = std::thread([this, bytes = bytes_, password = password_, opened] {
        std::shared_ptr<TPdfPreparedDocument> prepared = PreparePdfDocument(bytes, password);
        QMetaObject::invokeMethod(
            this,
            [this, prepared, opened] {
                renewing_ = false;
                JoinRenewal();
                if (!prepared || opened != opened_ || !MayRenewDocument() ||
                    prepared->Document->numPages() != document_->numPages())
                    return;
                SwapInDocument(std::move(prepared->Device), std::move(prepared->Document));
            },
            Qt::QueuedConnection);
    });
}

void TPdfViewerControl::JoinRenewal() {
    if (renewThread_.joinable()) renewThread_.join();
}

void TPdfViewerControl::SwapInDocument(std::unique_ptr<QIODevice> device, std::unique_ptr<Poppler::Document> document) {
    document->setRenderHint(Poppler::Document::Antialiasing, true);
    document->setRenderHint(Poppler::Document::TextAntialiasing, true);
    view_->ReplaceDocument(document.get());
    for (TPdfLazyPane* pane : LazyPanes()) pane->ReplaceDocument(document.get());
    // The old document goes before its device.
    std::swap(document_, document);
    document.reset();
    std::swap(documentDevice_, device);
    device.reset();
    ResetPagesRead();
    ++renewals_;
    trimTimer_->start();
    GetLog().Debug("PDF document read anew after " + std::to_string(kPagesBeforeRenewal) + " pages or more were read");
}

void TPdfViewerControl::CloseDocument(int) {
    if (!document_) return;
    CommitFieldEditor(false);
    search_->SetDocument(QByteArray(), QByteArray());
    bytes_.clear();
    view_->SetDocument(nullptr);
    panesAttached_ = false;
    for (TPdfLazyPane* pane : LazyPanes()) pane->SetDocument(nullptr);
    if (searchPane_) searchPane_->Clear();
    hits_.Reset(0);
    currentHit_ = -1;
    pendingStep_ = {};
    findStopped_ = false;
    findText_.clear();
    view_->SetHits(nullptr);
    ResetPagesRead();
    renewTimer_->stop();
    ++opened_;
    back_.clear();
    forward_.clear();
    undo_.clear();
    attachmentsVisible_ = false;
    const int id = documentId_;
    documentId_ = -1;
    document_.reset();
    documentDevice_.reset();
    password_.fill('\0');
    password_.clear();
    secret_ = TPopplerLogSecret();
    model_.RemoveDocument(id);
    UpdateStatus();
    trimTimer_->start();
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
    for (QObject* object : objects) TranslateObject(object, language);
    // Texts put together from parts.
    findProgressBar_->setFormat(Text(QStringLiteral("txtPagesSearchedProgress"), tr("%v of %m pages searched")));
    for (int i = 0; i < zoomCombo_->count(); ++i) {
        const double fit = zoomCombo_->itemData(i).toDouble();
        if (fit == -2.0) zoomCombo_->setItemText(i, PlainText(Text(QStringLiteral("actFitPage"), tr("Fit Page"))));
        if (fit == -1.0) zoomCombo_->setItemText(i, PlainText(Text(QStringLiteral("actFitWidth"), tr("Fit Width"))));
    }
    if (language != rowsLanguage_) {
        rowsLanguage_ = language;
        if (commentsPane_) commentsPane_->Relabel();
        if (fieldsPane_) fieldsPane_->Relabel();
        if (attachmentsPane_) attachmentsPane_->Relabel();
    }
    UpdateStatus();
}

void TPdfViewerControl::TranslateObject(QObject* object, int language) {
    const int tag = ControlTag(object);
    if (tag <= 0) return;
    const std::string found = GetLang().GetTextIn(tag, language);
    if (found.empty()) return;
    const QString text = QString::fromStdString(found);
    const QString plain = PlainText(text);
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

void TPdfViewerControl::AdoptTexts(QObject* root) {
    if (textIds_.isEmpty()) return;
    const int language = LanguageId();
    QList<QObject*> objects = root->findChildren<QObject*>();
    objects.prepend(root);
    for (QObject* object : objects) {
        const auto it = textIds_.constFind(object->objectName());
        if (it != textIds_.constEnd() && !object->objectName().isEmpty()) SetControlTag(object, it.value());
        TranslateObject(object, language);
    }
}

bool TPdfViewerControl::eventFilter(QObject* watched, QEvent* event) {
    if (fieldEditor_ && watched == view_->viewport() && event->type() == QEvent::Resize)
        QTimer::singleShot(0, this, [this] { PlaceFieldEditor(); });
    if (RotateKeyFilter(watched, event)) return true;
    return QMainWindow::eventFilter(watched, event);
}

// Where "+" needs Shift (a US keyboard), Qt takes Ctrl+Shift+"+" for Ctrl+"+" and zooms: the
// Shift that made the "+" is not counted. A user who holds Ctrl and Shift and gets "+" (on any
// keyboard, the keypad's "+" too) means Rotate Clockwise, so the control resolves that key
// itself while the focus is in it.
bool TPdfViewerControl::RotateKeyFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || (widget != this && !isAncestorOf(widget))) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (key->key() != Qt::Key_Plus || mods != (Qt::ControlModifier | Qt::ShiftModifier)) return false;
    if (type == QEvent::KeyPress) {
        const bool swallow = swallowKeyPress_;
        swallowKeyPress_ = false;
        return swallow;
    }
    // Where the page cannot be turned the key keeps Qt's meaning (zoom in).
    QAction* rotate = Action("RotateCW");
    if (!allowAccelerators_ || !rotate || !rotate->isEnabled()) return false;
    event->accept();
    swallowKeyPress_ = true;
    rotate->trigger();
    return true;
}

void TPdfViewerControl::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    Retranslate();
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
    auto* mime = new QMimeData;
    mime->setText(text);
    if (format == 2) mime->setHtml(QStringLiteral("<p>") + text.toHtmlEscaped().replace('\n', QStringLiteral("<br>")) +
                                   QStringLiteral("</p>"));
    QGuiApplication::clipboard()->setMimeData(mime);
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
    const bool same = !text.isEmpty() && text == findText_ && caseSensitive == findCase_ && wholeWords == findWords_ &&
                      document_ && hits_.PageCount() == document_->numPages();
    if (same && search_->Running()) return;
    if (same && findStopped_) {
        ResumeFind();
        return;
    }
    pendingStep_ = {};
    search_->Cancel();
    findStopped_ = false;
    // The pane lets go of the rows before the hits go.
    SearchPane()->Clear();
    hits_.Reset(document_ ? document_->numPages() : 0);
    currentHit_ = -1;
    findText_ = text;
    findCase_ = caseSensitive;
    findWords_ = wholeWords;
    findStartPage_ = std::max(0, view_->CurrentPage());
    view_->SetHits(&hits_);
    if (!document_ || text.isEmpty()) return;
    // The first hit from the page the user is on is shown as soon as it is found.
    pendingStep_ = {1, -1, findStartPage_};
    search_->Start(text, {caseSensitive, wholeWords}, findStartPage_);
    UpdateFindProgress();
}

void TPdfViewerControl::ResumeFind() {
    // Where it stopped: the first page not searched, going on from where it started.
    int from = findStartPage_;
    for (int i = 0; i < hits_.PageCount(); ++i) {
        const int page = (findStartPage_ + i) % hits_.PageCount();
        if (!hits_.Searched(page)) {
            from = page;
            break;
        }
    }
    findStopped_ = false;
    search_->Start(findText_, {findCase_, findWords_}, from, hits_.SearchedMap());
    UpdateFindProgress();
}

void TPdfViewerControl::UpdateFindProgress(bool force) {
    const bool running = search_->Running();
    cancelFind_->setEnabled(running);
    if (!running) {
        findProgress_->hide();
        if (searchPane_) searchPane_->SetProgress(QString());
        return;
    }
    // A new text lays out the whole window again.
    if (!force && findProgressShown_.isValid() && findProgressShown_.elapsed() < 250) return;
    findProgressShown_.start();
    // A progress bar paints itself (and with it every other pending part of the window) at
    // once when its text changes: with updates off it is only marked for the next paint.
    findProgressBar_->setUpdatesEnabled(false);
    findProgressBar_->setRange(0, std::max(1, hits_.PageCount()));
    findProgressBar_->setValue(hits_.SearchedPages());
    findProgressBar_->setUpdatesEnabled(true);
    findProgress_->show();
    SearchPane()->SetProgress(Text(QStringLiteral("txtPagesSearched"), tr("Searched %1 of %2 pages"))
                                  .arg(hits_.SearchedPages())
                                  .arg(hits_.PageCount()));
}

void TPdfViewerControl::CancelFind() { search_->Cancel(); }

bool TPdfViewerControl::FindRunning() const { return search_->Running(); }

int TPdfViewerControl::RunFind(const QString& text, bool caseSensitive, bool wholeWords) {
    StartFind(text, caseSensitive, wholeWords);
    while (search_->Running()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    // And until the pane lists every hit.
    while (searchPane_->Results()->Pending() > 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return hits_.Count();
}

void TPdfViewerControl::OnSearchHits(int, const TPdfSearchBatch& batch) {
    std::size_t at = 0;
    for (std::size_t k = 0; k < batch.Pages.size(); ++k) {
        const int count = batch.Counts[k];
        if (at + static_cast<std::size_t>(count) > batch.Hits.size()) break;
        hits_.AddPage(batch.Pages[k], batch.Hits.data() + at, count);
        at += static_cast<std::size_t>(count);
    }
    view_->HitsAdded(batch.Pages);
    if (searchPane_) searchPane_->HitsAdded();
    UpdateFindProgress(false);
    if (pendingStep_.Direction != 0) TryPendingStep();
}

void TPdfViewerControl::OnSearchFinished(int, bool cancelled, int) {
    findStopped_ = cancelled && !hits_.Complete();
    GetLog().Debug("Find " + std::string(cancelled ? "stopped" : "finished") + ": " + std::to_string(hits_.Count()) +
                   " hits on " + std::to_string(hits_.SearchedPages()) + " of " + std::to_string(hits_.PageCount()) +
                   " pages searched");
    UpdateFindProgress();
    trimTimer_->start();
    // A step still waiting finds its hit now or never.
    if (pendingStep_.Direction != 0 && !TryPendingStep()) pendingStep_ = {};
    if (cancelled)
        statusBar()->showMessage(Text(QStringLiteral("txtSearchCancelled"), tr("Search cancelled: %1 hits")).arg(hits_.Count()),
                                 4000);
    else
        statusBar()->showMessage(Text(QStringLiteral("txtHits"), tr("%1 hits")).arg(hits_.Count()), 4000);
    emit FindFinished(hits_.Count(), cancelled);
}

bool TPdfViewerControl::TryPendingStep() {
    const TPendingStep step = pendingStep_;
    const TPdfSearchHits::TStep found = step.FromHit >= 0 ? hits_.FromHit(step.FromHit, step.Direction)
                                                          : hits_.FromPage(step.FromPage, step.Direction);
    if (found.Hit >= 0) {
        pendingStep_ = {};
        search_->Unaim();
        GoToHit(found.Hit);
        return true;
    }
    if (found.WaitForPage < 0 || !search_->Running()) {
        pendingStep_ = {};
        search_->Unaim();
        return true;  // there is no hit to go to
    }
    // The pages on the way are searched first, in the step's direction.
    search_->Aim(found.WaitForPage, step.Direction);
    return false;
}

void TPdfViewerControl::GoToHit(int hit) {
    currentHit_ = hit;
    view_->ShowHit(hit);
}

void TPdfViewerControl::FindStep(int direction) {
    const QString text = !findEdit_->text().isEmpty() ? findEdit_->text()
                         : searchPane_              ? searchPane_->Edit()->text()
                                                    : QString();
    if (text.isEmpty() || !document_) return;
    const bool caseSensitive = FindOption("FindCaseSensitive");
    const bool wholeWords = FindOption("FindWholeWords");
    const int page = std::max(0, view_->CurrentPage());
    if (text != findText_ || caseSensitive != findCase_ || wholeWords != findWords_) {
        StartFind(text, caseSensitive, wholeWords);
        pendingStep_ = {direction, -1, page};
        TryPendingStep();
        return;
    }
    if (findStopped_) ResumeFind();
    // From the hit shown while the user is still at it, else from the page in view.
    const bool atHit = currentHit_ >= 0 && currentHit_ < hits_.Count() && view_->PageInSight(hits_[currentHit_].Page);
    pendingStep_ = atHit ? TPendingStep{direction, currentHit_, -1} : TPendingStep{direction, -1, page};
    TryPendingStep();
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
