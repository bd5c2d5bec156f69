// The database engine wrapper, on the tables of the project database: creation, the open modes
// and their locks (also against a second process), wrong keys and damaged files, rows and
// streamed BLOBs, savepoints, compaction and a process killed in the middle of a large write.

#include "platform/DbEngine.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sqlcipher/sqlite3.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/common/FailingOutput.h"
#include "platform/FileOutput.h"
#include "tests/common/TestSupport.h"

using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

const std::string kPassword = "test password for the project database";

// The tables and names the tests give the engine: those of the project database.
const TDbLayout kLayout{{"tblSetting", "SettingName", "Setting", "SettingBlob", 100},
                        {"tblData", "ID", "Val", "idx", 500}};
constexpr const char* kFirstName = "drellqrndb";
constexpr const char* kSecondName = "drellqrndbQrn";

// Deterministic test content: byte i of a content with the given seed.
std::string Pattern(std::size_t size, unsigned seed = 1) {
    std::string s(size, '\0');
    std::uint32_t x = seed * 2654435761u + 12345u;
    for (std::size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = static_cast<char>(x >> 24);
    }
    return s;
}

// A source of `size` pattern bytes produced on the fly (nothing held in memory).
TDbSource PatternSource(std::int64_t size, unsigned seed, std::function<void(std::int64_t)> onProgress = {}) {
    auto state = std::make_shared<std::pair<std::int64_t, std::uint32_t>>(0, seed * 2654435761u + 12345u);
    TDbSource src;
    src.size = size;
    src.read = [state, size, onProgress](char* buf, std::size_t want) {
        std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(want, size - state->first));
        for (std::size_t i = 0; i < n; ++i) {
            state->second = state->second * 1103515245u + 12345u;
            buf[i] = static_cast<char>(state->second >> 24);
        }
        state->first += static_cast<std::int64_t>(n);
        if (onProgress) onProgress(state->first);
        return n;
    };
    return src;
}

std::string ReadAll(TDbDatabase& db, const std::string& id) {
    std::ostringstream out;
    EXPECT_TRUE(db.ReadKeyed(id, DbSinkToStream(out))) << id;
    return out.str();
}

std::string ReadSettingAll(TDbDatabase& db, const std::string& name) {
    std::ostringstream out;
    EXPECT_TRUE(db.ReadNamedBlob(name, DbSinkToStream(out))) << name;
    return out.str();
}

void StoreText(TDbDatabase& db, const std::string& id, const std::string& content) {
    db.ReplaceKeyed(id, DbSourceFromBytes(content.data(), content.size()));
}

using testsupport::ForkChild;
using testsupport::WaitChild;
using testsupport::InChild;

// A pipe whose ends close themselves.
struct Pipe {
    int fd[2] = {-1, -1};
    Pipe() { EXPECT_EQ(pipe(fd), 0); }
    ~Pipe() {
        CloseRead();
        CloseWrite();
    }
    void CloseRead() {
        if (fd[0] >= 0) close(fd[0]);
        fd[0] = -1;
    }
    void CloseWrite() {
        if (fd[1] >= 0) close(fd[1]);
        fd[1] = -1;
    }
    void Send(char c) { EXPECT_EQ(write(fd[1], &c, 1), 1); }
    char Receive() {
        char c = 0;
        return read(fd[0], &c, 1) == 1 ? c : '\0';
    }
};

int EngineCodeOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const EDBEngineError& e) {
        return DbErrorCode(e) & 0xff;
    }
    return -1;
}

class DbEngineTest : public ::testing::Test {
protected:
    TempDir dir{"dbengine"};
    std::string file = (dir / "project.qrn").string();

    void SetUp() override { TDbDatabase::Create(file, kFirstName, kPassword, kLayout); }
};

}  // namespace

TEST_F(DbEngineTest, CreatedFileOpensInEveryModeWithBothTablesEmpty) {
    EXPECT_TRUE(fs::is_regular_file(file));
    // It holds the PDF passwords: its owner's alone, whatever the umask lets through.
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_FALSE(TDbDatabase::IsNameInUse(kFirstName)) << "creation frees the name again";
    for (TDbOpenMode mode : {TDbOpenMode::ReadOnlyShared, TDbOpenMode::ReadWriteShared, TDbOpenMode::Exclusive}) {
        auto db = TDbDatabase::Open(file, kFirstName, kPassword, mode, kLayout);
        EXPECT_TRUE(TDbDatabase::IsNameInUse(kFirstName));
        EXPECT_EQ(db->Mode(), mode);
        EXPECT_TRUE(db->ListKeys().empty());
        EXPECT_EQ(db->KeyedCount(), 0);
        EXPECT_FALSE(db->NamedRowExists("XML"));
        db->Close();
        EXPECT_FALSE(TDbDatabase::IsNameInUse(kFirstName));
    }
    EXPECT_FALSE(fs::exists(file + "-journal")) << "nothing is left beside the file";
}

TEST_F(DbEngineTest, FileIsEncryptedUnderTheDerivedKeyWithTheSchemaOfTheFormat) {
    const std::string marker = "PLAINTEXT-MARKER-0123456789";
    {
        auto db = TDbDatabase::Open(file, kFirstName, kPassword, TDbOpenMode::Exclusive, kLayout);
        db->WriteNamedText("XML", marker);
        StoreText(*db, "docs\\a.pdf", marker);
    }
    std::string bytes = testsupport::ReadFileText(file);
    EXPECT_EQ(bytes.size() % kDbPageSize, 0u);
    EXPECT_EQ(bytes.find("SQLite format 3"), std::string::npos);
    EXPECT_EQ(bytes.find(marker), std::string::npos);
    EXPECT_EQ(bytes.find("tblData"), std::string::npos);

    // The engine's own passphrase derivation with the same password does not open it: the file
    // is keyed with the raw key derived by the wrapper.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_key(raw, kPassword.data(), static_cast<int>(kPassword.size()));
    sqlite3_exec(raw, "PRAGMA cipher_page_size = 4096", nullptr, nullptr, nullptr);
    EXPECT_EQ(sqlite3_exec(raw, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr), SQLITE_NOTADB);
    sqlite3_close(raw);

    // The raw key is PBKDF2-HMAC-SHA-256 of the password: 100,000 rounds, the salt of the
    // format, 32 bytes; made here by the library's own PBKDF2, it opens the file.
    const std::string salt = "Corvantis project database key, version 1";
    unsigned char key[32];
    ASSERT_EQ(PKCS5_PBKDF2_HMAC(kPassword.data(), static_cast<int>(kPassword.size()),
                                reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                                100000, EVP_sha256(), sizeof key, key),
              1);
    std::string literal = "x'";
    for (unsigned char c : key) {
        literal += "0123456789ABCDEF"[c >> 4];
        literal += "0123456789ABCDEF"[c & 15];
    }
    literal += "'";
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_key(raw, literal.data(), static_cast<int>(literal.size()));
    sqlite3_exec(raw, "PRAGMA cipher_page_size = 4096", nullptr, nullptr, nullptr);
    EXPECT_EQ(sqlite3_exec(raw, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);

    // The schema: field names, the size checks and the unique index "idx".
    auto db = TDbDatabase::Open(file, kFirstName, kPassword, TDbOpenMode::ReadOnlyShared, kLayout);
    std::string schema;
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db->Handle(), "SELECT sql FROM sqlite_master ORDER BY name", -1, &st, nullptr),
              SQLITE_OK);
    while (sqlite3_step(st) == SQLITE_ROW) schema += reinterpret_cast<const char*>(sqlite3_column_text(st, 0)) + std::string("\n");
    sqlite3_finalize(st);
    EXPECT_NE(schema.find("CREATE UNIQUE INDEX idx ON tblData (ID)"), std::string::npos) << schema;
    for (const char* field : {"SettingName VARCHAR(100)", "Setting TEXT", "SettingBlob BLOB", "ID VARCHAR(500)", "Val BLOB"})
        EXPECT_NE(schema.find(field), std::string::npos) << field;
}

