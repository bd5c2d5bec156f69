#pragma once
// The project-folder rules of the window's commands live in the engine with the publishing job
// (engine/ProjectFolders.h); here the folders and project files the window offers, named in the
// generator's language.

#include <string>

// The base folder offered to a new project: "<name> files/" beside the project file, its name
// from the text tables.
std::string OfferedBaseFolderOf(const std::string& projectFile);

// A new project that was never saved leaves no empty base folder behind: the one offered to it
// goes when it is empty (what the publisher put there stays). Nothing for an empty file name.
void RemoveUnusedOfferedFolder(const std::string& projectFile);

// The folder where new projects go unless the publisher chose another: "Corvantis Projects/" in
// the user's documents folder (the home folder without one); empty when neither is known.
std::string ProjectsFolder();

// The folder of the setting LastProjectFile (empty without settings).
std::string LastProjectFolder();

// The folder of the last project opened or saved, else the projects folder; with a trailing "/".
std::string SuggestedProjectFolder();

// The file dialogs' filter of project files, in the program's language ("Halvery Files|*.qrn|Any
// file|*.*" in English).
std::string ProjectFileFilter();
