#pragma once
// The rules that tie the per-type option pages' controls together and to the project's start
// file: the EXE page's run modes, the start file's demands (the PowerPoint viewer runs only in
// compatibility mode), the PDF viewer's boxes and the player size. The options presenter runs
// them from the pages' events; the data page runs the start file's demands whenever the start
// file may have changed, and the settings form whenever it shows a project.

class IYarvMainView;
class TYarvNavigator;
class TYarvProjectState;

// The start file may demand options; the ribbon state follows.
void CheckStartFileCompatibility(IYarvMainView& view, const TYarvProjectState& state, TYarvNavigator& navigator);
// The EXE page's rules of its two run modes (the RAM disk, or a temporary folder).
void RamDiskChosen(IYarvMainView& view, const TYarvProjectState& state);
void TempFolderChosen(IYarvMainView& view);
// The PDF viewer's boxes are usable only with the viewer; the player's own width and height only
// with the custom size.
void SetPdfViewerOptionsEnabled(IYarvMainView& view, bool on);
void SetFlashSizeEnabled(IYarvMainView& view, bool on);
