// The built generator started with command lines a publisher types: without "-re" what is not
// the generator's is noted in the log and passed over, and the window opens (Qt's own options
// such as "-platform offscreen" work); without a display it ends with a message and exit code 1,
// never with an abort.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "tests/common/TestSupport.h"
#include "generator/YarvMainController.h"
#include "shared/core/ZyLog.h"
#include "tests/engine/support/StoredProject.h"

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

// Environment variables removed for the lifetime of the object (the started programs inherit
// them).
class TScopedUnset {
public:
    explicit TScopedUnset(std::vector<std::string> names) {
        for (std::string& name : names) {
            const char* value = std::getenv(name.c_str());
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name.c_str());
        }
    }
    ~TScopedUnset() {
        for (const auto& [name, value] : saved_)
            if (value) setenv(name.c_str(), value->c_str(), 1);
    }
    TScopedUnset(const TScopedUnset&) = delete;
    TScopedUnset& operator=(const TScopedUnset&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class GeneratorCommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        roadtest::UseStandInPlayer();
        // The generator's log in a folder of the test, with its debug lines.
        TLog settings("HKEY_CURRENT_USER", kGeneratorLogKey, "settings", "");
        settings.SetLogPath(logs.str());
        settings.SetEnabled(true);
    }

    std::string Log() const {
        std::string all;
        for (const auto& entry : fs::directory_iterator(logs.path()))
            if (entry.is_regular_file()) all += ReadFileText(entry.path());
        return all;
    }
    bool WaitForLog(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(30)) const {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (Log().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }
    std::vector<std::string> Generator(const std::vector<std::string>& args) const {
        std::vector<std::string> argv = {BuiltProgram("yarvgenerator").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }

    ScopedRegistry registry;
    TempDir dir{"commandline"};
    TempDir logs{"generatorlog"};
};

}  // namespace

TEST_F(GeneratorCommandLine, UnknownArgumentsAreLoggedAndTheWindowOpens) {
    // No display at all: only Qt's own "-platform offscreen" makes the window possible.
    TScopedUnset noDisplay({"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
    BackgroundProcess generator(Generator({"-platform", "offscreen", "-F", "x", "stray.qrn", "-pf", "exe", "-f"}));
    ASSERT_TRUE(WaitForLog("Fshow end")) << Log();
    EXPECT_TRUE(generator.Running());
    const std::string log = Log();
    EXPECT_NE(log.find("Command line: \"-F\" ignored: not a switch of the generator"), std::string::npos) << log;
    EXPECT_NE(log.find("Command line: \"x\" ignored"), std::string::npos) << log;
    EXPECT_NE(log.find("Command line: \"stray.qrn\" ignored"), std::string::npos) << log;
    EXPECT_NE(log.find("Command line: \"-pf\" ignored: works only with -re"), std::string::npos) << log;
    EXPECT_NE(log.find("Command line: \"-f\" ignored: the switch has no value"), std::string::npos) << log;
    // Qt took its own option: it is not reported as passed over.
    EXPECT_EQ(log.find("\"-platform\" ignored"), std::string::npos) << log;
    EXPECT_EQ(log.find("\"offscreen\" ignored"), std::string::npos) << log;
}

TEST_F(GeneratorCommandLine, WithoutADisplayTheWindowEndsWithAMessageNotAnAbort) {
    for (const std::vector<std::string>& environment :
         {std::vector<std::string>{"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="},
          // A display that is named but cannot be reached: Qt's own failure is caught.
          std::vector<std::string>{"DISPLAY=:93", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=xcb"}}) {
        SCOPED_TRACE(environment[0] + " " + environment[2]);
        const auto run = RunProcess(Generator({"-F", "x"}), dir.path(), environment);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find("yarvgenerator: no display can be opened"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("yarvgenerator -re -f PROJECT.qrn"), std::string::npos) << run.err;
    }
    // -h and the strict rules of -re stay as they are.
    const auto help = RunProcess(Generator({"-h"}), dir.path(), {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("Usage: yarvgenerator", 0), 0u) << help.out;
    const auto strict = RunProcess(Generator({"-re", "-F", "x"}), dir.path(), {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="});
    EXPECT_EQ(strict.exitCode, 1);
    EXPECT_NE(strict.err.find("unknown switch \"-F\""), std::string::npos) << strict.err;
}
