// The built generator run unattended on a project of tens of MB of multi-page PDF documents with a
// PDF start file (one data file per published file): published twice, every document in the
// project, in each data file of the CD publication and in the single-file program comes back page
// for page, and no data file carries the project's "StoredFileStamps" row. Runs killed with
// SIGKILL while they store, split or compact leave no temporary or compacted copy once a finished
// run has followed; and a project file that is readable by its owner alone, or a link to a file
// elsewhere, keeps its mode and stays a link through a compaction.

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "tests/common/TestSupport.h"
#include "engine/acrdbUtils.h"
#include "engine/clQrnConfig.h"
#include "engine/clQrnfile.h"
#include "tests/engine/support/StoredProject.h"

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

constexpr int kDocuments = 8;
constexpr int kPages = 12;
constexpr std::size_t kPictureBytes = 512 * 800;  // a 512 x 800 grey picture per page

std::string RandomBytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::string data(size, '\0');
    for (auto& c : data) c = static_cast<char>(random() & 0xFF);
    return data;
}

// A manual of several pages, each with its line of text and a picture of incompressible bytes,
// as scanned documents are.
std::string ManualPdf(int index, std::uint32_t seed) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle font =
        pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"));
    QPDFPageDocumentHelper pages(pdf);
    for (int p = 0; p < kPages; ++p) {
        QPDFObjectHandle picture = pdf.newStream(RandomBytes(kPictureBytes, seed * 100 + p));
        picture.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        picture.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
        picture.getDict().replaceKey("/Width", QPDFObjectHandle::newInteger(512));
        picture.getDict().replaceKey("/Height", QPDFObjectHandle::newInteger(800));
        picture.getDict().replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceGray"));
        picture.getDict().replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
        QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>");
        page.replaceKey("/Contents", pdf.newStream("BT /F1 18 Tf 72 760 Td (Manual " + std::to_string(index) +
                                                   " page " + std::to_string(p + 1) +
                                                   ") Tj ET q 468 0 0 640 72 90 cm /Im1 Do Q\n"));
        QPDFObjectHandle resources = QPDFObjectHandle::parse("<< /Font << >> /XObject << >> >>");
        resources.getKey("/Font").replaceKey("/F1", font);
        resources.getKey("/XObject").replaceKey("/Im1", picture);
        page.replaceKey("/Resources", resources);
        pages.addPage(pdf.makeIndirectObject(page), false);
    }
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.setCompressStreams(false);
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

// Per page: the page's text stream and its picture, as decoded bytes; empty when the document
// does not open with the password.
std::vector<std::string> PageContents(const std::string& bytes, const std::string& password) {
    std::vector<std::string> contents;
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile("document", bytes.data(), bytes.size(), password.c_str());
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
            QPDFObjectHandle object = page.getObjectHandle();
            const auto text = object.getKey("/Contents").getStreamData(qpdf_dl_generalized);
            const auto picture =
                object.getKey("/Resources").getKey("/XObject").getKey("/Im1").getStreamData(qpdf_dl_generalized);
            contents.push_back(std::string(reinterpret_cast<const char*>(text->getBuffer()), text->getSize()) + "|" +
                               std::string(reinterpret_cast<const char*>(picture->getBuffer()), picture->getSize()));
        }
    } catch (const std::exception&) {
        contents.clear();
    }
    return contents;
}

// The rows of tblData of a project or data file, and whether it carries the stamps row.
struct StoredFile {
    std::map<std::string, std::string> rows;
    bool stamps = false;
    bool deployed = false;
};

