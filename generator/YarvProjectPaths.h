#pragma once
// The project-folder rules of the window's commands live in the engine with the publishing job.

#include "engine/ProjectFolders.h"
