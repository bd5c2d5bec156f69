/*
 * Runs the reader's main window from command line to exit, in steps driven by the constructor, the
 * first show event and the close events. The constructor starts opening the data file on a thread,
 * builds the controls and then takes the result; the first show loads the document and applies the
 * project's rules to the viewer. Closing is a question that may be asked twice: the first close
 * can start the save thread and be refused, and the message posted when saving ends closes the
 * window again. The session, with its data file and configuration, is shared by the opening
 * thread, the window and the save thread, so both threads must end before the data file closes.
 * The flags for start, load and close decide which of these steps still have work to do.
 */
#include "reader/moskPDFviewerFrm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <stdexcept>

#include "pdfviewer/PDFViewerHelper.h"
#include "pdfviewer/PdfDocumentBytes.h"
#include "pdfviewer/PdfMemoryStream.h"
#include "pdfviewer/PdfCommandIcons.h"
#include "pdfviewer/PdfViewerControl.h"
#include "reader/PdfViewerTexts.h"
#include "reader/ReaderMessages.h"
#include "shared/core/ZyCommandLine.h"
#include "shared/core/ZyLog.h"
#include "platform/ZyOsInfo.h"
#include "platform/ZyUserInfo.h"
#include "shared/core/Zymsg.h"
#include "reader/clSavePDFThread.h"
#include "shared/gui/languageForms.h"
#include "reader/progressSaveGifFrm.h"
#include "texts/ReaderTextIds.h"

namespace {

// Stands in for the exception in a catch (...) block, where there is no object to hand to
// ErrorWithException.
struct TUnknownError : std::runtime_error {
    TUnknownError() : std::runtime_error("unknown error") {}
};

// Width of the panel with the Save button.
constexpr int kPanelWidth = 34;
// Fits the panel exactly: 32 for the button plus a layout margin of 1 on the left and on the right
// gives the panel width of 34. Change one and the other must follow.
constexpr int kSaveButtonSize = 32;

// Works byte by byte on its own copy of the text. The parameter is unsigned char because tolower
// is undefined for negative values, which a plain char may hold for bytes above 127.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// A text of the reader's table in the current language. Start-up may fail before the
// translation object exists; the English text stands in then, so no box is ever empty.
std::string ReaderText(int textId) {
    std::string text = GetLang().GetText(textId);
    if (text.empty()) text = TLanguage("en", &ReaderTextTable()).GetText(textId);
    return text;
}

// Shared by a failed start and a document that cannot be shown: the user reads the same text in
// both cases, and the cause stands only in the log.
void ShowOpenFailure() { ShowErrorBoxCaption(ReaderText(TextId(1988)), kReaderTitle); }

// The data file is held by another program (a reader writing to it, for example).
void ShowInUseFailure(const std::string& path) {
    std::string text = ReaderText(TextId(1531));
    // Only the first marker is replaced, and the inserted path is not searched again. With the
    // path /data/a the marker becomes "/data/a" including the quotes; a translation without the
    // marker is shown unchanged.
    const std::size_t at = text.find("$1");
    if (at != std::string::npos) text.replace(at, 2, "\"" + path + "\"");
    ShowErrorBoxCaption(text, kReaderTitle);
}

// Print found no printer installed.
void ShowNoPrinter() { ShowErrorBoxCaption(ReaderText(TextId(500)), kReaderTitle); }

void ShowSaveFailure() { ShowErrorBoxCaption(ReaderText(TextId(1981)), ReaderText(TextId(1982))); }

}  // namespace