StoredFile ReadStored(const fs::path& file) {
    StoredFile stored;
    TProjectStore db(kDbNameSource);
    db.OpenOrThrow(file.string(), TDbOpenMode::ReadOnlyShared);
    for (const std::string& id : db.Files().Ids()) {
        std::ostringstream out;
        EXPECT_TRUE(db.Files().Read(id, DbSinkToStream(out))) << id;
        stored.rows[id] = out.str();
    }
    stored.stamps = db.Settings().Exists(kStoredFileStampsRow);
    stored.deployed = db.Settings().Exists("deployed");
    std::string problem;
    EXPECT_TRUE(db.Database().QuickCheck(problem)) << file << ": " << problem;
    return stored;
}

// Every entry below the folder whose name starts with one of the prefixes or ends with the
// suffix, as paths relative to the folder.
std::vector<std::string> Leftovers(const fs::path& folder, const std::vector<std::string>& prefixes,
                                   const std::string& suffix = "") {
    std::vector<std::string> found;
    std::error_code ec;
    if (!fs::exists(folder, ec)) return found;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        bool match = !suffix.empty() && name.size() > suffix.size() &&
                     name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
        for (const std::string& prefix : prefixes) match = match || name.rfind(prefix, 0) == 0;
        if (match) found.push_back(fs::relative(it->path(), folder).string());
    }
    return found;
}

class PrivateCopies : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        fs::create_directories(tmp);
        roadtest::UseStandInPlayer();
        for (int i = 0; i < kDocuments; ++i) WriteSource(i, 10 + i);
        WriteFileText(base / "readme.txt", "Read the manuals.\n");
    }

    void WriteSource(int index, std::uint32_t seed) {
        const std::string name = "manual" + std::to_string(index) + ".pdf";
        sources[name] = ManualPdf(index, seed);
        roadtest::WriteBytes(base / name, sources[name]);
    }

    std::string MakeProject() {
        roadtest::TStoredProjectPlan plan;
        plan.startFile = "manual0.pdf";
        plan.adjust = [](TQrnConfig& config) { config.EveryFileInItsOwnQrf = true; };
        project = roadtest::MakeStoredProject(projects, base, plan);
        return project;
    }

    std::vector<std::string> Argv(const std::string& kind) const {
        return {BuiltProgram("yarvgenerator").string(), "-re", "-f", project, "-pf", kind};
    }
    std::vector<std::string> Env() const {
        // Temporary and runtime folders of the test's own, so that what is left there is this
        // test's, and other tests' generators do not count as a second instance.
        return {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "XDG_RUNTIME_DIR=" + runtime.string(),
                "TMPDIR=" + tmp.string()};
    }
    ProcessResult Run(const std::string& kind) { return RunProcess(Argv(kind), dir.path(), Env()); }

    // Starts the generator and kills it with SIGKILL as soon as `when` holds (polled every
    // millisecond); true when it was killed before it ended on its own.
    bool RunAndKill(const std::string& kind, const std::function<bool()>& when) {
        return testsupport::RunAndKill(Argv(kind), dir.path(), Env(), when, std::chrono::seconds(180));
    }

    // A file of a private copy folder with content in it: a copy being written.
    bool CopyBeingWritten(const std::string& prefix) const {
        for (const std::string& path : Leftovers(tmp, {prefix})) {
            std::error_code ec;
            for (const auto& entry : fs::directory_iterator(tmp / path, ec))
                if (entry.is_regular_file(ec) && fs::file_size(entry.path(), ec) > 0 && !ec) return true;
        }
        return false;
    }

    std::vector<std::string> TemporaryLeftovers() const {
        return Leftovers(tmp, {"qrfsplit-", "qrnsave-", kTempRunFolderPrefixText});
    }
    std::vector<std::string> CompactLeftovers() const { return Leftovers(dir.path(), {}, "-compact"); }

    // Every document stored secured: it opens with the project's password only, and page for
    // page it is its source.
    void ExpectDocument(const std::string& name, const std::string& stored) {
        SCOPED_TRACE(name);
        ASSERT_EQ(stored.compare(0, 5, "%PDF-"), 0);
        EXPECT_TRUE(PageContents(stored, "").empty()) << "opens without a password";
        const auto pages = PageContents(stored, password);
        const auto expected = PageContents(sources.at(name), "");
        ASSERT_EQ(expected.size(), static_cast<std::size_t>(kPages));
        EXPECT_TRUE(pages == expected) << "the pages differ from the source's";
    }

    // The project holds every source; each per-file data file of the folder holds its one row,
    // byte for byte the project's, and no stamps row.
    void ExpectPublishedPerFile(const fs::path& folder) {
        SCOPED_TRACE(folder.string());
        const StoredFile stored = ReadStored(project);
        EXPECT_TRUE(stored.stamps) << "the project keeps its stamps";
        ASSERT_EQ(stored.rows.size(), sources.size() + 1);
        for (const auto& [name, bytes] : sources) ExpectDocument(name, stored.rows.at(name));
        for (const auto& [id, bytes] : stored.rows) {
            SCOPED_TRACE(id);
            const fs::path dataFile = folder / (id + ".qrf");
            ASSERT_TRUE(fs::exists(dataFile));
            const StoredFile published = ReadStored(dataFile);
            EXPECT_FALSE(published.stamps);
            EXPECT_TRUE(published.deployed);
            ASSERT_EQ(published.rows.size(), 1u);
            EXPECT_TRUE(published.rows.begin()->second == bytes);
        }
        EXPECT_FALSE(fs::exists(folder / "Show.qrf")) << "no combined data file";
    }

    void ExpectNothingLeft() {
        EXPECT_EQ(TemporaryLeftovers(), std::vector<std::string>{});
        EXPECT_EQ(CompactLeftovers(), std::vector<std::string>{});
    }

    static constexpr const char* kTempRunFolderPrefixText = "corvantis-run-";

    ScopedRegistry registry;
    TempDir dir{"privatecopies"};
    fs::path base = dir / "Base Files";
    fs::path projects = dir / "projects";
    fs::path runtime = dir / "runtime";
    fs::path tmp = dir / "tmp";
    std::map<std::string, std::string> sources;
    std::string project;
    std::string password;
};

}  // namespace

