#pragma once
// TPdfViewerControl: our PDF viewer control on poppler. A QMainWindow used as a child widget:
// menu bar, bars (toolbars), panes (dock widgets), the page view and a status bar. It is driven
// through its object model (IPdfViewerControl: verbs, property paths, document properties,
// settings); the command model (TPdfCommandModel) holds every state and the widgets only
// observe it:
// - every action's enabled state is its command's state, and keyboard shortcuts belong to the
//   actions, so an Offline command cannot be reached by menu, bar, key or mouse tool;
// - there is no Save As, Export, Extract or Send: a document leaves the control only through
//   the Print command and the "SaveDocument" verb (the write-back);
// - "SaveDocument" writes the document with the user's changes as an incremental update of the
//   original bytes, so the original encryption (and its passwords) is kept, and checks that the
//   result reads back before handing it out;
// - poppler's diagnostics go to the process log; the password never does.

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "pdfviewer/PdfCommandModel.h"
#include "pdfviewer/PdfControlTypes.h"
#include "pdfviewer/PdfDocumentBytes.h"
#include "pdfviewer/PdfPageView.h"
#include "pdfviewer/PdfPopplerLog.h"
#include "pdfviewer/PdfPrinting.h"
#include "pdfviewer/PdfSearchHits.h"
#include "pdfviewer/PdfSearchWorker.h"

class QAction;
class QActionGroup;
class QComboBox;
class QDockWidget;
class QIODevice;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QTimer;
class QToolBar;
class TPdfAttachmentsPane;
class TPdfBookmarksPane;
class TPdfCommentsPane;
class TPdfFieldsPane;
class TPdfLayersPane;
class TPdfLazyPane;
class TPdfSearchPane;
class TPdfThumbnailsPane;

namespace Poppler {
class Document;
}

class TPdfViewerControl : public QMainWindow, public IPdfViewerControl {
    Q_OBJECT
public:
    explicit TPdfViewerControl(QWidget* parent = nullptr);
    ~TPdfViewerControl() override;

    // --- The object model (IPdfViewerControl) -------------------------------------------------
    void DoVerb(const std::string& path, const std::string& verb, const TPdfValue& input, TPdfValue& output,
                int flags) override;
    void SetProperty(const std::string& path, const TPdfValue& value, int flags) override;
    TPdfValue GetProperty(const std::string& path, int flags) override;
    TPdfValue GetDocumentProperty(int documentId, const std::string& name, int flags) override;
    void SetDocumentProperty(int documentId, const std::string& name, const TPdfValue& value, int flags) override;
    int GetActiveDocument() override;
    void LoadSettings(const std::string& source) override;
    void SaveSettings(const std::string& destination) override;
    void CloseDocument(int flags) override;
    void SetAllowAccelerators(bool allow) override;
    bool GetAllowAccelerators() const override { return allowAccelerators_; }

    // --- Direct calls (the verbs use them) ----------------------------------------------------
    // Opens a document from its bytes; the password is tried as owner and as user password.
    // Returns the new document id; raises EPdfControlError (the open document stays) on failure.
    // A document prepared ahead from these very bytes with this password is taken as it is.
    int OpenDocument(const QByteArray& bytes, const QByteArray& password,
                     std::unique_ptr<TPdfPreparedDocument> prepared = nullptr);
    // The document with the user's changes, keeping its encryption; raises on failure.
    QByteArray SaveDocument(int documentId) const;
    // The markup path of every markup tool: adds the markup when its tool's command is Online
    // and the document allows comments; marks the document modified. Returns the markup's
    // unique name; raises EPdfControlError when refused.
    QString AddMarkup(const TPdfMarkup& markup);
    // Removes a comment (index into the page's annotations) when "Delete" is Online.
    bool DeleteAnnotation(int page, int index);
    // Form filling: true while the "FillForms" command is Online and the document's own
    // permissions allow filling in its form.
    bool CanFillForms() const;
    // A click on a form field of a page (page points): text fields get an editor in place,
    // check boxes toggle, radio buttons are chosen, combo and list boxes offer their choices;
    // push buttons and signatures are left alone. True when a field took the click.
    bool ClickFormField(int page, QPointF points);
    // The open editor of a text field (nullptr when none); its value is written on Enter or
    // when it loses the focus, Esc drops it.
    QLineEdit* FormFieldEditor() const { return fieldEditor_; }
    // True when the open document has an interactive form.
    bool HasForm() const;
    // A bar above the page with a note for the reader of this document (as viewers tell about a
    // form); the user may close it. An empty text hides it.
    void SetDocumentMessage(const QString& text);
    // The bar; nullptr until a note was first shown.
    QWidget* DocumentMessageBar() const { return messageBar_; }
    // Picks an entry of a combo or list box's menu (default: the menu at the field); nullptr
    // for none.
    using TChoicePicker = std::function<QAction*(QMenu& menu)>;
    void SetChoicePicker(TChoicePicker picker) { choicePicker_ = std::move(picker); }

