// The data page of the main window: the base folder and the list of its files (the file list,
// or the video list of a video project). The commands change only the lists in memory; the
// project changes when it is saved.

#include <cerrno>
#include <string>
#include <vector>

#include "FileOutput.h"
#include "ProjectFolders.h"
#include "YarvMainController.h"
#include "ZyFileDialogs.h"
#include "ZyLog.h"
#include "Zyfile.h"
#include "Zymsg.h"
#include "acrdbUtilsSplit.h"
#include "clQrnConfig.h"
#include "clQrnVideoFile.h"
#include "clQrnfile.h"
#include "inidrell.h"
#include "language.h"
#include "mainNewFrm.h"

namespace {

// 250 MiB: above this the publisher is asked before the folder is read.
constexpr long long kLargeFolderBytes = 262144000LL;

// Compares without regard to case by lowering only the file's extension, so the entries passed in
// must be lower case and have no dot: "Plan.PDF" gives "pdf" and matches "pdf", but an entry "PDF"
// would never match.
bool ExtensionIn(const std::string& filename, std::initializer_list<const char*> extensions) {
    const std::string ext = LowerCaseText(ExtractFileExtNoDot(filename));
    for (const char* e : extensions) {
        if (ext == e) return true;
    }
    return false;
}

// Without settings the answer is false, so the callers skip their list dump.
bool DebugSetting() {
    if (TDrellIni* ini = GetDrellIni()) return ini->Dbg->GetBoolean();
    return false;
}

}  // namespace

namespace {

// The engine item an entry shows, checked against the list it must belong to; nullptr otherwise.
TQrnFile* FileOf(const void* data, const TQrnFiles* files) {
    // The view hands entries back as untyped pointers, so the list is asked whether it holds the
    // pointer before it is cast. An entry the list does not know gives nullptr, which the callers
    // treat as nothing selected.
    if (data == nullptr || files == nullptr) return nullptr;
    return files->Contains(data) ? static_cast<TQrnFile*>(const_cast<void*>(data)) : nullptr;
}

// The same check for the video list. The two item types are unrelated here, so the caller must
// pick the function that fits the kind of project.
TQrnVideoFile* VideoOf(const void* data, const TQrnVideoFiles* videos) {
    if (data == nullptr || videos == nullptr) return nullptr;
    return videos->Contains(data) ? static_cast<TQrnVideoFile*>(const_cast<void*>(data)) : nullptr;
}

std::string Quote(const std::string& text) { return "\"" + text + "\""; }

// The system's reason in the current language where there is a text for it.
std::string ErrorCause(int error) {
    // Both codes mean that access was refused, so they share one translated text; other codes get
    // the system's own wording.
    if (error == EACCES || error == EPERM) return GetLang().GetText(567);
    return OsErrorText(error);
}

// One line of the import message: the file or folder and why it was left out.
std::string ImportProblemLine(const TImportProblemEntry& entry) {
    const TLanguage& lang = GetLang();
    std::string why;
    // Only the two unreadable cases carry a system error worth showing; the other three explain
    // themselves and leave entry.Error unused.
    switch (entry.Problem) {
        case TImportProblem::FolderUnreadable: why = lang.GetTextFmt(572, {ErrorCause(entry.Error)}); break;
        case TImportProblem::FileUnreadable: why = lang.GetTextFmt(573, {ErrorCause(entry.Error)}); break;
        case TImportProblem::InUse: why = lang.GetText(569); break;
        case TImportProblem::NameNotStorable: why = lang.GetText(570); break;
        case TImportProblem::NameClash: why = lang.GetText(571); break;
    }
    return Quote(entry.Path) + ": " + why;
}

// The first 11 lines, then "..." when there are more, each ended by CR.
std::string ImportProblemLines(const std::vector<TImportProblemEntry>& problems) {
    std::string lines;
    for (std::size_t i = 0; i < problems.size(); ++i) {
        // Index 11 is the twelfth problem: 11 problems give 11 lines and no dots, 12 or more give
        // 11 lines and the dots. This keeps the message box to a bounded height.
        if (i == 11) {
            lines += "...\r";
            break;
        }
        lines += ImportProblemLine(problems[i]) + "\r";
    }
    // Empty when there were no problems, which ReadFilesFromFolder uses to skip its question.
    return lines;
}

// What the data list shows, to tell whether a read changed anything.
std::string ListSignature(const TQrnFiles* files, const TQrnVideoFiles* videos) {
    // The text is only compared with another one made the same way, never shown or parsed. It
    // follows the order of the lists, so a changed order counts as a change too.
    std::string signature;
    if (files) {
        for (int i = 0; i < files->Count(); ++i) {
            const TQrnFile& f = (*files)[i];
            // A start file "a.pdf" with State 1 and BlobState 2 gives "a.pdf", a line break, then
            // "1 2 s". A new property that should count as a change of the project has to be added
            // here.
            signature += f.Filename + '\n' + std::to_string(f.State) + ' ' + std::to_string(f.BlobState) +
                         (f.IsStart ? " s\n" : "\n");
        }
    }
    if (videos) {
        // Keeps the entries of the two lists apart, so that an entry moving from one to the other
        // cannot leave the text the same.
        signature += '\f';
        for (int i = 0; i < videos->Count(); ++i) {
            const TQrnVideoFile* v = videos->GetItem(i);
            signature += v->Filename + '\n' + std::to_string(v->State) + (v->IsStart ? " s\n" : "\n");
        }
    }
    return signature;
}

// Rebuilds the view from nothing: the old rows go first, then the list that fits the project
// writes its rows, and sorting comes last, when all rows are there. If that list does not exist,
// the view stays empty. Callers that only changed the state of items use UpdateDataList alone.
void RefillList(IYarvMainView& view, TQrnFiles* files, TQrnVideoFiles* videos, bool video) {
    view.ClearDataList();
    view.UpdateDataList([&](IListItems& items) {
        if (video) {
            if (videos) videos->UpdateListView(items);
        } else if (files) {
            files->UpdateListView(items);
        }
    });
    view.SortDataList();
}

}  // namespace

