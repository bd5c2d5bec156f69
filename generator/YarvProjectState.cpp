/*
 * Keeps the settings record, the two file lists and the store alive for the presenters, and works
 * out folders and names on demand. Folders are derived from ProjectFile at each call, so a changed
 * project file shows in them at once. FreeProjectObjects leaves null pointers behind: ActiveList
 * answers them with nullptr, while ProjectObjects makes the missing objects again.
 */
#include "generator/YarvProjectState.h"

#include "engine/ActiveFileList.h"
#include "engine/ProjectFolders.h"
#include "engine/PublishJob.h"
#include "engine/QrnFileList.h"
#include "shared/core/ZyfilePath.h"
#include "shared/core/ZyfileText.h"
#include "engine/ProjectNames.h"
#include "engine/clQrnConfig.h"
#include "engine/clQrnVideoFile.h"
#include "engine/clQrnfile.h"
#include "shared/core/md5.h"

TYarvProjectState::TYarvProjectState() {
    Config = std::make_unique<TQrnConfig>();
    Config->SetDefaults();
    Files = std::make_unique<TQrnFiles>();
    VideoFiles = std::make_unique<TQrnVideoFiles>();
}

TYarvProjectState::~TYarvProjectState() = default;

IQrnFileList* TYarvProjectState::ActiveList() const {
    if (!Config || !Files || !VideoFiles) return nullptr;
    // The pointer refers to an object owned here, so don't keep it across ResetProjectObjects or
    // FreeProjectObjects.
    return &ActiveFileList(*Config, *Files, *VideoFiles);
}

TProjectState TYarvProjectState::ProjectObjects() {
    // Fills gaps only: an object that exists keeps its contents.
    if (!Config) {
        Config = std::make_unique<TQrnConfig>();
        Config->SetDefaults();
    }
    if (!Files) Files = std::make_unique<TQrnFiles>();
    if (!VideoFiles) VideoFiles = std::make_unique<TQrnVideoFiles>();
    return TProjectState{*Config, *Files, *VideoFiles, Store};
}

void TYarvProjectState::ResetProjectObjects() {
    Config = std::make_unique<TQrnConfig>();
    Config->SetDefaults();
    VideoFiles = std::make_unique<TQrnVideoFiles>();
}

void TYarvProjectState::FreeProjectObjects() {
    // Store is a plain member, so it is closed rather than freed, before the records go.
    Store.Close();
    Config.reset();
    Files.reset();
    VideoFiles.reset();
}

std::string TYarvProjectState::GetProjectName() const { return GetProjectNameFromPath(ProjectFile); }

// The same folders as the publishing job's.
std::string TYarvProjectState::GetProjectFolder() const { return ProjectFolderOf(ProjectFile); }

std::string TYarvProjectState::GetWorkFolder() const { return WorkFolderOf(ProjectFile); }

std::string TYarvProjectState::GetPublishFolder() const { return PublishFolderOf(ProjectFile, PublishKind); }

std::string TYarvProjectState::GetPublicationName() const { return TrimText(PublicationName); }

bool TYarvProjectState::WorkFolderFilled(bool ownDataFiles) const {
    const std::string work = GetWorkFolder();
    if (work.empty() || !DirectoryExists(work)) return false;
    // With the work folder "/p/work" and the name "Show" this gives "/p/work/Show", to which the
    // extensions are added.
    const std::string base = IncludeBackslash(work) + GetPublicationName();
    if (ownDataFiles) return FileExists(base + ".exe");
    return FileExists(base + ".exe") && FileExists(base + ".qrf");
}

std::string TYarvProjectState::PublishFolderOfKind(int kind) const { return PublishFolderOf(ProjectFile, kind); }

std::string TYarvProjectState::ProjectFolderStamp() const {
    // The pattern is appended directly, so the folder must end with a separator.
    return DigestToHex(MD5OfString(FilesStampText(GetProjectFolder() + "*.*")));
}