// A key prepared on another thread while opens run is the same key: every open meanwhile and
// afterwards reads the file; an empty password prepares nothing.
TEST_F(DbEngineTest, KeyPreparedOnAnotherThreadOpensTheFile) {
    const std::string other = "another password, prepared while opening";
    const auto path = (dir / "prepared.qrn").string();
    std::thread preparing([&other] { TDbDatabase::PrepareKey(other); });
    TDbDatabase::Create(path, kSecondName, other, kLayout);
    preparing.join();
    EXPECT_NO_THROW(TDbDatabase::PrepareKey(""));
    auto db = TDbDatabase::Open(path, kSecondName, other, TDbOpenMode::ReadOnlyShared, kLayout);
    EXPECT_EQ(db->KeyedCount(), 0);
    db->Close();
    EXPECT_THROW(TDbDatabase::Open(path, kSecondName, kPassword, TDbOpenMode::ReadOnlyShared, kLayout), EDBEngineError);
}

TEST_F(DbEngineTest, CreationRefusesAnExistingFileAnEmptyPasswordAndABusyName) {
    const std::string before = testsupport::ReadFileText(file);
    EXPECT_THROW(TDbDatabase::Create(file, kFirstName, kPassword, kLayout), EDBEngineError);
    EXPECT_EQ(testsupport::ReadFileText(file), before) << "an existing file is never replaced";

    const std::string other = (dir / "other.qrn").string();
    EXPECT_THROW(TDbDatabase::Create(other, kFirstName, "", kLayout), EDBEngineError);
    EXPECT_FALSE(fs::exists(other)) << "no unencrypted file is ever made";
    EXPECT_THROW(TDbDatabase::Open(file, kFirstName, "", TDbOpenMode::ReadOnlyShared, kLayout), EDBEngineError);

    auto held = TDbDatabase::Open(file, kFirstName, kPassword, TDbOpenMode::ReadOnlyShared, kLayout);
    EXPECT_THROW(TDbDatabase::Create(other, kFirstName, kPassword, kLayout), EDBEngineError);
    EXPECT_FALSE(fs::exists(other));
    EXPECT_NO_THROW(TDbDatabase::Create(other, kSecondName, kPassword, kLayout));

    EXPECT_THROW(TDbDatabase::Create((dir / "missing" / "x.qrn").string(), kSecondName, kPassword, kLayout), EDBEngineError);
}

TEST_F(DbEngineTest, OneOpenDatabasePerName) {
    const std::string second = (dir / "second.qrn").string();
    TDbDatabase::Create(second, kFirstName, kPassword, kLayout);

    auto a = TDbDatabase::Open(file, kFirstName, kPassword, TDbOpenMode::ReadWriteShared, kLayout);
    EXPECT_THROW(TDbDatabase::Open(second, kFirstName, kPassword, TDbOpenMode::ReadWriteShared, kLayout), EDBEngineError);
    EXPECT_TRUE(TDbDatabase::IsNameInUse(kFirstName)) << "a refused open leaves the holder alone";
    StoreText(*a, "x.pdf", "abc");
    EXPECT_EQ(a->ListKeys(), TStrings{"x.pdf"});
    auto b = TDbDatabase::Open(second, kSecondName, kPassword, TDbOpenMode::ReadWriteShared, kLayout);
    EXPECT_TRUE(b->ListKeys().empty());

    a.reset();  // closing frees the name
    EXPECT_FALSE(TDbDatabase::IsNameInUse(kFirstName));
    auto c = TDbDatabase::Open(second, kFirstName, kPassword, TDbOpenMode::ReadOnlyShared, kLayout);
    EXPECT_TRUE(c->IsOpen());
    c->Close();
    EXPECT_FALSE(c->IsOpen());
    EXPECT_THROW(c->KeyedCount(), EDBEngineError) << "a closed database is never touched";
}

TEST_F(DbEngineTest, ExclusiveOpenShutsOutEveryOtherOpenAtOnce) {
    struct Case {
        TDbOpenMode holder;
        TDbOpenMode second;
        bool secondOpens;
    };
    const Case cases[] = {
        {TDbOpenMode::Exclusive, TDbOpenMode::Exclusive, false},
        {TDbOpenMode::Exclusive, TDbOpenMode::ReadOnlyShared, false},
        {TDbOpenMode::Exclusive, TDbOpenMode::ReadWriteShared, false},
        {TDbOpenMode::ReadOnlyShared, TDbOpenMode::Exclusive, false},
        {TDbOpenMode::ReadWriteShared, TDbOpenMode::Exclusive, false},
        {TDbOpenMode::ReadOnlyShared, TDbOpenMode::ReadOnlyShared, true},
        {TDbOpenMode::ReadOnlyShared, TDbOpenMode::ReadWriteShared, true},
        {TDbOpenMode::ReadWriteShared, TDbOpenMode::ReadWriteShared, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.holder)) + " then " + std::to_string(static_cast<int>(c.second)));
        auto holder = TDbDatabase::Open(file, kFirstName, kPassword, c.holder, kLayout);
        auto start = std::chrono::steady_clock::now();
        if (c.secondOpens) {
            std::unique_ptr<TDbDatabase> second;
            ASSERT_NO_THROW(second = TDbDatabase::Open(file, kSecondName, kPassword, c.second, kLayout));
            EXPECT_EQ(second->KeyedCount(), 0);
            // Shared means shared: a write needs the file alone and fails at once while the
            // other connection is open.
            for (TDbDatabase* writer : {holder.get(), second.get()}) {
                if (writer->IsReadOnly()) continue;
                start = std::chrono::steady_clock::now();
                EXPECT_EQ(EngineCodeOf([&] { StoreText(*writer, "w.pdf", "w"); }), SQLITE_BUSY);
                EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
            }
            second.reset();
            if (!holder->IsReadOnly()) {
                StoreText(*holder, "w.pdf", "w");  // alone again: the write goes through
                EXPECT_TRUE(holder->DeleteKeyed("w.pdf"));
            }
        } else {
            EXPECT_EQ(EngineCodeOf([&] { TDbDatabase::Open(file, kSecondName, kPassword, c.second, kLayout); }), SQLITE_BUSY);
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500)) << "no waiting";
        }
        EXPECT_FALSE(TDbDatabase::IsNameInUse(kSecondName));
    }
    // Once the holder is gone the file opens exclusively again.
    EXPECT_NO_THROW(TDbDatabase::Open(file, kSecondName, kPassword, TDbOpenMode::Exclusive, kLayout));
}

