// The data page of the main window: the base folder and the list of its files (the file list,
// or the video list of a video project). The commands change only the lists in memory; the
// project changes when it is saved.

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/FileOutput.h"
#include "generator/YarvMainControls.h"
#include "generator/YarvProjectPaths.h"
#include "generator/YarvDataPresenter.h"
#include "generator/YarvMainView.h"
#include "generator/YarvNavigator.h"
#include "generator/YarvOptionRules.h"
#include "generator/YarvProjectState.h"
#include "generator/YarvGeneratorNames.h"
#include "shared/gui/ZyFileDialogs.h"
#include "shared/core/ZyLog.h"
#include "shared/core/Zyfile.h"
#include "shared/core/Zymsg.h"
#include "shared/core/ZyfileShell.h"
#include "engine/ProjectNames.h"
#include "engine/clQrnConfig.h"
#include "engine/clQrnVideoFile.h"
#include "engine/QrnFileList.h"
#include "engine/clQrnfile.h"
#include "shared/core/inidrell.h"
#include "shared/core/language.h"
#include "texts/GeneratorTextIds.h"

namespace {

// 250 MiB: above this the publisher is asked before the folder is read.
constexpr long long kLargeFolderBytes = 262144000LL;

bool ExtensionIn(const std::string& filename, std::initializer_list<const char*> extensions) {
    const std::string ext = LowerCaseText(ExtractFileExtNoDot(filename));
    for (const char* e : extensions) {
        if (ext == e) return true;
    }
    return false;
}

bool DebugSetting() {
    if (TDrellIni* ini = GetDrellIni()) return ini->Dbg->GetBoolean();
    return false;
}

}  // namespace

namespace {

// The engine item an entry shows, checked against the list it must belong to; nullptr otherwise.
TQrnFile* FileOf(const void* data, const TQrnFiles* files) { return files ? files->ItemOf(data) : nullptr; }

TQrnListItem* ItemOf(const void* data, const IQrnFileList* list) { return list ? list->ItemOf(data) : nullptr; }

std::string Quote(const std::string& text) { return "\"" + text + "\""; }

// The system's reason in the current language where there is a text for it.
std::string ErrorCause(int error) {
    if (error == EACCES || error == EPERM) return GetLang().GetText(GeneratorText::AccessDenied);
    return OsErrorText(error);
}

// A path of the base folder as the publisher knows it: below the base folder (the lists name
// every path as the base folder with "/" followed by the path below it); any other stays whole.
std::string BelowBase(const std::string& path, const std::string& base) {
    const std::string prefix = (std::filesystem::path(base) / "").native();
    return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : path;
}

// One line of the import message: the file or folder and why it was left out.
std::string ImportProblemLine(const TImportProblemEntry& entry, const std::string& base) {
    const TLanguage& lang = GetLang();
    std::string why;
    switch (entry.Problem) {
        case TImportProblem::FolderUnreadable: why = lang.GetTextFmt(GeneratorText::SubfolderCannotBeRead, {ErrorCause(entry.Error)}); break;
        case TImportProblem::FileUnreadable: why = lang.GetTextFmt(GeneratorText::FileCannotBeRead, {ErrorCause(entry.Error)}); break;
        case TImportProblem::InUse: why = lang.GetText(GeneratorText::HeldByAnotherProgram); break;
        case TImportProblem::NameNotStorable: why = lang.GetText(GeneratorText::NameCannotBeKept); break;
        case TImportProblem::NameClash: why = lang.GetText(GeneratorText::NameDiffersOnlyInCase); break;
    }
    return Quote(BelowBase(entry.Path, base)) + ": " + why;
}

// The entries the import message shows in its text; the details hold them all.
constexpr std::size_t kImportLinesShown = 10;

// Asks the import question about the entries left out: the count, the first entries
// one per line, how many more there are; every entry in the box's details. Yes opens the topic.
void AskAboutImportProblems(const std::vector<std::string>& entries, TYarvNavigator& navigator, const char* topic) {
    if (entries.empty()) return;
    const TLanguage& lang = GetLang();
    std::string list = "\r" + lang.GetTextFmt(GeneratorText::ImportLeftOutCount, {std::to_string(entries.size())}) + "\r";
    std::string details;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i < kImportLinesShown) list += entries[i] + "\r";
        details += entries[i] + "\n";
    }
    if (entries.size() > kImportLinesShown)
        list += lang.GetTextFmt(GeneratorText::ImportMoreInDetails, {std::to_string(entries.size() - kImportLinesShown)}) + "\r";
    GetLog().Warn("Left out of the import (" + std::to_string(entries.size()) + "):\n" + details);
    if (AskQuestionBoxDetails(lang.GetTextFmt(GeneratorText::ImportFailedQuestion, {list}), kGeneratorTitle, details) ==
        MsgBox::IdYes)
        navigator.OpenHelpTopic(topic);
}

