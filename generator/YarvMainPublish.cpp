// The publish commands of the main window: prepare, Publish CD / USB / EXE and the result page.

#include "YarvMainController.h"

#include "ZyLog.h"

void TYarvMainController::PreparePublish() { GetLog().Debug("Do Prepare Publish..."); }

void TYarvMainController::DoPublish(int kind) { PublishKind = kind; }

void TYarvMainController::PublishPageState() {
    if (FillConfigFromForm()) WorkFolderOutdated = true;
}
