/*
 * Routes file and folder questions through one process-wide presenter pointer: the shortcuts copy
 * the request, fix its kind and call Show on whatever is installed, with a cancelling presenter as
 * the fallback. The Qt presenter builds a QFileDialog from the request, while the recording one
 * answers from its queue. When they return false, the presenters here leave `chosen` untouched.
 * The pointer is not owned, so a presenter has to stay alive for as long as it is installed.
 */
#include "shared/gui/ZyFileDialogs.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>

#include <atomic>

#include "shared/core/ZyLog.h"

namespace {

class TCancellingPresenter : public IFileDialogPresenter {
public:
    bool Show(const TFileDialogRequest& request, std::string&) override {
        GetLog().Debug("File dialog \"" + request.Title + "\" answered with Cancel (no dialog presenter).");
        return false;
    }
};

TCancellingPresenter& DefaultPresenter() {
    static TCancellingPresenter presenter;
    return presenter;
}

// Atomic, so threads can swap and read the pointer; this does not keep a presenter alive for a
// caller that has already fetched it.
std::atomic<IFileDialogPresenter*> installed{nullptr};

// Keeps empty parts, also at the end: "a|b|" gives "a", "b" and "", and an empty text gives one
// empty part.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : text) {
        if (c == separator) {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    return parts;
}

// The dialog's list with its sizes and dates in the program's locale (QLocale()): Qt's own model
// writes them in the system's, whatever language the program speaks.
class TLocalisedFileList : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        const bool sizeOrDate = index.column() == kSizeColumn || index.column() == kDateColumn;
        if (files != nullptr && role == Qt::DisplayRole && sizeOrDate) {
            // The file model understands only its own indexes, so the proxy's index is mapped back
            // before asking it.
            const QModelIndex source = mapToSource(index);
            if (index.column() == kDateColumn)
                return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
            // A folder's size cell falls through to the source model's own text.
            if (!files->isDir(source)) return QLocale().formattedDataSize(files->size(source));
        }
        return QIdentityProxyModel::data(index, role);
    }

private:
    static constexpr int kSizeColumn = 1;
    static constexpr int kDateColumn = 3;
};

}  // namespace

void SetFileDialogPresenter(IFileDialogPresenter* presenter) { installed = presenter; }

IFileDialogPresenter& GetFileDialogPresenter() {
    IFileDialogPresenter* presenter = installed.load();
    return presenter != nullptr ? *presenter : DefaultPresenter();
}

bool RunOpenFileDialog(const TFileDialogRequest& request, std::string& chosen) {
    // The request is const, so the kind is set on a copy; whatever Kind the caller gave is
    // ignored.
    TFileDialogRequest r = request;
    r.Kind = TFileDialogRequest::TKind::OpenFile;
    return GetFileDialogPresenter().Show(r, chosen);
}

bool RunSelectFolderDialog(const TFileDialogRequest& request, std::string& chosen) {
    TFileDialogRequest r = request;
    r.Kind = TFileDialogRequest::TKind::SelectFolder;
    return GetFileDialogPresenter().Show(r, chosen);
}

// Descriptions and pattern lists alternate in the input: "Text|*.txt;*.log|Any|*.*" becomes "Text
// (*.txt *.log);;Any (*)".
std::string QtNameFilter(const std::string& windowsFilter) {
    if (windowsFilter.empty()) return {};
    const auto parts = Split(windowsFilter, '|');
    std::string result;
    // The i + 1 bound drops a last part that has no partner, such as the empty one after a closing
    // '|'.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string patterns;
        for (const auto& p : Split(parts[i + 1], ';')) {
            if (p.empty()) continue;
            if (!patterns.empty()) patterns += ' ';
            patterns += p == "*.*" ? "*" : p;  // "*.*" means every file, as on Windows
        }
        if (!result.empty()) result += ";;";
        result += parts[i] + " (" + patterns + ")";
    }
    return result;
}

bool TQtFileDialogPresenter::Show(const TFileDialogRequest& request, std::string& chosen) {
    // owner_ is a QPointer, so an owner destroyed in the meantime gives null and the dialog opens
    // without a parent.
    QFileDialog dialog(owner_.data(), QString::fromStdString(request.Title),
                       QString::fromStdString(request.InitialFolder));
    // Qt's own dialog, so that all of it speaks the program's language.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // The dialog is the parent and frees the proxy model.
    auto* list = new TLocalisedFileList(&dialog);
    dialog.setProxyModel(list);
    switch (request.Kind) {
        case TFileDialogRequest::TKind::OpenFile:
            dialog.setFileMode(QFileDialog::ExistingFile);
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            break;
        case TFileDialogRequest::TKind::SaveFile:
            dialog.setFileMode(QFileDialog::AnyFile);
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            break;
        case TFileDialogRequest::TKind::SelectFolder:
            dialog.setFileMode(QFileDialog::Directory);
            dialog.setOption(QFileDialog::ShowDirsOnly, true);
            break;
    }
    if (request.Kind != TFileDialogRequest::TKind::SelectFolder) {
        const std::string filter = QtNameFilter(request.Filter);
        if (!filter.empty()) dialog.setNameFilter(QString::fromStdString(filter));
        if (!request.DefaultExtension.empty()) dialog.setDefaultSuffix(QString::fromStdString(request.DefaultExtension));
        if (!request.FileName.empty()) dialog.selectFile(QString::fromStdString(request.FileName));
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    chosen = dialog.selectedFiles().first().toStdString();
    return true;
}

bool TRecordingFileDialogPresenter::Show(const TFileDialogRequest& request, std::string& chosen) {
    // Recorded before the queue is looked at, so cancelled dialogs appear in Shown as well.
    Shown.push_back(request);
    if (Answers.empty()) return false;
    const std::string answer = Answers.front();
    Answers.pop_front();
    if (answer.empty()) return false;
    chosen = answer;
    return true;
}

// Reads the raw pointer instead of GetFileDialogPresenter(), so that "none installed" is restored
// as null. Nested objects must end in reverse order of creation, or an outdated pointer is put
// back.
TScopedFileDialogPresenter::TScopedFileDialogPresenter(IFileDialogPresenter* presenter)
    : previous_(installed.load()) {
    SetFileDialogPresenter(presenter);
}

TScopedFileDialogPresenter::~TScopedFileDialogPresenter() { SetFileDialogPresenter(previous_); }
