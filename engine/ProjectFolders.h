#pragma once
// The folders of a project and the small rules around them, shared by the publishing job and the
// generator window: the publication name as a file name, the one guard every recursive delete of
// a project folder goes through, the absolute form every project path takes where it enters, and
// what of a base folder belongs to a project and is never read as its content.
//
// A project file "/p/Show.qrn" has its project folder "/p/Show/", its work folder "/p/Show/Work/"
// and its publication folders "/p/Show/Publish CD/", ".../Publish EXE/", ".../Publish USB/".

#include <string>

#include "engine/ProjectSchema.h"  // kPublicationNameRow, the row that keeps the publication name
#include "platform/ZyTypes.h"

// A usable base name for the published player and data file: not empty, not "." or "..", no
// folder separator, none of " * : < > ? | and no control characters.
bool IsValidPublicationName(const std::string& name);

// Deletes the folder with everything in it, but only when it is an absolute path strictly below
// the (absolute, non-root) project folder; never an empty, relative or root path. False when
// refused or when the delete failed; a folder that does not exist counts as deleted.
bool DeleteProjectSubfolder(const std::string& folder, const std::string& projectFolder);

// The absolute, lexically normal form of a project file path, taken against the current folder
// ("projects/../Show.qrn" -> "/cwd/Show.qrn"); an empty or blank text stays as it is.
std::string AbsoluteProjectPath(const std::string& file);

// The folders of a project file, each with a trailing "/"; empty for an empty file.
std::string ProjectFolderOf(const std::string& projectFile);
std::string WorkFolderOf(const std::string& projectFile);
// kind: kPublishKindCD, kPublishKindEXE or kPublishKindUSB; empty for any other.
std::string PublishFolderOf(const std::string& projectFile, int kind);
// The base folder a new project is offered: a folder of its own beside the project file, named
// after it ("/p/Show.qrn" -> "/p/Show files/"), so that reading it never takes in projects.
// nameFormat gives the folder's name, "$1" standing for the project's name.
std::string DefaultBaseFolderOf(const std::string& projectFile, const std::string& nameFormat = "$1 files");

// Removes what runs of the project that ended without finishing (killed) left behind: the
// process folders of temporary copies in the temporary folder (RemoveAbandonedTempFolders), and
// the compacted copies ("-compact") of the project file and of the data files directly in its
// work folder that no running compaction is making. Safe while this process has the project
// file open; it must not have a data file of the work folder open. Never throws.
void RemoveLeftoversOfEndedRuns(const std::string& projectFile);

// When the path begins with the folder text (ignoring case), the rest after it without one
// leading separator; otherwise empty. A plain text comparison: a folder text without trailing
// separator also matches a longer folder name that begins with it.
std::string GetPathBelowFolder(const std::string& path, const std::string& folder);
// True when the path lies, ignoring case, in "Publish CD", "Publish EXE", "Publish USB" or "Work"
// directly below the project folder, or in the staging folder of a publication (the folder name
// + ".staging" or + ".staging-old").
bool IsInProjectSubfolder(const std::string& path, const std::string& projectFolder);

// What a read of the base folder never takes in, whatever folder the publisher chose: project
// files (".qrn") and what the database engine keeps beside them (".qrn-journal", ".qrn-compact"
// and its journal), and the work, publication and staging folders of every project whose file
// lies among the paths, and of the open project.
class TProjectFilesFilter {
public:
    TProjectFilesFilter(const TStrings& paths, const std::string& projectFile, const std::string& projectName);
    bool Excludes(const std::string& path) const;
    // The name alone (any case) is a project file or one the engine keeps beside it.
    static bool IsProjectFileName(const std::string& path);

private:
    std::string projectFileKey_;
    TStrings projectFolders_;
};
