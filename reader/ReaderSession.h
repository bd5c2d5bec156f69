#pragma once
// The reader's objects of one start: the settings object, the translation object, the project
// settings record and the open data file (its store) with the write permission. The viewer window owns one session; OpenDatabase fills it and installs the
// settings and translation objects as the process's (SetDrellIni, SetLang). Destroying the
// session closes the data file and uninstalls what it installed.

#include <memory>
#include <string>

#include "ProjectStore.h"
#include "clQrnConfig.h"
#include "inidrell.h"
#include "language.h"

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

// Opens the data file for the reader: read-only and shared, or -- with allowWrite, a folder
// that takes a new file and a data file that opens for update -- exclusively with write
// permission. A read-only attribute of the data file is cleared in both cases. Creates the
// settings and translation objects first (also when the open then fails) and sets the
// language: the settings' language, English when it is Auto. False when the file cannot be
// opened (logged; the caller shows the message).
bool OpenDatabase(TReaderSession& session, const std::string& path, bool allowWrite);

// Whether another process holds the data file open (a lock of the database engine on it).
bool IsDataFileInUse(const std::string& path);

// The language the reader uses for a settings language: English (20000) for Auto (0).
int ReaderLanguageId(int settingsLanguage);