    // The Print command: false when it is Offline, there is no printer (NoPrinter is
    // emitted) or printing failed; choosing no printer in the dialog is not a failure.
    bool Print();

    // --- Texts ------------------------------------------------------------------------------------
    // The text ids of the control's texts, by object name (actions, menus, bars, panes and the
    // controls on them) or by the name of a text the control puts together (status line, search
    // progress). Objects get their id as Tag, so the form translation by Tag covers them; the
    // control itself translates them into the language of its locale.
    void SetTextIds(const QHash<QString, int>& ids);
    // The language of the control's texts: from the locale id (International.LocaleID), where
    // 0 follows the program's language, 1031 is German, -1 English, 1036 French and 3082
    // Spanish.
    int LanguageId() const;
    // Puts in every text in the control's language; texts without an id or without a text in
    // that language keep what they show.
    void Retranslate();
    // A text by its name in the control's language; the given English text when there is none.
    QString Text(const QString& name, const QString& english) const;

    // --- Seams ------------------------------------------------------------------------------------
    void SetPrintTarget(std::shared_ptr<IPdfPrintTarget> target);
    // Asks the user for a text (notes, text boxes); false when cancelled.
    using TTextPrompt = std::function<bool(QWidget* parent, const QString& title, QString& text)>;
    void SetTextPrompt(TTextPrompt prompt);

    // --- For the window and tests ---------------------------------------------------------------
    TPdfCommandModel& Model() { return model_; }
    const TPdfCommandModel& Model() const { return model_; }
    Poppler::Document* Document() const { return document_.get(); }
    int DocumentId() const { return documentId_; }
    TPdfPageView* PageView() const { return view_; }
    // The actions of a command (several widgets may carry one command).
    QList<QAction*> Actions(const QString& command) const;
    QAction* Action(const QString& command) const;
    // A bar or pane widget by its object-model name ("File", "Bookmarks", ...; also
    // "Attachments"); nullptr for the names that have no widget of their own. A pane not made
    // yet is made now.
    QWidget* ViewItemWidget(const QString& name);
    QLineEdit* FindEdit() const { return findEdit_; }
    // The panes, made when first asked for.
    TPdfSearchPane* SearchPane();
    TPdfCommentsPane* CommentsPane();
    // True once the pane of that name was made (the panes are made when first needed).
    bool PaneBuilt(const QString& name) const;
    // Starts a find over the whole document in the background and returns at once. The find
    // starts at the current page and wraps round to the pages before it; hits arrive (and are
    // listed) in that order, and the first one from the current page on is brought into view as
    // soon as it is found. The same text with the same options again: a find that runs goes on,
    // one that was stopped goes on where it stopped (its hits stay), a finished one runs anew.
    // Another text stops a running find first.
    void StartFind(const QString& text, bool caseSensitive, bool wholeWords = false);
    // Find next (direction > 0) or previous with the find text: from the current hit while it is
    // on the page in view, else from the page in view (next: the first hit on it or after it;
    // previous: the last hit before it), in the document's order, wrapping round. A step over
    // pages not searched yet waits for them, and the running find searches them first.
    void FindStep(int direction);
    // Stops a running find; the hits found so far stay.
    void CancelFind();
    bool FindRunning() const;
    // A find step waits for pages still to be searched.
    bool FindStepWaiting() const { return pendingStep_.Direction != 0; }
    // Runs a find to its end (events are processed meanwhile); the number of hits.
    int RunFind(const QString& text, bool caseSensitive, bool wholeWords = false);
    const TPdfSearchHits& Hits() const { return hits_; }
    int CurrentHit() const { return currentHit_; }
    QWidget* FindProgress() const { return findProgress_; }