TEST_F(DbEngineTest, ExclusiveOpenShutsOutASecondProcessBothWays) {
    {
        StoreText(*TDbDatabase::Open(file, kFirstName, kPassword, TDbOpenMode::Exclusive, kLayout), "a.pdf", "content");
    }
    // The child holds the file exclusively until the parent lets it go.
    Pipe ready, release;
    pid_t child = ForkChild([&] {
        auto db = TDbDatabase::Open(file, kFirstName, kPassword, TDbOpenMode::Exclusive, kLayout);
        ready.Send('R');
        release.CloseWrite();
        release.Receive();  // until the parent closes its end
        return ReadAll(*db, "a.pdf") == "content" ? 0 : 1;
    });
    release.CloseRead();
    ASSERT_EQ(ready.Receive(), 'R');
    for (TDbOpenMode mode : {TDbOpenMode::Exclusive, TDbOpenMode::ReadOnlyShared, TDbOpenMode::ReadWriteShared})
        EXPECT_EQ(EngineCodeOf([&] { TDbDatabase::Open(file, kFirstName, kPassword, mode, kLayout); }), SQLITE_BUSY);
    release.CloseWrite();
    EXPECT_EQ(WaitChild(child), 0);

    // And the other way round: the parent holds it, the child's exclusive open fails at once.
    auto db = TDbDatabase::Open(file, kFirstName, kPassword, TDbOpenMode::Exclusive, kLayout);
    pid_t second = ForkChild([&] {
        // The parent's open database is not used here: the child opens its own connection.
        try {
            TDbDatabase::Open(file, kSecondName, kPassword, TDbOpenMode::Exclusive, kLayout);
        } catch (const EDBEngineError& e) {
            return (DbErrorCode(e) & 0xff) == SQLITE_BUSY ? 0 : 2;
        }
        return 1;
    });
    EXPECT_EQ(WaitChild(second), 0);
    db->Close();
}

TEST_F(DbEngineTest, WrongKeyForeignAndDamagedFilesFailAtOpenAndStayUntouched) {
    {
        auto db = TDbDatabase::Open(file, kFirstName, kPassword, TDbOpenMode::Exclusive, kLayout);
        db->WriteNamedText("XML", "<DRELLQRN/>");
        db->ReplaceKeyed("big.bin", PatternSource(600 * 1024, 7));
    }
    const std::string good = testsupport::ReadFileText(file);
    ASSERT_GT(good.size(), 100u * 1024);

    // An unencrypted database of the same layout is refused as well.
    const std::string plain = (dir / "plain.qrn").string();
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(plain.c_str(), &raw), SQLITE_OK);
        sqlite3_exec(raw, "CREATE TABLE tblSetting (SettingName, Setting, SettingBlob); CREATE TABLE tblData (ID, Val)",
                     nullptr, nullptr, nullptr);
        sqlite3_close(raw);
    }
    struct Case {
        std::string name;
        std::string content;
        std::string password;
    };
    const Case cases[] = {
        {"wrong password", good, kPassword + "x"},
        {"empty file", "", kPassword},
        {"short file", good.substr(0, 100), kPassword},
        {"first page only", good.substr(0, kDbPageSize), kPassword},
        {"half the file", good.substr(0, good.size() / 2), kPassword},
        {"one page missing", good.substr(0, good.size() - kDbPageSize), kPassword},
        {"garbage", Pattern(64 * 1024, 3), kPassword},
        {"damaged first page", std::string(200, 'x') + good.substr(200), kPassword},
        {"plain database", testsupport::ReadFileText(plain), kPassword},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir / "case.qrn").string();
        testsupport::WriteFileText(path, c.content);
        for (TDbOpenMode mode : {TDbOpenMode::ReadOnlyShared, TDbOpenMode::ReadWriteShared, TDbOpenMode::Exclusive}) {
            try {
                TDbDatabase::Open(path, kFirstName, c.password, mode, kLayout);
                ADD_FAILURE() << "opened";
            } catch (const EDBEngineError& e) {
                EXPECT_GT(std::strlen(e.what()), 0u);
            }
            EXPECT_FALSE(TDbDatabase::IsNameInUse(kFirstName)) << "a failed open keeps no name";
        }
        EXPECT_EQ(testsupport::ReadFileText(path), c.content) << "a refused file is not changed";
        EXPECT_FALSE(fs::exists(path + "-journal"));
    }
    EXPECT_EQ(EngineCodeOf([&] { TDbDatabase::Open((dir / "nofile.qrn").string(), kFirstName, kPassword,
                                                     TDbOpenMode::Exclusive, kLayout); }),
              SQLITE_CANTOPEN);
    EXPECT_FALSE(fs::exists(dir / "nofile.qrn")) << "an open never creates a file";

    // The engine's message travels with the failure.
    try {
        TDbDatabase::Open(file, kFirstName, "another password", TDbOpenMode::ReadOnlyShared, kLayout);
        FAIL();
    } catch (const EDBEngineError& e) {
        EXPECT_NE(std::string(e.what()).find("file is encrypted or is not a database"), std::string::npos) << e.what();
    }
}

TEST_F(DbEngineTest, SettingRowsByFirstNameMatchWithTextAndStreamedBlobs) {
    auto db = TDbDatabase::Open(file, kFirstName, kPassword, TDbOpenMode::Exclusive, kLayout);
    EXPECT_EQ(db->ReadNamedText("XML"), std::nullopt);
    EXPECT_EQ(db->NamedBlobSize("XML"), std::nullopt);
    db->WriteNamedText("XML", "first");
    db->WriteNamedText("XML", "second");  // edits the row, adds none
    EXPECT_EQ(db->ReadNamedText("XML"), "second");
    EXPECT_EQ(db->ReadNamedText("xml"), std::nullopt) << "names match exactly";

    // Marker rows have both contents empty; an appended row never replaces an existing one.
    db->AppendNamedRow("deployed");
    db->AppendNamedRow("deployed");
    EXPECT_TRUE(db->NamedRowExists("deployed"));
    EXPECT_EQ(db->ReadNamedText("deployed"), "");
    EXPECT_EQ(db->NamedBlobSize("deployed"), 0);
    std::ostringstream none;
    EXPECT_TRUE(db->ReadNamedBlob("deployed", DbSinkToStream(none)));
    EXPECT_EQ(none.str(), "");
    EXPECT_TRUE(db->DeleteNamedRow("deployed"));
    EXPECT_TRUE(db->NamedRowExists("deployed")) << "only the first row goes";
    EXPECT_TRUE(db->DeleteNamedRow("deployed"));
    EXPECT_FALSE(db->DeleteNamedRow("deployed"));

    // BLOB contents around the piece size of the streaming.
    const std::size_t chunk = 256 * 1024;
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, chunk - 1, chunk, chunk + 1, 3 * chunk + 5}) {
        SCOPED_TRACE(size);
        const std::string content = Pattern(size, static_cast<unsigned>(size));
        db->WriteNamedBlob("SplashImage", DbSourceFromBytes(content.data(), content.size()));
        EXPECT_EQ(db->NamedBlobSize("SplashImage"), static_cast<std::int64_t>(size));
        EXPECT_EQ(ReadSettingAll(*db, "SplashImage"), content);
    }
    // The text and the BLOB of one row are independent.
    db->WriteNamedBlob("XML", DbSourceFromBytes("blob", 4));
    EXPECT_EQ(db->ReadNamedText("XML"), "second");
    EXPECT_EQ(ReadSettingAll(*db, "XML"), "blob");

    std::string untouched = "keep";
    EXPECT_FALSE(db->ReadNamedBlob("IconImage", [&](const char*, std::size_t) { untouched = "changed"; }));
    EXPECT_EQ(untouched, "keep");

    EXPECT_THROW(db->WriteNamedText(std::string(101, 'n'), "x"), EDBEngineError) << "SettingName holds 100";
    EXPECT_NO_THROW(db->WriteNamedText(std::string(100, 'n'), "x"));
}

