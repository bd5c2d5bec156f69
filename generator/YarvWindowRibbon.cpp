// The ribbon's commands: the help topics and the handlers of the ribbon's controls (the pages
// they show are the navigator's).

#include <QCoreApplication>

#include "generator/YarvRecentProjects.h"
#include "generator/YarvMainControls.h"
#include "generator/YarvMainView.h"
#include "generator/YarvNavigator.h"
#include "generator/YarvProjectState.h"
#include "generator/YarvWindowPresenter.h"
#include "shared/gui/ZyFileDialogs.h"
#include "shared/core/ZyHidden.h"
#include "shared/core/ZyLog.h"
#include "shared/core/ZyfilePath.h"
#include "shared/core/ZyfileShell.h"
#include "shared/core/ZyfileText.h"
#include "shared/core/Zymsg.h"
#include "engine/ProjectNames.h"
#include "engine/clQrnConfig.h"
#include "engine/clQrnVideoFile.h"
#include "engine/clQrnfile.h"
#include "shared/core/inidrell.h"
#include "shared/core/language.h"
#include "texts/GeneratorTextIds.h"

// ---------------------------------------------------------------------------------------------
// Ribbon state

void TYarvWindowPresenter::QuickstartClick() {
    // The button turns "show at start" over (it is down while the setting is on) and shows the
    // start help now.
    bool on = !view_.ControlChecked(YarvControl::AdvGlowButtonQuickstart);
    // With settings at hand the stored value decides and not the button's look, so the two agree
    // again after the click. A stored true becomes false, is written back and releases the button;
    // the start help is shown either way. Without settings only the button turns over.
    if (TDrellIni* ini = GetDrellIni()) {
        on = !ini->ShowHelpAtStart->GetBoolean();
        ini->ShowHelpAtStart->SetBoolean(on);
    }
    view_.SetControlChecked(YarvControl::AdvGlowButtonQuickstart, on, true);
    ShowStartHelp();
    view_.ActivateStartHelp();
}

void TYarvWindowPresenter::ShowStartHelp() {
    // Makes the log window along with the start help, as both come from the same call.
    if (!view_.HasStartHelp()) CreateStartHelpAndLogWindows();
    view_.ShowStartHelp();
}

// Runs through the handler that ConnectExtras sets. Without settings the button keeps the state it
// has.
void TYarvWindowPresenter::StartHelpClosed() {
    // A ticked "do not display" box turned the setting off: the button follows it.
    if (TDrellIni* ini = GetDrellIni()) {
        view_.SetControlChecked(YarvControl::AdvGlowButtonQuickstart, ini->ShowHelpAtStart->GetBoolean(), true);
    }
}

void TYarvWindowPresenter::WebClick() { OpenDocument(GetProductWebAddress()); }

void TYarvWindowPresenter::AboutClick() { view_.ShowAbout(ProgramFile()); }



// ---------------------------------------------------------------------------------------------
// Recent projects

void TYarvWindowPresenter::FillRecentList(std::string_view list, int keep) {
    // The same keep must go to both calls. With 3, as EndFirstShow passes, the list's first item
    // and its last 2 stay.
    view_.ShowRecentProjects(list, keep, RecentProjectEntries(keep));
}

// ---------------------------------------------------------------------------------------------
// The handlers of the controls' events