TEST_F(PrivateCopies, PublishedTwicePerFileEveryDocumentComesBackWithoutTheProjectsStamps) {
    MakeProject();
    password = [&] {
        TProjectStore database;
        TQrnConfig config;
        EXPECT_TRUE(database.OpenProject(project, config, TDbOpenMode::ReadOnlyShared,
                                        {.AllowEmpty = true}));
        database.Close();
        return config.PDFUserPassword;
    }();
    ASSERT_FALSE(password.empty());
    std::size_t total = 0;
    for (const auto& [name, bytes] : sources) total += bytes.size();
    ASSERT_GT(total, 30u << 20) << "tens of MB";

    const fs::path cd = projects / "Show" / "Publish CD";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        if (round == 1) WriteSource(3, 99);  // a document changed: stored again
        const auto run = Run("cd");
        ASSERT_EQ(run.exitCode, 0) << run.err;
        ExpectPublishedPerFile(cd);
        ExpectNothingLeft();
    }

    // The single-file program carries the same data files.
    const auto exe = Run("exe");
    ASSERT_EQ(exe.exitCode, 0) << exe.err;
    const fs::path unpacked = dir / "unpacked";
    const auto unzip = RunProcess({"unzip", "-qq", (projects / "Show" / "Publish EXE" / "Show.exe").string(), "-d",
                                   unpacked.string()});
    ASSERT_TRUE(fs::exists(unpacked / "manual0.pdf.qrf")) << unzip.out << unzip.err;
    ExpectPublishedPerFile(unpacked);
    ExpectNothingLeft();
    // The published data files are files for everybody to read, unlike the project.
    EXPECT_EQ(fs::status(project).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_NE(fs::status(cd / "manual0.pdf.qrf").permissions() & fs::perms::others_read, fs::perms::none);
}

