/*
 * Builds, from one macro list of control names and kinds, both a string constant for each control
 * and a table that pairs each string with its kind. YARV_MAIN_CONTROLS holds the list and takes
 * another macro as its argument, which it applies to every row. The expansion inside YarvControl
 * makes the constants, and the one in kMainWindowControls refers back to them, so it has to come
 * second. All of this happens at compile time, and a control added to the list appears in both
 * places without a further edit.
 */
#pragma once
// The names of the main window's controls that its presenters address, each with the kind of
// control it must be. The presenters name controls only through these constants, so a misspelt
// name does not compile; the window builds its controls under the same names, and a test
// (test_YarvMainControls) finds every one of them in the window, once, of its kind.

#include <array>

// What a presenter may ask of a control of each kind (IYarvMainView):
enum class TControlKind {
    // The tool bars are listed with this kind, as nothing beyond these common properties is asked
    // of them.
    Widget,      // enabled, visible, hint, size
    Text,        // a text field
    // Goes by behaviour, not by the name's prefix: AdvGlowButtonQuickstart is a Check among the
    // AdvGlowButton rows, and the two TrRadioButton rows are Checks as well.
    Check,       // a check box, radio button or checkable button
    // Also covers the ImageTextItem rows, which are listed as buttons and not as menu items.
    Button,      // a button: clicked
    Choice,      // a choice list (combo box)
    // EditWidth and EditHeight have this kind, although the other Edit rows are text fields.
    Number,      // a number field (spin box)
    List,        // a list of entries (check list, recent list, data list)
    // A picture name can stand here too: AdvGDIPPictureHintPublishEXEDownload is a Label, while
    // the AdvGDIPPictureInfo rows are ClickLabels.
    Label,       // a label: its text
    Picture,     // a picture box
    ClickLabel,  // a picture or label that can be clicked
    // Used by mnuSetLogpath alone.
    MenuItem,    // an item of a menu: clicked
    RibbonPage,  // a page of the ribbon
    Sheet,       // a sheet of the page area
};

