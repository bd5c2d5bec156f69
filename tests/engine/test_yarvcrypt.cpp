// The media-encryption library: media recognition by leading bytes, the encrypted container's
// round trip with its header texts, and the failures (wrong key, changed or cut content,
// missing source, empty key, existing target), none of which leaves a partial target behind.

#include "platform/yarvcrypt/yarvcrypt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/TestSupport.h"
#include "tests/engine/VideoTestSupport.h"

using testsupport::ReadFileText;
using testsupport::TempDir;
using testsupport::WriteFileText;
namespace fs = std::filesystem;

namespace {

// The size tests place their boundaries with this and the tampering tests cut containers with it,
// so it has to agree with the chunk size the library writes.
constexpr std::size_t kChunk = 1u << 20;  // the library's chunk size

// A linear congruential generator with a fixed start, so every run gets the same bytes without a
// short repeating pattern. The byte is taken from bit 16 upwards, since the lowest bits of such a
// generator repeat quickly. Unsigned overflow wraps and is part of the method.
std::string Pattern(std::size_t size) {
    std::string s(size, '\0');
    unsigned v = 12345;
    for (auto& c : s) {
        v = v * 1103515245u + 12345u;
        c = static_cast<char>(v >> 16);
    }
    return s;
}

// Names in the folder, temporary files included.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    // A directory iterator gives no fixed order, so the names are sorted before tests compare them
    // with a literal list.
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The reported length does not count a closing zero. The check is an EXPECT because a fatal
// assertion cannot be used in a function that returns a value.
std::string HeaderText(const fs::path& file, int field) {
    char buffer[256] = {};
    unsigned length = 0;
    EXPECT_EQ(GetMediaTextA(file.c_str(), field, buffer, sizeof buffer, &length), YARVCRYPT_OK);
    return std::string(buffer, length);
}

class YarvcryptTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The header options belong to the library and not to a call: they stay until they are set
        // again. Resetting them before each test keeps the texts and flags of one test out of the
        // next.
        ASSERT_EQ(InitCheckMedia(), YARVCRYPT_OK);
        SetMediaOemTextA(nullptr);
        SetMediaCodecNameA(nullptr);
        SetMediaCodecLinkA(nullptr);
        SetMediaAllowRestore(0);
        SetMediaContentProtection(0);
    }
    // Replaces an existing target unless told otherwise, which the round-trip loop needs because
    // it writes to the same names each time.
    int Encrypt(const fs::path& source, const fs::path& target, const char* key, int replace = 1) {
        return EncryptMediaFileA(source.c_str(), target.c_str(), key, replace, 0);
    }
    TempDir dir{"yarvcrypt"};
};

}  // namespace

