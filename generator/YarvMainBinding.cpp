/*
 * A static table of rows, each naming a control and, except for one marker row, a member of
 * TQrnConfig, is walked from top to bottom to fill the controls, read them back or reset them. The
 * row's kind picks the branch in each walk, so a new row takes part in all three without further
 * code. The table holds no project data; the configuration and the view come from the caller. A
 * reset belongs before a fill, since the run mode's rule counts on starting with both radio
 * buttons unchecked. The read reports whether any setting differed, which tells the caller that
 * the form and the record had drifted apart.
 */
#include "generator/YarvMainBinding.h"
#include "generator/YarvMainControls.h"

#include "generator/YarvMainView.h"
#include "shared/core/ZyfileText.h"
#include "shared/core/language.h"

namespace {

// Download pages of the two Office viewers, shown when a project has none.
constexpr const char* kDefaultPPTViewerDownloadURL = "https://www.microsoft.com/en-us/download/details.aspx?id=13";
// The address is more than display text: once shown, ReadBoundControls takes it from the field
// like typed text, so it becomes the setting of a project that had none.
constexpr const char* kDefaultExcelViewerDownloadURL = "https://www.microsoft.com/en-us/download/details.aspx?id=10";

using Q = TQrnConfig;

// The typed member pointer lets the compiler refuse a flag in a text row, which keeps the std::get
// in TextOf from throwing. The initialiser is positional, so Partner must be passed as nullptr to
// reach EmptyShows.
TFormBinding Text(const char* setting, std::string Q::*field, const char* control, int tag,
                  const char* emptyShows = nullptr) {
    return TFormBinding{setting, TBindKind::Text, field, control, tag, nullptr, emptyShows};
}
// Partner and EmptyShows keep their null defaults; neither is read for a check box.
TFormBinding Check(const char* setting, bool Q::*field, const char* control, int tag) {
    return TFormBinding{setting, TBindKind::Check, field, control, tag};
}
// Only the fill tells this kind from Check; reading and resetting treat the two alike.
TFormBinding CheckSilent(const char* setting, bool Q::*field, const char* control, int tag) {
    return TFormBinding{setting, TBindKind::CheckSilent, field, control, tag};
}
// The partner must name a real control: the fill checks it for false, the read asks it alone, and
// the reset unchecks it together with the first button.
TFormBinding RunMode(const char* setting, bool Q::*field, const char* control, int tag, const char* partner) {
    return TFormBinding{setting, TBindKind::RunMode, field, control, tag, partner};
}
// This row marks a position, not a setting. Its field holds std::monostate, so HasSetting is false
// and a std::get for text or flag on it would throw; every walk must branch on the kind first.
TFormBinding StartFileRule() { return TFormBinding{"", TBindKind::StartFileRule, std::monostate{}}; }

// Returns a reference into the configuration, not a copy, so it is good only while the
// configuration lives. A row holding a flag makes std::get throw std::bad_variant_access.
const std::string& TextOf(const TQrnConfig& config, const TFormBinding& row) {
    return config.*std::get<std::string Q::*>(row.Field);
}
// The counterpart of TextOf for rows that hold a flag, with the same precondition on the row's
// kind.
bool FlagOf(const TQrnConfig& config, const TFormBinding& row) { return config.*std::get<bool Q::*>(row.Field); }

// Assigns only on a difference and says whether it did. With a setting of "A", taking "A" gives
// false and taking "B" stores it and gives true.
template <typename T>
bool Take(T& setting, const T& value) {
    if (setting == value) return false;
    setting = value;
    return true;
}

}  // namespace