TEST_F(DbEngineTest, ADataRowIsReadStraightIntoABufferOfItsExactSize) {
    auto db = TDbDatabase::Open(file, kFirstName, kPassword, TDbOpenMode::Exclusive, kLayout);
    // Contents around the piece size of the reads.
    const std::size_t chunk = 256 * 1024;
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, chunk - 1, chunk, chunk + 1, 3 * chunk + 5}) {
        SCOPED_TRACE(size);
        const std::string content = Pattern(size, static_cast<unsigned>(size) + 7);
        db->ReplaceKeyed("manual.pdf", DbSourceFromBytes(content.data(), content.size()));
        std::string buffer(size, '\0');
        ASSERT_TRUE(db->ReadKeyedInto("manual.pdf", buffer.data(), buffer.size()));
        EXPECT_EQ(buffer, content);
    }
    // A missing row, and a buffer of another size than the content: false.
    std::string buffer(16, '\0');
    EXPECT_FALSE(db->ReadKeyedInto("missing.pdf", buffer.data(), buffer.size()));
    db->ReplaceKeyed("small.pdf", DbSourceFromBytes("0123456789", 10));
    EXPECT_FALSE(db->ReadKeyedInto("small.pdf", buffer.data(), buffer.size())) << "larger buffer";
    EXPECT_FALSE(db->ReadKeyedInto("small.pdf", buffer.data(), 4)) << "smaller buffer";
    EXPECT_FALSE(db->ReadKeyedInto("small.pdf", buffer.data(), 0)) << "no buffer for a content";
    EXPECT_TRUE(db->ReadKeyedInto("small.pdf", buffer.data(), 10));
    EXPECT_EQ(buffer.substr(0, 10), "0123456789");
}

TEST_F(DbEngineTest, DataRowsAreUniqueListedInOrderAndStreamedFromStreamsAndFiles) {
    auto db = TDbDatabase::Open(file, kFirstName, kPassword, TDbOpenMode::Exclusive, kLayout);
    for (const char* id : {"zeta.pdf", "docs\\b.pdf", "a.pdf", "docs\\a.pdf"}) StoreText(*db, id, id);
    EXPECT_EQ(db->ListKeys(), (TStrings{"a.pdf", "docs\\a.pdf", "docs\\b.pdf", "zeta.pdf"}));
    EXPECT_EQ(db->KeyedCount(), 4);

    EXPECT_THROW(db->InsertKeyed("a.pdf", DbSourceFromBytes("new", 3)), EDBEngineError) << "ID is unique";
    EXPECT_EQ(ReadAll(*db, "a.pdf"), "a.pdf") << "the refused insert left the row";
    db->InsertKeyed("A.pdf", DbSourceFromBytes("upper", 5));
    EXPECT_EQ(ReadAll(*db, "A.pdf"), "upper");

    // From a stream that stands at its end: still the whole stream.
    std::istringstream in(Pattern(70000, 9));
    in.seekg(0, std::ios::end);
    db->ReplaceKeyed("a.pdf", DbSourceFromStream(in));
    EXPECT_EQ(ReadAll(*db, "a.pdf"), Pattern(70000, 9));
    EXPECT_EQ(db->KeyedCount(), 5);

    // From a file, and an empty content stays an empty (not missing) row.
    const std::string src = (dir / "src.bin").string();
    testsupport::WriteFileText(src, Pattern(300000, 4));
    db->ReplaceKeyed("docs\\b.pdf", DbSourceFromFile(src));
    EXPECT_EQ(ReadAll(*db, "docs\\b.pdf"), Pattern(300000, 4));
    db->ReplaceKeyed("empty.txt", DbSourceFromBytes("", 0));
    EXPECT_EQ(db->KeyedBlobSize("empty.txt"), 0);
    EXPECT_EQ(ReadAll(*db, "empty.txt"), "");
    EXPECT_THROW(DbSourceFromFile((dir / "missing.bin").string()), EDBEngineError);

    std::string untouched = "keep";
    EXPECT_FALSE(db->ReadKeyed("missing.pdf", [&](const char*, std::size_t) { untouched = "changed"; }));
    EXPECT_EQ(untouched, "keep");
    EXPECT_EQ(db->KeyedBlobSize("missing.pdf"), std::nullopt);

    EXPECT_TRUE(db->DeleteKeyed("zeta.pdf"));
    EXPECT_FALSE(db->DeleteKeyed("zeta.pdf"));
    EXPECT_THROW(db->InsertKeyed(std::string(501, 'i'), DbSourceFromBytes("", 0)), EDBEngineError) << "ID holds 500";
    EXPECT_NO_THROW(db->InsertKeyed(std::string(500, 'i'), DbSourceFromBytes("", 0)));
    db->DeleteAllKeyed();
    EXPECT_EQ(db->KeyedCount(), 0);
}

// The limit the generator names when a file is too large is the engine's own: a value over it is
// refused at once (no byte is read) and the old row stays.
TEST_F(DbEngineTest, AValueOverTheLengthLimitIsRefusedAndTheRowStays) {
    auto db = TDbDatabase::Open(file, kFirstName, kPassword, TDbOpenMode::Exclusive, kLayout);
    EXPECT_EQ(db->ValueLengthLimit(), kDbMaxValueBytes);
    StoreText(*db, "big.iso", "old");
    bool read = false;
    TDbSource huge;
    huge.size = kDbMaxValueBytes + 1;
    huge.read = [&read](char*, std::size_t) -> std::size_t {
        read = true;
        return 0;
    };
    EXPECT_THROW(db->ReplaceKeyed("big.iso", huge), EDBEngineError);
    EXPECT_THROW(db->InsertKeyed("other.iso", huge), EDBEngineError);
    EXPECT_FALSE(read);
    EXPECT_EQ(ReadAll(*db, "big.iso"), "old");
    EXPECT_FALSE(db->KeyExists("other.iso"));
}