TEST_F(YarvcryptTest, RecognisesMediaContainersByTheirLeadingBytes) {
    struct Case {
        const char* name;
        std::string bytes;
        int expected;
    };
    // The explicit length matters, because the bytes contain zeros and a plain C string would end
    // at the first one.
    const std::string asf("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
    // Literals with zeros are given their length for the same reason, and one is split before ftyp
    // because the f would otherwise be read as part of the hex escape. FF FB and FF F1 share the
    // sync bits; the two layer bits are 01 in the first and 00 in the second, and only the first
    // is accepted.
    const Case cases[] = {
        {"mp4", videotest::Mp4Bytes(), YARVCRYPT_OK},
        {"m4a", std::string("\0\0\0\x20" "ftypM4A ", 12) + "rest", YARVCRYPT_OK},
        {"mov", std::string("\0\0\0\x08" "wide\0\0\0\x10mdat", 16), YARVCRYPT_OK},
        {"mov with moov first", std::string("\0\0\x01\0moov", 8) + "rest", YARVCRYPT_OK},
        {"avi", std::string("RIFF\x10\0\0\0AVI LIST", 16), YARVCRYPT_OK},
        {"wav", std::string("RIFF\x24\0\0\0WAVEfmt ", 16), YARVCRYPT_OK},
        {"wmv", asf + "more", YARVCRYPT_OK},
        {"mp3 with tag", videotest::Mp3Bytes(), YARVCRYPT_OK},
        {"mp3 frame", std::string("\xFF\xFB\x90\x64", 4) + "frame", YARVCRYPT_OK},
        {"flv", std::string("FLV\x01\x05\0\0\0\x09", 9), YARVCRYPT_OK},
        {"mkv/webm", std::string("\x1A\x45\xDF\xA3\x9F\x42\x86\x81", 8), YARVCRYPT_OK},
        {"mpeg-ps", std::string("\0\0\x01\xBA\x44\0\x04\0", 8), YARVCRYPT_OK},
        {"ogg", videotest::OggBytes(), YARVCRYPT_OK},
        {"text", "just some text in a file", YARVCRYPT_NOT_MEDIA},
        {"empty", "", YARVCRYPT_NOT_MEDIA},
        {"riff of another kind", std::string("RIFF\x10\0\0\0RMID", 12), YARVCRYPT_NOT_MEDIA},
        {"adts aac (layer 0)", std::string("\xFF\xF1\x50\x80", 4) + "aac", YARVCRYPT_NOT_MEDIA},
        {"box type only, too short", std::string("\0\0\0", 3), YARVCRYPT_NOT_MEDIA},
        {"pdf", "%PDF-1.7\n", YARVCRYPT_NOT_MEDIA},
        {"zip", std::string("PK\x03\x04", 4) + "zip", YARVCRYPT_NOT_MEDIA},
    };
    for (const Case& c : cases) {
        // All files end in .bin, so the name gives no hint and only the content can decide. The
        // slash in one case name makes a subfolder.
        const fs::path file = dir / (std::string(c.name) + ".bin");
        WriteFileText(file, c.bytes);
        EXPECT_EQ(CheckMediaA(file.c_str()), c.expected) << c.name;
    }
    // A path that cannot be read as a file is a source error, while no path at all is an argument
    // error.
    EXPECT_EQ(CheckMediaA((dir / "missing.mp4").c_str()), YARVCRYPT_E_SOURCE);
    EXPECT_EQ(CheckMediaA(dir.str().c_str()), YARVCRYPT_E_SOURCE) << "a folder is no medium";
    EXPECT_EQ(CheckMediaA(nullptr), YARVCRYPT_E_ARGUMENT);
    EXPECT_EQ(CheckMediaA(""), YARVCRYPT_E_ARGUMENT);
}

TEST_F(YarvcryptTest, RoundTripKeepsEveryByteAcrossChunkBoundaries) {
    const fs::path folder = dir.path();
    // The sizes sit around the chunk boundary: nothing, one byte, one less than a chunk, exactly
    // one, one more, and a third chunk of five bytes.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, kChunk - 1, kChunk, kChunk + 1, 2 * kChunk + 5}) {
        SCOPED_TRACE(size);
        const std::string plain = Pattern(size);
        WriteFileText(folder / "plain.mp4", plain);
        ASSERT_EQ(Encrypt(folder / "plain.mp4", folder / "enc.moskvideo", "key text"), YARVCRYPT_OK);
        const std::string encrypted = ReadFileText(folder / "enc.moskvideo");
        // Chunks of ciphertext plus a tag each; a medium of whole chunks ends with an empty chunk.
        const std::size_t chunks = size / kChunk + 1;
        // One chunk for 0 bytes, two for exactly kChunk, three for 2 * kChunk + 5. Each adds a tag
        // of 16 bytes, and the header comes on top, hence greater and not equal.
        EXPECT_GT(encrypted.size(), size + 16 * chunks);
        // A very short prefix could turn up in the ciphertext by chance, and an empty one is found
        // in any text, so the search starts at 64 bytes.
        if (size >= 64) {
            EXPECT_EQ(encrypted.find(plain.substr(0, 64)), std::string::npos) << "no plain text";
        }
        ASSERT_EQ(DecryptMediaFileA((folder / "enc.moskvideo").c_str(), (folder / "back.mp4").c_str(), "key text"),
                  YARVCRYPT_OK);
        // Compared inside EXPECT_TRUE, so a mismatch does not print megabytes of binary data.
        EXPECT_TRUE(ReadFileText(folder / "back.mp4") == plain);
    }
    EXPECT_EQ(Names(folder), (std::vector<std::string>{"back.mp4", "enc.moskvideo", "plain.mp4"}))
        << "no temporary file stays behind";
}

