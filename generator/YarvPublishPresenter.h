#pragma once
// TYarvPublishPresenter: Publish CD / USB / EXE, the publish pages, the Test command and the
// output folder (the Prepare command is the project's: TYarvProjectPresenter::PreparePublish).
// Publish and the page state are virtual: tests replace them to see what was called.

#include "generator/YarvPresenter.h"

class TYarvPublishPresenter : public TYarvPresenter {
public:
    using TYarvPresenter::TYarvPresenter;

    void ConnectEvents() override;

    // The Publish CD / EXE / USB buttons: publish once, then show the result page (not for USB).
    void PublishCommand(int kind);
    void ShowPublishResult();
    void PublishTestClick();
    void OpenFolderClick();
    virtual void DoPublish(int kind);
    virtual void PublishPageState();
};
