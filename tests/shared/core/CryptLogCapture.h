#pragma once
// A real log that writes into a private folder, installed as the process log for the lifetime of
// the object, so tests can read the lines a routine logged.

#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "ZyLog.h"

class TCryptLogCapture {
public:
    TCryptLogCapture()
        : log_("HKEY_CURRENT_USER", "Software\\CorvantisTests\\CryptLog", "CryptTest", "") {
        log_.SetLogPath(dir_.str());
        log_.SetEnabled(true);
        SetLog(&log_);
    }
    ~TCryptLogCapture() {
        SetLog(nullptr);
        log_.CloseLogFile();
    }
    TCryptLogCapture(const TCryptLogCapture&) = delete;
    TCryptLogCapture& operator=(const TCryptLogCapture&) = delete;

    // Everything written so far, all files joined.
    std::string Text() {
        log_.CloseLogFile();
        std::string all;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
            if (entry.is_regular_file()) all += testsupport::ReadFileText(entry.path());
        }
        return all;
    }
    bool Contains(const std::string& piece) { return Text().find(piece) != std::string::npos; }

private:
    testsupport::ScopedRegistry registry_;
    testsupport::TempDir dir_{"cryptlog"};
    TLog log_;
};