void TYarvWindowPresenter::ConnectEvents() {
    // Pairs a button with the navigator method that shows its page. A further page button of this
    // sort needs just one more row, as the loop below connects them all.
    const struct {
        const char* Button;
        void (TYarvNavigator::*Show)();
    } pages[] = {
        // Start page
        {YarvControl::AdvGlowButtonBasic, &TYarvNavigator::ShowBasicPage},
        {YarvControl::AdvGlowButtonData, &TYarvNavigator::ShowDataPage},
        {YarvControl::AdvGlowButtonDataPDF, &TYarvNavigator::ShowPdfOptionsPage},
        {YarvControl::AdvGlowButtonDataEXE, &TYarvNavigator::ShowExeOptionsPage},
        {YarvControl::AdvGlowButtonDataFlash, &TYarvNavigator::ShowFlashOptionsPage},
        {YarvControl::AdvGlowButtonVideo, &TYarvNavigator::ShowVideoOptionsPage},
        {YarvControl::AdvGlowButtonDataPPT, &TYarvNavigator::ShowPowerPointOptionsPage},
        {YarvControl::AdvGlowButtonDataExcel, &TYarvNavigator::ShowExcelOptionsPage},
        {YarvControl::AdvGlowButtonScreenImages, &TYarvNavigator::ShowPicturesPage},
        {YarvControl::AdvGlowButtonScreenLanguages, &TYarvNavigator::ShowLanguagesPage},
        // Extras page
        {YarvControl::AdvGlowButtonExtrasLanguage, &TYarvNavigator::ShowGeneratorLanguagePage},
    };
    // The method pointer is copied into the handler by show = p.Show. Capturing p by reference
    // would leave the handler with a dangling reference, because the table is local and is gone
    // when a button is pressed.
    for (const auto& p : pages) OnCommand(p.Button, [this, show = p.Show] { (navigator_.*show)(); });
    // The same scheme for methods of this class, kept as a table of its own because a pointer to a
    // TYarvWindowPresenter member has another type than one to a navigator member.
    const struct {
        const char* Button;
        void (TYarvWindowPresenter::*Command)();
    } commands[] = {
        // Help page
        {YarvControl::AdvGlowButtonQuickstart, &TYarvWindowPresenter::QuickstartClick},
        {YarvControl::AdvGlowButtonWeb, &TYarvWindowPresenter::WebClick},
        {YarvControl::AdvGlowButtonAbout, &TYarvWindowPresenter::AboutClick},
    };
    // The pointer is copied here too, and is called on this, not on navigator_.
    for (const auto& c : commands) OnCommand(c.Button, [this, command = c.Command] { (this->*command)(); });
    OnCommand(YarvControl::AdvGlowButtonOnlineHelp, [this] { navigator_.OpenHelpTopic("/index.html"); });
    // The ribbon's own events
    view_.OnRibbonPageChanging([this](int from, int to) { navigator_.RibbonPageChanging(from, to); });
    view_.OnRibbonPageChanged([this](int index) { navigator_.RibbonPageChanged(index); });
    view_.OnRibbonHelp([this] {
        // Asked at each help request and not once while connecting, so help is refused just for as
        // long as a busy bracket is open.
        if (!IsBusy()) navigator_.OpenRibbonHelp();
    });

    // Help topics of the pages
    const struct {
        const char* Button;
        // Handed to OpenHelpTopic as it stands, with its leading slash. Ten rows name their page
        // behind "/index.html?"; the audio and image rows name the page file directly.
        const char* Topic;
    } topics[] = {
        {YarvControl::JvTransparentButtonOnlineHelpWelcome, "/index.html?other_menus.htm"},
        {YarvControl::JvTransparentButtonPDF, "/index.html?import_pdf_files.htm"},
        {YarvControl::JvTransparentButtonPPT, "/index.html?convert_ppt.htm"},
        {YarvControl::JvTransparentButtonXLSX, "/index.html?excel_files.htm"},
        {YarvControl::JvTransparentButtonWord, "/index.html?convert_officedocuments.htm"},
        {YarvControl::JvTransparentButtonVideo, "/index.html?import_video_files.htm"},
        {YarvControl::JvTransparentButtonAudio, "/native_mp3.htm"},
        {YarvControl::JvTransparentButtonImage, "/native_jpg_image.htm"},
        {YarvControl::JvTransparentButtonExe, "/index.html?Import_EXE_Files.htm"},
        {YarvControl::JvTransparentButtonHTML, "/index.html?html_executable_zuvidod.htm"},
        {YarvControl::JvTransparentButtonHowToUseMenu, "/index.html?menu_creator.htm"},
        {YarvControl::JvLinkLabelRamDiskLink, "/index.html?virtualzone.htm"},
    };
    // Each handler gets its own std::string, so the topic it opens does not depend on the local
    // table, which ends with this method.
    for (const auto& t : topics) OnCommand(t.Button, [this, topic = std::string(t.Topic)] { navigator_.OpenHelpTopic(topic); });

    // Adds the handlers for logging, the log folder, the update check and the closing of the start
    // help. Without this call those controls would do nothing, and the Quickstart button would not
    // follow a setting changed in the start help.
    ConnectExtras();
}
