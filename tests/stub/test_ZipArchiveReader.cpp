/*
 * Checks the ZIP reader against intact, damaged and truncated archives, mostly built in memory and
 * often placed behind a program-like prefix. A MemoryFile serves the bytes through a read callback
 * and a Sink collects what Extract writes; both can be told to fail. A test opens the archive,
 * steps through it with Next and extracts the current entry, and the tables pair one piece of
 * damage with the exact result expected. Set16, Set32 and Get32 patch header fields at their byte
 * offsets, so those tests depend on the precise layout that BuildZip produces.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/stub/StubTestZip.h"
#include "tests/common/TestSupport.h"
#include "stub/ZipArchiveReader.h"

namespace {

namespace fs = std::filesystem;
using stubtest::BuildZip;
using stubtest::Deflated;
using stubtest::Stored;
using stubtest::ZipItem;
using testsupport::ReadFileText;
using testsupport::RunProcess;
using testsupport::TempDir;
using testsupport::WriteFileText;

// An archive in memory; reads can be made to fail from the n-th call on.
struct MemoryFile {
    std::string bytes;
    // A negative count never fails; zero fails at once, and a positive count allows that many
    // reads first.
    int readsBeforeFailure = -1;

    // The callback is static and gets its object back through the context pointer.
    static bool Read(void* context, uint64_t offset, void* buffer, size_t size) {
        auto* self = static_cast<MemoryFile*>(context);
        if (self->readsBeforeFailure == 0) return false;
        // Counting stops at zero, so after the allowed reads each further one fails until the
        // field is set again.
        if (self->readsBeforeFailure > 0) --self->readsBeforeFailure;
        // Testing the offset first keeps the subtraction from wrapping, and no sum of offset and
        // size is formed that could overflow.
        if (offset > self->bytes.size() || size > self->bytes.size() - offset) return false;
        memcpy(buffer, self->bytes.data() + offset, size);
        return true;
    }
    // The source points at this object and copies the current size. The object must therefore
    // outlive the reader and stay in place, and the bytes must be complete before this call.
    TZipSource Source() {
        TZipSource s;
        s.context = this;
        s.readAt = Read;
        s.size = bytes.size();
        return s;
    }
};

struct Sink {
    std::string data;
    size_t limit = std::string::npos;  // refuse writes beyond this many bytes
    static bool Write(void* context, const uint8_t* p, size_t n) {
        auto* self = static_cast<Sink*>(context);
        // A piece that would pass the limit is refused whole; nothing of it is appended.
        if (self->data.size() + n > self->limit) return false;
        self->data.append(reinterpret_cast<const char*>(p), n);
        return true;
    }
};

// Every entry's name and content (directories with an empty content).
std::map<std::string, std::string> ReadAll(TZipArchiveReader& archive) {
    std::map<std::string, std::string> out;
    TZipEntry entry;
    TZipResult r;
    // The last result is kept so that the check after the loop can tell a complete pass from one
    // cut short by damage.
    while ((r = archive.Next(entry)) == TZipResult::Ok) {
        Sink sink;
        EXPECT_EQ(archive.Extract(entry, Sink::Write, &sink), TZipResult::Ok) << entry.name;
        // The name is taken by its length, not up to a zero byte. If two entries had the same
        // name, the later one would replace the earlier in the map.
        out[std::string(entry.name, entry.nameLength)] = sink.data;
    }
    EXPECT_EQ(r, TZipResult::End);
    return out;
}

// A program-like prefix that holds the end record's signature, as the stub's own code does.
std::string ProgramPrefix() {
    // The literal is split because a hex escape takes in each hex digit that follows, and the "E"
    // of "ELF" is one.
    std::string prefix = "\x7f" "ELF program bytes ";
    // Four signature bytes and 18 zeros make a complete 22-byte end record with no entries and no
    // comment, so finding the signature alone proves nothing.
    prefix += std::string("PK\x05\x06", 4) + std::string(18, '\0');
    prefix += std::string(1000, 'c');
    return prefix;
}

// A fixed seed gives the same bytes on each run, and such data hardly shrinks when deflated, so
// large inputs stay large in the archive.
std::string PseudoRandom(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(gen() & 0xFF);
    return s;
}

TEST(ZipArchiveReader, ReadsAnInfoZipArchiveBehindAProgram) {
    TempDir dir("zipread");
    const std::string text = [] {
        std::string t;
        for (int i = 0; i < 40000; ++i) t += "Zeile " + std::to_string(i) + " des Katalogs\n";
        return t;
    }();
    const std::string binary = PseudoRandom(700 * 1024, 7);
    WriteFileText(dir / "content/Catalog.exe", "#!/bin/sh\n");
    WriteFileText(dir / "content/docs/text.txt", text);
    WriteFileText(dir / "content/docs/sub/random.bin", binary);
    WriteFileText(dir / "content/empty.txt", "");
    // Running zip inside the content folder keeps "content/" out of the stored names. The zip
    // program has to be installed for this test.
    auto r = RunProcess({"zip", "-q", "-r", (dir / "a.zip").string(), "."}, dir / "content");
    ASSERT_EQ(r.exitCode, 0) << r.err;

    const std::string stub = ReadFileText(testsupport::BuiltProgram("yarvstub"));
    WriteFileText(dir / "pub.exe", stub + ReadFileText(dir / "a.zip"));
    // Joining the files leaves the offsets counted from the start of the archive. This call
    // rewrites them to count from the start of the whole file, which the reader requires: the row
    // "directory offset without the program" below is refused.
    r = RunProcess({"zip", "-q", "-A", (dir / "pub.exe").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    MemoryFile file{ReadFileText(dir / "pub.exe")};
    TZipArchiveReader archive(file.Source());
    ASSERT_EQ(archive.Open(), TZipResult::Ok);
    const auto entries = ReadAll(archive);
    EXPECT_EQ(entries, (std::map<std::string, std::string>{{"Catalog.exe", "#!/bin/sh\n"},
                                                           {"docs/", ""},
                                                           {"docs/sub/", ""},
                                                           {"docs/sub/random.bin", binary},
                                                           {"docs/text.txt", text},
                                                           {"empty.txt", ""}}));
    // A second pass reads the same again.
    archive.Rewind();
    EXPECT_EQ(ReadAll(archive).size(), 6u);
}

TEST(ZipArchiveReader, EmptyArchiveHasNoEntries) {
    MemoryFile file{ProgramPrefix()};
    // The second argument is where the archive will start in the file, so the stored offsets take
    // in the prefix.
    file.bytes += BuildZip({}, file.bytes.size());
    TZipArchiveReader archive(file.Source());
    ASSERT_EQ(archive.Open(), TZipResult::Ok);
    EXPECT_EQ(archive.EntryCount(), 0u);
    TZipEntry entry;
    EXPECT_EQ(archive.Next(entry), TZipResult::End);
}

// Damage to the end record or the directory, made on a two-entry archive behind a program.
struct EndCase {
    const char* what;
    std::function<void(std::string& file, size_t end)> damage;  // `end`: offset of the end record
    TZipResult expected;
};

// ZIP stores numbers with the low byte first: 0x1234 is written as 34 12.
void Set16(std::string& s, size_t at, uint16_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
}
void Set32(std::string& s, size_t at, uint32_t v) {
    Set16(s, at, v & 0xFFFF);
    Set16(s, at + 2, v >> 16);
}
uint32_t Get32(const std::string& s, size_t at) {
    // Going through uint8_t keeps a byte such as 0xFF from being read as -1 and setting the higher
    // bits. The top byte is widened to uint32_t because shifting it as an int could reach the sign
    // bit.
    return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8 |
           static_cast<uint8_t>(s[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.what; }

class EndRecordTest : public ::testing::TestWithParam<EndCase> {};

// Damage is done to the finished bytes before the MemoryFile copies them. The archive has no
// comment, so its end record is exactly the last 22 bytes. Where Open still succeeds, both entries
// must read back correctly.
TEST_P(EndRecordTest, IsAcceptedOnlyWhenConsistentWithTheFile) {
    const std::string prefix = ProgramPrefix();
    std::string file = prefix + BuildZip({Stored("one.txt", "first"), Deflated("two.txt", "second")}, prefix.size());
    GetParam().damage(file, file.size() - 22);
    MemoryFile memory{file};
    TZipArchiveReader archive(memory.Source());
    const TZipResult r = archive.Open();
    EXPECT_EQ(r, GetParam().expected) << GetParam().what;
    if (r == TZipResult::Ok) {
        const auto entries = ReadAll(archive);
        EXPECT_EQ(entries.at("one.txt"), "first");
        EXPECT_EQ(entries.at("two.txt"), "second");
    }
}

// The end record fields patched here lie at +4 (disk number), +8 and +10 (entry counts for this
// disk and in total), +16 (directory offset) and +20 (comment length). The row with 40 entries
// fails because their headers would need at least 40 * 46 = 1840 bytes, far more than two short
// entries take.
INSTANTIATE_TEST_SUITE_P(
    Cases, EndRecordTest,
    ::testing::Values(
        EndCase{"intact", [](std::string&, size_t) {}, TZipResult::Ok},
        EndCase{"comment holding a false end record",
                [](std::string& f, size_t end) {
                    // The false record is nearer the end of the file, so a backward search meets
                    // it first. Its comment length is 0 although the four bytes of "tail" follow,
                    // so it does not reach the end of the file and the real record must still be
                    // found.
                    const std::string comment = std::string("PK\x05\x06", 4) + std::string(18, '\0') + "tail";
                    Set16(f, end + 20, static_cast<uint16_t>(comment.size()));
                    f += comment;
                },
                TZipResult::Ok},
        EndCase{"program only", [](std::string& f, size_t) { f = ProgramPrefix(); }, TZipResult::NotZip},
        EndCase{"program ending in a bare end record",
                [](std::string& f, size_t) {
                    // This record passes the comment length check, yet it describes an empty
                    // directory at offset 0, which does not end where the record begins.
                    f = ProgramPrefix() + std::string("PK\x05\x06", 4) + std::string(18, '\0') + "x";
                    Set16(f, f.size() - 3, 1);  // its comment reaches the end of the file
                },
                TZipResult::NotZip},
        EndCase{"byte after the record", [](std::string& f, size_t) { f += 'x'; }, TZipResult::NotZip},
        EndCase{"comment length too long", [](std::string& f, size_t end) { Set16(f, end + 20, 1); }, TZipResult::NotZip},
        EndCase{"entry counts differ", [](std::string& f, size_t end) { Set16(f, end + 8, 1); }, TZipResult::NotZip},
        EndCase{"directory offset moved",
                [](std::string& f, size_t end) { Set32(f, end + 16, Get32(f, end + 16) + 1); },
                TZipResult::NotZip},
        EndCase{"directory offset without the program",
                [](std::string& f, size_t end) { Set32(f, end + 16, Get32(f, end + 16) - static_cast<uint32_t>(ProgramPrefix().size())); },
                TZipResult::NotZip},
        EndCase{"other disk", [](std::string& f, size_t end) { Set16(f, end + 4, 1); }, TZipResult::NotZip},
        EndCase{"too many entries for the directory",
                [](std::string& f, size_t end) { Set16(f, end + 8, 40); Set16(f, end + 10, 40); },
                TZipResult::NotZip},
        EndCase{"first directory header broken",
                [](std::string& f, size_t end) { f[Get32(f, end + 16)] = 'X'; },
                TZipResult::NotZip},
        EndCase{"ZIP64 locator",
                [](std::string& f, size_t end) {
                    // The 20-byte locator sits right before the end record and so separates it
                    // from the directory. The expected result is still Zip64 rather than NotZip,
                    // so the locator has to take precedence over the mismatch in offsets.
                    std::string locator = std::string("PK\x06\x07", 4) + std::string(16, '\0');
                    f.insert(end, locator);
                },
                TZipResult::Zip64},
        EndCase{"ZIP64 entry count", [](std::string& f, size_t end) { Set16(f, end + 8, 0xFFFF); Set16(f, end + 10, 0xFFFF); },
                TZipResult::Zip64},
        EndCase{"second directory header broken",
                [](std::string& f, size_t end) {
                    // A directory header has 46 fixed bytes, followed here by the seven of
                    // "one.txt". A broken first header means NotZip, but damage after a good first
                    // header means Damaged, and Open itself reports it.
                    const size_t second = Get32(f, end + 16) + 46 + 7;
                    f[second] = 'X';
                },
                TZipResult::Damaged},
        EndCase{"name running past the directory",
                [](std::string& f, size_t end) { Set16(f, Get32(f, end + 16) + 28, 0x4000); },
                TZipResult::Damaged}),
    [](const auto& testCase) {
        // Test names may hold only letters, digits and underscores, so "other disk" becomes
        // "other_disk". Two texts that differ only in punctuation would collide. The cast is
        // needed because isalnum is undefined for negative values.
        std::string n = testCase.param.what;
        for (auto& c : n)
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    });

TEST(ZipArchiveReader, EveryTruncationIsRefused) {
    const std::string prefix = ProgramPrefix();
    const std::string full =
        prefix + BuildZip({Stored("a.txt", "alpha"), Deflated("b/c.txt", std::string(3000, 'c'))}, prefix.size());
    // The cuts inside the prefix matter too. At 41 bytes, 19 of text and 22 of record, the file
    // ends exactly with the prefix's own end record, and Open must still refuse it.
    for (size_t length = 0; length < full.size(); ++length) {
        MemoryFile file{full.substr(0, length)};
        TZipArchiveReader archive(file.Source());
        ASSERT_NE(archive.Open(), TZipResult::Ok) << "length " << length;
    }
}

TEST(ZipArchiveReader, RandomDamageNeverOverrunsOrHangs) {
    const std::string prefix = ProgramPrefix();
    const std::string good = prefix + BuildZip({Stored("a.txt", "alpha"),
                                                Stored("b/", ""),
                                                Deflated("b/c.txt", PseudoRandom(5000, 3) + std::string(5000, 'c')),
                                                Stored("d.bin", PseudoRandom(3000, 4))},
                                               prefix.size(), "comment");
    // The fixed seed makes the rounds repeatable, so a failure can be reproduced.
    std::mt19937 gen(20240229);
    int opened = 0;
    for (int round = 0; round < 4000; ++round) {
        MemoryFile file{good};
        const int flips = 1 + static_cast<int>(gen() % 4);
        // Damage mostly lands in the archive part, where it matters.
        for (int i = 0; i < flips; ++i)
            file.bytes[prefix.size() + gen() % (good.size() - prefix.size())] = static_cast<char>(gen());
        TZipArchiveReader archive(file.Source());
        // Refusing a damaged archive is a fine outcome; the rounds that still open go on to the
        // checks below.
        if (archive.Open() != TZipResult::Ok) continue;
        ++opened;
        TZipEntry entry;
        uint32_t seen = 0;
        while (archive.Next(entry) == TZipResult::Ok) {
            // Next must not give more entries than the archive claims. This also ends the test if
            // the loop would otherwise run on.
            ASSERT_LT(seen++, archive.EntryCount());
            Sink sink;
            const TZipResult r = archive.Extract(entry, Sink::Write, &sink);
            // Holds for failed entries too: the sink never gets more than the declared size, even
            // if the error shows up late.
            ASSERT_LE(sink.data.size(), entry.uncompressedSize);
            if (r == TZipResult::Ok) {
                ASSERT_EQ(sink.data.size(), entry.uncompressedSize);
            }
        }
    }
    // Without this the test would also pass if no damaged archive ever opened and nothing below
    // Open had run.
    EXPECT_GT(opened, 0);
}

struct ExtractCase {
    const char* what;
    ZipItem item;
    TZipResult expected;
};

void PrintTo(const ExtractCase& c, std::ostream* os) { *os << c.what; }

// Takes the item by value and returns the changed copy, so a table row can build a faulty entry in
// a single expression.
ZipItem With(ZipItem item, const std::function<void(ZipItem&)>& change) {
    change(item);
    return item;
}

class ExtractTest : public ::testing::TestWithParam<ExtractCase> {};

// Open and Next must succeed even for the faulty entries; the fault is reported by Extract alone.
TEST_P(ExtractTest, ReportsWhatIsWrongWithAnEntry) {
    MemoryFile file{BuildZip({GetParam().item})};
    TZipArchiveReader archive(file.Source());
    ASSERT_EQ(archive.Open(), TZipResult::Ok);
    TZipEntry entry;
    ASSERT_EQ(archive.Next(entry), TZipResult::Ok);
    Sink sink;
    EXPECT_EQ(archive.Extract(entry, Sink::Write, &sink), GetParam().expected) << GetParam().what;
}

// 200003 bytes that deflate to very little, so a small stream expands to far more than it holds.
const std::string kText = std::string(200000, 'a') + "end";

// Changing a field after Stored or Deflated has built the item leaves the data as it was, so
// header and content disagree in one chosen point. Setting method 8 on stored bytes sends them to
// the inflater: 0xff starts with a reserved block type, and an empty stream lacks its final block
// although its size of 0 matches. The row declaring kText.size() + 1 expects 200004 bytes and gets
// 200003.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractTest,
    ::testing::Values(
        ExtractCase{"stored", Stored("s.txt", kText), TZipResult::Ok},
        ExtractCase{"deflated", Deflated("d.txt", kText), TZipResult::Ok},
        ExtractCase{"stored CRC", With(Stored("s.txt", kText), [](ZipItem& i) { i.crc = 1; }), TZipResult::CrcMismatch},
        ExtractCase{"deflated CRC", With(Deflated("d.txt", kText), [](ZipItem& i) { i.crc = 1; }), TZipResult::CrcMismatch},
        ExtractCase{"more data than declared", With(Deflated("d.txt", kText), [](ZipItem& i) { i.uncompressedSize = 1000; }),
                    TZipResult::BadData},
        ExtractCase{"less data than declared",
                    With(Deflated("d.txt", kText), [](ZipItem& i) { i.uncompressedSize = static_cast<uint32_t>(kText.size() + 1); }),
                    TZipResult::BadData},
        ExtractCase{"stored sizes differ", With(Stored("s.txt", kText), [](ZipItem& i) { i.uncompressedSize = 5; }),
                    TZipResult::BadData},
        ExtractCase{"broken deflate stream", With(Stored("d.txt", "\xff\xff\xff\xff"), [](ZipItem& i) { i.method = 8; }),
                    TZipResult::BadData},
        ExtractCase{"empty deflate stream", With(Stored("d.txt", ""), [](ZipItem& i) { i.method = 8; }), TZipResult::BadData},
        ExtractCase{"unknown method", With(Stored("x.txt", "abc"), [](ZipItem& i) { i.method = 12; }), TZipResult::Unsupported},
        ExtractCase{"encrypted", With(Stored("x.txt", "abc"), [](ZipItem& i) { i.flags = 1; }), TZipResult::Encrypted}),
    [](const auto& testCase) {
        std::string n = testCase.param.what;
        for (auto& c : n)
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    });

TEST(ZipArchiveReader, EntryDataMustLieBeforeTheDirectory) {
    std::string zip = BuildZip({Stored("a.txt", "alpha"), Stored("b.txt", "beta")});
    const size_t end = zip.size() - 22;
    const uint32_t directory = Get32(zip, end + 16);
    // First entry's local header moved onto the directory; second entry claims more data.
    Set32(zip, directory + 42, directory);
    // The second directory header follows the 46 fixed bytes of the first and the five of "a.txt".
    // Its compressed size is at +20, and 100000 bytes would run far past the start of the
    // directory.
    const size_t second = directory + 46 + 5;
    Set32(zip, second + 20, 100000);
    MemoryFile file{zip};
    TZipArchiveReader archive(file.Source());
    // The directory still parses, so Open and Next accept it; the positions of the data are judged
    // when an entry is extracted.
    ASSERT_EQ(archive.Open(), TZipResult::Ok);
    TZipEntry entry;
    Sink sink;
    ASSERT_EQ(archive.Next(entry), TZipResult::Ok);
    EXPECT_EQ(archive.Extract(entry, Sink::Write, &sink), TZipResult::Damaged);
    ASSERT_EQ(archive.Next(entry), TZipResult::Ok);
    EXPECT_EQ(archive.Extract(entry, Sink::Write, &sink), TZipResult::Damaged);
    // Both attempts share this sink, so it also shows that nothing was written before either
    // refusal.
    EXPECT_TRUE(sink.data.empty());
}

TEST(ZipArchiveReader, ReadAndWriteFailuresAreReported) {
    // Larger than any one read, so that a read after the first fails.
    const std::string zip = BuildZip({Stored("a.txt", std::string(5u << 20, 'x')), Deflated("b.txt", "b")});
    {
        // The allowance of 0 makes the very first read of Open fail.
        MemoryFile file{zip, 0};
        TZipArchiveReader archive(file.Source());
        EXPECT_EQ(archive.Open(), TZipResult::ReadFailed);
    }
    {
        MemoryFile file{zip};
        TZipArchiveReader archive(file.Source());
        ASSERT_EQ(archive.Open(), TZipResult::Ok);
        TZipEntry entry;
        ASSERT_EQ(archive.Next(entry), TZipResult::Ok);
        // Set after Open and Next, so that it counts only the reads Extract makes.
        file.readsBeforeFailure = 1;  // the local header with the data's first piece
        Sink sink;
        EXPECT_EQ(archive.Extract(entry, Sink::Write, &sink), TZipResult::ReadFailed);
        // The same entry is extracted again without Rewind, so the failed attempt must not have
        // spoiled the reader or the entry.
        file.readsBeforeFailure = -1;
        Sink refusing;
        // The entry holds 5 MiB, so the limit is passed however the reader divides the data.
        refusing.limit = 1000;
        EXPECT_EQ(archive.Extract(entry, Sink::Write, &refusing), TZipResult::WriteFailed);
    }
}

// The local header is read together with the start of the data, on a guess of its length: an
// extra field of any length there (none, short, longer than the guess), data that ends within
// that first read, just after it or pieces later, stored or deflated, and the next entry right
// behind, always come out whole.
TEST(ZipArchiveReader, EntriesComeOutWholeWhateverTheLocalHeaderHolds) {
    for (const size_t extra : {size_t{0}, size_t{20}, size_t{300}, size_t{4000}}) {
        // The larger sizes lie just below and just above 1 MiB and at 3 MiB, so the data ends at
        // different distances from the first read.
        for (const size_t size : {size_t{0}, size_t{1}, size_t{100}, size_t{65}, (size_t{1} << 20) - 40,
                                  (size_t{1} << 20) + 1, size_t{3} << 20}) {
            std::vector<ZipItem> items;
            std::map<std::string, std::string> expected;
            for (const bool deflate : {false, true}) {
                ZipItem item = deflate ? Deflated("d.bin", PseudoRandom(size, 7)) : Stored("s.bin", PseudoRandom(size, 8));
                // The field is added to the local header, so the start of the data can only be
                // worked out from the length given there.
                item.localExtra = std::string(extra, '\x5a');
                expected[item.name] = item.data;
                items.push_back(item);
            }
            items.push_back(Stored("after.txt", "the next entry"));
            expected["after.txt"] = "the next entry";
            MemoryFile file{ProgramPrefix() + BuildZip(items, ProgramPrefix().size())};
            TZipArchiveReader archive(file.Source());
            ASSERT_EQ(archive.Open(), TZipResult::Ok);
            // Comparing inside EXPECT_TRUE keeps megabytes of binary out of a failure message; the
            // extra length and the size are enough to find the case.
            EXPECT_TRUE(ReadAll(archive) == expected) << "extra " << extra << ", size " << size;
        }
    }
}

TEST(ZipArchiveReader, ResultTextsForTheUser) {
    // The exact wording is fixed here, so changing the message means changing this test. An
    // archive refused as ZIP64 must get a text of its own, since it is a ZIP file after all.
    EXPECT_STREQ(ZipResultText(TZipResult::NotZip), "Invalid file - not a PKZip file");
    EXPECT_STRNE(ZipResultText(TZipResult::Zip64), ZipResultText(TZipResult::NotZip));
}

}  // namespace
