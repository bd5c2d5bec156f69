#pragma once
// TFormYarvMain: the generator's main window, a ribbon (AdvToolBarPagerMain) above a page area
// (AdvPageControlMain) whose 15 sheets have hidden tabs and are reached only through the ribbon.
//
// The window is a thin view: it builds the controls, each with its documented name as objectName
// and its text id as the property "Tag" (translated by TranslateForm), and implements
// IYarvMainView, through which its controller (TYarvMainController) reaches the controls by name,
// the parts made of several widgets (ribbon pages, sheets, File menu, recent lists, the data
// list, the logging button, the picture boxes) and the windows beside it (splash, busy windows,
// start help, log window, About) by named operations, and hands the window the handlers of the
// controls' events. The controller knows the window only as that interface. Tests create the
// window without showing it and drive the controller.
//
// Event mapping: a check box or radio button rule runs on `toggled` (also when code sets it), a
// combo box rule on `activated` (user choices only); the controller's silent setters block
// signals. While a worker runs, commands and close requests are refused.

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QWidget>

#include <functional>
#include <memory>

#include <QPointer>

#include "generator/RibbonPager.h"
#include "generator/Splashfrm.h"
#include "generator/YarvMainController.h"
#include "generator/YarvMainView.h"
#include "generator/YarvWidgets.h"

class TFrameFile;
class TFormProgress;
class TFormProgressGif;

class TFormYarvMain : public QWidget, public IYarvMainView {
    Q_OBJECT

public:
    // presenters: replacements of standard presenters (tests see the commands they record).
    explicit TFormYarvMain(const TGeneratorEnvironment& environment, const TYarvPresenterFactory& presenters = {},
                           QWidget* parent = nullptr);
    ~TFormYarvMain() override;

    TYarvMainController& Controller() { return *controller_; }

    // Takes input away from (or gives it back to) the window's controls while a worker runs.
    // The window itself stays enabled, so a message box or dialog it owns meanwhile still works.
    void SetInputEnabled(bool enabled);
    bool IsInputEnabled() const { return inputEnabled_; }