// Runs to its end even when the start fails, so the control pointers are set in either case and
// the caller learns of the failure from StartFailed().
TFormMoskPDFViewer::TFormMoskPDFViewer(const TStrings& arguments, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FormMoskPDFViewer"));
    setWindowTitle(QStringLiteral("PDF Viewer"));
    resize(kViewerDesignWidth, kViewerDesignHeight);

    // The data file opens (and the document's entry is read and opened ahead) on a thread of its
    // own while the window is built.
    FormCreate(arguments);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    AdvPanelPrint = new QFrame(this);
    AdvPanelPrint->setObjectName(QStringLiteral("AdvPanelPrint"));
    AdvPanelPrint->setFixedWidth(kPanelWidth);
    auto* panelLayout = new QVBoxLayout(AdvPanelPrint);
    panelLayout->setContentsMargins(1, 1, 1, 1);
    BitBtnSave = new QPushButton(AdvPanelPrint);
    BitBtnSave->setObjectName(QStringLiteral("BitBtnSave"));
    BitBtnSave->setFixedSize(kSaveButtonSize, kSaveButtonSize);
    // The viewer's icon theme is settled before the first icon of the process is asked for. The
    // button gets its picture when it is shown (projects that keep no changes never show it).
    PreparePdfIconTheme();
    BitBtnSave->setIconSize(QSize(24, 24));
    panelLayout->addWidget(BitBtnSave);
    panelLayout->addStretch(1);
    // With this window as the context object, Qt drops the connection when the window is
    // destroyed.
    connect(BitBtnSave, &QPushButton::clicked, this, [this] { BitBtnSaveClick(); });

    CoPDFXCview = new TPdfViewerControl(this);
    CoPDFXCview->setObjectName(QStringLiteral("CoPDFXCview"));
    connect(CoPDFXCview, &TPdfViewerControl::NoPrinter, this, [] { ShowNoPrinter(); });
    // Comes after the control is built so that opening the data file and building the control
    // overlap. The text ids are set after it because the session's settings choose the language.
    FinishFormCreate();
    // In the language the data file's settings chose.
    CoPDFXCview->SetTextIds(PdfViewerTextIds());

    // The viewer has the only stretch factor, so it takes all the remaining width, and the full
    // width once ApplyControlSettings hides the panel.
    layout->addWidget(AdvPanelPrint);
    layout->addWidget(CoPDFXCview, 1);
}

// Covers a window destroyed without FormClose having run; after FormClose the thread pointer is
// empty already and the reset does nothing. Exceptions are swallowed because one that leaves a
// destructor ends the program.
TFormMoskPDFViewer::~TFormMoskPDFViewer() {
    // The thread posts to this window and uses the session's data file: it must end first.
    try {
        saveThread_.reset();
    } catch (...) {
    }
    // The progress window is a child of this window. Deleting it here takes it off the parent's
    // list of children, so it is not deleted a second time there, and the QPointer is null if it
    // has gone already.
    if (progress_) delete progress_.data();
}

// ---------------------------------------------------------------------------------------------
// Start-up

void TFormMoskPDFViewer::FormCreate(const TStrings& arguments) {
    progress_ = nullptr;
    saveThread_.reset();
    closing_ = false;
    saveRequested_ = false;
    documentLoaded_ = false;
    dataFileOpened_ = false;
    try {
        dataFilePath_ = GetSwitchValue(arguments, "DB", "");
        // Element 0 is the program itself. A missing argument does not stop the start;
        // ShowDocument reports it later, when it finds the name empty.
        documentArgument_ = arguments.size() > 1 ? arguments[1] : std::string();
        // One cleaned name serves reading and writing back, so an edit never lands under a
        // second name.
        extractMode_ = HasSwitch(arguments, "extract");
        entryName_ = CleanEntryName(extractMode_ ? documentArgument_ : GetSwitchValue(arguments, "name", ""));
        // This part runs before the thread starts, so a refusal here leaves nothing to wait for.
        if (!PrepareSession(session_, dataFilePath_)) {
            FailStart();
            return;
        }
        // Stays empty without the extract switch, as the document then comes from a file of its
        // own and nothing has to be read ahead.
        TDataFileOpening::TFollowUp readEntry;
        if (extractMode_) {
            // The entry name is copied into the lambda and the session comes in as a parameter, so
            // the work on the other thread does not touch the window's members.
            readEntry = [entry = entryName_](TReaderSession& session) {
                TPdfStream stream = ReadEntryToStream(&session.Store, entry);
                // The document is opened ahead here too; the viewer takes it when it opens the
                // stream with the same password, else it opens the bytes itself as always.
                if (auto* memory = dynamic_cast<TPdfMemoryStream*>(stream.get())) {
                    // Opening ahead only saves time. A failure is logged and the stream is still
                    // returned, so the viewer can open the bytes itself and report a real error
                    // then.
                    try {
                        memory->SetPreparedDocument(PreparePdfDocument(
                            memory->Bytes(), QByteArray::fromStdString(session.Config->PDFOwnerPassword)));
                    } catch (const std::exception& e) {
                        GetLog().ErrorWithException("The document could not be opened ahead", e);
                    }
                }
                return stream;
            };
        }
        // From here until FinishFormCreate asks for the result, the constructor leaves session_
        // alone, because the opening thread works with it. Keep it that way when adding code
        // between the two calls.
        opening_.Start(session_, dataFilePath_, HasSwitch(arguments, "allowwrite"), std::move(readEntry));
    } catch (const std::exception& e) {
        GetLog().Error(std::string("Error starting Mosk PDF Viewer: ") + e.what());
        ShowOpenFailure();
        // Makes FinishFormCreate return at once, so the user gets one message box and not two.
        startFailed_ = true;
    } catch (...) {
        GetLog().Error("Error starting Mosk PDF Viewer: unknown error");
        ShowOpenFailure();
        startFailed_ = true;
    }
}

