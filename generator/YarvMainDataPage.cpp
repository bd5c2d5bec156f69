// The data page of the main window: the base folder and the list of its files (the file list,
// or the video list of a video project). The commands change only the lists in memory; the
// project changes when it is saved.

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <string>

#include "ListViewAdapter.h"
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

// The engine item of an entry, checked against the list it must belong to; nullptr otherwise.
TQrnFile* FileOf(const QTreeWidgetItem* entry, const TQrnFiles* files) {
    if (entry == nullptr || files == nullptr) return nullptr;
    const void* data = reinterpret_cast<const void*>(entry->data(0, kListItemDataRole).value<quintptr>());
    return (data != nullptr && files->Contains(data)) ? static_cast<TQrnFile*>(const_cast<void*>(data)) : nullptr;
}

TQrnVideoFile* VideoOf(const QTreeWidgetItem* entry, const TQrnVideoFiles* videos) {
    if (entry == nullptr || videos == nullptr) return nullptr;
    const void* data = reinterpret_cast<const void*>(entry->data(0, kListItemDataRole).value<quintptr>());
    return (data != nullptr && videos->Contains(data)) ? static_cast<TQrnVideoFile*>(const_cast<void*>(data)) : nullptr;
}

void RefillList(QTreeWidget* tree, TQrnFiles* files, TQrnVideoFiles* videos, bool video) {
    tree->clear();
    TListViewItems items(tree);
    if (video) {
        if (videos) videos->UpdateListView(items);
    } else if (files) {
        files->UpdateListView(items);
    }
    tree->sortItems(0, Qt::AscendingOrder);
}

}  // namespace

void TYarvMainController::SelectBaseFolder() {
    TFileDialogRequest request;
    request.Kind = TFileDialogRequest::TKind::SelectFolder;
    request.Title = GetLang().GetText(1608);
    request.InitialFolder = view_.EditBasepath->text().toStdString();
    std::string chosen;
    if (!RunSelectFolderDialog(request, chosen)) return;
    view_.EditBasepath->setText(QString::fromStdString(chosen));
    const bool video = Config && Config->IsVideoProject;
    if (video) {
        if (VideoFiles) VideoFiles->MarkAllDeleted();
    } else if (Files) {
        Files->MarkAllDeleted();
        Files->ReadFolder(chosen, false, GetProjectNameFromPath(ProjectFile), ProjectFile);
    }
    RefillList(view_.ListViewFiles, Files.get(), VideoFiles.get(), video);
    ReadFilesFromFolder();
    CheckStartFileCompatibility();
}

void TYarvMainController::ReadFilesFromFolder() {
    PendingFormChange = true;
    if (!Config) return;
    const std::string base = view_.EditBasepath->text().toStdString();
    const std::string projectName = GetProjectNameFromPath(ProjectFile);
    const bool video = Config->IsVideoProject;
    if (!video) {
        // 64-bit sizes: big folders must not wrap around below the limit.
        const long long size = FolderSize(base, true);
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
        RefillList(view_.ListViewFiles, Files.get(), VideoFiles.get(), true);
        CheckStartFileCompatibility();
        return;
    }
    if (!Files) return;
    const int before = Files->Count();
    if (!Files->ReadFolder(base, true, projectName, ProjectFile)) {
        if (Files->HasFileWithExtension("ppt")) {
            ShowInfoBoxCaption(GetLang().GetTextFmt(1337, {GetLang().GetText(1436)}), kGeneratorTitle);
            OpenHelpTopic("/index.html?convert_ppt.htm");
        } else {
            ShowErrorBox(GetLang().GetText(1566));
        }
    }
    const std::string unreadable = Files->GetUnreadableFiles();
    if (!unreadable.empty() &&
        AskQuestionBoxCaption(GetLang().GetTextFmt(1971, {"\r" + unreadable + "\r"}), kGeneratorTitle) == MsgBox::IdYes) {
        OpenHelpTopic("/index.html?import_files.htm");
    }
    RefillList(view_.ListViewFiles, Files.get(), VideoFiles.get(), false);
    if (Files->IsSinglePdf() && view_.TrCheckBoxEveryFileInItsOwnQrf->isChecked() &&
        AskQuestionBoxCaption(GetLang().GetText(1920), kGeneratorTitle) == MsgBox::IdYes) {
        view_.TrCheckBoxEveryFileInItsOwnQrf->setChecked(false);
    }
    if (before == 0 && UpperCaseText(ExtractFileExtNoDot(Files->GetStartFileName())) == "SWF") {
        GetLog().Debug("new import of .swf project -> set EveryFileInItsOwnQrf to false!");
        view_.TrCheckBoxEveryFileInItsOwnQrf->setChecked(false);
    }
    CheckStartFileCompatibility();
}

