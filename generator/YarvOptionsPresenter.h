#pragma once
// TYarvOptionsPresenter: the events of the per-type option pages (PDF, EXE, Flash, video,
// PowerPoint, Excel): the one-data-file-per-file option shown on four pages, the Office
// permissions that make stored files be copied again, and the controls whose rules
// (YarvOptionRules.h: the EXE page's run modes, the start file's demands, the PDF viewer boxes,
// the player size) other parts run too.

#include <string>

#include "generator/YarvPresenter.h"

class TYarvOptionsPresenter : public TYarvPresenter {
public:
    using TYarvPresenter::TYarvPresenter;

    void ConnectEvents() override;

    void OwnDataFileMasterClicked();
    // A per-type box was clicked; checked is its new state, which all five boxes take.
    void OwnDataFileBoxClicked(bool checked);
    // A permission box of the PowerPoint ("PPTX") or Excel ("XLSX") page changed.
    void OfficePermissionClicked(const std::string& extension);
};