TEST_F(YarvcryptTest, HeaderCarriesTheOptionsSetBeforeTheEncryption) {
    WriteFileText(dir / "a.mp4", videotest::Mp4Bytes());
    ASSERT_EQ(SetMediaOemTextA("..\\..\\Show.qrf"), YARVCRYPT_OK);
    ASSERT_EQ(SetMediaCodecNameA("Some Codec"), YARVCRYPT_OK);
    ASSERT_EQ(SetMediaCodecLinkA(nullptr), YARVCRYPT_OK);
    ASSERT_EQ(SetMediaAllowRestore(0), YARVCRYPT_OK);
    ASSERT_EQ(SetMediaContentProtection(-7), YARVCRYPT_OK);
    ASSERT_EQ(Encrypt(dir / "a.mp4", dir / "a.moskvideo", "k"), YARVCRYPT_OK);
    EXPECT_EQ(HeaderText(dir / "a.moskvideo", YARVCRYPT_TEXT_OEM), "..\\..\\Show.qrf");
    EXPECT_EQ(HeaderText(dir / "a.moskvideo", YARVCRYPT_TEXT_CODEC_NAME), "Some Codec");
    EXPECT_EQ(HeaderText(dir / "a.moskvideo", YARVCRYPT_TEXT_CODEC_LINK), "");
    // The starting values differ from the expected ones, so an output that is not written is
    // noticed.
    int allow = -1, protection = 0;
    ASSERT_EQ(GetMediaFlags((dir / "a.moskvideo").c_str(), &allow, &protection), YARVCRYPT_OK);
    EXPECT_EQ(allow, 0);
    EXPECT_EQ(protection, -7);

    // The options stay until they are set again.
    SetMediaAllowRestore(1);
    ASSERT_EQ(Encrypt(dir / "a.mp4", dir / "b.moskvideo", "k"), YARVCRYPT_OK);
    EXPECT_EQ(HeaderText(dir / "b.moskvideo", YARVCRYPT_TEXT_OEM), "..\\..\\Show.qrf");
    ASSERT_EQ(GetMediaFlags((dir / "b.moskvideo").c_str(), &allow, nullptr), YARVCRYPT_OK);
    EXPECT_EQ(allow, 1);

    // Four bytes cannot hold the 14 characters of the text. The call fails but still reports the
    // length, so a caller can come back with a larger buffer.
    char small[4];
    unsigned length = 0;
    EXPECT_EQ(GetMediaTextA((dir / "a.moskvideo").c_str(), YARVCRYPT_TEXT_OEM, small, sizeof small, &length),
              YARVCRYPT_E_ARGUMENT);
    EXPECT_EQ(length, 14u) << "a buffer too small still learns the length";
    EXPECT_EQ(SetMediaOemTextA(std::string(YARVCRYPT_MAX_TEXT + 1, 'x').c_str()), YARVCRYPT_E_ARGUMENT);
    EXPECT_EQ(GetMediaFlags((dir / "a.mp4").c_str(), &allow, nullptr), YARVCRYPT_E_FORMAT) << "no container";
}

TEST_F(YarvcryptTest, TheSameMediumEncryptsDifferentlyEachTime) {
    WriteFileText(dir / "a.mp4", Pattern(5000));
    // Source, key and options are the same for both calls, so the difference must come from random
    // values chosen for each encryption.
    ASSERT_EQ(Encrypt(dir / "a.mp4", dir / "1.moskvideo", "k"), YARVCRYPT_OK);
    ASSERT_EQ(Encrypt(dir / "a.mp4", dir / "2.moskvideo", "k"), YARVCRYPT_OK);
    EXPECT_NE(ReadFileText(dir / "1.moskvideo"), ReadFileText(dir / "2.moskvideo")) << "fresh salt and nonce";
}

