// The built program MoskPDFViewer as a process, on data files made by the engine: the exit code
// of starts that cannot open their document, the arguments Qt knows ("-name") reaching the
// reader, the data file shared between read-only readers but held by a writing one, and the
// compacted copy a killed write-back left removed by the next start.
// Without a screen the reader's message boxes go to its log, which the tests read.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/common/PdfTestDocuments.h"
#include "tests/reader/ReaderTestSupport.h"
#include "shared/core/ZyLog.h"

extern char** environ;

using readertest::DataFileView;
using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

const std::string kEntry = "docs\\handbook.pdf";
const char* const kReaderLogKey = "SOFTWARE\\Tarnwick\\Brinmoor\\Corvantis\\Korp PDF Viewer\\Log";
const std::string kOpenFailedBox = "Message box without a window (Pellorin): Failed to open the PDF document.";

// A reader running in the background; ended (SIGTERM) when the object goes.
class BackgroundReader : public testsupport::BackgroundProcess {
public:
    explicit BackgroundReader(const std::vector<std::string>& arguments)
        : BackgroundProcess(WithProgram(arguments)) {}

private:
    static std::vector<std::string> WithProgram(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv = {testsupport::BuiltProgram("MoskPDFViewer").string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return argv;
    }
};

class ReaderProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        pdftest::App();
        pdf_ = pdftest::MakeSecuredPdf(pdfDir_, 1);
        TQrnConfig config = readertest::ReaderConfig();
        config.SavePDFChanges = true;
        config.PDFOwnerPassword = pdftest::kOwnerPassword;
        config.PDFUserPassword = pdftest::kUserPassword;
        file_ = dir_ / "Handbook.qrf";
        readertest::MakeDataFile(file_, config, {{kEntry, pdf_}});
        extracted_ = dir_ / "handbook.pdf";
        testsupport::WriteFileText(extracted_, pdf_);
        // The reader's log settings live in the registry the child processes share with us.
        TLog settings("HKEY_CURRENT_USER", kReaderLogKey, "settings", "");
        settings.SetLogPath(logDir_.str());
        settings.SetEnabled(true);
    }

    std::string LogText() {
        std::string all;
        for (const auto& entry : fs::directory_iterator(logDir_.path()))
            if (entry.is_regular_file()) all += testsupport::ReadFileText(entry.path());
        return all;
    }
    std::size_t Occurrences(const std::string& piece) {
        const std::string text = LogText();
        std::size_t count = 0;
        for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
        return count;
    }
    bool WaitForLog(const std::string& piece, std::size_t count = 1, int timeoutMs = 30000) {
        QElapsedTimer timer;
        timer.start();
        while (Occurrences(piece) < count) {
            if (timer.elapsed() > timeoutMs) return false;
            QThread::msleep(50);
        }
        return true;
    }
    testsupport::ProcessResult Run(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv = {testsupport::BuiltProgram("MoskPDFViewer").string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return testsupport::RunProcess(argv);
    }

    TempDir pdfDir_{"pdf"};
    TempDir dir_{"program"};
    TempDir logDir_{"readerlog"};
    std::string pdf_;
    fs::path file_;
    fs::path extracted_;
};

TEST_F(ReaderProgramTest, StartsThatCannotShowTheirDocumentEndWithAnError) {
    const fs::path damaged = dir_ / "damaged.qrf";
    testsupport::WriteFileText(damaged, std::string(20000, '#'));
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"no arguments", {}},
        {"missing data file", {kEntry, "-DB", (dir_ / "none.qrf").string(), "-extract"}},
        {"damaged data file", {kEntry, "-DB", damaged.string(), "-extract"}},
        {"entry that does not exist", {"docs\\other.pdf", "-DB", file_.string(), "-extract"}},
        {"switch of another case", {kEntry, "-db", file_.string(), "-extract"}},
    };
    std::size_t boxes = 0;
    for (const auto& [what, arguments] : cases) {
        SCOPED_TRACE(what);
        const auto result = Run(arguments);
        EXPECT_NE(result.exitCode, 0);
        EXPECT_LT(result.exitCode, 128) << "ended by a signal";
        EXPECT_EQ(Occurrences(kOpenFailedBox), ++boxes);
    }
    EXPECT_EQ(readertest::EntryOf(file_, kEntry), pdf_);
}