// Reports the failure and marks it, but neither throws nor closes; each caller has to return right
// after it.
void TFormMoskPDFViewer::FailStart() {
    GetLog().Error("Could not open the data file " + dataFilePath_ + ", the reader ends.");
    if (session_.DataFileInUse) {
        ShowInUseFailure(dataFilePath_);
    } else {
        ShowOpenFailure();
    }
    startFailed_ = true;
}

void TFormMoskPDFViewer::FinishFormCreate() {
    if (startFailed_) return;
    try {
        // The order matters: the session is finished only when the open succeeded, since the
        // second call is skipped when the first gives false.
        if (!opening_.Opened() || !FinishSessionOpen(session_, dataFilePath_)) {
            FailStart();
            return;
        }
        // Set only after both steps succeeded. ShowDocument, FormCloseQuery and FormClose rely on
        // it before they use the configuration or close the data file.
        dataFileOpened_ = true;

        // Asking the system for these costs the start some milliseconds: only for a log that is kept.
        if (GetLog().GetEnabled()) {
            const std::string os = OperatingSystemName();
            GetLog().Info("Operating system: " + (os.empty() ? std::string("<could not be determined>") : os));
            GetLog().Info("User " + Lower(CurrentUserName()) + " works on " + ComputerName());
        }
        GetLog().Debug("Entry name is \"" + entryName_ + "\"");

        ApplyWindowSize();

        // The window title is also what the desktop shows for the program.
        setWindowTitle(QString::fromStdString(session_.Config->StartFile));

        ApplyIcon();
    } catch (const std::exception& e) {
        GetLog().Error(std::string("Error starting Mosk PDF Viewer: ") + e.what());
        ShowOpenFailure();
        startFailed_ = true;
    } catch (...) {
        GetLog().Error("Error starting Mosk PDF Viewer: unknown error");
        ShowOpenFailure();
        startFailed_ = true;
    }
}

// Called from the constructor, before the window is visible. Changing a window flag hides a window
// that is already shown, so a later call would need a new show().
void TFormMoskPDFViewer::ApplyWindowSize() {
    const TQrnConfig& config = *session_.Config;
    switch (config.PlayerSizeType) {
        case 0: {
            GetLog().Debug("Setting fullscreen...");
            setWindowFlag(Qt::FramelessWindowHint, true);
            // The available geometry leaves out areas such as a task bar. Without a primary screen
            // the size stays as it was and only the maximized state applies.
            if (QScreen* screen = QGuiApplication::primaryScreen()) setGeometry(screen->availableGeometry());
            setWindowState(Qt::WindowMaximized);
            break;
        }
        case 1:
            GetLog().Debug("Setting maximized...");
            setWindowState(Qt::WindowMaximized);
            break;
        case 3:
            // Both values must be positive, or neither is used: 1024 by 0 gives the design size of
            // 850 by 598, not 1024 by 598.
            if (config.PlayerWidth > 0 && config.PlayerHeight > 0)
                resize(config.PlayerWidth, config.PlayerHeight);
            else
                resize(kViewerDesignWidth, kViewerDesignHeight);
            break;
        default:
            // "Start with default size": a normal window at the design size (a minimised reader
            // would look as if it had not started).
            GetLog().Debug("Setting default size...");
            setWindowState(Qt::WindowNoState);
            resize(kViewerDesignWidth, kViewerDesignHeight);
            break;
    }
}

