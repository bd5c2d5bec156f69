#pragma once
// TYarvDataPresenter: the data page: the base folder and the list of its files (the file list,
// or the video list of a video project). The commands change only the lists in memory; the
// project changes when it is saved.

#include <string>

#include "generator/YarvPresenter.h"

class TYarvDataPresenter : public TYarvPresenter {
public:
    using TYarvPresenter::TYarvPresenter;

    void ConnectEvents() override;

    // Whether the base folder can be read; the folder offered to a new project is made when it
    // is missing. Otherwise the message names the folder and why, and false.
    bool BaseFolderReadable(const std::string& folder);
    void SelectBaseFolder();
    // Reads the base folder into the list (virtual: tests see that it was asked for).
    virtual void ReadFilesFromFolder();
    // The folder holds no file: says so, names it and offers to open it.
    void ShowEmptyBaseFolder(const std::string& folder);
    void RefreshSelectedFiles();
    void SetSelectedAsStart();
    void DeleteSelectedFiles();
    void UpdateFileButtons();
};
