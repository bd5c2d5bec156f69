#include "ReaderSession.h"

#include <stdexcept>

#include "DbEngine.h"
#include "ZyFileSystem.h"
#include "ZyHidden.h"
#include "ZyLog.h"
#include "ZyQtTranslations.h"
#include "Zymsg.h"
#include "ZyfilePath.h"
#include "drellLanguage.h"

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

bool OpenDatabase(TReaderSession& session, const std::string& path, bool allowWrite) {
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

        GetLog().Debug("Database to open is " + Quoted(path) + "...");

        if (FileExists(path) && IsReadOnlyFile(path)) {
            if (ClearReadOnly(path))
                GetLog().Debug("Read-only file " + Quoted(path) + " is set to read-write.");
            else
                GetLog().Warn("Read-only file " + Quoted(path) + " can not be set to read-write.");
        }

        session.Config = std::make_unique<TQrnConfig>();
        SetMessageCaption(ExtractFileNameNoExt(ProgramPath()));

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
        if (!session.Store.OpenProject(path, *session.Config, mode, {.LogSettings = logSettings, .AllowDeployed = true})) {
            GetLog().Error("Severe Error: Database can not be opened, terminating app.");
            session.WritePermission = false;
            session.DataFileInUse = IsDataFileInUse(path);
            if (session.DataFileInUse) GetLog().Warn("The data file " + Quoted(path) + " is in use by another program.");
            return false;
        }
        // tblData is looked up by its unique index "idx" on ID; the engine uses it for every
        // search by entry name.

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
