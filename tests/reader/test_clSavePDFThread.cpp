// The reader's database functions and the write-back thread on real data files: the entry
// replaced in one transaction, the messages to the window in their order, the file prepared and
// compacted afterwards, and the failures that leave the old document in place.

#include "reader/clSavePDFThread.h"

#include <gtest/gtest.h>

#include <mutex>
#include <sstream>
#include <streambuf>

#include "tests/common/PdfTestDocuments.h"
#include "tests/reader/ReaderTestSupport.h"

using readertest::DataFileView;
using readertest::EntryOf;
using testsupport::TempDir;

namespace {

const std::string kEntry = "docs\\handbook.pdf";
const std::string kOld = "%PDF-1.7 the document as published";

// The messages a thread posted, in order.
class MessageLog {
public:
    TReaderMessagePost Post() {
        return [this](int message, std::intptr_t wParam) {
            std::lock_guard<std::mutex> lock(mutex_);
            messages_.emplace_back(message, wParam);
        };
    }
    std::vector<std::pair<int, std::intptr_t>> Messages() {
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<int, std::intptr_t>> messages_;
};

const std::vector<std::pair<int, std::intptr_t>> kFullRun = {
    {kWmSaveProgress, kSaveProgressShow}, {kWmSaveProgress, kSaveProgressHide}, {kWmSaveFinished, 0}};
const std::vector<std::pair<int, std::intptr_t>> kRefusedRun = {{kWmSaveProgress, kSaveProgressHide},
                                                                 {kWmSaveFinished, 0}};

// A seekable stream that breaks down after `good` bytes have been read, like a device that
// fails in the middle of a transfer.
class FailingBuffer : public std::stringbuf {
public:
    FailingBuffer(const std::string& bytes, std::size_t good) : std::stringbuf(bytes, std::ios::in), good_(good) {}

protected:
    int_type underflow() override {
        if (static_cast<std::size_t>(gptr() - eback()) >= good_) throw std::runtime_error("device failed");
        return std::stringbuf::underflow();
    }
    std::streamsize xsgetn(char* s, std::streamsize n) override {
        std::streamsize done = 0;
        while (done < n) {
            const std::size_t at = static_cast<std::size_t>(gptr() - eback());
            if (at >= good_) throw std::runtime_error("device failed");
            const std::streamsize step = std::min<std::streamsize>(n - done, static_cast<std::streamsize>(good_ - at));
            const std::streamsize got = std::stringbuf::xsgetn(s + done, step);
            if (got <= 0) break;
            done += got;
        }
        return done;
    }

private:
    std::size_t good_;
};

class SavePDFThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        file_ = dir_ / "Handbook.qrf";
        readertest::MakeDataFile(file_, readertest::ReaderConfig(), {{kEntry, kOld}, {"other.pdf", "other"}});
        deployedBefore_ = readertest::DeployedRowsOf(file_);
        ASSERT_TRUE(store_.Open(file_.string(), TDbOpenMode::Exclusive));
    }
    void TearDown() override { store_.Close(); }

    // Runs a write-back to the end (the destructor waits for the thread).
    bool RunWriteBack(TPdfStream stream, const std::string& entry) {
        TSavePDFThread thread(messages_.Post(), std::move(stream), entry, file_.string(), store_);
        thread.WaitFor();
        EXPECT_TRUE(thread.GetFinished());
        EXPECT_EQ(thread.ResultCode.load(), thread.GetResult() ? kSavePDFOk : kSavePDFFailed);
        return thread.GetResult();
    }

    static TPdfStream StreamOf(const std::string& bytes) {
        auto stream = std::make_shared<std::stringstream>(std::ios::in | std::ios::out | std::ios::binary);
        stream->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return stream;  // at its end, as the control leaves it
    }

    pdftest::LogCapture log_;
    TempDir dir_{"savepdf"};
    std::filesystem::path file_;
    long long deployedBefore_ = 0;
    TProjectStore store_;
    MessageLog messages_;
};