// The vector is built on the first call and lives until the program ends, so references to its
// rows stay valid. A row moved here moves in all three walks, but only the fill depends on the
// order.
const std::vector<TFormBinding>& MainFormBindings() {
    static const std::vector<TFormBinding> rows = {
        // Basic and video pages
        Text("Productname", &Q::Productname, YarvControl::EditProductname, TextId(1686)),
        Text("OEM", &Q::OEM, YarvControl::EditOEM, TextId(1631)),
        Text("AppVersion", &Q::AppVersion, YarvControl::EditAppVersion, TextId(1795)),
        Text("VideoCodecLink", &Q::VideoCodecLink, YarvControl::EditVideoCodecLink, TextId(1975)),
        Text("VideoCodecName", &Q::VideoCodecName, YarvControl::EditVideoCodecName, TextId(1976)),
        Text("VideoStreamingStartURL", &Q::VideoStreamingStartURL, YarvControl::EditVideoStreamingURL, TextId(1977)),
        // Data page: the own-data-file box's rule brings the per-type boxes along and clears
        // the Office pages' extract boxes (filled after it).
        Text("BasePath", &Q::BasePath, YarvControl::EditBasepath, TextId(1655)),
        Check("EveryFileInItsOwnQrf", &Q::EveryFileInItsOwnQrf, YarvControl::TrCheckBoxEveryFileInItsOwnQrf, 0),
        // EXE page: the three boxes, then the run mode with its rule (which clears the first
        // two for the RAM disk), then the boxes the rule of the temporary folder clears, which
        // show their own settings again.
        Text("ExeStartParam", &Q::ExeStartParam, YarvControl::EditExeStartParam, TextId(1486)),
        Check("ExeExtractAllFiles", &Q::ExeExtractAllFiles, YarvControl::TrCheckBoxExeExtractAllFiles, TextId(1322)),
        Check("ExeDeleteAllFiles", &Q::ExeDeleteAllFiles, YarvControl::TrCheckBoxExeDeleteAllFiles, TextId(1323)),
        Check("ExeRunUnprotected", &Q::ExeRunUnprotected, YarvControl::TrCheckBoxExeRunUnprotected, TextId(1324)),
        RunMode("ExtractToRamDisk", &Q::ExtractToRamDisk, YarvControl::TrRadioButtonRunEXERAMDisk, TextId(1352),
                YarvControl::TrRadioButtonRunEXEWithoutRAMDisk),
        Check("ShowProgressWindow", &Q::ShowProgressWindow, YarvControl::TrCheckBoxShowProgress, TextId(1380)),
        Check("RegisterDLLOCX", &Q::RegisterDLLOCX, YarvControl::TrCheckBoxRegisterDLLOCX, TextId(1381)),
        Check("CompatibilityMode", &Q::CompatibilityMode, YarvControl::TrCheckBoxCompatibilityMode, TextId(1791)),
        Check("AllowDisplayVirtualFiles", &Q::AllowDisplayVirtualFiles, YarvControl::TrCheckBoxDisplayVirtualFiles, TextId(1384)),
        // Reads the EXE page and the own-data-file box; disables (and clears) the Office pages'
        // extract boxes, which therefore come after it.
        StartFileRule(),
        // PDF page
        Check("EnableOtherPanes", &Q::EnableOtherPanes, YarvControl::CheckBoxOtherPannels, TextId(1375)),
        Check("SnapShotTool", &Q::SnapShotTool, YarvControl::TrCheckBoxSnapShotTool, TextId(1376)),
        Check("SavePDFChanges", &Q::SavePDFChanges, YarvControl::CheckBoxAllowSaveAndMarkupTools, TextId(1979)),
        Text("PDFOpenPassword", &Q::PDFOpenPassword, YarvControl::EditPDFOpenPassword, TextId(1302)),
        Check("UseMoskPDFViewer", &Q::UseMoskPDFViewer, YarvControl::TrCheckBoxUseMoskPDFViewer, TextId(1318)),
        Check("PDFAllowPrinting", &Q::PDFAllowPrinting, YarvControl::TrCheckBoxAllowPrinting, TextId(1303)),
        Check("PDFAllowFormFilling", &Q::PDFAllowFormFilling, YarvControl::TrCheckBoxAllowFormFilling, TextId(1306)),
        Check("PDFSelect", &Q::PDFSelect, YarvControl::TrCheckBoxAllowSelect, TextId(1340)),
        Check("DoNotEncryptPDFs", &Q::DoNotEncryptPDFs, YarvControl::TrCheckBoxUnencryptedPDF, TextId(1489)),
        Check("PDFMenubar", &Q::PDFMenubar, YarvControl::TrCheckBoxPDFMenubar, TextId(1320)),
        Check("PDFRotateView", &Q::PDFRotateView, YarvControl::TrCheckBoxPDFRotateView, TextId(1310)),
        Check("PDFZoom", &Q::PDFZoom, YarvControl::TrCheckBoxPDFZoom, TextId(1311)),
        Check("PDFFind", &Q::PDFFind, YarvControl::TrCheckBoxPDFFind, TextId(1312)),
        Check("PDFPageLayout", &Q::PDFPageLayout, YarvControl::TrCheckBoxPDFPageLayout, TextId(1314)),
        Check("PDFPageNavigation", &Q::PDFPageNavigation, YarvControl::TrCheckBoxPDFPageNavigation, TextId(1315)),
        Check("PDFBookmarks", &Q::PDFBookmarks, YarvControl::TrCheckBoxPDFBookmarks, TextId(1316)),
        Check("PDFBookmarksOnOpen", &Q::PDFBookmarksOnOpen, YarvControl::TrCheckBoxPDFBookmarksOnOpen, TextId(1335)),
        Check("PDFThumbnails", &Q::PDFThumbnails, YarvControl::TrCheckBoxPDFThumbnails, TextId(1317)),
        Check("PDFThumbnailsOnOpen", &Q::PDFThumbnailsOnOpen, YarvControl::TrCheckBoxPDFThumbnailsOnOpen, TextId(1336)),
        Check("PDFSearchPane", &Q::PDFSearchPane, YarvControl::TrCheckBoxPDFSearchPane, TextId(1321)),
        Check("PDFExtractAllFiles", &Q::PDFExtractAllFiles, YarvControl::TrCheckBoxPDFExtractAllFiles, TextId(1322)),
        Check("PDFStartFromInstFolder", &Q::PDFStartFromInstFolder, YarvControl::TrCheckBoxPDFStartFromInstFolder, TextId(1334)),
        // Flash page
        Check("AllowPrint", &Q::AllowPrint, YarvControl::TrCheckBoxAllowPrint, TextId(1565)),
        Check("UseAlwaysRelative", &Q::UseAlwaysRelative, YarvControl::TrCheckBoxUseRelative, TextId(1568)),
        Check("ConvertAllHyperlinks", &Q::ConvertAllHyperlinks, YarvControl::CheckBoxConvertAllHyperlinks, TextId(1567)),
        Check("MaintainOriginalPath", &Q::MaintainOriginalPath, YarvControl::TrCheckBoxMaintainOriginalPath, TextId(1477)),
        // PowerPoint and Excel pages: the permissions silently, so no stored file is marked for
        // refresh by opening a project.
        CheckSilent("PPTAllowSave", &Q::PPTAllowSave, YarvControl::TrCheckBoxAllowSavePPT, TextId(1208)),
        CheckSilent("PPTAllowCopyCut", &Q::PPTAllowCopyCut, YarvControl::TrCheckBoxAllowCutCopyPPT, TextId(1340)),
        CheckSilent("PPTAllowPrinting", &Q::PPTAllowPrinting, YarvControl::TrCheckBoxAllowPrintingPPT, TextId(1203)),
        Check("PPTStartPresentation", &Q::PPTStartPresentation, YarvControl::TrCheckBoxStartPresentationPPT, TextId(1209)),
        Check("PPTAllowPPTViewer", &Q::PPTAllowPPTViewer, YarvControl::TrCheckBoxAllowPPTViewer, TextId(1205)),
        Check("PPTExtractAll", &Q::PPTExtractAll, YarvControl::TrCheckBoxExtractAllPPT, TextId(1210)),
        Text("PPTViewerDownloadURL", &Q::PPTViewerDownloadURL, YarvControl::EditPPTViewerDownloadURL, TextId(1206),
             kDefaultPPTViewerDownloadURL),
        CheckSilent("ExcelAllowSave", &Q::ExcelAllowSave, YarvControl::TrCheckBoxAllowSaveExcel, TextId(1219)),
        CheckSilent("ExcelAllowCopyCut", &Q::ExcelAllowCopyCut, YarvControl::TrCheckBoxAllowCutCopyExcel, TextId(1340)),
        CheckSilent("ExcelAllowPrinting", &Q::ExcelAllowPrinting, YarvControl::TrCheckBoxAllowPrintingExcel, TextId(1203)),
        Check("ExcelAllowXLSViewer", &Q::ExcelAllowXLSViewer, YarvControl::TrCheckBoxAllowExcelViewer, TextId(1217)),
        Check("ExcelExtractAll", &Q::ExcelExtractAll, YarvControl::TrCheckBoxExtractAllExcel, TextId(1210)),
        Text("ExcelViewerDownloadURL", &Q::ExcelViewerDownloadURL, YarvControl::EditExcelViewerDownloadURL, TextId(1218),
             kDefaultExcelViewerDownloadURL),
    };
    return rows;
}