TEST_F(DbEngineTest, AFailedReplaceLeavesTheOldRow) {
    auto db = TDbDatabase::Open(file, kFirstName, kPassword, TDbOpenMode::Exclusive, kLayout);
    const std::string old = Pattern(500000, 1);
    StoreText(*db, "doc.pdf", old);
    db->WriteNamedBlob("IconImage", DbSourceFromBytes(old.data(), old.size()));

    TDbSource failing = PatternSource(2 * 1024 * 1024, 2);
    failing.read = [inner = failing.read, given = std::int64_t{0}](char* buf, std::size_t want) mutable {
        if (given > 1024 * 1024) throw std::runtime_error("device error");
        std::size_t n = inner(buf, want);
        given += static_cast<std::int64_t>(n);
        return n;
    };
    TDbSource shortSource = PatternSource(2 * 1024 * 1024, 2);
    shortSource.size += 10;  // announces more than it gives

    for (const TDbSource* src : {&failing, &shortSource}) {
        EXPECT_ANY_THROW(db->ReplaceKeyed("doc.pdf", *src));
        EXPECT_ANY_THROW(db->WriteNamedBlob("IconImage", *src));
        EXPECT_ANY_THROW(db->InsertKeyed("new.pdf", *src));
        EXPECT_EQ(ReadAll(*db, "doc.pdf"), old);
        EXPECT_EQ(ReadSettingAll(*db, "IconImage"), old);
        EXPECT_FALSE(db->KeyExists("new.pdf"));
    }
    db->Close();
    // Also after reopening: nothing of the failed writes reached the file.
    auto again = TDbDatabase::Open(file, kFirstName, kPassword, TDbOpenMode::ReadOnlyShared, kLayout);
    EXPECT_EQ(ReadAll(*again, "doc.pdf"), old);
    EXPECT_EQ(again->ListKeys(), TStrings{"doc.pdf"});
}

// A row read out onto a disk that fills up in the middle: the read stops with the sink's error,
// the file written from it keeps its old content (nothing half-written beside it), and the row
// itself is untouched.
TEST_F(DbEngineTest, ReadingOntoAFullDiskLeavesTheOldFileAndTheRow) {
    auto db = TDbDatabase::Open(file, kFirstName, kPassword, TDbOpenMode::Exclusive, kLayout);
    const std::string content = Pattern(3 * 1024 * 1024 + 17, 4);
    StoreText(*db, "clip.bin", content);
    db->WriteNamedBlob("IconImage", DbSourceFromBytes(content.data(), content.size()));

    const std::size_t budget = 1024 * 1024 + 5;
    {
        const testsupport::FailingSink sink(budget);
        EXPECT_THROW(db->ReadKeyed("clip.bin", sink), std::runtime_error);
        EXPECT_EQ(sink.Received(), content.substr(0, budget));
        const testsupport::FailingSink settingSink(budget);
        EXPECT_THROW(db->ReadNamedBlob("IconImage", settingSink), std::runtime_error);
        EXPECT_EQ(settingSink.Received(), content.substr(0, budget));
    }

    const fs::path out = dir / "export";
    fs::create_directories(out);
    const fs::path target = out / "clip.bin";
    testsupport::WriteFileText(target, "the old export");
    {
        testsupport::ScopedFailingWrites full(budget);
        TAtomicFile exported(target.string());
        const TDbSink toFile = [&exported](const char* data, std::size_t size) { exported.Write(data, size); };
        EXPECT_THROW(db->ReadKeyed("clip.bin", toFile), EOsError);
    }
    EXPECT_EQ(testsupport::ReadFileText(target), "the old export");
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);

    // The rows read whole afterwards, also from the file reopened.
    EXPECT_EQ(ReadAll(*db, "clip.bin"), content);
    db->Close();
    auto again = TDbDatabase::Open(file, kFirstName, kPassword, TDbOpenMode::ReadOnlyShared, kLayout);
    EXPECT_EQ(ReadAll(*again, "clip.bin"), content);
    EXPECT_EQ(ReadSettingAll(*again, "IconImage"), content);
}

// A large row passes through a few page-cache slots while it is read (each page is read once);
// the connection's cache is its own size again afterwards, also when the reader gave up.
TEST_F(DbEngineTest, ALargeRowReadLeavesTheConnectionsCacheSizeAsItWas) {
    const std::string content = Pattern(5 * 1024 * 1024 + 3, 6);
    {
        auto db = TDbDatabase::Open(file, kFirstName, kPassword, TDbOpenMode::Exclusive, kLayout);
        StoreText(*db, "manual.pdf", content);
    }
    auto db = TDbDatabase::Open(file, kFirstName, kPassword, TDbOpenMode::ReadOnlyShared, kLayout);
    const auto cacheSize = [&db] {
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db->Handle(), "PRAGMA cache_size", -1, &st, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_step(st), SQLITE_ROW);
        const auto size = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        return size;
    };
    db->Exec("PRAGMA cache_size = -3000");
    EXPECT_EQ(ReadAll(*db, "manual.pdf"), content);
    EXPECT_EQ(cacheSize(), -3000);
    const testsupport::FailingSink sink(1024 * 1024);
    EXPECT_THROW(db->ReadKeyed("manual.pdf", sink), std::runtime_error);
    EXPECT_EQ(cacheSize(), -3000);
    EXPECT_EQ(ReadAll(*db, "manual.pdf"), content);
}

TEST_F(DbEngineTest, CallerSavepointsGroupWritesAndReadOnlyRefusesThem) {
    {
        auto db = TDbDatabase::Open(file, kFirstName, kPassword, TDbOpenMode::Exclusive, kLayout);
        StoreText(*db, "keep.pdf", "keep");
        {
            TDbSavepoint outer(*db);
            db->DeleteKeyed("keep.pdf");
            StoreText(*db, "gone.pdf", "gone");
            {
                TDbSavepoint inner(*db);
                StoreText(*db, "inner.pdf", "inner");
                inner.Commit();
            }
            // no Commit: everything since `outer` is undone
        }
        EXPECT_EQ(db->ListKeys(), TStrings{"keep.pdf"});
        {
            TDbSavepoint sp(*db);
            StoreText(*db, "b.pdf", "b");
            {
                TDbSavepoint inner(*db);
                StoreText(*db, "c.pdf", "c");
            }  // only the inner part is undone
            sp.Commit();
        }
        EXPECT_EQ(db->ListKeys(), (TStrings{"b.pdf", "keep.pdf"}));
    }
    auto ro = TDbDatabase::Open(file, kFirstName, kPassword, TDbOpenMode::ReadOnlyShared, kLayout);
    EXPECT_TRUE(ro->IsReadOnly());
    EXPECT_THROW(StoreText(*ro, "x.pdf", "x"), EDBEngineError);
    EXPECT_THROW(ro->WriteNamedText("XML", "x"), EDBEngineError);
    EXPECT_THROW(ro->AppendNamedRow("deployed"), EDBEngineError);
    EXPECT_THROW(ro->DeleteKeyed("b.pdf"), EDBEngineError);
    EXPECT_THROW(ro->Compact(), EDBEngineError);
    EXPECT_EQ(ReadAll(*ro, "b.pdf"), "b");
}

