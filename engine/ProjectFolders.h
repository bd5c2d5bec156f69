#pragma once
// The folders of a project and the small rules around them, shared by the publishing job and the
// generator window: the publication name as a file name, the one guard every recursive delete of
// a project folder goes through, and the absolute form every project path takes where it enters.
//
// A project file "/p/Show.qrn" has its project folder "/p/Show/", its work folder "/p/Show/Work/"
// and its publication folders "/p/Show/Publish CD/", ".../Publish EXE/", ".../Publish USB/".

#include <string>

#include "engine/ProjectSchema.h"  // kPublicationNameRow, the row that keeps the publication name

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