// Tells whether the folder can be read, and if not, logs the reason and shows it to the publisher,
// so callers just return on false. It can also create a folder, but only the one offered for this
// project.
bool TYarvMainController::BaseFolderReadable(const std::string& folder) {
    // The folder a new project is offered is made the first time it is used.
    const std::string offered = DefaultBaseFolderOf(ProjectFile);
    // Trimming and adding the closing backslash let a folder typed with spaces around it or
    // without that backslash still match the offered one. Any other missing folder is not created
    // but reported below.
    if (!offered.empty() && IncludeBackslash(TrimText(folder)) == offered && !DirectoryExists(offered)) {
        if (ForceDirectories(offered)) {
            GetLog().Info("Base folder " + Quote(offered) + " made for the project.");
        } else {
            GetLog().Warn("Base folder " + Quote(offered) + " cannot be made.");
        }
    }
    // Checked after the attempt above, so a folder just made counts as readable, and one that
    // could not be made is reported here like any other.
    const TBaseFolderCheck check = CheckBaseFolder(folder);
    if (check.Readable()) return true;
    GetLog().Warn("Base folder " + Quote(folder) + ": " + BaseFolderProblemText(check) + "; the list stays.");
    const TLanguage& lang = GetLang();
    std::string why;
    switch (check.State) {
        case TBaseFolderState::Readable: return true;
        // There is no folder to quote in this case, so it shows its own message and leaves before
        // the common one.
        case TBaseFolderState::NotGiven: ShowErrorBox(lang.GetTextFmt(568, {lang.GetText(1664)})); return false;
        case TBaseFolderState::Missing: why = lang.GetText(565); break;
        case TBaseFolderState::NotAFolder: why = lang.GetText(566); break;
        case TBaseFolderState::Unreadable: why = lang.GetTextFmt(574, {ErrorCause(check.Error)}); break;
    }
    // The reason chosen above is set into a sentence that also names the folder, trimmed.
    ShowErrorBox(lang.GetTextFmt(564, {Quote(TrimText(folder)), why}));
    return false;
}

// Lets the publisher pick a new base folder, then reads it. The order matters: the folder is
// checked before anything changes, the field is set before ReadFilesFromFolder, which takes the
// folder from that field, and the old entries are marked deleted before the new ones are read.
void TYarvMainController::SelectBaseFolder() {
    TFileDialogRequest request;
    request.Kind = TFileDialogRequest::TKind::SelectFolder;
    request.Title = GetLang().GetText(1608);
    IYarvMainView& v = view_;
    request.InitialFolder = v.ControlText("EditBasepath");
    // The dialog opens in the folder offered to a new project, made for it now.
    const std::string offered = DefaultBaseFolderOf(ProjectFile);
    if (!offered.empty() && IncludeBackslash(TrimText(request.InitialFolder)) == offered && !DirectoryExists(offered))
        ForceDirectories(offered);
    std::string chosen;
    // A cancelled dialog leaves the field and the lists as they were.
    if (!RunSelectFolderDialog(request, chosen)) return;
    // A folder that cannot be read changes nothing: the old folder and its list stay.
    if (!BaseFolderReadable(chosen)) return;
    v.SetControlText("EditBasepath", chosen, false);
    // Without a configuration the project is treated as one with a file list.
    const bool video = Config && Config->IsVideoProject;
    if (video) {
        if (VideoFiles) VideoFiles->MarkAllDeleted();
    } else if (Files) {
        Files->MarkAllDeleted();
        Files->ReadFolder(chosen, false, GetProjectNameFromPath(ProjectFile), ProjectFile);
    }
    // Shown already here, because ReadFilesFromFolder can return early, for example when its
    // question about a large folder is declined.
    RefillList(v, Files.get(), VideoFiles.get(), video);
    ReadFilesFromFolder();
    // Repeated here because the early returns of ReadFilesFromFolder skip their own check.
    CheckStartFileCompatibility();
}

