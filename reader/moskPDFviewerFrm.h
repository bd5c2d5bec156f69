#pragma once
// TFormMoskPDFViewer: the reader's main window. It reads the command line, opens the data file
// (ReaderSession.h), shows the document named there in the PDF viewer control with the
// commands, bars and panes the project allows, and on closing hands an edited document to the
// save thread (clSavePDFThread.h).
//
// Start-up (FormCreate) runs in the constructor. When it fails the user has seen text 1988 and
// StartFailed() is true: the program ends without showing the window. A document that cannot
// be shown also ends the program (the window closes itself); Failed() then says so, and the
// program's exit code is not 0.
//
// Command line (a copy of the program's arguments taken before QApplication saw them):
//   first argument   with "-extract": the entry name of the PDF in the data file; otherwise the
//                    path of a PDF file extracted already
//   -DB <file>       the data file
//   -allowwrite      the data file may be opened for writing
//   -extract         the PDF is read from the data file
//   -name <entry>    without "-extract": the entry an edited document is written back to
// Switches compare case-sensitively; a switch's value is the next argument, the last one wins.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "pdfviewer/PdfControlTypes.h"
#include "reader/ReaderSession.h"
#include "platform/ZyTypes.h"
#include "reader/moskPDFviewerFrmCommands.h"
#include "reader/progressSaveGifFrm.h"

class QFrame;
class QPushButton;
class TLog;
class TPdfViewerControl;
class TSavePDFThread;

// The reader's title: application title and message-box caption of its start-up errors.
constexpr const char* kReaderTitle = "Pellorin";
// The window's design size (client area).
constexpr int kViewerDesignWidth = 850;
constexpr int kViewerDesignHeight = 598;

class TFormMoskPDFViewer : public QWidget {
    Q_OBJECT
public:
    explicit TFormMoskPDFViewer(const TStrings& arguments, QWidget* parent = nullptr);
    ~TFormMoskPDFViewer() override;

    // The log that FormClose ends (the program's own); none in tests.
    void SetLogToEnd(TLog* log) { logToEnd_ = log; }
    // Makes the memory stream the edited document is saved into before the write-back (a new
    // in-memory stream by default; tests put a failing device here). nullptr restores the default.
    using TStreamFactory = std::function<TPdfStream()>;
    void SetSaveStreamFactory(TStreamFactory factory) { saveStreamFactory_ = std::move(factory); }

    bool StartFailed() const { return startFailed_; }
    // The document could not be opened or shown (start-up included).
    bool Failed() const { return startFailed_ || documentFailed_; }

    // FormShow's work, also callable directly: ShowDocument.
    void ShowDocument();
    // Save requested, then the window closes (which saves).
    void BitBtnSaveClick();
    // May the window close now? Starts the save thread when the document must be saved.
    bool FormCloseQuery();
    // Runs once: saves the control's settings, closes the document, waits for the save thread,
    // closes the data file and ends the log.
    void FormClose();
    void StartProgress();
    void StopProgress();
    // Form translation by Tag in the current language (also run when the window is shown).
    void Translate();

    // State for the program and tests.
    const std::string& DataFilePath() const { return dataFilePath_; }
    const std::string& DocumentArgument() const { return documentArgument_; }
    const std::string& EntryName() const { return entryName_; }
    bool ExtractMode() const { return extractMode_; }
    bool DataFileOpened() const { return dataFileOpened_; }
    bool DocumentLoaded() const { return documentLoaded_; }
    bool Closed() const { return closed_; }
    bool SaveRequested() const { return saveRequested_; }
    bool ChangesAllowed() const;
    const TViewerCommandFlags& CommandFlags() const { return flags_; }
    TReaderSession& Session() { return session_; }
    TSavePDFThread* SaveThread() const { return saveThread_.get(); }
    TFormProgressSaveGif* ProgressWindow() const { return progress_; }

    // Controls, named as in the form (objectName).
    TPdfViewerControl* CoPDFXCview = nullptr;
    QFrame* AdvPanelPrint = nullptr;
    QPushButton* BitBtnSave = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void customEvent(QEvent* event) override;

private:
    // FormCreate runs in two parts: the first starts the open of the data file, the second --
    // once the viewer control is built -- takes its result and sets the window up.
    void FormCreate(const TStrings& arguments);
    void FinishFormCreate();
    void FailStart();
    void ApplyWindowSize();
    void ApplyIcon();
    void ApplyControlSettings();
    void ShowFormNote(bool changesRefused);
    // WM_CLOSE: the close request runs from the event queue.
    void PostClose();
    void BringToFront();

    TReaderSession session_;
    TLog* logToEnd_ = nullptr;
    TStreamFactory saveStreamFactory_;

    std::string dataFilePath_;
    std::string documentArgument_;
    std::string entryName_;
    bool extractMode_ = false;
    bool dataFileOpened_ = false;
    bool documentLoaded_ = false;
    bool startFailed_ = false;
    bool documentFailed_ = false;
    bool shown_ = false;
    bool closing_ = false;
    bool closed_ = false;
    bool saveRequested_ = false;

    TViewerCommandFlags flags_;
    // The document's stream, held for the life of the window.
    TPdfStream documentStream_;
    // The data file opened while the viewer control is built, and in extract mode the entry read
    // and opened ahead right after; the entry is taken when the window is first shown, and the
    // thread ends before the data file closes.
    TDataFileOpening opening_;
    std::unique_ptr<TSavePDFThread> saveThread_;
    QPointer<TFormProgressSaveGif> progress_;
};
