#pragma once
// TFormYarvMain: the generator's main window, a ribbon (TYarvRibbonBar, AdvToolBarPagerMain) above
// a page area (AdvPageControlMain) whose 15 sheets have hidden tabs and are reached only through
// the ribbon. Each sheet is a page of its own (Yarv*Page) that builds its controls and holds them.
//
// The window is a thin view: its pages build the controls, each with its documented name as
// objectName and its text id as the property "Tag" (translated by TranslateForm), and it implements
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

#include <QFrame>
#include <QTabWidget>
#include <QWidget>

#include <functional>
#include <memory>

#include <QPointer>

#include "generator/Splashfrm.h"
#include "generator/YarvBasicPage.h"
#include "generator/YarvDataPage.h"
#include "generator/YarvExePage.h"
#include "generator/YarvFlashPage.h"
#include "generator/YarvGeneratorLanguagePage.h"
#include "generator/YarvIntroPage.h"
#include "generator/YarvLanguagesPage.h"
#include "generator/YarvMainController.h"
#include "generator/YarvMainView.h"
#include "generator/YarvOfficePage.h"
#include "generator/YarvPdfPage.h"
#include "generator/YarvPicturesPage.h"
#include "generator/YarvPublishInfoPage.h"
#include "generator/YarvPublishResultPage.h"
#include "generator/YarvRibbonBar.h"
#include "generator/YarvVideoPage.h"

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

    // The ribbon and the pages of the page area (AdvPageControlMain), in the order of its sheets.
    std::unique_ptr<TYarvRibbonBar> Ribbon;
    QTabWidget* AdvPageControlMain = nullptr;
    std::unique_ptr<TYarvIntroPage> Intro;
    std::unique_ptr<TYarvBasicPage> Basic;
    std::unique_ptr<TYarvDataPage> Data;
    std::unique_ptr<TYarvPdfPage> Pdf;
    std::unique_ptr<TYarvExePage> Exe;
    std::unique_ptr<TYarvFlashPage> Flash;
    std::unique_ptr<TYarvVideoPage> Video;
    std::unique_ptr<TYarvOfficePage> PowerPoint;
    std::unique_ptr<TYarvOfficePage> Excel;
    std::unique_ptr<TYarvPicturesPage> Pictures;
    std::unique_ptr<TYarvLanguagesPage> Languages;
    std::unique_ptr<TYarvGeneratorLanguagePage> GeneratorLanguage;
    std::unique_ptr<TYarvPublishInfoPage> PublishInfo;
    std::unique_ptr<TYarvPublishResultPage> PublishResult;
    QWidget* AdvTabSheetHelp = nullptr;

    // The File menu's drop-down frame under the File button, and the File frame in it.
    QFrame* FrameFileMain = nullptr;
    TFrameFile* FileFrame = nullptr;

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
    void BuildFileMenu();
    void BuildPageArea();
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