// An icon is not worth ending the program for: the exceptions thrown here are caught below,
// logged, and the window keeps the icon it had.
void TFormMoskPDFViewer::ApplyIcon() {
    if (!session_.Config->UseCustomIcon) {
        GetLog().Debug("No external icon.");
        return;
    }
    try {
        TPictureBytes bytes;
        session_.Store.Image(kIconImageRow).Read(bytes, TPictureForm::Icon);
        if (bytes.empty()) throw std::runtime_error("the data file holds no icon");
        QImage image;
        if (!image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size())))
            throw std::runtime_error("the icon cannot be read");
        GetLog().Debug("setting icon...");
        const QIcon icon(QPixmap::fromImage(image));
        setWindowIcon(icon);
        QApplication::setWindowIcon(icon);
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Error while setting icon ", e);
    }
}

// ---------------------------------------------------------------------------------------------
// Showing the document

bool TFormMoskPDFViewer::ChangesAllowed() const {
    // The configuration pointer is tested first, so the question may be asked before a session is
    // open and then gives false. Afterwards both the project's wish to keep changes and the right
    // to write are needed.
    return session_.Config && session_.Config->SavePDFChanges && session_.WritePermission;
}

// Qt sends show events again, for example after the window was hidden, so shown_ limits the work
// to the first one. It is set before the work starts, which also covers a show event arriving
// while a message box is open.
void TFormMoskPDFViewer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shown_) return;
    shown_ = true;
    Translate();
    ShowDocument();
    // Posted and not called directly, so the window is raised from the event queue once this show
    // event has been handled.
    QCoreApplication::postEvent(this, new TReaderMessageEvent(kWmBringToFront, 0));
}

void TFormMoskPDFViewer::Translate() { TranslateForm(this); }

void TFormMoskPDFViewer::ShowDocument() {
    if (!dataFileOpened_) {
        GetLog().Warn("No data file is open, no document to show.");
        return;
    }
    try {
        const TQrnConfig& config = *session_.Config;
        flags_ = CommandFlagsFromConfig(config);
        if (documentArgument_.empty()) throw std::runtime_error("No file to open");
        GetLog().Debug("Open file " + documentArgument_);

        int documentId = -1;
        if (extractMode_) {
            GetLog().Debug("extracting file now...");
            // The result read ahead can be taken while it is pending. Otherwise, as on a further
            // direct call of ShowDocument, the entry is read here on the window's own thread.
            documentStream_ = opening_.FollowUpPending() ? opening_.TakeFollowUp()
                                                         : ReadEntryToStream(&session_.Store, entryName_);
            if (!documentStream_) throw std::runtime_error("extracting file failed!");
            documentId = TPDFViewerHelper::OpenFromStream(CoPDFXCview, documentStream_, config.PDFOwnerPassword);
        } else {
            GetLog().Debug("compatiblility mode, open already extracted file...");
            documentId = TPDFViewerHelper::OpenFromFile(CoPDFXCview, documentArgument_, config.PDFOwnerPassword,
                                                        documentStream_);
            if (!documentStream_) throw std::runtime_error("Stream not opened!");
        }
        // Set before the settings are applied: if one of the steps below throws, FormClose still
        // closes the document that is open by now.
        documentLoaded_ = true;
        GetLog().Debug("finished loading pdf file...");
        TPDFViewerHelper::ActiveDocumentId = documentId;

        TPDFViewerHelper::SetLocale(CoPDFXCview, 0);
        GetLog().Debug("Loading settings from registry...");
        // The stored settings go in first and the project's rules after them, so
        // ApplyControlSettings has the last word on commands and bars.
        TPDFViewerHelper::LoadSettings(CoPDFXCview);

        ApplyControlSettings();
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Fatal error, PDF Document can not be opened.", e);
        documentFailed_ = true;
        ShowOpenFailure();
        // Queued because this code may still be running inside the first show event; the window
        // closes after that has returned.
        PostClose();
    } catch (...) {
        GetLog().ErrorWithException("Fatal error, PDF Document can not be opened.", TUnknownError());
        documentFailed_ = true;
        ShowOpenFailure();
        PostClose();
    }
}