    // IYarvMainView: the settings controls by name.
    std::string ControlText(std::string_view control) const override;
    void SetControlText(std::string_view control, const std::string& text, bool silent) override;
    bool ControlChecked(std::string_view control) const override;
    void SetControlChecked(std::string_view control, bool checked, bool silent) override;
    bool ControlEnabled(std::string_view control) const override;
    void SetControlEnabled(std::string_view control, bool enabled) override;
    bool ControlUsable(std::string_view control) const override;
    void ClickControl(std::string_view control) override;
    int ChoiceIndex(std::string_view control) const override;
    std::string ChoiceText(std::string_view control) const override;
    int ChoiceCount(std::string_view control) const override;
    void SetChoiceIndex(std::string_view control, int index, bool silent) override;
    bool SelectChoice(std::string_view control, const std::string& text, bool silent) override;
    void SetChoiceEntries(std::string_view control, const std::vector<std::string>& texts) override;
    int ControlValue(std::string_view control) const override;
    void SetControlValue(std::string_view control, int value) override;
    std::vector<std::string> CheckedEntries(std::string_view control) const override;
    void SetCheckedEntries(std::string_view control, const std::vector<std::string>& texts) override;
    void SetCheckListEntries(std::string_view control, const std::vector<std::string>& texts) override;
    bool ControlVisible(std::string_view control) const override;
    void SetControlVisible(std::string_view control, bool visible) override;
    void SetLabelText(std::string_view control, const std::string& text) override;
    void SetControlHint(std::string_view control, const std::string& text) override;
    int ControlWidth(std::string_view control) const override;
    int ControlHeight(std::string_view control) const override;
    bool ControlHasPicture(std::string_view control) const override;
    void ShowCaption(const std::string& caption) override;
    void SetRibbonPageEnabled(std::string_view page, bool enabled) override;
    std::string ActiveRibbonPage() const override;
    void SetActiveRibbonPage(std::string_view page) override;
    std::string RibbonPageAt(int index) const override;
    std::string ShownSheet() const override;
    void ShowSheet(std::string_view sheet) override;
    void HideSheetTabs() override;
    void RaiseFileMenuOverPages() override;
    bool FileMenuOpen() const override;
    void SetFileMenuOpen(bool open) override;
    void ShowRecentProjects(std::string_view list, int keep, const std::vector<TRecentProject>& entries) override;
    void SetDataListHeadings(const std::string& name, const std::string& details) override;
    void ClearDataList() override;
    void UpdateDataList(const std::function<void(IListItems&)>& update) override;
    void SortDataList() override;
    std::vector<const void*> SelectedDataEntries() const override;
    const void* CurrentDataEntry() const override;
    void RemoveSelectedDataEntries() override;
    void ShowPublished(std::string_view button, bool published) override;
    void ShowLoggingState(bool on) override;
    bool ShowPicture(std::string_view box, const TPictureBytes& bytes, const char* format, TPictureFit fit,
                     std::string& error) override;
    void ClearPicture(std::string_view box, TPictureFit fit) override;
    TPictureBytes EncodedPicture(std::string_view box, const char* format) const override;
    void OnClicked(std::string_view control, std::function<void()> handler) override;
    void OnToggled(std::string_view control, std::function<void(bool)> handler) override;
    void OnActivated(std::string_view control, std::function<void(int)> handler) override;
    void OnTextChanged(std::string_view control, std::function<void(const std::string&)> handler) override;
    void OnSelectionChanged(std::string_view control, std::function<void()> handler) override;
    void OnEntryClicked(std::string_view control, std::function<void(const TListEntryClick&)> handler) override;
    void OnEntryCheckedByUser(std::string_view control, std::function<void()> handler) override;
    void OnLinkActivated(std::string_view control, std::function<void(const std::string&)> handler) override;
    void OnRibbonPageChanging(std::function<void(int, int)> handler) override;
    void OnRibbonPageChanged(std::function<void(int)> handler) override;
    void OnRibbonHelp(std::function<void()> handler) override;
    void OnFileMenuShown(std::function<void()> handler) override;
    void ShowFileMenuPanel(TFileMenuPanel panel) override;
    std::string ProjectToCopy() const override;
    void ShowBusyLook(TBusyLook look, TWorkProgress* work) override;
    void EndBusyLook(TBusyLook look) override;
    void ShowSplash(const std::string& versionText, const TSplashTiming& timing) override;
    void CloseSplash() override;
    void HideSplash() override;
    void CreateHelperWindows(const std::string& programFile) override;
    bool HasStartHelp() const override;
    bool StartHelpShown() const override;
    void ShowStartHelp() override;
    void RaiseStartHelp() override;
    void ActivateStartHelp() override;
    void OnStartHelpClosed(std::function<void()> handler) override;
    void ShowAbout(const std::string& programFile) override;
    void TranslateControls(TLanguage& language) override;
    void CloseWindowLater() override;

    // The windows beside the main window (made on first use; the splash and the helper windows
    // only by their operations).
    TFormProgress* ProgressWindow();
    TFormProgressGif* ProgressGifWindow();
    TfrmSplash* Splash() const { return splash_; }
    QWidget* StartHelpWindow() const { return startHelp_; }
    QWidget* LogWindow() const { return logWindow_; }
    // The sheet the page area shows.
    QWidget* ActiveSheet() const;

    // --- Quick-access toolbar and ribbon
    QWidget* AdvQuickAccessToolBar1 = nullptr;
    QToolButton* AdvGlowButtonMiniNewLic = nullptr;
    QToolButton* AdvGlowButtonMiniSaveLic = nullptr;
    TRibbonPager* AdvToolBarPagerMain = nullptr;
    QToolButton* AdvShapeButtonFile = nullptr;

    QWidget* AdvPageStart = nullptr;
    QWidget* AdvPagePublish = nullptr;
    QWidget* AdvPageExtras = nullptr;
    QWidget* AdvPageHelp = nullptr;