TEST_F(YarvcryptTest, WrongKeyAndChangedContentAreRefusedWithoutAnyOutput) {
    const std::string plain = Pattern(2 * kChunk + 100);
    WriteFileText(dir / "a.mp4", plain);
    SetMediaOemTextA("Show.qrf");
    ASSERT_EQ(Encrypt(dir / "a.mp4", dir / "a.moskvideo", "right key"), YARVCRYPT_OK);
    const std::string good = ReadFileText(dir / "a.moskvideo");
    // The plain text makes three chunks, two full ones and one of 100 bytes, each with a tag of
    // 16. What is left of the container is the header.
    const std::size_t headerSize = good.size() - plain.size() - 3 * 16;

    const auto decrypt = [&](const std::string& container, const char* key) {
        const fs::path in = dir / "in.moskvideo";
        WriteFileText(in, container);
        // The output of an earlier call is removed first, so its absence after a failure says
        // something about this call.
        fs::remove(dir / "out.mp4");
        const int r = DecryptMediaFileA(in.c_str(), (dir / "out.mp4").c_str(), key);
        if (r != YARVCRYPT_OK) {
            EXPECT_FALSE(fs::exists(dir / "out.mp4")) << "nothing unauthenticated is written";
        }
        return r;
    };
    std::string flipped = good;
    // The first chunk takes kChunk + 16 bytes, so this is the fifth byte of the second one. The
    // first chunk still verifies, which shows that output already decrypted is dropped when a
    // later chunk fails.
    flipped[headerSize + kChunk + 20] ^= 1;
    std::string oemChanged = good;
    oemChanged[58] = 'X';  // first byte of the OEM text
    // The cut falls exactly between two chunks, so every remaining chunk is complete and verifies
    // by itself. Only the missing end can give it away.
    std::string lastChunkGone = good.substr(0, headerSize + 2 * (kChunk + 16));
    std::string cutInside = good.substr(0, good.size() - 5);
    std::string swapped = good;
    // Both pieces have the same length and are taken from the untouched container, so the second
    // replacement does not pick up the result of the first. Each chunk stays whole and only its
    // place is wrong.
    swapped.replace(headerSize, kChunk + 16, good.substr(headerSize + kChunk + 16, kChunk + 16));
    swapped.replace(headerSize + kChunk + 16, kChunk + 16, good.substr(headerSize, kChunk + 16));

    EXPECT_EQ(decrypt(good, "right key"), YARVCRYPT_OK);
    EXPECT_TRUE(ReadFileText(dir / "out.mp4") == plain);
    EXPECT_EQ(decrypt(good, "wrong key"), YARVCRYPT_E_AUTH);
    EXPECT_EQ(decrypt(good, "right ke"), YARVCRYPT_E_AUTH);
    EXPECT_EQ(decrypt(flipped, "right key"), YARVCRYPT_E_AUTH);
    EXPECT_EQ(decrypt(oemChanged, "right key"), YARVCRYPT_E_AUTH);
    EXPECT_EQ(decrypt(lastChunkGone, "right key"), YARVCRYPT_E_AUTH);
    EXPECT_EQ(decrypt(cutInside, "right key"), YARVCRYPT_E_AUTH);
    EXPECT_EQ(decrypt(good + "appended", "right key"), YARVCRYPT_E_AUTH);
    EXPECT_EQ(decrypt(swapped, "right key"), YARVCRYPT_E_AUTH);
    // Content without the container's header is a format error and not an authentication error, as
    // are 30 bytes, which end within the header. No key can change either result.
    EXPECT_EQ(decrypt(plain, "right key"), YARVCRYPT_E_FORMAT);
    EXPECT_EQ(decrypt(good.substr(0, 30), "right key"), YARVCRYPT_E_FORMAT);
    EXPECT_EQ(decrypt(good, ""), YARVCRYPT_E_EMPTY_KEY);
    EXPECT_EQ(decrypt(good, nullptr), YARVCRYPT_E_EMPTY_KEY);
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"a.moskvideo", "a.mp4", "in.moskvideo"}));
}