// Settings flow one way here: the configuration is const, and what the rules change on the form
// reaches it only with the next read.
void FillBoundControls(IYarvMainView& view, const TQrnConfig& config, const std::function<void()>& startFileRule) {
    for (const TFormBinding& row : MainFormBindings()) {
        switch (row.Kind) {
            case TBindKind::Text: {
                const std::string& text = TextOf(config, row);
                // Blanks count as empty only for this test. A setting of two blanks shows the
                // default when the row has one; in a row without a default the two blanks are
                // shown as they are.
                const bool showDefault = row.EmptyShows != nullptr && TrimText(text).empty();
                view.SetControlText(row.Control, showDefault ? std::string(row.EmptyShows) : text, false);
                break;
            }
            case TBindKind::Check:
            case TBindKind::CheckSilent:
                // The last argument silences the box's rule: true for CheckSilent, false for
                // Check.
                view.SetControlChecked(row.Control, FlagOf(config, row), row.Kind == TBindKind::CheckSilent);
                break;
            case TBindKind::RunMode:
                // After the reset neither is checked, so the chosen one's rule always runs.
                view.SetControlChecked(FlagOf(config, row) ? row.Control : row.Partner, true, false);
                break;
            case TBindKind::StartFileRule:
                // The callback may be empty; the walk then goes on with the next row.
                if (startFileRule) startFileRule();
                break;
        }
    }
}