// Whether the folder holds no file at all, in it or in any folder below it.
bool HoldsNoFile(const std::string& folder) {
    std::error_code ec;
    const auto options = std::filesystem::directory_options::skip_permission_denied;
    for (std::filesystem::recursive_directory_iterator it(folder, options, ec), end; !ec && it != end; it.increment(ec))
        if (!it->is_directory(ec)) return false;
    return !ec;
}

// What the data list shows, to tell whether a read changed anything.
std::string ListSignature(const TQrnFiles* files, const TQrnVideoFiles* videos) {
    std::string signature;
    if (files) {
        for (int i = 0; i < files->Count(); ++i) {
            const TQrnFile& f = (*files)[i];
            signature += f.Filename + '\n' + std::to_string(static_cast<int>(f.State)) + ' ' + std::to_string(static_cast<int>(f.BlobState)) +
                         (f.IsStart ? " s\n" : "\n");
        }
    }
    if (videos) {
        signature += '\f';
        for (int i = 0; i < videos->Count(); ++i) {
            const TQrnVideoFile& v = videos->GetItem(i);
            signature += v.Filename + '\n' + std::to_string(static_cast<int>(v.State)) + (v.IsStart ? " s\n" : "\n");
        }
    }
    return signature;
}

void RefillList(IYarvMainView& view, IQrnFileList* list) {
    view.ClearDataList();
    view.UpdateDataList([&](IListItems& items) {
        if (list) list->UpdateListView(items);
    });
    view.SortDataList();
}

}  // namespace

bool TYarvDataPresenter::BaseFolderReadable(const std::string& folder) {
    // The folder a new project is offered is made the first time it is used.
    const std::string offered = OfferedBaseFolderOf(state_.ProjectFile);
    if (!offered.empty() && IncludeBackslash(TrimText(folder)) == offered && !DirectoryExists(offered)) {
        if (ForceDirectories(offered)) {
            GetLog().Info("Base folder " + Quote(offered) + " made for the project.");
        } else {
            GetLog().Warn("Base folder " + Quote(offered) + " cannot be made.");
        }
    }
    const TBaseFolderCheck check = CheckBaseFolder(folder);
    if (check.Readable()) return true;
    GetLog().Warn("Base folder " + Quote(folder) + ": " + BaseFolderProblemText(check) + "; the list stays.");
    const TLanguage& lang = GetLang();
    std::string why;
    switch (check.State) {
        case TBaseFolderState::Readable: return true;
        case TBaseFolderState::NotGiven: ShowErrorBox(lang.GetTextFmt(GeneratorText::NoBaseFolderGiven, {lang.GetText(GeneratorText::SelectDataFolder)})); return false;
        case TBaseFolderState::Missing: why = lang.GetText(GeneratorText::FolderDoesNotExist); break;
        case TBaseFolderState::NotAFolder: why = lang.GetText(GeneratorText::NotAFolder); break;
        case TBaseFolderState::Unreadable: why = lang.GetTextFmt(GeneratorText::FolderCannotBeRead, {ErrorCause(check.Error)}); break;
    }
    ShowErrorBox(lang.GetTextFmt(GeneratorText::BaseFolderNotReadable, {Quote(TrimText(folder)), why}));
    return false;
}



void TYarvDataPresenter::ShowEmptyBaseFolder(const std::string& folder) {
    GetLog().Info("Base folder " + Quote(folder) + " is empty.");
    if (AskQuestionBoxCaption(GetLang().GetTextFmt(GeneratorText::BaseFolderEmpty, {Quote(TrimText(folder))}), kGeneratorTitle) ==
        MsgBox::IdYes)
        ShellOpen(TrimText(folder));
}