TEST_F(PrivateCopies, KilledRunsLeaveNoCopyOnceAFinishedRunFollows) {
    MakeProject();
    const struct {
        const char* name;
        std::function<void()> before;
        std::function<bool()> when;
    } points[] = {
        // A changed document is secured and stored again through a private copy.
        {"storing", [&] { WriteSource(1, 77); }, [&] { return CopyBeingWritten("qrnsave-"); }},
        // Each stored file passes through a private copy on its way into its data file.
        {"split", [] {}, [&] { return CopyBeingWritten("qrfsplit-"); }},
        // Three of the documents removed: their rows go, and with that much space free the
        // project file is compacted.
        {"compaction",
         [&] {
             for (const char* name : {"manual5.pdf", "manual6.pdf", "manual7.pdf"}) {
                 fs::remove(base / name);
                 sources.erase(name);
             }
         },
         [&] {
             std::error_code ec;
             const auto size = fs::file_size(project + "-compact", ec);
             return !ec && size > (1u << 20);
         }},
    };
    int killed = 0;
    for (const auto& point : points) {
        SCOPED_TRACE(point.name);
        point.before();
        const bool wasKilled = RunAndKill("cd", point.when);
        if (wasKilled) ++killed;
        RecordProperty(std::string("killed while ") + point.name, wasKilled ? "yes" : "no (ended first)");
        if (wasKilled) {
            // The kill landed while the copy was there.
            if (std::string(point.name) == "compaction") {
                EXPECT_FALSE(CompactLeftovers().empty());
            } else {
                EXPECT_FALSE(TemporaryLeftovers().empty());
            }
        }

        const auto again = Run("cd");
        ASSERT_EQ(again.exitCode, 0) << again.err;
        ExpectNothingLeft();
    }
    password = [&] {
        TProjectStore database;
        TQrnConfig config;
        EXPECT_TRUE(database.OpenProject(project, config, TDbOpenMode::ReadOnlyShared,
                                        {.AllowEmpty = true}));
        database.Close();
        return config.PDFUserPassword;
    }();
    ExpectPublishedPerFile(projects / "Show" / "Publish CD");
    // The kills are meant to land in the middle of the work; a machine fast enough to finish
    // first would make this test prove less, so say so.
    EXPECT_GT(killed, 0);
}

TEST_F(PrivateCopies, AnOwnerOnlyProjectAndALinkedProjectKeepModeAndLinkThroughACompaction) {
    MakeProject();
    // The project file lies elsewhere; the generator is given a link to it.
    const fs::path real = dir / "store" / "Show real.qrn";
    fs::create_directories(real.parent_path());
    fs::rename(project, real);
    fs::create_symlink(real, project);
    const auto inode = [](const fs::path& file) {
        struct stat st {};
        EXPECT_EQ(::stat(file.c_str(), &st), 0);
        return st.st_ino;
    };
    const struct {
        fs::perms mode;
        std::vector<std::string> removed;
    } rounds[] = {
        {fs::perms::owner_read | fs::perms::owner_write, {"manual5.pdf", "manual6.pdf", "manual7.pdf"}},
        {fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read, {"manual2.pdf", "manual3.pdf"}},
    };
    for (const auto& round : rounds) {
        SCOPED_TRACE(round.removed.front());
        fs::permissions(real, round.mode, fs::perm_options::replace);
        const auto before = inode(real);
        // Their rows go, and with that much space free the project file is compacted.
        for (const std::string& name : round.removed) fs::remove(base / name);
        const auto run = Run("cd");
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(fs::is_symlink(project));
        EXPECT_EQ(fs::read_symlink(project), real);
        EXPECT_NE(inode(real), before) << "no compaction took place";
        EXPECT_EQ(fs::status(real).permissions() & fs::perms::all, round.mode);
        for (const std::string& name : round.removed) EXPECT_FALSE(ReadStored(real).rows.count(name)) << name;
        ExpectNothingLeft();
    }
}