// Each row hands X a bare name and an enumerator of TControlKind. The name must be a valid C++
// identifier, because it serves both as a variable name and as text, and it may stand in the list
// once only, since a second row would define the same constant again. A line comment cannot go
// between the rows: the backslash at its end would pull the next row into it. The last row ends in
// a backslash too, so the empty line after it is what closes the macro and must stay.
#define YARV_MAIN_CONTROLS(X) \
    X(AdvGDIPPictureHintPublishEXEDownload, Label) \
    X(AdvGDIPPictureInfoPreparePublish, ClickLabel) \
    X(AdvGDIPPictureInfoPublishCD, ClickLabel) \
    X(AdvGDIPPictureInfoPublishEXE, ClickLabel) \
    X(AdvGDIPPictureInfoPublishUSB, ClickLabel) \
    X(AdvGDIPPictureInfoTest, ClickLabel) \
    X(AdvGlowButtonAbout, Button) \
    X(AdvGlowButtonBasic, Button) \
    X(AdvGlowButtonCheckUpdates, Button) \
    X(AdvGlowButtonCreate, Button) \
    X(AdvGlowButtonCreateProjectCopied, Button) \
    X(AdvGlowButtonData, Button) \
    X(AdvGlowButtonDataExcel, Button) \
    X(AdvGlowButtonDataEXE, Button) \
    X(AdvGlowButtonDataFlash, Button) \
    X(AdvGlowButtonDataPDF, Button) \
    X(AdvGlowButtonDataPPT, Button) \
    X(AdvGlowButtonExtrasLanguage, Button) \
    X(AdvGlowButtonExtrasLogin, Button) \
    X(AdvGlowButtonImageIcon_Add, Button) \
    X(AdvGlowButtonImageIcon_Remove, Button) \
    X(AdvGlowButtonImageSplash_Add, Button) \
    X(AdvGlowButtonImageSplash_Remove, Button) \
    X(AdvGlowButtonMiniNewLic, Button) \
    X(AdvGlowButtonMiniSaveLic, Button) \
    X(AdvGlowButtonOnlineHelp, Button) \
    X(AdvGlowButtonPreparePublish, Button) \
    X(AdvGlowButtonPublishCD, Button) \
    X(AdvGlowButtonPublishEXE, Button) \
    X(AdvGlowButtonPublishTest, Button) \
    X(AdvGlowButtonPublishUSB, Button) \
    X(AdvGlowButtonQuickstart, Check) \
    X(AdvGlowButtonScreenImages, Button) \
    X(AdvGlowButtonScreenLanguages, Button) \
    X(AdvGlowButtonVideo, Button) \
    X(AdvGlowButtonWeb, Button) \
    X(AdvPageExtras, RibbonPage) \
    X(AdvPageHelp, RibbonPage) \
    X(AdvPagePublish, RibbonPage) \
    X(AdvPageStart, RibbonPage) \
    X(AdvShapeButtonFile, Button) \
    X(AdvTabSheetBasic, Sheet) \
    X(AdvTabSheetData, Sheet) \
    X(AdvTabSheetDataExcel, Sheet) \
    X(AdvTabSheetDataExe, Sheet) \
    X(AdvTabSheetDataFlash, Sheet) \
    X(AdvTabSheetDataPDF, Sheet) \
    X(AdvTabSheetDataPPT, Sheet) \
    X(AdvTabSheetDataVideo, Sheet) \
    X(AdvTabSheetGeneratorLang, Sheet) \
    X(AdvTabSheetHelp, Sheet) \
    X(AdvTabSheetIntro, Sheet) \
    X(AdvTabSheetPreparePublish, Sheet) \
    X(AdvTabSheetPublish, Sheet) \
    X(AdvTabSheetScreenImages, Sheet) \
    X(AdvTabSheetScreenLanguages, Sheet) \
    X(AdvToolBarBasic, Widget) \
    X(AdvToolBarData, Widget) \
    X(AdvToolBarDiv, Widget) \
    X(AdvToolBarHelp, Widget) \
    X(AdvToolBarInfo, Widget) \
    X(AdvToolBarOnline, Widget) \
    X(AdvToolBarPublish, Widget) \
    X(AdvToolBarScreens, Widget) \
    X(AdvVerticalPolyListRecentProjects, List) \
    X(AdvVerticalPolyListRecentProjectsIntro, List) \
    X(BitBtnDelete, Button) \
    X(BitBtnReadFilesFromBasepath, Button) \
    X(BitBtnRefresh, Button) \
    X(BitBtnSetAsStart, Button) \
    X(ButtonSelBasepath, Button) \
    X(CheckBoxAllowSaveAndMarkupTools, Check) \
    X(CheckBoxConvertAllHyperlinks, Check) \
    X(CheckBoxIsSubProject, Check) \
    X(CheckBoxOtherPannels, Check) \
    X(CheckBoxVideoProject, Check) \
    X(CheckBoxVideoProjectCopyProj, Check) \
    X(CheckListBoxLanguages, List) \
    X(ComboBoxControlBar, Choice) \
    X(ComboBoxDefaultLanguage, Choice) \
    X(ComboBoxLanguage, Choice) \
    X(ComboBoxPlayerSize, Choice) \
    X(EditAppVersion, Text) \
    X(EditBasepath, Text) \
    X(EditExcelViewerDownloadURL, Text) \
    X(EditExeStartParam, Text) \
    X(EditHeight, Number) \
    X(EditOEM, Text) \
    X(EditOutputname, Text) \
    X(EditPDFOpenPassword, Text) \
    X(EditPPTViewerDownloadURL, Text) \
    X(EditProductname, Text) \
    X(EditProjectname, Text) \
    X(EditProjectnameCopied, Text) \
    X(EditProjectpath, Text) \
    X(EditProjectpathCopied, Text) \
    X(EditQrnFileCreationDate, Text) \
    X(EditQrnFileModifyDate, Text) \
    X(EditQrnFilePath, Text) \
    X(EditVideoCodecLink, Text) \
    X(EditVideoCodecName, Text) \
    X(EditVideoStreamingURL, Text) \
    X(EditWidth, Number) \
    X(HTMLabelHintPublishEXEDownload, Label) \
    X(HTMLabelWelcome, Label) \
    X(ImageIcon, Picture) \
    X(ImageSplash, Picture) \
    X(ImageTextItemClose, Button) \
    X(ImageTextItemExit, Button) \
    X(ImageTextItemOpen, Button) \
    X(ImageTextItemSave, Button) \
    X(JvLinkLabelRamDiskLink, ClickLabel) \
    X(JvTransparentButtonAudio, Button) \
    X(JvTransparentButtonExe, Button) \
    X(JvTransparentButtonHowToUseMenu, Button) \
    X(JvTransparentButtonHTML, Button) \
    X(JvTransparentButtonImage, Button) \
    X(JvTransparentButtonOnlineHelpWelcome, Button) \
    X(JvTransparentButtonOpenFolder, Button) \
    X(JvTransparentButtonPDF, Button) \
    X(JvTransparentButtonPPT, Button) \
    X(JvTransparentButtonVideo, Button) \
    X(JvTransparentButtonWord, Button) \
    X(JvTransparentButtonXLSX, Button) \
    X(LabelHeight, Label) \
    X(LabelInfoPreparePublish, Label) \
    X(LabelInfoPublishCD, Label) \
    X(LabelInfoPublishEXE, Label) \
    X(LabelInfoPublishUSB, Label) \
    X(LabelInfoTest, Label) \
    X(LabelOpenFolderDesc, Label) \
    X(LabelPublishCDEXE, Label) \
    X(LabelPublishWarning, Label) \
    X(LabelVideoStreamingURL, Label) \
    X(LabelWidth, Label) \
    X(ListViewFiles, List) \
    X(mnuSetLogpath, MenuItem) \
    X(TrCheckBoxAllowCutCopyExcel, Check) \
    X(TrCheckBoxAllowCutCopyPPT, Check) \
    X(TrCheckBoxAllowExcelViewer, Check) \
    X(TrCheckBoxAllowFormFilling, Check) \
    X(TrCheckBoxAllowPPTViewer, Check) \
    X(TrCheckBoxAllowPrint, Check) \
    X(TrCheckBoxAllowPrinting, Check) \
    X(TrCheckBoxAllowPrintingExcel, Check) \
    X(TrCheckBoxAllowPrintingPPT, Check) \
    X(TrCheckBoxAllowSaveExcel, Check) \
    X(TrCheckBoxAllowSavePPT, Check) \
    X(TrCheckBoxAllowSelect, Check) \
    X(TrCheckBoxCompatibilityMode, Check) \
    X(TrCheckBoxDisplayVirtualFiles, Check) \
    X(TrCheckBoxEveryFileInItsOwnQrf, Check) \
    X(TrCheckBoxEveryFileInItsOwnQrf_Excel, Check) \
    X(TrCheckBoxEveryFileInItsOwnQrf_Flash, Check) \
    X(TrCheckBoxEveryFileInItsOwnQrf_PDF, Check) \
    X(TrCheckBoxEveryFileInItsOwnQrf_PPT, Check) \
    X(TrCheckBoxExeDeleteAllFiles, Check) \
    X(TrCheckBoxExeExtractAllFiles, Check) \
    X(TrCheckBoxExeRunUnprotected, Check) \
    X(TrCheckBoxExtractAllExcel, Check) \
    X(TrCheckBoxExtractAllPPT, Check) \
    X(TrCheckBoxMaintainOriginalPath, Check) \
    X(TrCheckBoxPDFBookmarks, Check) \
    X(TrCheckBoxPDFBookmarksOnOpen, Check) \
    X(TrCheckBoxPDFExtractAllFiles, Check) \
    X(TrCheckBoxPDFFind, Check) \
    X(TrCheckBoxPDFMenubar, Check) \
    X(TrCheckBoxPDFPageLayout, Check) \
    X(TrCheckBoxPDFPageNavigation, Check) \
    X(TrCheckBoxPDFRotateView, Check) \
    X(TrCheckBoxPDFSearchPane, Check) \
    X(TrCheckBoxPDFStartFromInstFolder, Check) \
    X(TrCheckBoxPDFThumbnails, Check) \
    X(TrCheckBoxPDFThumbnailsOnOpen, Check) \
    X(TrCheckBoxPDFZoom, Check) \
    X(TrCheckBoxRegisterDLLOCX, Check) \
    X(TrCheckBoxShowProgress, Check) \
    X(TrCheckBoxSnapShotTool, Check) \
    X(TrCheckBoxStartPresentationPPT, Check) \
    X(TrCheckBoxUnencryptedPDF, Check) \
    X(TrCheckBoxUseMoskPDFViewer, Check) \
    X(TrCheckBoxUseRelative, Check) \
    X(TrRadioButtonRunEXERAMDisk, Check) \
    X(TrRadioButtonRunEXEWithoutRAMDisk, Check) \