TEST_F(ReaderProgramTest, WritingReaderHoldsTheFileAndGetsItsEntryNamePastQt) {
    // "-name" is one of the arguments QApplication takes for itself.
    BackgroundReader first({extracted_.string(), "-name", kEntry, "-DB", file_.string(), "-allowwrite"});
    ASSERT_TRUE(WaitForLog("finished loading pdf file...")) << LogText();
    // Logged a little after the document is loaded, once the viewer's settings are applied.
    ASSERT_TRUE(WaitForLog("Allow PDF changes...")) << LogText();
    EXPECT_TRUE(first.Running());
    EXPECT_EQ(Occurrences("Entry name is \"" + kEntry + "\""), 1u) << LogText();
    EXPECT_EQ(Occurrences("Allow PDF changes..."), 1u);

    // A second writing reader is refused and told that the data file is in use, and so is
    // anyone else.
    const auto second = Run({kEntry, "-DB", file_.string(), "-extract", "-allowwrite"});
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_EQ(Occurrences(kOpenFailedBox), 0u);
    EXPECT_EQ(Occurrences("Message box without a window (Pellorin): The data file \"" + file_.string() +
                          "\" is in use by another program. Close it there and start again."),
              1u)
        << LogText();
    EXPECT_THROW(DataFileView other(file_), EDBEngineError);
    EXPECT_TRUE(first.Running());
}

TEST_F(ReaderProgramTest, ReadOnlyReadersShareTheFile) {
    BackgroundReader first({kEntry, "-DB", file_.string(), "-extract"});
    BackgroundReader second({kEntry, "-DB", file_.string(), "-extract"});
    ASSERT_TRUE(WaitForLog("finished loading pdf file...", 2)) << LogText();
    EXPECT_TRUE(first.Running());
    EXPECT_TRUE(second.Running());
    EXPECT_EQ(Occurrences("open DB read only!"), 2u);
    EXPECT_NO_THROW(DataFileView other(file_));
    EXPECT_EQ(Occurrences(kOpenFailedBox), 0u);
}

// A reader killed while it compacted the data file on writing back left the compacted copy
// beside it. Each later start, read-only or writing, removes it once it holds the data file and
// shows the document; the data file keeps every byte of its entries.
TEST_F(ReaderProgramTest, ACompactedCopyLeftByAKilledWriteBackIsRemovedAtStart) {
    std::string film(24u << 20, '\0');
    uint32_t x = 7;
    for (auto& c : film) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    const fs::path data = dir_ / "Film.qrf";
    TQrnConfig config = readertest::ReaderConfig();
    config.SavePDFChanges = true;
    config.PDFOwnerPassword = pdftest::kOwnerPassword;
    config.PDFUserPassword = pdftest::kUserPassword;
    readertest::MakeDataFile(data, config, {{kEntry, pdf_}, {"media\\film.bin", film}});
    const fs::path copy = data.string() + "-compact";

    std::size_t loaded = 0;
    for (const bool allowWrite : {false, true}) {
        SCOPED_TRACE(allowWrite ? "allowwrite" : "read-only");
        fs::copy_file(data, copy, fs::copy_options::overwrite_existing);
        std::vector<std::string> arguments = {kEntry, "-DB", data.string(), "-extract"};
        if (allowWrite) arguments.push_back("-allowwrite");
        {
            BackgroundReader reader(arguments);
            ASSERT_TRUE(WaitForLog("finished loading pdf file...", ++loaded)) << LogText();
            EXPECT_TRUE(reader.Running());
            EXPECT_FALSE(fs::exists(copy));
        }
        EXPECT_EQ(readertest::EntryOf(data, kEntry), pdf_);
        EXPECT_TRUE(readertest::EntryOf(data, "media\\film.bin") == film);
    }
    EXPECT_EQ(Occurrences(kOpenFailedBox), 0u);
}

}  // namespace
