#include "reader/ReaderSession.h"

#include <stdexcept>
#include <system_error>

#include "platform/DbEngine.h"
#include "platform/ZyFileSystem.h"
#include "shared/core/ZyHidden.h"
#include "shared/core/ZyLog.h"
#include "shared/gui/ZyQtTranslations.h"
#include "shared/core/Zymsg.h"
#include "shared/core/ZyfilePath.h"
#include "shared/core/drellLanguage.h"

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

struct TUnknownError : std::runtime_error {
    TUnknownError() : std::runtime_error("unknown error") {}
};

}  // namespace

TReaderSession::~TReaderSession() {
    CloseDataFile();
    if (Language && &GetLang() == Language.get()) SetLang(nullptr);
    if (Ini && GetDrellIni() == Ini.get()) SetDrellIni(nullptr);
}

void TReaderSession::CloseDataFile() {
    Store.Close();
    WritePermission = false;
}

bool IsDataFileInUse(const std::string& path) {
    // Our own connection is closed by now.
    return IsDatabaseFileInUseElsewhere(path);
}

int ReaderLanguageId(int settingsLanguage) {
    return settingsLanguage != kLanguageAuto ? settingsLanguage : kLanguageEnglish;
}

bool PrepareSession(TReaderSession& session, const std::string& path) {
    try {
        session.CloseDataFile();
        session.DataFileInUse = false;

        session.Ini = std::make_unique<TDrellIni>(TDrellIniKind::Reader);
        session.Ini->SyncValues(0);
        SetDrellIni(session.Ini.get());
        session.Language =
            std::make_unique<TLanguage>(std::to_string(session.Ini->GetLanguage()), &ReaderTextTable());
        session.Language->DetectSystemLanguage();
        SetLang(session.Language.get());
        InstallQtTranslations(session.Language->GetLanguageId());
        SetMessageCaption(ExtractFileNameNoExt(ProgramPath()));
        return true;
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Error opening the data file " + Quoted(path), e);
    } catch (...) {
        GetLog().ErrorWithException("Error opening the data file " + Quoted(path), TUnknownError());
    }
    return false;
}

bool OpenSessionDataFile(TReaderSession& session, const std::string& path, bool allowWrite) {
    try {
        session.CloseDataFile();
        session.DataFileInUse = false;
        if (!session.Ini) throw std::logic_error("the session's settings are not prepared");

        GetLog().Debug("Database to open is " + Quoted(path) + "...");

        if (FileExists(path) && IsReadOnlyFile(path)) {
            if (ClearReadOnly(path))
                GetLog().Debug("Read-only file " + Quoted(path) + " is set to read-write.");
            else
                GetLog().Warn("Read-only file " + Quoted(path) + " can not be set to read-write.");
        }

        session.Config = std::make_unique<TQrnConfig>();

        TDbOpenMode mode = TDbOpenMode::ReadOnlyShared;
        session.WritePermission = false;
        if (allowWrite) {
            GetLog().Debug("open DB with write rights!");
            // A probe file with a name of its own shows that the folder takes new files (the
            // compaction needs that), and the data file must open for update without being
            // touched; a file that stayed unwritable after its attribute was cleared is opened
            // read-only like one on a CD.
            if (CanWriteFile(path)) {
                mode = TDbOpenMode::Exclusive;
                session.WritePermission = true;
            } else {
                GetLog().Warn("DB folder has no write rights...");
            }
        } else {
            GetLog().Debug("open DB read only!");
        }

        const bool logSettings = session.Ini->Dbg && session.Ini->Dbg->GetBoolean();
        if (!session.Store.OpenProject(path, *session.Config, mode,
                                       {.LogSettings = logSettings, .AllowDeployed = true})) {
            GetLog().Error("Severe Error: Database can not be opened, terminating app.");
            session.WritePermission = false;
            session.DataFileInUse = IsDataFileInUse(path);
            if (session.DataFileInUse) GetLog().Warn("The data file " + Quoted(path) + " is in use by another program.");
            return false;
        }
        // A reader killed while it compacted the data file on writing back left the compacted
        // copy beside it. Compacting needs the file exclusively, so while this reader holds it
        // nobody else is making a copy: one that is there now is an ended run's and goes. Its
        // data file is the old, whole one (the copy replaces it only when complete).
        if (!RemoveAbandonedCompactCopy(path))
            GetLog().Warn("The compacted copy " + Quoted(CompactCopyPath(path)) + " of an ended run cannot be removed.");
        // tblData is looked up by its unique index "idx" on ID; the engine uses it for every
        // search by entry name.
        return true;
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Error opening the data file " + Quoted(path), e);
    } catch (...) {
        GetLog().ErrorWithException("Error opening the data file " + Quoted(path), TUnknownError());
    }
    session.CloseDataFile();
    return false;
}

bool FinishSessionOpen(TReaderSession& session, const std::string& path) {
    try {
        const int language = ReaderLanguageId(session.Ini->GetLanguage());
        session.Language->SetLanguage(std::to_string(language));
        InstallQtTranslations(language);
        GetLog().Debug("Using Language " + std::to_string(language));
        return true;
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Error opening the data file " + Quoted(path), e);
    } catch (...) {
        GetLog().ErrorWithException("Error opening the data file " + Quoted(path), TUnknownError());
    }
    session.CloseDataFile();
    return false;
}

bool OpenDatabase(TReaderSession& session, const std::string& path, bool allowWrite) {
    return PrepareSession(session, path) && OpenSessionDataFile(session, path, allowWrite) &&
           FinishSessionOpen(session, path);
}

// ---------------------------------------------------------------------------------------------

TDataFileOpening::~TDataFileOpening() { Wait(); }

void TDataFileOpening::Start(TReaderSession& session, const std::string& path, bool allowWrite, TFollowUp followUp) {
    Wait();
    auto opened = std::make_shared<std::promise<bool>>();
    auto result = std::make_shared<std::promise<TPdfStream>>();
    opened_ = opened->get_future();
    followUp_ = result->get_future();
    openedResult_ = false;
    auto job = [&session, path, allowWrite, followUp = std::move(followUp), opened, result] {
        // OpenSessionDataFile reports its own failures; nothing here may escape the thread.
        bool ok = false;
        try {
            ok = OpenSessionDataFile(session, path, allowWrite);
        } catch (...) {
        }
        opened->set_value(ok);
        TPdfStream stream;
        if (ok && followUp) {
            try {
                stream = followUp(session);
            } catch (const std::exception& e) {
                GetLog().ErrorWithException("Error reading the document", e);
            } catch (...) {
                GetLog().ErrorWithException("Error reading the document", TUnknownError());
            }
        }
        result->set_value(std::move(stream));
    };
    try {
        thread_ = std::thread(job);
    } catch (const std::system_error&) {
        job();
    }
}

bool TDataFileOpening::Opened() {
    if (opened_.valid()) openedResult_ = opened_.get();
    return openedResult_;
}

TPdfStream TDataFileOpening::TakeFollowUp() { return followUp_.valid() ? followUp_.get() : nullptr; }

void TDataFileOpening::Wait() {
    if (thread_.joinable()) thread_.join();
}