// Reads the folder named in the base folder field into the list of the project's kind, reports
// what could not be taken in, and refills the view. Questions about problems only decide whether a
// help page opens; they do not undo the read.
void TYarvMainController::ReadFilesFromFolder() {
    if (!Config) return;
    IYarvMainView& v = view_;
    const std::string base = v.ControlText("EditBasepath");
    const std::string projectName = GetProjectNameFromPath(ProjectFile);
    const bool video = Config->IsVideoProject;
    // A folder that is missing or cannot be read is named with why; the list stays as it is.
    if (!BaseFolderReadable(base)) return;
    // Only a read that changed the list is a change of the project.
    struct TMarkChange {
        TYarvMainController& c;
        std::string before;
        // Runs on every return after this point, so each exit below compares the lists with the
        // text taken before the read. It only ever sets the flag; a change that was pending before
        // stays pending.
        ~TMarkChange() {
            if (ListSignature(c.Files.get(), c.VideoFiles.get()) != before) c.PendingFormChange = true;
        }
    } markChange{*this, ListSignature(Files.get(), VideoFiles.get())};
    if (!video) {
        // 64-bit sizes: big folders must not wrap around below the limit.
        const long long size = FolderSize(base, true);
        // Exactly 262144000 bytes still passes without a question. Any answer but yes leaves the
        // list untouched. Video projects are not asked.
        if (size > kLargeFolderBytes &&
            AskQuestionBoxCaption(GetLang().GetText(1229), GetLang().GetText(1228)) != MsgBox::IdYes) {
            return;
        }
    }
    if (video) {
        if (!VideoFiles) return;
        VideoFiles->ReadFolder(base, true, projectName, ProjectFile);
        const std::string unsupported = VideoFiles->GetUnsupportedFiles();
        if (!unsupported.empty() &&
            AskQuestionBoxCaption(GetLang().GetTextFmt(1971, {"\r" + unsupported + "\r"}), kGeneratorTitle) ==
                MsgBox::IdYes) {
            OpenHelpTopic("/index.html?Video_Encryption_Error.htm");
        }
        RefillList(v, Files.get(), VideoFiles.get(), true);
        CheckStartFileCompatibility();
        return;
    }
    if (!Files) return;
    // Taken before the read, to recognise further down the first import into an empty list.
    const int before = Files->Count();
    // A failed read does not end the method: the problems found are still listed and the view is
    // still refilled with what the list holds now.
    if (!Files->ReadFolder(base, true, projectName, ProjectFile)) {
        if (Files->HasFileWithExtension("ppt")) {
            ShowInfoBoxCaption(GetLang().GetTextFmt(1337, {GetLang().GetText(1436)}), kGeneratorTitle);
            OpenHelpTopic("/index.html?convert_ppt.htm");
        } else {
            ShowErrorBox(GetLang().GetText(1566));
        }
    }
    // Every file and folder left out, each with why.
    const std::string unreadable = ImportProblemLines(Files->ImportProblems);
    if (!unreadable.empty() &&
        AskQuestionBoxCaption(GetLang().GetTextFmt(1971, {"\r" + unreadable + "\r"}), kGeneratorTitle) == MsgBox::IdYes) {
        OpenHelpTopic("/index.html?import_files.htm");
    }
    RefillList(v, Files.get(), VideoFiles.get(), false);
    const char* ownDataFile = "TrCheckBoxEveryFileInItsOwnQrf";
    // The question comes last in the condition, so it is asked only for a single PDF while the
    // option is still on.
    if (Files->IsSinglePdf() && v.ControlChecked(ownDataFile) &&
        AskQuestionBoxCaption(GetLang().GetText(1920), kGeneratorTitle) == MsgBox::IdYes) {
        v.SetControlChecked(ownDataFile, false, false);
    }
    // Limited to an import into an empty list, so reading the folder again does not switch off an
    // option the publisher has since turned on.
    if (before == 0 && UpperCaseText(ExtractFileExtNoDot(Files->GetStartFileName())) == "SWF") {
        GetLog().Debug("new import of .swf project -> set EveryFileInItsOwnQrf to false!");
        v.SetControlChecked(ownDataFile, false, false);
    }
    CheckStartFileCompatibility();
}

