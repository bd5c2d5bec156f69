#pragma once
// Helpers of the file-list tests: a log that the tests can read, a project folder made of real
// files, and a project database in a temporary folder.

#include <filesystem>
#include <map>
#include <string>

#include "tests/common/LogCapture.h"
#include "tests/common/TestSupport.h"
#include "shared/core/ZyLog.h"
#include "engine/ProjectPassword.h"
#include "engine/acrdbUtils.h"
#include "engine/clQrnfile.h"

namespace qrntest {

namespace fs = std::filesystem;

inline const std::string kPassword = "file list test password";
inline const std::string kError = " [*****Error] ";
inline const std::string kWarn = " [>>>WARN] ";
inline const std::string kDebug = " [Debug] ";

using LogCapture = testsupport::TLogCapture;

// States by their numbers, for the case tables.
inline TQrnState AsState(int number) { return static_cast<TQrnState>(number); }
inline TQrnBlobState AsBlob(int number) { return static_cast<TQrnBlobState>(number); }

// Writes a file (and its folders) below the root.
inline std::string MakeFile(const fs::path& root, const std::string& relative, const std::string& content = "x") {
    const fs::path file = root / relative;
    fs::create_directories(file.parent_path());
    testsupport::WriteFileText(file, content);
    return file.string();
}

// A project database in a temporary folder, open exclusively in its store.
class ProjectDatabase {
public:
    ProjectDatabase() {
        SetProjectDatabasePasswordSource([] { return kPassword; });
        ok_ = CreateProjectDatabase(file_) && store.Open(file_, TDbOpenMode::Exclusive);
    }
    ~ProjectDatabase() {
        store.Close();
        SetProjectDatabasePasswordSource(nullptr);
    }
    ProjectDatabase(const ProjectDatabase&) = delete;
    ProjectDatabase& operator=(const ProjectDatabase&) = delete;

    bool Ok() const { return ok_; }
    const std::string& Path() const { return file_; }
    // Closes the file and opens it again, so that only what was committed is seen.
    bool Reopen() {
        return store.Close() && store.Open(file_, TDbOpenMode::Exclusive);
    }
    // The rows of tblData as ID -> content.
    std::map<std::string, std::string> Rows() {
        std::map<std::string, std::string> rows;
        for (const std::string& id : store.Files().Ids()) {
            std::string content;
            store.Files().Read(id, [&content](const char* data, std::size_t size) { content.append(data, size); });
            rows[id] = content;
        }
        return rows;
    }
    void PutRow(const std::string& id, const std::string& content) {
        store.Files().Replace(id, DbSourceFromBytes(content.data(), content.size()));
    }

    TProjectStore store;

private:
    testsupport::TempDir dir_{"qrndb"};
    std::string file_ = (dir_ / "project.qrn").string();
    bool ok_ = false;
};

}  // namespace qrntest