    // Poppler keeps what it has read of every page (links, annotations, some tens of KB a page)
    // for as long as the document lives. Once the view and the panes had it read
    // kPagesBeforeRenewal pages, the document is read anew from its bytes, unless it holds
    // changes (markups, form values) or an editor, menu or dialog is open: what is shown stays
    // as it is.
    static constexpr int kPagesBeforeRenewal = 300;
    // Reads the document anew now when nothing holds on to it; true when it did. (Once enough
    // pages were read, the control reads it on a thread of its own and swaps it in when ready.)
    bool RenewDocument();
    // Pages read since the document was last read, and how often it was read anew.
    int PagesReadSinceRenewal() const { return pagesReadCount_; }
    int Renewals() const { return renewals_; }

signals:
    void ModifiedChanged(bool modified);
    void DocumentOpened(int documentId);
    void DocumentClosed();
    // Print found no printer to print on (nothing was printed, no dialog shown).
    void NoPrinter();
    // A find ended (cancelled: stopped before the last page).
    void FindFinished(int hits, bool cancelled);

private:
    struct TBinding {
        int Command = -1;
        QPointer<QWidget> Widget;
    };

    QAction* AddCommandAction(const char* command, const QString& text, const QKeySequence& key,
                              std::function<void()> handler, bool needsDocument = true);
    QAction* AddToolAction(const char* command, const QString& text, TPdfTool tool,
                           TPdfMarkupKind markup = TPdfMarkupKind::Highlight);
    QMenu* AddCommandMenu(QMenu* parent, const char* command, const QString& title);
    void BindWidget(const char* command, QWidget* widget);
    void BuildActions();
    void BuildSelectionActions();
    void BuildToolActions();
    void BuildCommentActions();
    void BuildFindActions();
    void BuildNavigationActions();
    void BuildZoomActions();
    void BuildPaneActions();
    void BuildMenus();
    void BuildBars();
    // The panes are made when first needed (shown, or asked for): a start that shows none
    // makes none. Their places (dock widgets) are made together, in the order of their tabs;
    // each pane's contents on its own. What was set meanwhile (commands, settings, texts, the
    // document) is applied when the pane is made.
    void BuildPaneDocks();
    // The place of a pane by its name (any case), made with its contents; nullptr for a name
    // that is not a pane.
    QDockWidget* BuildPane(const QString& name);
    void BuildPaneContents(const QString& name, QDockWidget* dock);
    QDockWidget* AddPane(const QString& name, const QString& title);
    void ApplyPaneWidth();
    // The panes made so far that read the document.
    std::vector<TPdfLazyPane*> LazyPanes() const;
    void UpdateSearchPaneCommands();
    // Gives the objects made after the texts were set their text ids, in the control's language.
    void AdoptTexts(QObject* root);
    void TranslateObject(QObject* object, int language);

    void OnModelChange(const TPdfChange& change);
    void UpdateCommand(int command);
    void UpdateAllCommands();
    void ApplyViewItems();
    void BringPaneToFront(QDockWidget* dock);
    void ApplySettings();
    void UpdateStatus();
    bool Online(const char* command) const;
    bool CanUse(const char* command) const;

    void TogglePane(const char* name);
    void ToggleBar(const char* name);
    void SetZoomFactor(double factor);
    void ZoomBy(int direction);
    void JumpTo(int page, double topPoints = -1);
    void GoHistory(int direction);
    // The step waiting for pages still to be searched, tried again; false while it still waits.
    bool TryPendingStep();
    void GoToHit(int hit);
    void ResumeFind();
    // The progress of a running find; while it runs at most a few times a second unless forced.
    void UpdateFindProgress(bool force = true);
    void NotePageRead(int page);
    void ResetPagesRead();
    // Nothing holds on to the document: it may be read anew.
    bool MayRenewDocument() const;
    void SwapInDocument(std::unique_ptr<QIODevice> device, std::unique_ptr<Poppler::Document> document);
    void StartRenewal();
    void JoinRenewal();
    void CopySelection(int format);
    void SnapshotToClipboard(int page, const QRectF& rect);
    void OnMarkupGesture(TPdfMarkup markup);
    void OnErase(int page, const QVector<QPointF>& points);
    void OnAnnotationClicked(int page, int index);
    void DeleteSelected();
    void UndoMarkup();
    void EditSelectedAnnotation();
    void AddNoteCommand(bool toSelection);
    void ShowContextMenu(const QPoint& globalPos);
    void ChooseFallbackTool();
    void AfterDocumentChange(int page);
    void AttachPanes();
    void CommitFieldEditor(bool keep);
    // Puts the text field's editor over its field after the view moved, zoomed or turned.
    void PlaceFieldEditor();
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Ctrl+Shift with "+": Rotate Clockwise, before Qt's shortcuts see it (see the definition).
    bool RotateKeyFilter(QObject* watched, QEvent* event);
    void AfterFormChange(int page);
    // The page view below the document's message bar, as the central widget.
    QWidget* BuildCentralArea();
    void BuildMessageBar();
    void showEvent(QShowEvent* event) override;
    bool PromptText(const QString& title, QString& text);