TEST_F(DbEngineTest, CompactionShrinksTheFileAndKeepsTheRows) {
    {
        auto db = TDbDatabase::Open(file, kFirstName, kPassword, TDbOpenMode::Exclusive, kLayout);
        db->WriteNamedText("XML", "<x/>");
        StoreText(*db, "small.pdf", "small");
        db->ReplaceKeyed("big.bin", PatternSource(4 * 1024 * 1024, 5));
        db->DeleteKeyed("big.bin");
    }
    const auto before = fs::file_size(file);
    {
        auto holder = TDbDatabase::Open(file, kFirstName, kPassword, TDbOpenMode::ReadOnlyShared, kLayout);
        EXPECT_THROW(TDbDatabase::CompactFile(file, kSecondName, kPassword, kLayout), EDBEngineError) << "needs it alone";
    }
    TDbDatabase::CompactFile(file, kFirstName, kPassword, kLayout);
    EXPECT_LT(fs::file_size(file), before / 4);
    auto db = TDbDatabase::Open(file, kFirstName, kPassword, TDbOpenMode::ReadOnlyShared, kLayout);
    EXPECT_EQ(db->ReadNamedText("XML"), "<x/>");
    EXPECT_EQ(ReadAll(*db, "small.pdf"), "small");
    EXPECT_EQ(db->ListKeys(), TStrings{"small.pdf"});
    EXPECT_FALSE(fs::exists(file + "-journal"));
}

// Compaction pays once more than a quarter of the file is free: below that the file stays as it
// is (and the engine reuses the space); a compacted copy written elsewhere has no free page and
// leaves the database as it was.
TEST_F(DbEngineTest, CompactsOnlyWhenAQuarterIsFreeAndWritesCompactedCopies) {
    const auto inode = [this] {
        struct stat st {};
        EXPECT_EQ(::stat(file.c_str(), &st), 0);
        return st.st_ino;
    };
    auto db = TDbDatabase::Open(file, kFirstName, kPassword, TDbOpenMode::Exclusive, kLayout);
    for (int i = 0; i < 8; ++i) db->ReplaceKeyed("doc" + std::to_string(i), PatternSource(256 * 1024, 10 + i));
    db->WriteNamedText("XML", "<x/>");
    EXPECT_EQ(db->PageUse().FreePages, 0);
    const auto first = inode();

    // One of eight gone: an eighth free, no compaction.
    db->DeleteKeyed("doc0");
    TDbDatabase::TPageUse use = db->PageUse();
    EXPECT_GT(use.FreePages, 50);
    EXPECT_FALSE(db->CompactionPays());
    EXPECT_FALSE(db->CompactWhenItPays());
    EXPECT_EQ(inode(), first);
    // The engine fills the free pages before it grows the file.
    db->ReplaceKeyed("doc0", PatternSource(128 * 1024, 30));
    EXPECT_EQ(db->PageUse().Pages, use.Pages);
    EXPECT_LT(db->PageUse().FreePages, use.FreePages);

    // A compacted copy beside it: no free page, the same rows, the database untouched.
    const std::string copy = (dir / "copy.qrf").string();
    db->WriteCompactedCopy(copy);
    EXPECT_EQ(inode(), first);
    EXPECT_EQ(fs::status(copy).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    {
        auto copied = TDbDatabase::Open(copy, kSecondName, kPassword, TDbOpenMode::ReadOnlyShared, kLayout);
        EXPECT_EQ(copied->PageUse().FreePages, 0);
        EXPECT_LT(copied->PageUse().Pages, db->PageUse().Pages);
        EXPECT_EQ(copied->ListKeys(), db->ListKeys());
        for (const std::string& id : db->ListKeys()) EXPECT_EQ(ReadAll(*copied, id), ReadAll(*db, id)) << id;
        EXPECT_EQ(copied->ReadNamedText("XML"), "<x/>");
    }

    // Three more gone: more than a quarter free, compacted into a new file without free pages.
    for (const char* id : {"doc1", "doc2", "doc3"}) db->DeleteKeyed(id);
    EXPECT_TRUE(db->CompactionPays());
    EXPECT_TRUE(db->CompactWhenItPays());
    EXPECT_NE(inode(), first);
    EXPECT_EQ(db->PageUse().FreePages, 0);
    EXPECT_EQ(db->ListKeys(), (TStrings{"doc0", "doc4", "doc5", "doc6", "doc7"}));
    EXPECT_EQ(ReadAll(*db, "doc7"), Pattern(256 * 1024, 17));
}

// Text rows, setting BLOBs and a 20 MB row come out of two compactions byte for byte, the
// connection stays exclusive across them, and no copy is left beside the file.
TEST_F(DbEngineTest, CompactionOfALargeFileKeepsEveryByteOfEveryRow) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><DRELLQRN><Default>";
    for (int i = 0; i < 2000; ++i) xml += "<Setting" + std::to_string(i) + ">value &#228; " + std::to_string(i * 7) + "</Setting" + std::to_string(i) + ">";
    xml += "</Default></DRELLQRN>";
    const std::string splash = Pattern(300 * 1024, 21);
    const std::int64_t bigSize = 20 * 1024 * 1024;
    std::int64_t sizeBefore = 0;
    {
        auto db = TDbDatabase::Open(file, kFirstName, kPassword, TDbOpenMode::Exclusive, kLayout);
        db->WriteNamedText("XML", xml);
        db->WriteNamedBlob("SplashImage", DbSourceFromBytes(splash.data(), splash.size()));
        db->AppendNamedRow("deployed");
        for (int i = 0; i < 50; ++i) StoreText(*db, "docs\\file" + std::to_string(i) + ".pdf", Pattern(1000 + i * 37, 100 + i));
        db->ReplaceKeyed("big.bin", PatternSource(bigSize, 4));
        db->ReplaceKeyed("big.bin", PatternSource(bigSize, 5));
        db->ReplaceKeyed("old.bin", PatternSource(8 * 1024 * 1024, 3));
        db->DeleteKeyed("old.bin");  // its pages become free space at the end of the file
        sizeBefore = static_cast<std::int64_t>(fs::file_size(file));

        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            db->Compact();
            EXPECT_FALSE(fs::exists(file + "-compact"));
            EXPECT_THROW(TDbDatabase::Open(file, kSecondName, kPassword, TDbOpenMode::ReadOnlyShared, kLayout), EDBEngineError)
                << "the compacted file is still held exclusively";
            EXPECT_EQ(db->ReadNamedText("XML"), xml);
            StoreText(*db, "after.pdf", "written after the compaction");
        }
    }
    EXPECT_LT(static_cast<std::int64_t>(fs::file_size(file)), sizeBefore - 6 * 1024 * 1024);
    auto db = TDbDatabase::Open(file, kFirstName, kPassword, TDbOpenMode::ReadOnlyShared, kLayout);
    EXPECT_EQ(db->ReadNamedText("XML"), xml);
    EXPECT_EQ(ReadSettingAll(*db, "SplashImage"), splash);
    EXPECT_TRUE(db->NamedRowExists("deployed"));
    EXPECT_EQ(db->KeyedCount(), 52);
    EXPECT_FALSE(db->KeyExists("old.bin"));
    for (int i = 0; i < 50; ++i) EXPECT_EQ(ReadAll(*db, "docs\\file" + std::to_string(i) + ".pdf"), Pattern(1000 + i * 37, 100 + i));
    EXPECT_EQ(ReadAll(*db, "after.pdf"), "written after the compaction");
    std::string big = ReadAll(*db, "big.bin");
    std::string expected(static_cast<std::size_t>(bigSize), '\0');
    TDbSource pattern = PatternSource(bigSize, 5);
    for (std::size_t done = 0; done < expected.size();) done += pattern.read(expected.data() + done, expected.size() - done);
    EXPECT_TRUE(big == expected) << "the 20 MB row differs after compaction";
}

