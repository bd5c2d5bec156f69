#pragma once
// TYarvPublishPresenter: prepare, Publish CD / USB / EXE, the publish pages, the Test command and
// the output folder. Prepare and publish are virtual: tests replace them to see what was called.

#include "generator/YarvPresenter.h"

class TYarvPublishPresenter : public TYarvPresenter {
public:
    using TYarvPresenter::TYarvPresenter;

    void ConnectEvents() override;

    // Whether the work folder holds the player (and the data file unless each file has its own).
    bool IsWorkFolderFilled();
    // The Publish CD / EXE / USB buttons: publish once, then show the result page (not for USB).
    void PublishCommand(int kind);
    void ShowPublishResult();
    void PublishTestClick();
    void OpenFolderClick();
    virtual void PreparePublish();
    virtual void DoPublish(int kind);
    virtual void PublishPageState();
};