    QGroupBox* AdvToolBarBasic = nullptr;
    QGroupBox* AdvToolBarData = nullptr;
    QGroupBox* AdvToolBarScreens = nullptr;
    QGroupBox* AdvToolBarPublish = nullptr;
    QGroupBox* AdvToolBarDiv = nullptr;
    QGroupBox* AdvToolBarHelp = nullptr;
    QGroupBox* AdvToolBarOnline = nullptr;
    QGroupBox* AdvToolBarInfo = nullptr;

    QToolButton* AdvGlowButtonBasic = nullptr;
    QToolButton* AdvGlowButtonData = nullptr;
    QToolButton* AdvGlowButtonDataPDF = nullptr;
    QToolButton* AdvGlowButtonDataEXE = nullptr;
    QToolButton* AdvGlowButtonDataFlash = nullptr;
    QToolButton* AdvGlowButtonVideo = nullptr;
    QToolButton* AdvGlowButtonDataPPT = nullptr;
    QToolButton* AdvGlowButtonDataExcel = nullptr;
    QToolButton* AdvGlowButtonScreenImages = nullptr;
    QToolButton* AdvGlowButtonScreenLanguages = nullptr;
    QToolButton* AdvGlowButtonPreparePublish = nullptr;
    QToolButton* AdvGlowButtonPublishTest = nullptr;
    QToolButton* AdvGlowButtonPublishCD = nullptr;
    QToolButton* AdvGlowButtonPublishUSB = nullptr;
    QToolButton* AdvGlowButtonPublishEXE = nullptr;
    QToolButton* AdvGlowButtonExtrasLanguage = nullptr;
    QToolButton* AdvGlowButtonExtrasLogin = nullptr;
    QMenu* AdvPopupMenuLogging = nullptr;
    QAction* mnuSetLogpath = nullptr;
    QToolButton* AdvGlowButtonOnlineHelp = nullptr;
    QToolButton* AdvGlowButtonQuickstart = nullptr;
    QToolButton* AdvGlowButtonWeb = nullptr;
    QToolButton* AdvGlowButtonCheckUpdates = nullptr;
    QToolButton* AdvGlowButtonAbout = nullptr;

    // The File menu's drop-down frame under the File button, and the File frame in it.
    QFrame* FrameFileMain = nullptr;
    TFrameFile* FileFrame = nullptr;

    // --- Page area and its sheets
    QTabWidget* AdvPageControlMain = nullptr;
    QWidget* AdvTabSheetIntro = nullptr;
    QWidget* AdvTabSheetBasic = nullptr;
    QWidget* AdvTabSheetData = nullptr;
    QWidget* AdvTabSheetDataPDF = nullptr;
    QWidget* AdvTabSheetDataExe = nullptr;
    QWidget* AdvTabSheetDataFlash = nullptr;
    QWidget* AdvTabSheetDataVideo = nullptr;
    QWidget* AdvTabSheetDataPPT = nullptr;
    QWidget* AdvTabSheetDataExcel = nullptr;
    QWidget* AdvTabSheetScreenImages = nullptr;
    QWidget* AdvTabSheetScreenLanguages = nullptr;
    QWidget* AdvTabSheetGeneratorLang = nullptr;
    QWidget* AdvTabSheetPreparePublish = nullptr;
    QWidget* AdvTabSheetPublish = nullptr;
    QWidget* AdvTabSheetHelp = nullptr;

    // Intro page
    QLabel* HTMLabelWelcome = nullptr;
    QListWidget* AdvVerticalPolyListRecentProjectsIntro = nullptr;
    QPushButton* JvTransparentButtonOnlineHelpWelcome = nullptr;

    // Basic page
    QLabel* Label30 = nullptr;
    QLabel* Label57 = nullptr;
    QLabel* LabelProductname = nullptr;
    QLineEdit* EditProductname = nullptr;
    QLabel* LabelOEM = nullptr;
    QLineEdit* EditOEM = nullptr;
    QLabel* LabelOutputname = nullptr;
    QLineEdit* EditOutputname = nullptr;
    QLabel* Label39 = nullptr;
    QLineEdit* EditAppVersion = nullptr;
    QLabel* LabelQrnFilePath = nullptr;
    QLineEdit* EditQrnFilePath = nullptr;
    QLabel* Label58 = nullptr;
    QLineEdit* EditQrnFileCreationDate = nullptr;
    QLabel* LabelQrnFileModifyDate = nullptr;
    QLineEdit* EditQrnFileModifyDate = nullptr;

