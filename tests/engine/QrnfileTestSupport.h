#pragma once
// Helpers of the file-list tests: a log that the tests can read, a project folder made of real
// files, and a project database in a temporary folder.

#include <filesystem>
#include <map>
#include <string>

#include "TestSupport.h"
#include "ZyLog.h"
#include "acrdbUtils.h"
#include "clQrnfile.h"

namespace qrntest {

namespace fs = std::filesystem;

inline const std::string kPassword = "file list test password";
inline const std::string kError = " [*****Error] ";
inline const std::string kWarn = " [>>>WARN] ";
inline const std::string kDebug = " [Debug] ";

// A real log writing into a private folder, installed as the process log.
class LogCapture {
public:
    LogCapture() : log_("HKEY_CURRENT_USER", "Software\\CorvantisTests\\QrnfileLog", "QrnfileTest", "") {
        log_.SetLogPath(dir_.str());
        log_.SetEnabled(true);
        SetLog(&log_);
    }
    ~LogCapture() {
        SetLog(nullptr);
        log_.CloseLogFile();
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string Text() {
        log_.CloseLogFile();
        std::string all;
        for (const auto& entry : fs::directory_iterator(dir_.path()))
            if (entry.is_regular_file()) all += testsupport::ReadFileText(entry.path());
        return all.substr(std::min(mark_, all.size()));
    }
    bool Has(const std::string& piece) { return Text().find(piece) != std::string::npos; }
    // Number of lines holding the piece.
    int CountOf(const std::string& piece) {
        const std::string text = Text();
        int n = 0;
        for (std::size_t p = text.find(piece); p != std::string::npos; p = text.find(piece, p + piece.size())) ++n;
        return n;
    }
    // Forget what was logged so far.
    void Clear() {
        mark_ = 0;
        mark_ = Text().size();
    }

private:
    testsupport::ScopedRegistry registry_;
    testsupport::TempDir dir_{"qrnlog"};
    TLog log_;
    std::size_t mark_ = 0;
};

// Writes a file (and its folders) below the root.
inline std::string MakeFile(const fs::path& root, const std::string& relative, const std::string& content = "x") {
    const fs::path file = root / relative;
    fs::create_directories(file.parent_path());
    testsupport::WriteFileText(file, content);
    return file.string();
}

// A project database in a temporary folder, open exclusively under "drellqrndb" with tblData.
class ProjectDatabase {
public:
    ProjectDatabase() {
        SetProjectDatabasePasswordSource([] { return kPassword; });
        ok_ = CreateProjectDatabase(file_) && OpenDatabaseAndTable(file_, database, table, false, true);
    }
    ~ProjectDatabase() {
        CloseDatabaseAndTable(database, table);
        SetProjectDatabasePasswordSource(nullptr);
    }
    ProjectDatabase(const ProjectDatabase&) = delete;
    ProjectDatabase& operator=(const ProjectDatabase&) = delete;

    bool Ok() const { return ok_; }
    const std::string& Path() const { return file_; }
    // Closes the file and opens it again, so that only what was committed is seen.
    bool Reopen() {
        return CloseDatabaseAndTable(database, table) && OpenDatabaseAndTable(file_, database, table, false, true);
    }
    // The rows of tblData as ID -> content.
    std::map<std::string, std::string> Rows() {
        std::map<std::string, std::string> rows;
        for (const std::string& id : table->ListIds()) {
            std::string content;
            table->Read(id, [&content](const char* data, std::size_t size) { content.append(data, size); });
            rows[id] = content;
        }
        return rows;
    }
    void PutRow(const std::string& id, const std::string& content) {
        table->Replace(id, DbSourceFromBytes(content.data(), content.size()));
    }

    TDbDatabasePtr database;
    TDbTablePtr table;

private:
    testsupport::TempDir dir_{"qrndb"};
    std::string file_ = (dir_ / "project.qrn").string();
    bool ok_ = false;
};

}  // namespace qrntest
