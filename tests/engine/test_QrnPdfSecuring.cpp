// A cancel while PDF documents are secured for a save: the securing stops part-way, leaves no
// copy, and the save reports itself cancelled (not failed) with the project file as it was.

#include "engine/QrnPdfSecuring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/PDFMaker.h"
#include "engine/QrnFilesSave.h"
#include "engine/WorkProgress.h"
#include "engine/clQrnConfig.h"
#include "tests/engine/PdfHandMade.h"
#include "tests/engine/QrnfileTestSupport.h"

using namespace qrntest;
using testsupport::TempDir;
using testsupport::WriteFileText;
namespace fs = std::filesystem;

namespace {

// A one-page document carrying `megabytes` of random bytes in a stream of its page.
std::string LargePdf(int megabytes, int seed) {
    // Shifting left by 20 turns megabytes into bytes: 8 becomes 8388608. The cast comes first so
    // that the shift is done in std::size_t and not in int.
    std::string data(static_cast<std::size_t>(megabytes) << 20, '\0');
    // An xorshift generator: its state must not be zero, because zero would stay zero and fill the
    // stream with null bytes. The seed makes the documents differ, and the same seed gives the
    // same bytes in every run.
    std::uint64_t x = 88172645463325252ull + static_cast<std::uint64_t>(seed);
    for (char& c : data) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        c = static_cast<char>(x);
    }
    handmade::TPdfFile f;
    f.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    f.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    f.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /PieceInfo 5 0 R >>");
    f.Stream(4, "", "BT ET");
    // Object 5 hangs on the page through /PieceInfo, so the bulk belongs to the document while the
    // drawn content in object 4 is empty.
    f.Stream(5, "", data);
    f.EndRevision(handmade::TXRef::Table, "/Root 1 0 R");
    return f.Bytes();
}

TQrnStoreSettings Secured() {
    TQrnStoreSettings settings;
    settings.EncryptPdf = true;
    settings.PDFUserPassword = "u";
    settings.PDFOwnerPassword = "o";
    return settings;
}

TEST(QrnPdfSecuringTest, ACancelledDocumentIsReportedCancelledWithoutCopy) {
    LogCapture log;
    TempDir dir{"securing"};
    std::atomic<bool> cancel{false};
    const TQrnPdfSecurityTransform security(Secured(), [&cancel] { return cancel.load(); });
    std::vector<TQrnPdfSecuring::TDocument> documents;
    // Only the addresses matter, as keys that tie a result to its document; the values are never
    // read here.
    int keys[3];
    for (int i = 0; i < 3; ++i) {
        const fs::path source = dir / ("doc" + std::to_string(i) + ".pdf");
        WriteFileText(source, LargePdf(8, i));
        documents.push_back({&keys[i], source.string(), (dir / ("copy" + std::to_string(i) + ".pdf")).string()});
    }
    // Set before the securing is constructed, so no timing is involved: all three documents have
    // to come back cancelled.
    cancel = true;
    TQrnPdfSecuring securing(security, documents);
    for (int i = 0; i < 3; ++i) {
        TQrnSecuredPdf result;
        ASSERT_TRUE(securing.Take(&keys[i], result));
        EXPECT_EQ(result.Code, kPDFMakerCancelled);
        EXPECT_FALSE(fs::exists(result.Copy));
        EXPECT_THROW(TQrnPdfSecurityTransform::ThrowIfFailed(result.Code), EPdfCancelled);
    }
    EXPECT_FALSE(log.Has("Error")) << log.Text();
}

// Every file below the folder whose name starts with a dot: the temporary files of copies being
// written.
bool CopyBeingWritten(const fs::path& folder) {
    std::error_code ec;
    // Files come and go during the walk, hence the error_code overloads instead of exceptions. If
    // the walk cannot start or advance, the answer is false.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.empty() && name[0] == '.' && fs::is_regular_file(it->path(), ec) && fs::file_size(it->path(), ec) > 0)
            return true;
    }
    return false;
}

TEST(QrnPdfSecuringTest, ASaveCancelledWhileADocumentIsSecuredIsCancelledNotFailed) {
    LogCapture log;
    TempDir dir{"securesave"};
    ProjectDatabase db;
    ASSERT_TRUE(db.Ok());
    const fs::path base = dir / "base";
    fs::create_directories(base);
    TQrnFiles files;
    TQrnConfig config;
    config.SetDefaults();
    config.PDFUserPassword = "u";
    config.PDFOwnerPassword = "o";
    for (int i = 0; i < 3; ++i) {
        const std::string name = "doc" + std::to_string(i) + ".pdf";
        // The cancel is timed by polling, so securing these 24 MB documents has to last longer
        // than the watcher needs to see a copy.
        WriteFileText(base / name, LargePdf(24, i));
        TQrnFile& item = files.Add();
        item.Filename = name;
        item.FullPath = (base / name).string();
        item.State = TQrnState::New;
        item.BlobState = TQrnBlobState::New;
    }
    TWorkProgress progress;
    TQrnSaveInputs inputs;
    inputs.Settings = StoreSettingsFrom(config);
    // Set explicitly, so that PDFs are secured whatever the config yields.
    inputs.Settings.EncryptPdf = true;
    inputs.Progress = &progress;
    // The publisher presses Cancel as soon as a secured copy is being written.
    const char* tmp = std::getenv("TMPDIR");
    // The watcher must look in the folder where the save writes its copies. TMPDIR counts only
    // when it is set and not empty.
    const fs::path temporary = tmp && *tmp ? fs::path(tmp) : fs::temp_directory_path();
    // Lets the watcher end when the save returns before a copy was seen; without it the loop could
    // run on and join() would block.
    std::atomic<bool> done{false};
    std::thread watcher([&] {
        while (!done && !CopyBeingWritten(temporary)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        progress.Cancel();
    });
    const TQrnSaveResult result = SaveFilesIntoTable(files, db.store, inputs);
    const bool saved = result.Saved;
    done = true;
    watcher.join();
    EXPECT_FALSE(saved);
    EXPECT_TRUE(result.Cancelled);
    EXPECT_TRUE(log.Has("\" was cancelled")) << log.Text();
    EXPECT_FALSE(log.Has("failed")) << log.Text();
    for (int i = 0; i < files.Count(); ++i) EXPECT_NE(files[i].State, TQrnState::Failed);
    // Reopening makes the rows come from the project file and not from the state of the open
    // connection.
    ASSERT_TRUE(db.Reopen());
    EXPECT_TRUE(db.Rows().empty());
    files.DeleteTempFiles();
    EXPECT_FALSE(CopyBeingWritten(temporary));
}

}  // namespace