    // Data page
    QWidget* AdvPanelDataTop = nullptr;
    QLabel* Label31 = nullptr;
    QLabel* LabelBasePath = nullptr;
    QLineEdit* EditBasepath = nullptr;
    QPushButton* ButtonSelBasepath = nullptr;
    QPushButton* BitBtnReadFilesFromBasepath = nullptr;
    QPushButton* BitBtnRefresh = nullptr;
    QPushButton* BitBtnSetAsStart = nullptr;
    QPushButton* BitBtnDelete = nullptr;
    QCheckBox* TrCheckBoxEveryFileInItsOwnQrf = nullptr;  // never visible: holds the setting
    QTreeWidget* ListViewFiles = nullptr;
    QWidget* AdvPanelDataLeft = nullptr;
    QLabel* LabelHowToProtect = nullptr;
    QPushButton* JvTransparentButtonPDF = nullptr;
    QPushButton* JvTransparentButtonPPT = nullptr;
    QPushButton* JvTransparentButtonXLSX = nullptr;
    QPushButton* JvTransparentButtonWord = nullptr;
    QPushButton* JvTransparentButtonVideo = nullptr;
    QPushButton* JvTransparentButtonAudio = nullptr;
    QPushButton* JvTransparentButtonImage = nullptr;
    QPushButton* JvTransparentButtonExe = nullptr;
    QPushButton* JvTransparentButtonHTML = nullptr;
    QPushButton* JvTransparentButtonHowToUseMenu = nullptr;

    // PDF page
    QLabel* Label34 = nullptr;
    QCheckBox* TrCheckBoxEveryFileInItsOwnQrf_PDF = nullptr;
    QCheckBox* TrCheckBoxUnencryptedPDF = nullptr;
    QCheckBox* TrCheckBoxAllowPrinting = nullptr;
    QCheckBox* TrCheckBoxAllowSelect = nullptr;
    QCheckBox* CheckBoxAllowSaveAndMarkupTools = nullptr;
    QCheckBox* TrCheckBoxPDFStartFromInstFolder = nullptr;
    QCheckBox* TrCheckBoxSnapShotTool = nullptr;
    QCheckBox* TrCheckBoxPDFMenubar = nullptr;
    QCheckBox* TrCheckBoxPDFRotateView = nullptr;
    QCheckBox* TrCheckBoxPDFZoom = nullptr;
    QCheckBox* TrCheckBoxPDFFind = nullptr;
    QCheckBox* TrCheckBoxPDFPageLayout = nullptr;
    QCheckBox* TrCheckBoxPDFPageNavigation = nullptr;
    QCheckBox* TrCheckBoxPDFBookmarks = nullptr;
    QCheckBox* TrCheckBoxPDFBookmarksOnOpen = nullptr;
    QCheckBox* TrCheckBoxPDFThumbnails = nullptr;
    QCheckBox* TrCheckBoxPDFThumbnailsOnOpen = nullptr;
    QCheckBox* TrCheckBoxPDFSearchPane = nullptr;
    QCheckBox* CheckBoxOtherPannels = nullptr;
    // Never visible, still carrying their settings.
    QLabel* LabelPDFOpenPassword = nullptr;
    QLineEdit* EditPDFOpenPassword = nullptr;
    QCheckBox* TrCheckBoxAllowFormFilling = nullptr;
    QCheckBox* TrCheckBoxPDFExtractAllFiles = nullptr;
    QCheckBox* TrCheckBoxUseMoskPDFViewer = nullptr;

