#pragma once
// The list a project works with: the video list of a video project, the file list otherwise.

#include "engine/QrnFileList.h"

class TQrnConfig;
class TQrnFiles;
class TQrnVideoFiles;

IQrnFileList& ActiveFileList(const TQrnConfig& config, TQrnFiles& files, TQrnVideoFiles& videoFiles);