    TPdfCommandModel model_;
    int observer_ = 0;
    // What poppler reads the document from (it outlives the document).
    std::unique_ptr<QIODevice> documentDevice_;
    std::unique_ptr<Poppler::Document> document_;
    int documentId_ = -1;
    QByteArray password_;
    TPopplerLogSecret secret_;

    TPdfPageView* view_ = nullptr;
    QHash<int, QList<QAction*>> actions_;
    std::vector<TBinding> bindings_;
    QHash<QAction*, bool> needsDocument_;
    QHash<QAction*, QList<QKeySequence>> shortcuts_;
    // A key press whose shortcut the control resolved itself (its key press is not typed).
    bool swallowKeyPress_ = false;
    QActionGroup* toolGroup_ = nullptr;
    QHash<QAction*, std::pair<TPdfTool, TPdfMarkupKind>> tools_;
    QHash<QString, QToolBar*> bars_;
    QHash<QString, QDockWidget*> panes_;
    bool attachmentsVisible_ = false;
    QPointer<QDockWidget> paneToFront_;
    bool panesAttached_ = false;

    // The text field being edited: page and field id.
    QPointer<QLineEdit> fieldEditor_;
    int fieldPage_ = -1;
    int fieldId_ = -1;
    QRectF fieldPoints_;     // the field on its page, in page points
    int fieldRotation_ = 0;  // the view's rotation when the editor opened
    bool fieldPageTurned_ = false;  // the field's page is turned a quarter (its own rotation)
    TChoicePicker choicePicker_;

    QHash<QString, int> textIds_;
    // The language the panes' rows were last put in.
    int rowsLanguage_ = -1;

    TPdfBookmarksPane* bookmarksPane_ = nullptr;
    TPdfThumbnailsPane* thumbnailsPane_ = nullptr;
    TPdfSearchPane* searchPane_ = nullptr;
    TPdfCommentsPane* commentsPane_ = nullptr;
    TPdfLayersPane* layersPane_ = nullptr;
    TPdfFieldsPane* fieldsPane_ = nullptr;
    TPdfAttachmentsPane* attachmentsPane_ = nullptr;

    QLineEdit* findEdit_ = nullptr;
    QComboBox* zoomCombo_ = nullptr;
    QLineEdit* pageEdit_ = nullptr;
    QWidget* messageBar_ = nullptr;
    QLabel* messageText_ = nullptr;
    QLabel* pageLabel_ = nullptr;
    QLabel* zoomLabel_ = nullptr;

    void OnSearchHits(int search, const TPdfSearchBatch& batch);
    void OnSearchFinished(int search, bool cancelled, int hitCount);
    bool FindOption(const char* command) const;

    // Find state.
    TPdfSearchWorker* search_ = nullptr;
    QByteArray bytes_;
    QString findText_;
    bool findCase_ = false;
    bool findWords_ = false;
    int findStartPage_ = 0;
    // The find stopped before its last page (it goes on when asked again).
    bool findStopped_ = false;
    QWidget* findProgress_ = nullptr;
    QProgressBar* findProgressBar_ = nullptr;
    QElapsedTimer findProgressShown_;
    QAction* cancelFind_ = nullptr;
    TPdfSearchHits hits_;
    int currentHit_ = -1;
    // A find step waiting for pages: its direction (0: none) and where it started, a hit or a page.
    struct TPendingStep {
        int Direction = 0;
        int FromHit = -1;
        int FromPage = -1;
    };
    TPendingStep pendingStep_;

    // Pages poppler read for the view and the panes since the document was (re)read.
    std::vector<bool> pagesRead_;
    int pagesReadCount_ = 0;
    int renewals_ = 0;
    QTimer* renewTimer_ = nullptr;
    // The document being read anew on a thread, for the document opened as number `renewFor_`.
    std::thread renewThread_;
    bool renewing_ = false;
    int opened_ = 0;

    // Navigation history (pages).
    std::vector<int> back_;
    std::vector<int> forward_;

    // Markups added in this session, newest last: page and unique name.
    std::vector<std::pair<int, QString>> undo_;

    // Gives freed memory back to the system once pictures were dropped and the user paused.
    QTimer* trimTimer_ = nullptr;

    bool allowAccelerators_ = true;
    std::shared_ptr<IPdfPrintTarget> printTarget_;
    TTextPrompt textPrompt_;
};
