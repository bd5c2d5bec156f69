#pragma once
// File and folder dialogs behind one seam, so tests and unattended runs answer them instead of a
// person: windows ask GetFileDialogPresenter(); programs install the Qt presenter owned by their
// main window; tests install TRecordingFileDialogPresenter. Without an installed presenter every
// dialog is cancelled at once (and logged), so nothing headless ever blocks.
//
// Filters are given in the Windows form "Description|*.a;*.b|Any file|*.*".

#include <QPointer>
#include <QWidget>

#include <deque>
#include <string>
#include <vector>

struct TFileDialogRequest {
    enum class TKind { OpenFile, SaveFile, SelectFolder };
    TKind Kind = TKind::OpenFile;
    std::string Title;
    std::string InitialFolder;
    std::string FileName;          // proposed file name (open and save)
    std::string DefaultExtension;  // without dot; added to a chosen name without extension
    std::string Filter;            // Windows form, see above
};

class IFileDialogPresenter {
public:
    virtual ~IFileDialogPresenter() = default;
    // Shows the dialog; true with the chosen path, false when cancelled.
    virtual bool Show(const TFileDialogRequest& request, std::string& chosen) = 0;
};

// Installs the process's presenter (not owned); nullptr restores the cancelling default.
void SetFileDialogPresenter(IFileDialogPresenter* presenter);
IFileDialogPresenter& GetFileDialogPresenter();

// Shortcuts: true with the chosen path in `chosen`.
bool RunOpenFileDialog(const TFileDialogRequest& request, std::string& chosen);
bool RunSelectFolderDialog(const TFileDialogRequest& request, std::string& chosen);

// The Windows filter as Qt name filters ("Description (*.a *.b)"; ";;" between them).
std::string QtNameFilter(const std::string& windowsFilter);

// QFileDialog owned by the program's main window.
class TQtFileDialogPresenter : public IFileDialogPresenter {
public:
    explicit TQtFileDialogPresenter(QWidget* owner = nullptr) : owner_(owner) {}
    void SetOwner(QWidget* owner) { owner_ = owner; }
    bool Show(const TFileDialogRequest& request, std::string& chosen) override;

private:
    QPointer<QWidget> owner_;
};

// Records every dialog and answers from a queue; an empty queue cancels.
class TRecordingFileDialogPresenter : public IFileDialogPresenter {
public:
    bool Show(const TFileDialogRequest& request, std::string& chosen) override;

    std::vector<TFileDialogRequest> Shown;
    std::deque<std::string> Answers;  // an empty text cancels that dialog
};

// Installs a presenter for the lifetime of the object and restores the previous one.
class TScopedFileDialogPresenter {
public:
    explicit TScopedFileDialogPresenter(IFileDialogPresenter* presenter);
    ~TScopedFileDialogPresenter();
    TScopedFileDialogPresenter(const TScopedFileDialogPresenter&) = delete;
    TScopedFileDialogPresenter& operator=(const TScopedFileDialogPresenter&) = delete;

private:
    IFileDialogPresenter* previous_ = nullptr;
};
