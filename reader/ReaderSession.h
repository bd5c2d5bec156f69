#pragma once
// The reader's objects of one start: the settings object, the translation object, the project
// settings record and the open data file (its store) with the write permission. The viewer
// window owns one session; OpenDatabase fills it and installs the settings and translation
// objects as the process's (SetDrellIni, SetLang). Destroying the session closes the data file
// and uninstalls what it installed.

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "pdfviewer/PdfControlTypes.h"
#include "engine/ProjectStore.h"
#include "engine/clQrnConfig.h"
#include "shared/core/inidrell.h"
#include "shared/core/language.h"

class TReaderSession {
public:
    TReaderSession() = default;
    ~TReaderSession();
    TReaderSession(const TReaderSession&) = delete;
    TReaderSession& operator=(const TReaderSession&) = delete;

    std::unique_ptr<TDrellIni> Ini;
    std::unique_ptr<TLanguage> Language;
    std::unique_ptr<TQrnConfig> Config;
    TProjectStore Store;
    // True only when the data file was opened for writing (exclusively).
    bool WritePermission = false;
    // Set by a failed OpenDatabase when another program holds the data file open.
    bool DataFileInUse = false;

    // Closes the data file; safe to call when nothing is open.
    void CloseDataFile();
};

// OpenDatabase in its three steps, so that the middle one -- the data file itself: its key, the
// file and the settings record -- can run on another thread while the window is built:
//   PrepareSession       creates and installs the settings and translation objects and sets the
//                        message-box caption (the program's main thread);
//   OpenSessionDataFile  opens the data file and reads the settings record (any thread; uses
//                        only the session's settings object and fills its data file store,
//                        settings record and flags);
//   FinishSessionOpen    sets the settings' language (the main thread).
// Each logs its failure as OpenDatabase does and answers false.
bool PrepareSession(TReaderSession& session, const std::string& path);
bool OpenSessionDataFile(TReaderSession& session, const std::string& path, bool allowWrite);
bool FinishSessionOpen(TReaderSession& session, const std::string& path);

// OpenSessionDataFile on a thread of its own, followed on the same thread by a follow-up when
// the open succeeded (the reader reads the document's entry then and opens it ahead). The
// session's data file store, settings record and flags belong to the thread until Opened() has
// answered; the follow-up may still use the open data file after that (the engine takes the
// calls on one connection one at a time). Without a thread both run at once in Start.
class TDataFileOpening {
public:
    using TFollowUp = std::function<TPdfStream(TReaderSession&)>;

    TDataFileOpening() = default;
    // Waits for the thread's end.
    ~TDataFileOpening();
    TDataFileOpening(const TDataFileOpening&) = delete;
    TDataFileOpening& operator=(const TDataFileOpening&) = delete;

    // The session must have been prepared (PrepareSession) and must outlive this object.
    void Start(TReaderSession& session, const std::string& path, bool allowWrite, TFollowUp followUp);
    // Waits for the open; OpenSessionDataFile's answer (false when never started).
    bool Opened();
    // Whether the follow-up's result is still to be taken.
    bool FollowUpPending() const { return followUp_.valid(); }
    // Waits for the follow-up and takes its stream: nullptr without a follow-up, after a failed
    // open, when the follow-up failed or when it was taken already.
    TPdfStream TakeFollowUp();
    // Waits until the thread has ended.
    void Wait();

private:
    std::thread thread_;
    std::future<bool> opened_;
    std::future<TPdfStream> followUp_;
    bool openedResult_ = false;
};

// Opens the data file for the reader: read-only and shared, or -- with allowWrite, a folder
// that takes a new file and a data file that opens for update -- exclusively with write
// permission. A read-only attribute of the data file is cleared in both cases. Creates the
// settings and translation objects first (also when the open then fails) and sets the
// language: the settings' language, English when it is Auto. Once the file is open, the
// compacted copy an ended reader's write-back left beside it is removed. False when the file
// cannot be opened (logged; the caller shows the message).
bool OpenDatabase(TReaderSession& session, const std::string& path, bool allowWrite);

// Whether another process holds the data file open (a lock of the database engine on it).
bool IsDataFileInUse(const std::string& path);

// The language the reader uses for a settings language: English (20000) for Auto (0).
int ReaderLanguageId(int settingsLanguage);