    // EXE page
    QLabel* Label32 = nullptr;
    QLabel* LabelExeStartParam = nullptr;
    QLineEdit* EditExeStartParam = nullptr;
    QCheckBox* TrCheckBoxExeExtractAllFiles = nullptr;
    QCheckBox* TrCheckBoxExeDeleteAllFiles = nullptr;
    QCheckBox* TrCheckBoxExeRunUnprotected = nullptr;
    QRadioButton* TrRadioButtonRunEXERAMDisk = nullptr;
    QRadioButton* TrRadioButtonRunEXEWithoutRAMDisk = nullptr;
    QLabel* LabelRamDiskNote = nullptr;
    TClickableLabel* JvLinkLabelRamDiskLink = nullptr;
    QCheckBox* TrCheckBoxShowProgress = nullptr;
    QCheckBox* TrCheckBoxRegisterDLLOCX = nullptr;
    QCheckBox* TrCheckBoxCompatibilityMode = nullptr;
    QCheckBox* TrCheckBoxDisplayVirtualFiles = nullptr;  // never visible

    // Flash page (each width and height field is one spin box: edit and up-down in one)
    QLabel* Label33 = nullptr;
    QComboBox* ComboBoxPlayerSize = nullptr;
    QLabel* LabelWidth = nullptr;
    QSpinBox* EditWidth = nullptr;
    QSpinBox* UpDownWidth = nullptr;
    QLabel* LabelHeight = nullptr;
    QSpinBox* EditHeight = nullptr;
    QSpinBox* UpDownHeight = nullptr;
    QLabel* Label24 = nullptr;
    QComboBox* ComboBoxControlBar = nullptr;
    QCheckBox* TrCheckBoxAllowPrint = nullptr;
    QCheckBox* TrCheckBoxMaintainOriginalPath = nullptr;
    QCheckBox* TrCheckBoxUseRelative = nullptr;
    QCheckBox* CheckBoxConvertAllHyperlinks = nullptr;
    QCheckBox* TrCheckBoxEveryFileInItsOwnQrf_Flash = nullptr;

    // Video page
    QLabel* Label59 = nullptr;
    QLabel* LabelVideoStreamingURL = nullptr;
    QLineEdit* EditVideoStreamingURL = nullptr;
    QLabel* LabelVideoCodecLink = nullptr;
    QLineEdit* EditVideoCodecLink = nullptr;
    QLabel* LabelVideoCodecName = nullptr;
    QLineEdit* EditVideoCodecName = nullptr;

    // PowerPoint page
    QLabel* Label62 = nullptr;
    QLabel* Label82 = nullptr;
    QCheckBox* TrCheckBoxEveryFileInItsOwnQrf_PPT = nullptr;
    QCheckBox* TrCheckBoxAllowSavePPT = nullptr;
    QCheckBox* TrCheckBoxAllowCutCopyPPT = nullptr;
    QCheckBox* TrCheckBoxAllowPrintingPPT = nullptr;
    QCheckBox* TrCheckBoxStartPresentationPPT = nullptr;
    QCheckBox* TrCheckBoxExtractAllPPT = nullptr;
    QCheckBox* TrCheckBoxAllowPPTViewer = nullptr;
    QLabel* Label64 = nullptr;
    QLineEdit* EditPPTViewerDownloadURL = nullptr;

    // Excel page
    QLabel* Label63 = nullptr;
    QLabel* Label83 = nullptr;
    QCheckBox* TrCheckBoxEveryFileInItsOwnQrf_Excel = nullptr;
    QCheckBox* TrCheckBoxAllowSaveExcel = nullptr;
    QCheckBox* TrCheckBoxAllowCutCopyExcel = nullptr;
    QCheckBox* TrCheckBoxAllowPrintingExcel = nullptr;
    QCheckBox* TrCheckBoxExtractAllExcel = nullptr;
    QCheckBox* TrCheckBoxAllowExcelViewer = nullptr;
    QLabel* Label67 = nullptr;
    QLineEdit* EditExcelViewerDownloadURL = nullptr;

    // Pictures page
    QLabel* Label36 = nullptr;
    QLabel* ImageSplash = nullptr;
    QToolButton* AdvGlowButtonImageSplash_Add = nullptr;
    QToolButton* AdvGlowButtonImageSplash_Remove = nullptr;
    QLabel* ImageIcon = nullptr;
    QToolButton* AdvGlowButtonImageIcon_Add = nullptr;
    QToolButton* AdvGlowButtonImageIcon_Remove = nullptr;