void TYarvMainController::RefreshSelectedFiles() {
    if (!Config || Config->IsVideoProject || !Files) return;
    for (QTreeWidgetItem* entry : view_.ListViewFiles->selectedItems()) {
        TQrnFile* file = FileOf(entry, Files.get());
        if (file == nullptr) continue;
        if (file->BlobState == kQrnBlobCurrent) {
            file->BlobState = kQrnBlobRefresh;
            TListViewItems items(view_.ListViewFiles);
            Files->UpdateListView(items);
        } else if (file->BlobState == kQrnBlobGone) {
            ShowErrorBox("File can not be refreshed because it can not be found in that path.");
        }
    }
    CheckStartFileCompatibility();
}

void TYarvMainController::SetSelectedAsStart() {
    PendingFormChange = true;
    if (!Config) return;
    const QList<QTreeWidgetItem*> selected = view_.ListViewFiles->selectedItems();
    QTreeWidgetItem* entry = selected.isEmpty() ? view_.ListViewFiles->currentItem() : selected.first();
    if (Config->IsVideoProject) {
        TQrnVideoFile* video = VideoOf(entry, VideoFiles.get());
        if (video == nullptr) return;
        VideoFiles->SetStartFile(video);
        TListViewItems items(view_.ListViewFiles);
        VideoFiles->UpdateListView(items);
        if (DebugSetting()) VideoFiles->LogAll();
    } else {
        TQrnFile* file = FileOf(entry, Files.get());
        if (file == nullptr) return;
        if (ExtensionIn(file->Filename, {"exe", "ppt", "pptx", "xlsx", "swf", "flv", "pdf"})) {
            Files->SetStartFile(file);
            TListViewItems items(view_.ListViewFiles);
            Files->UpdateListView(items);
            if (DebugSetting()) Files->LogAll();
        }
    }
    CheckStartFileCompatibility();
}

void TYarvMainController::DeleteSelectedFiles() {
    PendingFormChange = true;
    const bool video = Config && Config->IsVideoProject;
    const QList<QTreeWidgetItem*> selected = view_.ListViewFiles->selectedItems();
    if (!selected.isEmpty()) {
        for (QTreeWidgetItem* entry : selected) {
            if (video) {
                if (TQrnVideoFile* item = VideoOf(entry, VideoFiles.get())) {
                    item->IsStart = false;
                    item->MarkDeleted();
                }
            } else if (TQrnFile* item = FileOf(entry, Files.get())) {
                item->IsStart = false;
                item->MarkDeleted();
            }
        }
        for (QTreeWidgetItem* entry : selected) delete entry;
    }
    if (!video) CheckStartFileCompatibility();
}

void TYarvMainController::UpdateFileButtons() {
    view_.BitBtnDelete->setEnabled(false);
    view_.BitBtnRefresh->setEnabled(false);
    view_.BitBtnSetAsStart->setEnabled(false);
    const QList<QTreeWidgetItem*> selected = view_.ListViewFiles->selectedItems();
    QTreeWidgetItem* entry = selected.isEmpty() ? nullptr : selected.first();
    if (Config && Config->IsVideoProject) {
        if (VideoOf(entry, VideoFiles.get()) == nullptr) return;
        view_.BitBtnDelete->setEnabled(true);
        view_.BitBtnSetAsStart->setEnabled(true);
        return;
    }
    TQrnFile* file = FileOf(entry, Files.get());
    if (file == nullptr) return;
    view_.BitBtnDelete->setEnabled(true);
    view_.BitBtnRefresh->setEnabled(true);
    view_.BitBtnSetAsStart->setEnabled(
        ExtensionIn(file->Filename, {"swf", "flv", "exe", "pdf", "xlsx", "ppt", "pptx"}));
}
