/*
 * Builds the folders and the dialog filter offered for project files from the settings, the user's
 * standard folders and the current language's texts. A suggested folder is not checked for
 * existence here; creating a project makes it when needed.
 */
#include "generator/YarvProjectPaths.h"

#include <QStandardPaths>

#include <filesystem>
#include <system_error>

#include "engine/ProjectFolders.h"
#include "shared/core/ZyLog.h"
#include "shared/core/ZyfilePath.h"
#include "shared/core/ZyfileText.h"
#include "shared/core/inidrell.h"
#include "shared/core/language.h"
#include "texts/GeneratorTextIds.h"

std::string LastProjectFolder() {
    if (TDrellIni* ini = GetDrellIni()) return ExtractFilePath(ini->LastProjectFile->GetString());
    return {};
}

std::string OfferedBaseFolderOf(const std::string& projectFile) {
    return DefaultBaseFolderOf(projectFile, GetLang().GetText(GeneratorText::OfferedBaseFolderName));
}

void RemoveUnusedOfferedFolder(const std::string& projectFile) {
    if (TrimText(projectFile).empty()) return;
    const std::string offered = OfferedBaseFolderOf(projectFile);
    std::error_code ec;
    // The error_code overloads report failure instead of throwing, so a missing or unreadable
    // folder ends here untouched.
    if (!std::filesystem::is_directory(offered, ec) || !std::filesystem::is_empty(offered, ec) || ec) return;
    // Not recursive: a file that lands in the folder after the check makes the removal fail, and
    // both stay.
    if (std::filesystem::remove(offered, ec)) GetLog().Info("Unused base folder \"" + offered + "\" removed.");
}

std::string ProjectsFolder() {
    QString root = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (root.isEmpty()) root = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    if (root.isEmpty()) return {};
    // The inner call separates root and name, the outer one adds the trailing separator.
    return IncludeBackslash(IncludeBackslash(root.toStdString()) + GetLang().GetText(GeneratorText::ProjectsFolderName));
}

std::string SuggestedProjectFolder() {
    const std::string last = LastProjectFolder();
    return last.empty() ? ProjectsFolder() : last;
}

std::string ProjectFileFilter() {
    const TLanguage& lang = GetLang();
    return lang.GetText(GeneratorText::ProjectFileFilter) + "|*.qrn|" + lang.GetText(GeneratorText::AnyFileFilter) +
           "|*.*";
}