TEST_F(SavePDFThreadTest, ReplacesTheEntryPreparesAndCompactsTheFile) {
    const std::string edited = "%PDF-1.7 edited " + std::string(200000, 'x');
    TPdfStream stream = StreamOf(edited);
    std::weak_ptr<std::iostream> watch = stream;
    EXPECT_TRUE(RunWriteBack(std::move(stream), kEntry));

    EXPECT_EQ(messages_.Messages(), kFullRun);
    EXPECT_TRUE(watch.expired()) << "the thread keeps the document after its end";
    // The thread closed the data file for the compaction.
    EXPECT_FALSE(store_.IsOpen());
    DataFileView view(file_);
    EXPECT_EQ(view.Entry(kEntry), edited);
    EXPECT_EQ(view.Entry("other.pdf"), "other");
    EXPECT_EQ(view.Count("SELECT count(*) FROM tblData"), 2);
    EXPECT_EQ(view.DeployedRows(), deployedBefore_ + 1);
    EXPECT_EQ(view.FreePages(), 0);
    EXPECT_TRUE(log_.Has("file to replace is \"" + kEntry + "\""));
    EXPECT_TRUE(log_.Has("old entry deleted"));
    EXPECT_TRUE(log_.Has("PDF file replaced sucessfully"));
}

// A data file of real size: each write-back replaces a 22 MB document and compacts the file,
// and after two of them every entry reads back byte for byte.
TEST_F(SavePDFThreadTest, WriteBacksOnALargeDataFileKeepEveryEntry) {
    auto bytes = [](std::size_t size, unsigned seed) {
        std::string data(size, '\0');
        std::uint32_t x = seed * 2654435761u + 1u;
        for (auto& c : data) {
            x = x * 1103515245u + 12345u;
            c = static_cast<char>(x >> 24);
        }
        return data;
    };
    store_.Close();
    std::filesystem::remove(file_);
    const std::string video = bytes(12 * 1024 * 1024, 3);
    readertest::MakeDataFile(file_, readertest::ReaderConfig(),
                             {{kEntry, "%PDF-1.7 " + bytes(20 * 1024 * 1024, 1)}, {"media\\clip.mp4", video}});
    for (unsigned round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const std::string edited = "%PDF-1.7 edited " + bytes(22 * 1024 * 1024, 10 + round);
        ASSERT_TRUE(store_.Open(file_.string(), TDbOpenMode::Exclusive));
        EXPECT_TRUE(RunWriteBack(StreamOf(edited), kEntry));
        EXPECT_FALSE(std::filesystem::exists(file_.string() + "-compact"));
        DataFileView view(file_);
        EXPECT_TRUE(view.Entry(kEntry) == edited);
        EXPECT_TRUE(view.Entry("media\\clip.mp4") == video);
        EXPECT_EQ(view.Count("SELECT count(*) FROM tblData"), 2);
        EXPECT_EQ(view.FreePages(), 0);
    }
}

// The compaction after a write-back keeps the data file's mode; a data file the reader reaches
// through a link stays a link, and the file it points to holds the edit.
TEST_F(SavePDFThreadTest, WriteBackKeepsTheModeAndALinkStaysALink) {
    namespace fs = std::filesystem;
    store_.Close();
    const fs::path real = dir_ / "store" / "Handbook.qrf";
    fs::create_directories(real.parent_path());
    fs::rename(file_, real);
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                    fs::perm_options::replace);
    fs::create_symlink(real, file_);
    const std::string edited = "%PDF-1.7 edited through the link " + std::string(300000, 'l');
    ASSERT_TRUE(store_.Open(file_.string(), TDbOpenMode::Exclusive));
    EXPECT_TRUE(RunWriteBack(StreamOf(edited), kEntry));

    EXPECT_TRUE(fs::is_symlink(file_));
    EXPECT_EQ(fs::read_symlink(file_), real);
    EXPECT_EQ(fs::status(real).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_FALSE(fs::exists(real.string() + "-compact"));
    EXPECT_FALSE(fs::exists(file_.string() + "-compact"));
    DataFileView view(real);
    EXPECT_EQ(view.Entry(kEntry), edited);
    EXPECT_EQ(view.Entry("other.pdf"), "other");
    EXPECT_EQ(view.FreePages(), 0);
}

TEST_F(SavePDFThreadTest, EmptyDocumentAndNewNameAreStored) {
    // A 0-byte document is stored as an empty value; a name without a row gets a new row.
    EXPECT_TRUE(RunWriteBack(StreamOf(""), "docs\\new.pdf"));
    DataFileView view(file_);
    EXPECT_EQ(view.Entry("docs\\new.pdf"), "");
    EXPECT_EQ(view.Entry(kEntry), kOld);
    EXPECT_EQ(view.Count("SELECT count(*) FROM tblData"), 3);
}