// Settings without a row keep their values, so the caller has to take those from the form by
// itself.
bool ReadBoundControls(const IYarvMainView& view, TQrnConfig& config) {
    bool changed = false;
    for (const TFormBinding& row : MainFormBindings()) {
        switch (row.Kind) {
            case TBindKind::Text:
                // The operator is |= and not ||, because || would stop calling Take after the
                // first difference and leave the later settings unread.
                changed |= Take(config.*std::get<std::string Q::*>(row.Field), view.ControlText(row.Control));
                break;
            case TBindKind::Check:
            case TBindKind::CheckSilent:
                changed |= Take(config.*std::get<bool Q::*>(row.Field), view.ControlChecked(row.Control));
                break;
            // The partner alone decides: checked gives false, unchecked gives true. A read between
            // a reset and a fill would therefore turn a stored false into true, so the form must
            // be filled before it is read.
            case TBindKind::RunMode:
                // Neither chosen reads as true.
                changed |= Take(config.*std::get<bool Q::*>(row.Field), !view.ControlChecked(row.Partner));
                break;
            case TBindKind::StartFileRule:
                break;
        }
    }
    return changed;
}

// Every call passes true as its last argument, so no rule runs while the form is half cleared.
void ResetBoundControls(IYarvMainView& view) {
    for (const TFormBinding& row : MainFormBindings()) {
        switch (row.Kind) {
            case TBindKind::Text:
                // The field becomes truly empty even when the row has a default text; that text
                // appears only with the next fill.
                view.SetControlText(row.Control, std::string(), true);
                break;
            case TBindKind::Check:
            case TBindKind::CheckSilent:
                view.SetControlChecked(row.Control, false, true);
                break;
            case TBindKind::RunMode:
                // Both buttons have to go. If the partner stayed checked, a following fill with
                // false would change nothing and its rule would not run.
                view.SetControlChecked(row.Control, false, true);
                view.SetControlChecked(row.Partner, false, true);
                break;
            case TBindKind::StartFileRule:
                break;
        }
    }
}