// A compaction killed half-way or stopped by a full disk leaves the file byte for byte as it was;
// the next compaction clears what the killed one left.
// A file is held against readers while a connection of this process or another holds it
// exclusively; a reader, a closed file, a missing or foreign one is no obstacle. Asking leaves the
// holder's locks alone.
TEST_F(DbEngineTest, HeldAgainstReadersWhileAnExclusiveConnectionHoldsTheFile) {
    const auto held = [&](const std::string& path) { return !DatabaseFileHeldAgainstReaders(path).empty(); };
    // Asked while another process (started before any connection of this one) holds the file.
    const auto heldWhileAnotherProcessHolds = [&](TDbOpenMode mode) {
        Pipe ready, done;
        const pid_t child = ForkChild([&] {
            auto db = TDbDatabase::Open(file, kFirstName, kPassword, mode, kLayout);
            ready.Send('1');
            return done.Receive() == '1' ? 0 : 1;
        });
        EXPECT_EQ(ready.Receive(), '1');
        const bool answer = held(file);
        done.Send('1');
        EXPECT_EQ(WaitChild(child), 0);
        return answer;
    };
    EXPECT_FALSE(held(file)) << "closed";
    EXPECT_FALSE(held((dir / "missing.qrf").string()));
    std::ofstream((dir / "foreign.qrf").string()) << "no database";
    EXPECT_FALSE(held((dir / "foreign.qrf").string()));
    EXPECT_FALSE(heldWhileAnotherProcessHolds(TDbOpenMode::ReadOnlyShared)) << "a reader in another process";
    EXPECT_TRUE(heldWhileAnotherProcessHolds(TDbOpenMode::Exclusive)) << "a writer in another process";
    {
        auto reader = TDbDatabase::Open(file, kFirstName, kPassword, TDbOpenMode::ReadOnlyShared, kLayout);
        EXPECT_FALSE(held(file)) << "a reader in this process";
    }
    {
        auto writer = TDbDatabase::Open(file, kFirstName, kPassword, TDbOpenMode::Exclusive, kLayout);
        EXPECT_TRUE(held(file)) << "a writer in this process";
        EXPECT_TRUE(held(file)) << "asked again";
        EXPECT_EQ(InChild([&] { return IsDatabaseFileInUseElsewhere(file) ? 0 : 1; }), 0)
            << "asking left the writer's locks alone";
        writer->WriteNamedText("XML", "<after/>");
        EXPECT_EQ(writer->ReadNamedText("XML"), "<after/>");
    }
    EXPECT_FALSE(held(file)) << "closed again";
}