TEST_F(SavePDFThreadTest, EntryNameIsDataNotSql) {
    // The name comes from the command line: it must reach the database as a value only.
    const std::string name = "x'); DELETE FROM tblData; --\\\" OR 1=1 %_*.pdf";
    EXPECT_TRUE(RunWriteBack(StreamOf("%PDF named"), name));
    DataFileView view(file_);
    EXPECT_EQ(view.Entry(name), "%PDF named");
    EXPECT_EQ(view.Entry(kEntry), kOld);
    EXPECT_EQ(view.Count("SELECT count(*) FROM tblData"), 3);
}

TEST_F(SavePDFThreadTest, FailingInsertLeavesTheOldDocument) {
    const std::string edited(300000, 'e');
    auto buffer = std::make_shared<FailingBuffer>(edited, 100000);
    auto stream = std::shared_ptr<std::iostream>(new std::iostream(buffer.get()), [buffer](std::iostream* s) { delete s; });
    EXPECT_FALSE(RunWriteBack(stream, kEntry));

    EXPECT_EQ(messages_.Messages(), kFullRun);
    EXPECT_TRUE(log_.Has("Error replacing file content of DRELLQRN."));
    EXPECT_TRUE(log_.Has("Fatal error: failed to replace PDF file!"));
    // The data file stays open for the window to close, and unchanged.
    ASSERT_TRUE(store_.IsOpen());
    store_.Close();
    DataFileView view(file_);
    EXPECT_EQ(view.Entry(kEntry), kOld);
    EXPECT_EQ(view.DeployedRows(), deployedBefore_);
}

TEST_F(SavePDFThreadTest, RefusedInsertOfTheStoreLeavesTheOldDocument) {
    store_.Close();
    readertest::ExecOnDataFile(file_, readertest::kFailingInsertTrigger);
    ASSERT_TRUE(store_.Open(file_.string(), TDbOpenMode::Exclusive));
    EXPECT_FALSE(RunWriteBack(StreamOf("%PDF edited"), kEntry));
    store_.Close();
    EXPECT_EQ(EntryOf(file_, kEntry), kOld);
}

TEST_F(SavePDFThreadTest, MissingNameOrTableChangesNothing) {
    EXPECT_FALSE(RunWriteBack(StreamOf("%PDF edited"), ""));
    EXPECT_TRUE(log_.Has("PDF filename is \"\""));
    EXPECT_EQ(messages_.Messages(), kRefusedRun);

    TProjectStore notOpen;
    {
        TSavePDFThread thread(nullptr, StreamOf("%PDF edited"), kEntry, file_.string(), notOpen);
        thread.WaitFor();
        EXPECT_TRUE(thread.GetFinished());
        EXPECT_FALSE(thread.GetResult());
    }
    EXPECT_TRUE(log_.Has("Table handle is nil!"));
    store_.Close();
    EXPECT_EQ(EntryOf(file_, kEntry), kOld);
    EXPECT_EQ(readertest::DeployedRowsOf(file_), deployedBefore_);
}

TEST_F(SavePDFThreadTest, ReadEntryToStream) {
    TPdfStream stream = ReadEntryToStream(&store_, kEntry);
    ASSERT_TRUE(stream);
    EXPECT_EQ(static_cast<std::size_t>(stream->tellp()), kOld.size());
    std::ostringstream all;
    all << stream->rdbuf();
    stream->seekg(0);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(*stream), {}), kOld);
    EXPECT_TRUE(log_.Has("Data of stream written."));

    // Names are exact: no case folding, no second cleaning.
    for (const std::string& name : {std::string("docs\\HANDBOOK.pdf"), std::string("missing.pdf"), kEntry + "/"}) {
        EXPECT_EQ(ReadEntryToStream(&store_, name), nullptr) << name;
    }
    EXPECT_TRUE(log_.Has("Can not get data stream for istream."));
    EXPECT_EQ(ReadEntryToStream(nullptr, kEntry), nullptr);

}

TEST(CleanEntryName, TrimsAndRemovesOneTrailingSlash) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"docs\\a.pdf", "docs\\a.pdf"}, {"  docs\\a.pdf/ ", "docs\\a.pdf"}, {"a.pdf//", "a.pdf/"},
        {"/", ""},                      {"", ""},                           {"a b.pdf", "a b.pdf"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(CleanEntryName(in), out) << in;
}

}  // namespace