void TYarvDataPresenter::SelectBaseFolder() {
    TFileDialogRequest request;
    request.Kind = TFileDialogRequest::TKind::SelectFolder;
    request.Title = GetLang().GetText(GeneratorText::SelectBaseFolder);
    request.InitialFolder = view_.ControlText(YarvControl::EditBasepath);
    // The dialog opens in the folder offered to a new project, made for it now.
    const std::string offered = OfferedBaseFolderOf(state_.ProjectFile);
    if (!offered.empty() && IncludeBackslash(TrimText(request.InitialFolder)) == offered && !DirectoryExists(offered))
        ForceDirectories(offered);
    std::string chosen;
    if (!RunSelectFolderDialog(request, chosen)) return;
    // A folder that cannot be read changes nothing: the old folder and its list stay.
    if (!BaseFolderReadable(chosen)) return;
    view_.SetControlText(YarvControl::EditBasepath, chosen, false);
    if (IQrnFileList* list = state_.ActiveList()) {
        list->MarkAllDeleted();
        // Stored files found again in the new folder come back (the video list reads it below).
        if (!state_.Config->IsVideoProject) list->ReadFolder(chosen, false, GetProjectNameFromPath(state_.ProjectFile), state_.ProjectFile);
    }
    RefillList(view_, state_.ActiveList());
    ReadFilesFromFolder();
    CheckStartFileCompatibility(view_, state_, navigator_);
}

void TYarvDataPresenter::ReadFilesFromFolder() {
    if (!state_.Config) return;
    const std::string base = view_.ControlText(YarvControl::EditBasepath);
    const std::string projectName = GetProjectNameFromPath(state_.ProjectFile);
    const bool video = state_.Config->IsVideoProject;
    // A folder that is missing or cannot be read is named with why; the list stays as it is.
    if (!BaseFolderReadable(base)) return;
    // Only a read that changed the list is a change of the project.
    struct TMarkChange {
        TYarvProjectState& c;
        std::string before;
        ~TMarkChange() {
            if (ListSignature(c.Files.get(), c.VideoFiles.get()) != before) c.PendingFormChange = true;
        }
    } markChange{state_, ListSignature(state_.Files.get(), state_.VideoFiles.get())};
    if (!video) {
        // 64-bit sizes: big folders must not wrap around below the limit.
        const long long size = FolderSize(base, true);
        if (size > kLargeFolderBytes &&
            AskQuestionBoxCaption(GetLang().GetText(GeneratorText::LargeFolderQuestion),
                                  GetLang().GetText(GeneratorText::Warning)) != MsgBox::IdYes) {
            return;
        }
    }
    if (video) {
        if (!state_.VideoFiles) return;
        state_.VideoFiles->ReadFolder(base, true, projectName, state_.ProjectFile);
        if (HoldsNoFile(base)) ShowEmptyBaseFolder(base);
        std::vector<std::string> unsupported;
        for (const std::string& path : state_.VideoFiles->UnsupportedPaths) unsupported.push_back(BelowBase(path, base));
        AskAboutImportProblems(unsupported, navigator_, "/index.html?Video_Encryption_Error.htm");
        RefillList(view_, state_.VideoFiles.get());
        CheckStartFileCompatibility(view_, state_, navigator_);
        return;
    }
    if (!state_.Files) return;
    const int before = state_.Files->Count();
    if (!state_.Files->ReadFolder(base, true, projectName, state_.ProjectFile)) {
        if (HoldsNoFile(base)) {
            ShowEmptyBaseFolder(base);
        } else if (state_.Files->HasFileWithExtension("ppt")) {
            ShowInfoBoxCaption(GetLang().GetTextFmt(GeneratorText::UsePowerPointViewer,
                                                    {GetLang().GetText(GeneratorText::PowerPointFiles)}),
                               kGeneratorTitle);
            navigator_.OpenHelpTopic("/index.html?convert_ppt.htm");
        } else {
            ShowErrorBox(GetLang().GetText(GeneratorText::NoStartFileAssigned));
        }
    }
    // Every file and folder left out, each with why.
    std::vector<std::string> unreadable;
    for (const TImportProblemEntry& entry : state_.Files->ImportProblems) unreadable.push_back(ImportProblemLine(entry, base));
    AskAboutImportProblems(unreadable, navigator_, "/index.html?import_files.htm");
    RefillList(view_, state_.Files.get());
    const char* ownDataFile = YarvControl::TrCheckBoxEveryFileInItsOwnQrf;
    if (state_.Files->IsSinglePdf() && view_.ControlChecked(ownDataFile) &&
        AskQuestionBoxCaption(GetLang().GetText(GeneratorText::RenamePdfToReaderName), kGeneratorTitle) ==
            MsgBox::IdYes) {
        view_.SetControlChecked(ownDataFile, false, false);
    }
    if (before == 0 && UpperCaseText(ExtractFileExtNoDot(state_.Files->GetStartFileName())) == "SWF") {
        GetLog().Debug("new import of .swf project -> set EveryFileInItsOwnQrf to false!");
        view_.SetControlChecked(ownDataFile, false, false);
    }
    CheckStartFileCompatibility(view_, state_, navigator_);
}