void TFormMoskPDFViewer::ApplyControlSettings() {
    const TQrnConfig& config = *session_.Config;
    if (config.SavePDFChanges) {
        if (BitBtnSave->icon().isNull()) BitBtnSave->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
        BitBtnSave->setToolTip(QString::fromStdString(GetLang().GetText(ReaderText::SaveAndExit)));
        BitBtnSave->setEnabled(true);
        BitBtnSave->show();
        AdvPanelPrint->setFixedWidth(kPanelWidth);
        AdvPanelPrint->show();
    } else {
        // The width is set to 0 as well as hiding the panel; the other branch therefore has to
        // restore it.
        BitBtnSave->setEnabled(false);
        BitBtnSave->hide();
        AdvPanelPrint->setFixedWidth(0);
        AdvPanelPrint->hide();
    }

    // With changes wanted and write permission, changes is true and refused false; wanted without
    // permission gives false and true; not wanted gives false for both. The last case is kept
    // apart because form filling may stay possible there, with a note that nothing is kept.
    const bool changes = ChangesAllowed();
    GetLog().Debug(changes ? "Allow PDF changes..." : "NOT Allow PDF changes...");
    // Changes the project wants kept but this data file cannot take: nothing may be changed.
    const bool refused = config.SavePDFChanges && !session_.WritePermission;
    if (refused && flags_.FormFilling) GetLog().Info("Form filling is off: the data file is opened read-only.");
    for (const TCommandStateStep& step :
         CommandStateSteps(flags_, config.SnapShotTool, config.EnableOtherPanes, changes, refused)) {
        // Steps with a number address the command by its path through a property; those with
        // number 0 go by name.
        if (step.Number != 0)
            TPDFViewerHelper::SetProperty(CoPDFXCview, step.Online ? "Online" : "Offline", step.Path());
        else
            TPDFViewerHelper::SetCommandState(CoPDFXCview, step.Online, step.Name);
    }
    for (const TViewItemStep& step : ChangeBarSteps(changes))
        TPDFViewerHelper::SetViewItemVisible(CoPDFXCview, step.Visible, step.Name);
    for (const TViewItemStep& step : ViewItemSteps(flags_))
        TPDFViewerHelper::SetViewItemVisible(CoPDFXCview, step.Visible, step.Name);

    CoPDFXCview->SetAllowAccelerators(true);
    GetLog().Debug(SettingsLine(flags_));
    ShowFormNote(refused);
}

// A form whose entries cannot be kept says so before the user types anything.
void TFormMoskPDFViewer::ShowFormNote(bool changesRefused) {
    // Says nothing when the project has form filling off or the document has no form, as there is
    // nothing the user could lose.
    if (!flags_.FormFilling || !CoPDFXCview->HasForm()) return;
    if (changesRefused)
        CoPDFXCview->SetDocumentMessage(QString::fromStdString(GetLang().GetText(ReaderText::FormReadOnlyMedium)));
    else if (!session_.Config->SavePDFChanges && CoPDFXCview->CanFillForms())
        CoPDFXCview->SetDocumentMessage(QString::fromStdString(GetLang().GetText(ReaderText::FormEntriesNotKept)));
}

// ---------------------------------------------------------------------------------------------
// Closing and saving

void TFormMoskPDFViewer::BitBtnSaveClick() {
    // Clicking the button is the answer to the save question, so FormCloseQuery does not ask it
    // again.
    saveRequested_ = true;
    PostClose();
}