// The work factors come from the file; a crafted header that asks for more than the writer uses
// is refused as a format error (before any key derivation), one that asks for less is read and
// then fails authentication, because every chunk authenticates the whole header.
TEST_F(YarvcryptTest, HeaderWorkFactorsAreBoundedByTheReader) {
    const std::string plain = Pattern(3000);
    WriteFileText(dir / "a.mp4", plain);
    ASSERT_EQ(Encrypt(dir / "a.mp4", dir / "a.moskvideo", "key"), YARVCRYPT_OK);
    const std::string good = ReadFileText(dir / "a.moskvideo");
    const auto with = [&](std::size_t at, std::uint32_t value) {
        // The value is stored low byte first: 1000 becomes E8 03 00 00.
        std::string s = good;
        for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(value >> (8 * i));
        return s;
    };
    // The offsets of two four-byte header fields, the iteration count and the chunk size.
    constexpr std::size_t kIterationsAt = 16;
    constexpr std::size_t kChunkAt = 20;
    struct Case {
        const char* what;
        std::string container;
        int expected;
    };
    // The limits are tried from both sides. 600001 iterations are too many and 0 too few; chunk
    // sizes pass from 4096 up to 1 MiB, so 4095 and one byte more than 1 MiB are refused.
    const Case cases[] = {
        {"as written", good, YARVCRYPT_OK},
        {"one iteration more", with(kIterationsAt, 600001), YARVCRYPT_E_FORMAT},
        {"ten million iterations", with(kIterationsAt, 10000000), YARVCRYPT_E_FORMAT},
        {"most iterations", with(kIterationsAt, 0xFFFFFFFFu), YARVCRYPT_E_FORMAT},
        {"no iterations", with(kIterationsAt, 0), YARVCRYPT_E_FORMAT},
        {"fewer iterations", with(kIterationsAt, 1000), YARVCRYPT_E_AUTH},
        {"chunk one byte larger", with(kChunkAt, (1u << 20) + 1), YARVCRYPT_E_FORMAT},
        {"64 MiB chunks", with(kChunkAt, 64u << 20), YARVCRYPT_E_FORMAT},
        {"largest chunks", with(kChunkAt, 0xFFFFFFFFu), YARVCRYPT_E_FORMAT},
        {"tiny chunks", with(kChunkAt, 4095), YARVCRYPT_E_FORMAT},
        {"smaller chunks", with(kChunkAt, 4096), YARVCRYPT_E_AUTH},
    };
    for (const Case& c : cases) {
        const fs::path in = dir / "in.moskvideo";
        WriteFileText(in, c.container);
        fs::remove(dir / "out.mp4");
        EXPECT_EQ(DecryptMediaFileA(in.c_str(), (dir / "out.mp4").c_str(), "key"), c.expected) << c.what;
        EXPECT_EQ(fs::exists(dir / "out.mp4"), c.expected == YARVCRYPT_OK) << c.what;
        // The header readers refuse the same files.
        int allow = -1;
        int protection = 0;
        // These readers take no key, so they can check the format but not the authenticity. A
        // header with fewer iterations is therefore read here although decryption refuses it.
        EXPECT_EQ(GetMediaFlags(in.c_str(), &allow, &protection) == YARVCRYPT_OK, c.expected != YARVCRYPT_E_FORMAT)
            << c.what;
    }
}

TEST_F(YarvcryptTest, FailuresLeaveNoTargetAndKeepAnExistingOne) {
    WriteFileText(dir / "a.mp4", videotest::Mp4Bytes());
    const fs::path target = dir / "a.moskvideo";

    // The failures down to the check of the names share one target that does not exist, so a
    // single look at the folder covers all of them, temporary files included.
    EXPECT_EQ(Encrypt(dir / "missing.mp4", target, "k"), YARVCRYPT_E_SOURCE);
    EXPECT_EQ(Encrypt(dir.path(), target, "k"), YARVCRYPT_E_SOURCE) << "a folder is no source";
    EXPECT_EQ(Encrypt(dir / "a.mp4", target, ""), YARVCRYPT_E_EMPTY_KEY);
    EXPECT_EQ(Encrypt(dir / "a.mp4", target, nullptr), YARVCRYPT_E_EMPTY_KEY);
    // A missing target folder is reported and not created.
    EXPECT_EQ(Encrypt(dir / "a.mp4", dir / "no such folder" / "a.moskvideo", "k"), YARVCRYPT_E_TARGET);
    EXPECT_EQ(EncryptMediaFileA(nullptr, target.c_str(), "k", 1, 0), YARVCRYPT_E_ARGUMENT);
    EXPECT_EQ(EncryptMediaFileA((dir / "a.mp4").c_str(), nullptr, "k", 1, 0), YARVCRYPT_E_ARGUMENT);
    EXPECT_EQ(EncryptMediaFileA((dir / "a.mp4").c_str(), target.c_str(), "k", 1, 7), YARVCRYPT_E_ARGUMENT);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"a.mp4"});

    WriteFileText(target, "older copy");
    EXPECT_EQ(Encrypt(dir / "a.mp4", target, "k", 0), YARVCRYPT_E_TARGET_EXISTS);
    EXPECT_EQ(ReadFileText(target), "older copy");
    // Replacing is allowed here, yet the older copy must survive. The old target may be given up
    // only once the new container is there to take its place.
    EXPECT_EQ(Encrypt(dir / "missing.mp4", target, "k", 1), YARVCRYPT_E_SOURCE);
    EXPECT_EQ(ReadFileText(target), "older copy") << "a failure keeps what was there";
    EXPECT_EQ(Encrypt(dir / "a.mp4", target, "k", 1), YARVCRYPT_OK);
    // The container starts with an eight-byte signature, which shows that the older copy was
    // really replaced.
    EXPECT_EQ(ReadFileText(target).substr(0, 8), "YARVMDIA");
    EXPECT_EQ(Encrypt(dir / "a.mp4", dir / "new.moskvideo", "k", 0), YARVCRYPT_OK) << "no target yet";
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"a.moskvideo", "a.mp4", "new.moskvideo"}));
}