    // Languages page and generator-language page
    QLabel* Label37 = nullptr;
    QLabel* LabelUseLanguage = nullptr;
    QListWidget* CheckListBoxLanguages = nullptr;
    QLabel* LabelDefaultLanguage = nullptr;
    QComboBox* ComboBoxDefaultLanguage = nullptr;
    QLabel* Label53 = nullptr;
    QComboBox* ComboBoxLanguage = nullptr;

    // Publish explanation page and result page
    TClickableLabel* AdvGDIPPictureInfoPreparePublish = nullptr;
    TClickableLabel* AdvGDIPPictureInfoPublishCD = nullptr;
    TClickableLabel* AdvGDIPPictureInfoPublishUSB = nullptr;
    TClickableLabel* AdvGDIPPictureInfoPublishEXE = nullptr;
    TClickableLabel* AdvGDIPPictureInfoTest = nullptr;
    QLabel* LabelInfoPreparePublish = nullptr;
    QLabel* LabelInfoPublishCD = nullptr;
    QLabel* LabelInfoPublishUSB = nullptr;
    QLabel* LabelInfoPublishEXE = nullptr;
    QLabel* LabelInfoTest = nullptr;
    QLabel* LabelPublishCDEXE = nullptr;
    QLabel* AdvGDIPPictureHintPublishEXEDownload = nullptr;
    QLabel* HTMLabelHintPublishEXEDownload = nullptr;
    QPushButton* JvTransparentButtonOpenFolder = nullptr;
    QLabel* LabelOpenFolderDesc = nullptr;
    // A warning of the last publish run (for example a custom icon the program could not take).
    QLabel* LabelPublishWarning = nullptr;

    // The splash picture box's designed size (the pictures page fits pictures into it).
    static constexpr int kSplashBoxSize = 128;

signals:
    // The window has been closed (FormClose done); the program block ends its event loop.
    void Closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    // The busy windows stand centred on the main window's client area.
    QPoint BusyWindowPlace(const QWidget* busy) const;
    void CentreBusyWindow(QWidget* busy) const;
    void KeepBusyWindowsCentred();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void BuildRibbon();
    void BuildPageArea();
    void BuildIntroPage();
    void BuildBasicPage();
    void BuildDataPage();
    void BuildPdfPage();
    void BuildExePage();
    void BuildFlashPage();
    void BuildVideoPage();
    void BuildPowerPointPage();
    void BuildExcelPage();
    void BuildPicturesPage();
    void BuildLanguagePages();
    void BuildPublishPages();
    void PlaceFileFrame();
    // The handler inside the guard that keeps its exceptions from leaving the event (see
    // IYarvMainView); control names the event in the log.
    template <typename... Args>
    std::function<void(Args...)> Guarded(std::string_view control, std::function<void(Args...)> handler);
    QObject* NamedObject(std::string_view control) const;
    // The control of that name and kind; throws std::logic_error when there is none.
    template <typename T>
    T* NamedControl(std::string_view control) const;
    QWidget* NamedRibbonPage(std::string_view page) const;
    QWidget* NamedSheet(std::string_view sheet) const;

    std::unique_ptr<TYarvMainController> controller_;
    // The connections of the handlers, undone before the controller goes.
    std::vector<QMetaObject::Connection> handlerConnections_;
    std::function<void()> startHelpClosed_;
    std::unique_ptr<TFormProgress> progress_;
    std::unique_ptr<TFormProgressGif> progressGif_;
    int busyCorrections_ = 0;  // placements by the window manager still to be taken back
    QPointer<TfrmSplash> splash_;
    QPointer<QWidget> startHelp_;
    QPointer<QWidget> logWindow_;
    bool shownOnce_ = false;
    bool inputEnabled_ = true;
    // A check of the publication-language list comes from the user (mouse or key).
    bool languageCheckByUser_ = false;
};

// Fills a recent-project list (see IYarvMainView::ShowRecentProjects); the File menu's lists use
// it too.
void FillRecentProjectList(QListWidget* list, int keep, const std::vector<TRecentProject>& entries);