namespace YarvControl {
// The # operator turns the name into text, so the row X(EditWidth, Number) becomes a constant
// array EditWidth that holds "EditWidth". The kind is dropped here and kept only in the table
// below. As the arrays are inline, all source files that include this header share one copy of
// each.
#define YARV_CONTROL_NAME(name, kind) inline constexpr char name[] = #name;
// The namespace keeps these many plain names, such as ImageIcon, from clashing with types or
// variables elsewhere, and the helper macro is undefined right after its use so that it does not
// leak into including files.
YARV_MAIN_CONTROLS(YARV_CONTROL_NAME)
#undef YARV_CONTROL_NAME
}  // namespace YarvControl

// One row of the table. It owns nothing: Name points at a constant of YarvControl, which lives as
// long as the program, so rows can be copied freely.
struct TControlName {
    const char* Name;
    // The array below takes its length from the number of rows, so no count has to be kept in step
    // when a control is added or removed.
    TControlKind Kind;
};

// Every name above with its kind.
inline constexpr std::array kMainWindowControls = {
#define YARV_CONTROL_ROW(name, kind) TControlName{YarvControl::name, TControlKind::kind},
    YARV_MAIN_CONTROLS(YARV_CONTROL_ROW)
#undef YARV_CONTROL_ROW
};
