#pragma once
// TYarvOptionsPresenter: the rules of the per-type option pages (PDF, EXE, Flash, video,
// PowerPoint, Excel): the one-data-file-per-file option shown on four pages, the EXE page's run
// modes, the start file's demands on them, the PDF viewer boxes, the player size, and the Office
// permissions that make stored files be copied again.

#include <string>

#include "generator/YarvPresenter.h"

class TYarvOptionsPresenter : public TYarvPresenter {
public:
    using TYarvPresenter::TYarvPresenter;

    void ConnectEvents() override;

    // The start file may demand options (the PowerPoint viewer runs only in compatibility mode);
    // the ribbon state follows.
    void CheckStartFileCompatibility();
    // The EXE page's rules of the two radio buttons (their click handlers).
    void RamDiskChosen();
    void TempFolderChosen();
    void OwnDataFileMasterClicked();
    // A per-type box was clicked; checked is its new state, which all five boxes take.
    void OwnDataFileBoxClicked(bool checked);
    void SetPdfViewerOptionsEnabled(bool on);
    void SetFlashSizeEnabled(bool on);
    // A permission box of the PowerPoint ("PPTX") or Excel ("XLSX") page changed.
    void OfficePermissionClicked(const std::string& extension);
};