// Marks the selected files to be taken in again; nothing is read here. Video projects have no such
// step, and UpdateFileButtons keeps the button off for them.
void TYarvMainController::RefreshSelectedFiles() {
    if (!Config || Config->IsVideoProject || !Files) return;
    IYarvMainView& v = view_;
    for (const void* entry : v.SelectedDataEntries()) {
        TQrnFile* file = FileOf(entry, Files.get());
        if (file == nullptr) continue;
        // Only a current file changes state, so a second click on the same file does nothing. A
        // file that is gone gets a message, and files in other states are passed over.
        if (file->BlobState == kQrnBlobCurrent) {
            file->BlobState = kQrnBlobRefresh;
            v.UpdateDataList([this](IListItems& items) { Files->UpdateListView(items); });
        } else if (file->BlobState == kQrnBlobGone) {
            ShowErrorBox("File can not be refreshed because it can not be found in that path.");
        }
    }
    CheckStartFileCompatibility();
}

void TYarvMainController::SetSelectedAsStart() {
    PendingFormChange = true;
    if (!Config) return;
    IYarvMainView& v = view_;
    const std::vector<const void*> selected = v.SelectedDataEntries();
    // With several entries selected the first one wins; with none, the entry the list stands on is
    // used.
    const void* entry = selected.empty() ? v.CurrentDataEntry() : selected.front();
    if (Config->IsVideoProject) {
        TQrnVideoFile* video = VideoOf(entry, VideoFiles.get());
        if (video == nullptr) return;
        VideoFiles->SetStartFile(video);
        v.UpdateDataList([this](IListItems& items) { VideoFiles->UpdateListView(items); });
        if (DebugSetting()) VideoFiles->LogAll();
    } else {
        TQrnFile* file = FileOf(entry, Files.get());
        if (file == nullptr) return;
        // Other file types leave the present start file as it is, without a message.
        // UpdateFileButtons holds the same seven extensions to enable the button, so a change here
        // must be made there too.
        if (ExtensionIn(file->Filename, {"exe", "ppt", "pptx", "xlsx", "swf", "flv", "pdf"})) {
            Files->SetStartFile(file);
            v.UpdateDataList([this](IListItems& items) { Files->UpdateListView(items); });
            if (DebugSetting()) Files->LogAll();
        }
    }
    CheckStartFileCompatibility();
}

// Items are marked deleted and stay in their list, while their rows leave the view.
void TYarvMainController::DeleteSelectedFiles() {
    PendingFormChange = true;
    const bool video = Config && Config->IsVideoProject;
    IYarvMainView& v = view_;
    const std::vector<const void*> selected = v.SelectedDataEntries();
    if (!selected.empty()) {
        for (const void* entry : selected) {
            if (video) {
                if (TQrnVideoFile* item = VideoOf(entry, VideoFiles.get())) {
                    // The start mark is cleared along with it, so that a deleted item does not
                    // remain the start file.
                    item->IsStart = false;
                    item->MarkDeleted();
                }
            } else if (TQrnFile* item = FileOf(entry, Files.get())) {
                item->IsStart = false;
                item->MarkDeleted();
            }
        }
        // Comes after the loop, which needs the selection to find the items behind the rows.
        v.RemoveSelectedDataEntries();
    }
    if (!video) CheckStartFileCompatibility();
}

void TYarvMainController::UpdateFileButtons() {
    IYarvMainView& v = view_;
    // All three start disabled, so each early return below leaves the buttons off that do not
    // apply.
    for (const char* button : {"BitBtnDelete", "BitBtnRefresh", "BitBtnSetAsStart"}) v.SetControlEnabled(button, false);
    const std::vector<const void*> selected = v.SelectedDataEntries();
    // Only the first selected entry decides, also when several are selected.
    const void* entry = selected.empty() ? nullptr : selected.front();
    if (Config && Config->IsVideoProject) {
        if (VideoOf(entry, VideoFiles.get()) == nullptr) return;
        // The refresh button stays off here, since RefreshSelectedFiles does nothing in a video
        // project.
        v.SetControlEnabled("BitBtnDelete", true);
        v.SetControlEnabled("BitBtnSetAsStart", true);
        return;
    }
    TQrnFile* file = FileOf(entry, Files.get());
    if (file == nullptr) return;
    v.SetControlEnabled("BitBtnDelete", true);
    v.SetControlEnabled("BitBtnRefresh", true);
    v.SetControlEnabled("BitBtnSetAsStart", ExtensionIn(file->Filename, {"swf", "flv", "exe", "pdf", "xlsx", "ppt", "pptx"}));
}