TEST_F(DbEngineTest, CompactionKilledOrOutOfSpaceLeavesTheFileUnchanged) {
    {
        auto db = TDbDatabase::Open(file, kFirstName, kPassword, TDbOpenMode::Exclusive, kLayout);
        db->WriteNamedText("XML", "<kept/>");
        db->ReplaceKeyed("big.bin", PatternSource(64 * 1024 * 1024, 8));
        StoreText(*db, "gone.pdf", "gone");
        db->DeleteKeyed("gone.pdf");
    }
    auto fileBytes = [&] {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string original = fileBytes();

    // Killed while the copy grows.
    pid_t child = ForkChild([&] {
        auto db = TDbDatabase::Open(file, kFirstName, kPassword, TDbOpenMode::Exclusive, kLayout);
        db->Compact();
        return 0;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::error_code ec;
    while (std::chrono::steady_clock::now() < deadline) {
        auto size = fs::file_size(file + "-compact", ec);
        if (!ec && size > 16u * 1024 * 1024) break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // The copy being made is its owner's alone.
    struct stat copyStat {};
    EXPECT_EQ(::stat((file + "-compact").c_str(), &copyStat), 0);
    EXPECT_EQ(copyStat.st_mode & 077, 0u);
    // While its compaction runs, the copy stays.
    EXPECT_FALSE(RemoveAbandonedCompactCopy(file));
    EXPECT_TRUE(fs::exists(file + "-compact"));
    kill(child, SIGKILL);
    EXPECT_EQ(WaitChild(child), 128 + SIGKILL) << "the compaction ended before it could be killed";
    EXPECT_TRUE(fileBytes() == original);
    // Its process gone, the copy goes (also while this process holds the file).
    {
        auto held = TDbDatabase::Open(file, kFirstName, kPassword, TDbOpenMode::Exclusive, kLayout);
        EXPECT_TRUE(RemoveAbandonedCompactCopy(file));
        EXPECT_FALSE(fs::exists(file + "-compact"));
        EXPECT_EQ(held->ReadNamedText("XML"), "<kept/>");
        EXPECT_EQ(InChild([&] { return IsDatabaseFileInUseElsewhere(file) ? 0 : 1; }), 0)
            << "the sweep left the connection's locks alone";
    }
    EXPECT_TRUE(fileBytes() == original);

    // A disk that fills up under the copy.
    const int full = InChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {};
        limit.rlim_cur = limit.rlim_max = 8 * 1024 * 1024;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
        auto db = TDbDatabase::Open(file, kFirstName, kPassword, TDbOpenMode::Exclusive, kLayout);
        try {
            db->Compact();
        } catch (const EDBEngineError&) {
            return fs::exists(file + "-compact") ? 2 : 0;
        }
        return 1;
    });
    EXPECT_EQ(full, 0) << "1: the compaction did not fail, 2: it left its copy";
    EXPECT_TRUE(fileBytes() == original);

    TDbDatabase::CompactFile(file, kFirstName, kPassword, kLayout);
    EXPECT_FALSE(fs::exists(file + "-compact"));
    auto db = TDbDatabase::Open(file, kFirstName, kPassword, TDbOpenMode::ReadOnlyShared, kLayout);
    EXPECT_EQ(db->ReadNamedText("XML"), "<kept/>");
    EXPECT_EQ(db->ListKeys(), TStrings{"big.bin"});
    EXPECT_EQ(db->KeyedBlobSize("big.bin"), 64 * 1024 * 1024);
}

// A compaction tells its bytes as it goes (copied, then read back for the check, up to all of
// them) and stops at once when its caller says so: the file stays byte for byte as it was, the
// copy goes, and the connection works on.
TEST_F(DbEngineTest, CompactionTellsItsBytesAndStopsWhenAsked) {
    constexpr std::int64_t kBig = 48 * 1024 * 1024;
    {
        auto db = TDbDatabase::Open(file, kFirstName, kPassword, TDbOpenMode::Exclusive, kLayout);
        db->WriteNamedText("XML", "<kept/>");
        db->ReplaceKeyed("big.bin", PatternSource(kBig, 8));
        StoreText(*db, "gone.pdf", "gone");
        db->DeleteKeyed("gone.pdf");
    }
    auto fileBytes = [&] {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string original = fileBytes();
    auto db = TDbDatabase::Open(file, kFirstName, kPassword, TDbOpenMode::Exclusive, kLayout);

    std::int64_t lastDone = 0;
    std::int64_t seenTotal = 0;
    int calls = 0;
    EXPECT_THROW(db->Compact([&](std::int64_t done, std::int64_t total) {
        ++calls;
        lastDone = done;
        seenTotal = total;
        return done < kBig / 4;
    }),
                 EDBEngineError);
    EXPECT_EQ(seenTotal, 2 * kBig);
    EXPECT_GE(lastDone, kBig / 4);
    EXPECT_LT(lastDone, kBig / 4 + 1024 * 1024) << "it went on after it was told to stop";
    EXPECT_FALSE(fs::exists(file + "-compact"));
    EXPECT_TRUE(fileBytes() == original);
    EXPECT_EQ(db->ReadNamedText("XML"), "<kept/>");

    std::int64_t done = 0;
    db->Compact([&](std::int64_t d, std::int64_t total) {
        EXPECT_GE(d, done);
        EXPECT_EQ(total, 2 * kBig);
        done = d;
        return true;
    });
    EXPECT_EQ(done, 2 * kBig);
    EXPECT_EQ(db->ListKeys(), TStrings{"big.bin"});
    EXPECT_EQ(db->KeyedBlobSize("big.bin"), kBig);
}

// A compaction gives the new file the mode (and, where permitted, the group) of the file it
// replaces, and through a link it replaces the link's target beside it: the link stays a link.
TEST_F(DbEngineTest, CompactionKeepsTheModeAndALinkStaysALink) {
    const auto fill = [](const std::string& path) {
        auto db = TDbDatabase::Open(path, kFirstName, kPassword, TDbOpenMode::Exclusive, kLayout);
        db->WriteNamedText("XML", "<kept/>");
        StoreText(*db, "kept.pdf", Pattern(200000, 5));
        StoreText(*db, "gone.pdf", Pattern(400000, 6));
        db->DeleteKeyed("gone.pdf");
    };
    const auto modeOf = [](const std::string& path) {
        struct stat st {};
        EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
        return st;
    };
    fill(file);
    for (mode_t mode : {0600u, 0640u, 0604u}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        const auto before = modeOf(file);
        TDbDatabase::CompactFile(file, kFirstName, kPassword, kLayout);
        const auto after = modeOf(file);
        EXPECT_NE(after.st_ino, before.st_ino) << "the file was replaced";
        EXPECT_EQ(after.st_mode & 07777, mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
    }

    // A project file that is a link to a file in another folder.
    const std::string target = (dir / "elsewhere" / "real.qrn").string();
    fs::create_directories(dir / "elsewhere");
    TDbDatabase::Create(target, kFirstName, kPassword, kLayout);
    fill(target);
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    const std::string link = (dir / "linked.qrn").string();
    fs::create_symlink(fs::path("elsewhere") / "real.qrn", link);
    const auto targetBefore = modeOf(target);
    {
        auto db = TDbDatabase::Open(link, kFirstName, kPassword, TDbOpenMode::Exclusive, kLayout);
        db->Compact();
        StoreText(*db, "after.pdf", "written through the link after the compaction");
    }
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), fs::path("elsewhere") / "real.qrn");
    EXPECT_FALSE(fs::exists(link + "-compact"));
    EXPECT_FALSE(fs::exists(target + "-compact"));
    const auto targetAfter = modeOf(target);
    EXPECT_NE(targetAfter.st_ino, targetBefore.st_ino);
    EXPECT_EQ(targetAfter.st_mode & 07777, 0640u);
    auto db = TDbDatabase::Open(target, kFirstName, kPassword, TDbOpenMode::ReadOnlyShared, kLayout);
    EXPECT_EQ(ReadAll(*db, "after.pdf"), "written through the link after the compaction");
    EXPECT_EQ(ReadAll(*db, "kept.pdf"), Pattern(200000, 5));
    EXPECT_FALSE(db->KeyExists("gone.pdf"));
}

// A process killed while it stores a large row (no chance to clean up) leaves a file that opens
// with exactly its previous content.
TEST_F(DbEngineTest, ProcessKilledWhileStoringALargeRowLeavesThePreviousContent) {
    const std::string oldDoc = Pattern(3 * 1024 * 1024, 11);
    {
        auto db = TDbDatabase::Open(file, kFirstName, kPassword, TDbOpenMode::Exclusive, kLayout);
        db->WriteNamedText("XML", "<old/>");
        StoreText(*db, "doc.pdf", oldDoc);
        StoreText(*db, "other.pdf", "other");
    }
    enum class Write { ReplaceRow, InsertRow, SettingBlob };
    for (Write kind : {Write::ReplaceRow, Write::InsertRow, Write::SettingBlob}) {
        SCOPED_TRACE(static_cast<int>(kind));
        Pipe progress;
        pid_t child = ForkChild([&] {
            auto db = TDbDatabase::Open(file, kFirstName, kPassword, TDbOpenMode::Exclusive, kLayout);
            bool told = false;
            // Well past the engine's page cache, so pages of the unfinished write reach the file.
            TDbSource src = PatternSource(64 * 1024 * 1024, 12, [&](std::int64_t done) {
                if (!told && done >= 40 * 1024 * 1024) {
                    told = true;
                    progress.Send('P');
                    for (;;) pause();  // killed here
                }
            });
            if (kind == Write::ReplaceRow) db->ReplaceKeyed("doc.pdf", src);
            if (kind == Write::InsertRow) db->InsertKeyed("new.pdf", src);
            if (kind == Write::SettingBlob) db->WriteNamedBlob("XML", src);
            return 0;
        });
        progress.CloseWrite();
        ASSERT_EQ(progress.Receive(), 'P');
        kill(child, SIGKILL);
        EXPECT_EQ(WaitChild(child), 128 + SIGKILL);
        EXPECT_TRUE(fs::exists(file + "-journal")) << "the write was under way";

        // A reader (read-only) may be the first to come: it has the cut-off write rolled back
        // and sees the previous content.
        auto db = TDbDatabase::Open(file, kFirstName, kPassword,
                                    kind == Write::InsertRow ? TDbOpenMode::Exclusive : TDbOpenMode::ReadOnlyShared, kLayout);
        EXPECT_EQ(db->ListKeys(), (TStrings{"doc.pdf", "other.pdf"}));
        EXPECT_EQ(ReadAll(*db, "doc.pdf"), oldDoc);
        EXPECT_EQ(db->ReadNamedText("XML"), "<old/>");
        EXPECT_EQ(db->NamedBlobSize("XML"), 0);
        db->Close();
        EXPECT_FALSE(fs::exists(file + "-journal"));
        EXPECT_LT(fs::file_size(file), 8u * 1024 * 1024) << "the unfinished pages were rolled back";
    }
}
