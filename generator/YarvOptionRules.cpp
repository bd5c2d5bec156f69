// The rules of the per-type option pages that other parts of the window run too.

#include "generator/YarvOptionRules.h"

#include "engine/clQrnfile.h"
#include "generator/YarvMainControls.h"
#include "generator/YarvMainView.h"
#include "generator/YarvNavigator.h"
#include "generator/YarvProjectState.h"

namespace {

// No file collection counts as no viewer, so callers can pass the pointer without testing it.
bool StartFileIsPowerPointViewer(const TQrnFiles* files) {
    return files != nullptr && files->StartFileIsPowerPointViewer();
}

}  // namespace

void CheckStartFileCompatibility(IYarvMainView& view, const TYarvProjectState& state, TYarvNavigator& navigator) {
    const char* compatibility = YarvControl::TrCheckBoxCompatibilityMode;
    if (StartFileIsPowerPointViewer(state.Files.get())) {
        view.SetControlChecked(compatibility, true, false);
        // Ticked and disabled together is the mark of a forced box. A tick set by the user sits on
        // an enabled box, and TempFolderChosen leaves the box disabled but unticked, so neither is
        // touched here.
        view.SetControlEnabled(compatibility, false);
    } else if (view.ControlChecked(compatibility) && !view.ControlEnabled(compatibility)) {
        // Forced on for the PowerPoint viewer before: released, and the EXE options return to
        // the state of the chosen run mode.
        view.SetControlChecked(compatibility, false, false);
        // Example: the viewer was the start file in RAM disk mode and another file takes its
        // place. The box is unticked above, then RamDiskChosen enables it again and leaves it
        // unticked. In temporary folder mode it ends disabled and unticked.
        if (view.ControlChecked(YarvControl::TrRadioButtonRunEXERAMDisk)) {
            RamDiskChosen(view, state);
        } else if (view.ControlChecked(YarvControl::TrRadioButtonRunEXEWithoutRAMDisk)) {
            TempFolderChosen(view);
        }
    }
    navigator.UpdateRibbonState(true);
}

void RamDiskChosen(IYarvMainView& view, const TYarvProjectState& state) {
    view.SetControlEnabled(YarvControl::TrCheckBoxExeDeleteAllFiles, false);
    view.SetControlEnabled(YarvControl::TrCheckBoxExeRunUnprotected, false);
    view.SetControlEnabled(YarvControl::TrCheckBoxRegisterDLLOCX, true);
    // Enabled first, then locked again if the start file is the viewer. In the opposite order the
    // forced tick could be removed by the user.
    view.SetControlEnabled(YarvControl::TrCheckBoxCompatibilityMode, true);
    if (StartFileIsPowerPointViewer(state.Files.get())) {
        view.SetControlChecked(YarvControl::TrCheckBoxCompatibilityMode, true, false);
        view.SetControlEnabled(YarvControl::TrCheckBoxCompatibilityMode, false);
    }
    // These two options belong to the temporary folder mode, so their ticks are cleared as well as
    // disabled. Returning to that mode enables them but does not bring the ticks back.
    view.SetControlChecked(YarvControl::TrCheckBoxExeDeleteAllFiles, false, false);
    view.SetControlChecked(YarvControl::TrCheckBoxExeRunUnprotected, false, false);
    view.SetControlEnabled(YarvControl::TrCheckBoxDisplayVirtualFiles, true);
}

void TempFolderChosen(IYarvMainView& view) {
    view.SetControlEnabled(YarvControl::TrCheckBoxExeDeleteAllFiles, true);
    view.SetControlEnabled(YarvControl::TrCheckBoxExeRunUnprotected, true);
    // The mirror of RamDiskChosen: the options of the RAM disk mode lose both their tick and their
    // use.
    for (const char* box : {YarvControl::TrCheckBoxRegisterDLLOCX, YarvControl::TrCheckBoxCompatibilityMode,
                            YarvControl::TrCheckBoxDisplayVirtualFiles}) {
        view.SetControlEnabled(box, false);
        view.SetControlChecked(box, false, false);
    }
}

void SetPdfViewerOptionsEnabled(IYarvMainView& view, bool on) {
    for (const char* control : {YarvControl::EditPDFOpenPassword, YarvControl::TrCheckBoxAllowFormFilling, YarvControl::TrCheckBoxAllowPrinting,
                                YarvControl::TrCheckBoxPDFMenubar, YarvControl::TrCheckBoxPDFRotateView, YarvControl::TrCheckBoxPDFZoom, YarvControl::TrCheckBoxPDFFind,
                                YarvControl::TrCheckBoxPDFPageLayout, YarvControl::TrCheckBoxPDFPageNavigation, YarvControl::TrCheckBoxPDFBookmarks,
                                YarvControl::TrCheckBoxPDFThumbnails, YarvControl::TrCheckBoxPDFSearchPane}) {
        // Only the enabled state changes; ticks and the password text are kept for when the viewer
        // is chosen again.
        view.SetControlEnabled(control, on);
    }
}

void SetFlashSizeEnabled(IYarvMainView& view, bool on) {
    for (const char* control : {YarvControl::LabelWidth, YarvControl::EditWidth, YarvControl::LabelHeight, YarvControl::EditHeight}) view.SetControlEnabled(control, on);
}