// Callers may be inside an event handler of this window, so close() runs after they return. Qt
// discards the queued call if the window is destroyed first.
void TFormMoskPDFViewer::PostClose() {
    QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
}

// Gives false only while a save is running. For example, the user edits, closes and answers Yes:
// the first call starts the thread and refuses the close, then the message for the finished save
// brings a second call, which finds saveThread_ set, skips the question and lets GetFinished()
// decide. A save that fails is reported but does not hold the window open.
bool TFormMoskPDFViewer::FormCloseQuery() {
    bool canClose = true;
    try {
        if (dataFileOpened_ && documentLoaded_) {
            if (!session_.Config->SavePDFChanges) {
                GetLog().Debug("No need to save back PDF...");
            } else if (!session_.WritePermission) {
                GetLog().Warn("PDF cannot be saved because of missing write rights...");
            } else if (!TPDFViewerHelper::IsModified(CoPDFXCview)) {
                GetLog().Debug("no changes on pdf...");
            } else {
                bool save = true;
                if (!saveThread_ && !saveRequested_) {
                    save = AskQuestionBoxCaption(GetLang().GetText(ReaderText::SavePdfChangesQuestion),
                                                 GetLang().GetText(ReaderText::SaveChangesCaption)) == MsgBox::IdYes;
                    if (!save) GetLog().Debug("User does not want to save");
                }
                if (save) {
                    GetLog().Debug("Saving PDF back to Qrf...");
                    if (saveThread_) {
                        GetLog().Debug("Save thread is running already...");
                        // A close request that arrives during the save is refused here without
                        // starting a second thread. The result is looked at only once the thread
                        // has finished.
                        canClose = saveThread_->GetFinished();
                        if (canClose && !saveThread_->GetResult()) ShowSaveFailure();
                    } else {
                        try {
                            GetLog().Debug("Starting save thread...");
                            // The document goes into memory first, on this thread, because the
                            // viewer control belongs to it; only the write into the data file is
                            // left to the save thread.
                            TPdfStream stream = saveStreamFactory_
                                                    ? saveStreamFactory_()
                                                    : std::make_shared<std::stringstream>(
                                                          std::ios::in | std::ios::out | std::ios::binary);
                            if (!stream) {
                                GetLog().Error("Strem is NIL!");
                                ShowSaveFailure();
                            } else if (TPDFViewerHelper::SaveDocumentToStream(CoPDFXCview, stream)) {
                                try {
                                    // The stream already holds the document as it was saved, so
                                    // anything typed from now on would not reach the data file. A
                                    // failure to disable the controls is logged and the save goes
                                    // on.
                                    CoPDFXCview->setEnabled(false);
                                    BitBtnSave->setEnabled(false);
                                } catch (const std::exception& e) {
                                    GetLog().ErrorWithException("Error  while disabling pdf component", e);
                                }
                                // The thread gets the stream by move and reports through messages
                                // posted to this window, which arrive in customEvent. It works on
                                // the session's store, so the store must stay open until the
                                // thread has ended.
                                saveThread_ = std::make_unique<TSavePDFThread>(PostToObject(this), std::move(stream),
                                                                               entryName_, dataFilePath_,
                                                                               session_.Store);
                                canClose = false;
                            } else {
                                stream.reset();
                                GetLog().Error("Failed to save PDF into stream.");
                                // The edits are lost when the window closes: the user is told.
                                ShowSaveFailure();
                            }
                        } catch (const std::exception& e) {
                            GetLog().ErrorWithException("Error while saving document", e);
                            ShowSaveFailure();
                        }
                    }
                }
            }
        } else {
            GetLog().Warn("On Closing: program was not initialized correctly before!");
        }
        GetLog().Debug(std::string("CanClose: ") + (canClose ? "true" : "false"));
    } catch (const std::exception& e) {
        // canClose keeps the value it had, which is true unless a save was started or is still
        // running, so an error before that does not trap the user in the window.
        GetLog().ErrorWithException("Error in FormCloseQuery", e);
    } catch (...) {
        GetLog().ErrorWithException("Error in FormCloseQuery", TUnknownError());
    }
    return canClose;
}