void TYarvDataPresenter::RefreshSelectedFiles() {
    if (!state_.Config || state_.Config->IsVideoProject || !state_.Files) return;
    for (const void* entry : view_.SelectedDataEntries()) {
        TQrnFile* file = FileOf(entry, state_.Files.get());
        if (file == nullptr) continue;
        if (file->BlobState == TQrnBlobState::Current) {
            file->BlobState = TQrnBlobState::Refresh;
            view_.UpdateDataList([this](IListItems& items) { state_.Files->UpdateListView(items); });
        } else if (file->BlobState == TQrnBlobState::Gone) {
            ShowErrorBox(GetLang().GetText(GeneratorText::FileCannotBeRefreshed));
        }
    }
    CheckStartFileCompatibility(view_, state_, navigator_);
}

void TYarvDataPresenter::SetSelectedAsStart() {
    state_.PendingFormChange = true;
    if (!state_.Config) return;
    const std::vector<const void*> selected = view_.SelectedDataEntries();
    const void* entry = selected.empty() ? view_.CurrentDataEntry() : selected.front();
    IQrnFileList* list = state_.ActiveList();
    TQrnListItem* item = ItemOf(entry, list);
    if (item == nullptr) return;
    // Any video can start a video project; of the other files only those the player starts.
    if (state_.Config->IsVideoProject || ExtensionIn(item->Filename, {"exe", "ppt", "pptx", "xlsx", "swf", "flv", "pdf"})) {
        list->SetStartFile(item);
        view_.UpdateDataList([list](IListItems& items) { list->UpdateListView(items); });
        if (DebugSetting()) list->LogAll();
    }
    CheckStartFileCompatibility(view_, state_, navigator_);
}

void TYarvDataPresenter::DeleteSelectedFiles() {
    state_.PendingFormChange = true;
    const bool video = state_.Config && state_.Config->IsVideoProject;
    const std::vector<const void*> selected = view_.SelectedDataEntries();
    if (!selected.empty()) {
        IQrnFileList* list = state_.ActiveList();
        for (const void* entry : selected) {
            if (TQrnListItem* item = ItemOf(entry, list)) {
                item->IsStart = false;
                item->MarkDeleted();
            }
        }
        view_.RemoveSelectedDataEntries();
    }
    if (!video) CheckStartFileCompatibility(view_, state_, navigator_);
}

void TYarvDataPresenter::UpdateFileButtons() {
    for (const char* button : {YarvControl::BitBtnDelete, YarvControl::BitBtnRefresh, YarvControl::BitBtnSetAsStart}) view_.SetControlEnabled(button, false);
    const std::vector<const void*> selected = view_.SelectedDataEntries();
    const void* entry = selected.empty() ? nullptr : selected.front();
    const TQrnListItem* item = ItemOf(entry, state_.ActiveList());
    if (item == nullptr) return;
    view_.SetControlEnabled(YarvControl::BitBtnDelete, true);
    // Videos are never refreshed: they stay in the base folder and are not stored.
    const bool video = state_.Config->IsVideoProject;
    view_.SetControlEnabled(YarvControl::BitBtnRefresh, !video);
    view_.SetControlEnabled(YarvControl::BitBtnSetAsStart,
                        video || ExtensionIn(item->Filename, {"swf", "flv", "exe", "pdf", "xlsx", "ppt", "pptx"}));
}

void TYarvDataPresenter::ConnectEvents() {
    OnCommand(YarvControl::ButtonSelBasepath, [this] { SelectBaseFolder(); });
    OnCommand(YarvControl::BitBtnReadFilesFromBasepath, [this] { ReadFilesFromFolder(); });
    OnCommand(YarvControl::BitBtnRefresh, [this] { RefreshSelectedFiles(); });
    OnCommand(YarvControl::BitBtnSetAsStart, [this] { SetSelectedAsStart(); });
    OnCommand(YarvControl::BitBtnDelete, [this] { DeleteSelectedFiles(); });
    view_.OnSelectionChanged(YarvControl::ListViewFiles, [this] {
        UpdateFileButtons();
        if (!state_.Closing) navigator_.UpdateRibbonState(true);
    });
    for (const char* button : {YarvControl::BitBtnRefresh, YarvControl::BitBtnSetAsStart, YarvControl::BitBtnDelete}) view_.SetControlEnabled(button, false);
}
