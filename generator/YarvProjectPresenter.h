#pragma once
// TYarvProjectPresenter: the project's life cycle (create, copy, open, save and prepare, close),
// the File menu, the recent projects and the basic page. The settings record and the controls
// are kept in step by the settings form (TYarvProjectForm), which the other parts take too.
//
// The project commands the controller and the window's controls call are virtual: tests replace
// them to see what was called.

#include <optional>
#include <string>

#include "generator/YarvPresenter.h"

struct TLoadProjectRequest;
struct TSaveStepResult;

// The arguments of one OpenProject call.
struct TOpenProjectRequest {
    std::string File;
    std::string Name;           // may be empty: the file name without extension
    bool IsNew = false;
    bool IsCopied = false;
    bool AddToRecentList = true;
    bool AsSubProject = false;
    std::string SourceFile;     // only with IsCopied
    // The File menu's video box (create panel for a new project, copy panel for a copy) as it
    // was when the command started; empty: the box as it is now.
    std::optional<bool> VideoProject;
};

class TYarvProjectPresenter : public TYarvPresenter {
public:
    using TYarvPresenter::TYarvPresenter;

    void ConnectEvents() override;

    // ---- Open, close, save
    virtual bool OpenProject(const TOpenProjectRequest& request);
    // The project named on the generator's command line ("-f"): opened and its basic page
    // shown, or the failure shown.
    void OpenFromCommandLine(const std::string& file);
    // The message of a failed open: the in-use text naming the file when another program holds
    // it, else text 1607.
    void ShowOpenFailure();
    virtual void AfterProjectOpened();
    // Closes the open project (after AskToSaveChanges); false, and the project stays open, when
    // the publisher cancelled or the save did not succeed.
    virtual bool CloseProject();
    // The Save command; sets LastSaveSucceeded.
    virtual void SaveProjectClick();
    // Whether the publisher changed the project since it was opened or saved.
    virtual bool HasUnsavedChanges();
    // Before the project is closed: asks text 1813 with Save / Don't save / Cancel when
    // HasUnsavedChanges; otherwise, after a prepare or publish, stores the new folder stamp
    // quietly, so nothing is asked of an untouched project. True when the project may be closed:
    // nothing to ask, Don't save, or Save and the save succeeded. Cancel, and a save that was
    // refused or failed, give false: the project stays open as it is.
    bool AskToSaveChanges();
    // Writes the folder stamp into the stored settings (nothing else of them changes).
    void StoreFolderStamp();
    virtual void ResetProject();
    virtual void RefreshFileMenu();
    // videoProject: the state of the File menu's video box when the command started (closing
    // the menu unchecks it); empty: the box as it is now.
    bool CreateProject(const std::string& path, const std::string& name,
                       std::optional<bool> videoProject = std::nullopt);
    bool CopyProject(const std::string& sourceFile, const std::string& name, const std::string& path,
                     bool asSubProject, std::optional<bool> videoProject = std::nullopt);
    void OpenLastProject();
    // True when the project was stored (and, unless saveOnly, its work folder rebuilt).
    bool PrepareSaveOrPublish(bool saveOnly);
    // The Prepare command of the Publish page: the project stored and its work folder rebuilt,
    // then the earlier publications removed; sets LastPrepareSucceeded. Nothing is changed while
    // a reader holds a data file of the project open for writing.
    virtual void PreparePublish();
    // After a save or prepare that failed: the project stays open as the publisher edited it,
    // marked changed unless the store itself completed.
    void KeepProjectAfterFailedSave(int code, bool saveOnly, bool wasNew);
    void CloseProjectDatabase();

    // ---- File menu and recent projects
    void FileButtonClick();
    // Closes the File menu when it is open (its File button's command), then lets the window
    // catch up.
    void CloseFileMenu();
    // The File menu as it opens: the recent projects, Save and Close only with a project.
    void ShowFileMenuState();
    // The File menu's Create and "Copy now!" buttons.
    void CreateButtonClick();
    void CopyButtonClick();
    // A click on an entry of a recent list (the entry's project file).
    void RecentEntryClick(const std::string& path);
    void OpenProjectDialog();

private:
    // The steps of OpenProject: the engine's load request (typeChanged: a copy changed its
    // type), the load with its refusals, and the window filled from the loaded project.
    TLoadProjectRequest LoadRequestFor(const TOpenProjectRequest& request, const std::string& file,
                                       const std::string& name, bool& typeChanged);
    bool LoadIntoWindow(const TOpenProjectRequest& request, const std::string& file, const std::string& name);
    void ShowLoadedProject(const TOpenProjectRequest& request, const std::string& file,
                           const std::string& publicationName);
    // The save's run and the message of its outcome (PrepareSaveOrPublish).
    TSaveStepResult RunSave(bool saveOnly);
    void ReportSaveResult(const TSaveStepResult& saved);

    // The store was opened again after a failed save, perhaps while its folder could not be
    // written (the connection is then read-only): the next save opens it anew first.
    bool reopenStoreBeforeSave_ = false;
};