// The order is the point: settings while the document is still open, then the document, then the
// threads, then the data file they use, and the log last because the earlier steps write to it.
void TFormMoskPDFViewer::FormClose() {
    if (closing_) return;
    closing_ = true;
    if (documentLoaded_) {
        try {
            GetLog().Debug("Saving settings to registry...");
            TPDFViewerHelper::SaveSettings(CoPDFXCview);
            GetLog().Debug("Closing Document...");
            // Whether to keep the edits was settled before this point, so the mark is cleared
            // before the document is closed.
            TPDFViewerHelper::SetModified(CoPDFXCview, false);
            CoPDFXCview->CloseDocument(0);
            TPDFViewerHelper::ActiveDocumentId = -1;
        } catch (const std::exception& e) {
            GetLog().ErrorWithException("Error closing document", e);
        }
    }
    try {
        // Must come before CloseDatabase, since the save thread was given the same store.
        saveThread_.reset();
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Error while closing save thread.", e);
    }
    // Delivers messages still queued for this window. A close request among them reaches
    // closeEvent, which accepts it at once because closing_ is set, so nothing runs twice.
    QCoreApplication::processEvents();
    // A read of the entry that nobody took ends before its data file closes.
    opening_.Wait();
    if (dataFileOpened_) {
        CloseDatabase(session_.Store);
        // ChangesAllowed() gives false from here on, in line with the closed data file.
        session_.WritePermission = false;
    }
    closed_ = true;
    if (logToEnd_ != nullptr) logToEnd_->EndLogging();
}

void TFormMoskPDFViewer::closeEvent(QCloseEvent* event) {
    if (closing_) {
        event->accept();
        return;
    }
    // An ignored event leaves the window open; the close comes back through PostClose when the
    // save ends.
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

// ---------------------------------------------------------------------------------------------
// Progress window and window messages

void TFormMoskPDFViewer::StartProgress() {
    try {
        // A progress window that is still there is reused, so repeated show messages do not stack
        // up windows.
        if (!progress_) progress_ = new TFormProgressSaveGif(this);
        // LabelSave carries text 1987 as its Tag.
        TranslateForm(progress_);
        progress_->SetAnimationActive(true);
        progress_->show();
        // Lets the new window paint before control returns to the caller.
        QCoreApplication::processEvents();
    } catch (const std::exception& e) {
        if (progress_) {
            progress_->close();
            // Removes a half-prepared window. Deleting it sets the QPointer to null, so the next
            // StartProgress creates a fresh one.
            delete progress_.data();
        }
        GetLog().ErrorWithException("Exception in StartProgress", e);
    }
}

// May be called with no progress window open; it then only processes waiting events.
void TFormMoskPDFViewer::StopProgress() {
    try {
        if (progress_) {
            progress_->close();
            delete progress_.data();
        }
        QCoreApplication::processEvents();
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Exception in StopProgress", e);
    }
}

void TFormMoskPDFViewer::BringToFront() {
    raise();
    activateWindow();
    repaint();
}

// The save thread's messages are handled here on the window's own thread, which is what allows
// them to touch widgets.
void TFormMoskPDFViewer::customEvent(QEvent* event) {
    if (event->type() == ReaderEventType(kWmBringToFront)) {
        BringToFront();
    } else if (event->type() == ReaderEventType(kWmSaveFinished)) {
        GetLog().Debug("Saving finished. Sending WM_CLOSE...");
        PostClose();
    } else if (event->type() == ReaderEventType(kWmSaveProgress)) {
        // The cast relies on the type test above: events of this type must be posted as
        // TReaderMessageEvent. A WParam other than show or hide is ignored.
        const auto* message = static_cast<TReaderMessageEvent*>(event);
        if (message->WParam == kSaveProgressShow)
            StartProgress();
        else if (message->WParam == kSaveProgressHide)
            StopProgress();
    } else {
        QWidget::customEvent(event);
    }
}
