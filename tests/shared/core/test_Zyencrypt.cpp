/*
 * Tests the text ciphers (Blowfish and 3DES), the Base64 string form beneath them and the AES
 * byte, text and stream functions. The text functions wrap the string form in a letters-and-digits
 * text and turn its ECipherError into a log line and an empty result, so damage is tested at both
 * levels. The AES tests open single blocks with the raw block cipher to check the header and the
 * tail of the last block independently of the decrypting functions. Sizes are chosen around the
 * 8-byte and 16-byte block limits.
 */
#include "shared/core/Zyencrypt.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/common/LogCapture.h"
#include "shared/core/ZyencryptCipher.h"
#include "shared/core/ZyfileScramble.h"
#include "shared/core/md5.h"

namespace {

// The step 37 is odd, so the pattern takes 256 steps to repeat. The forced zero at the start and
// 0xFF at the end catch code that treats the bytes as a C string or as signed values; for n = 1
// only the zero is set.
std::string SampleBytes(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 37 + 11) & 0xFF);
    if (n > 0) s[0] = '\0';
    if (n > 1) s[n - 1] = static_cast<char>(0xFF);
    return s;
}

// Length of the stored form for n plain bytes: cipher bytes of whole 8-byte blocks plus the
// count block, as Base64, in the base-62 text form.
std::size_t StoredFormLength(std::size_t n) {
    // For n = 8 the count block comes on top of the full data block: 16 cipher bytes, 24 Base64
    // characters, then 1 + 24 / 4 * 6 = 37. Even n = 0 stores one block, which gives 19
    // characters.
    const std::size_t cipherBytes = (n / 8 + 1) * 8;
    const std::size_t base64 = (cipherBytes + 2) / 3 * 4;
    return 1 + base64 / 4 * 6;
}

using TEncrypt = std::string (*)(const std::string&, const std::string&);

// Lets one loop run the same checks on both ciphers; failureLine is the log text that tells which
// of them refused its input.
struct TextCipher {
    const char* name;
    TEncrypt encrypt;
    TEncrypt decrypt;
    const char* failureLine;
};

const TextCipher kTextCiphers[] = {
    {"Blowfish", EncryptTextBlowfish, DecryptTextBlowfish, "Error dec b"},
    {"3DES", EncryptText3DES, DecryptText3DES, "Error dec d"},
};

}  // namespace

TEST(Zyencrypt, TextCiphersRoundTripAtBlockBoundaries) {
    for (const auto& cipher : kTextCiphers) {
        for (std::size_t n : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 100u}) {
            const std::string plain = SampleBytes(n);
            const std::string stored = cipher.encrypt(plain, "key text 1");
            EXPECT_EQ(stored.size(), StoredFormLength(n)) << cipher.name << " " << n;
            EXPECT_EQ(stored[0], 'r') << cipher.name;  // Base64 is a multiple of 4 bytes
            EXPECT_EQ(Base62Filter(stored), stored);   // letters and digits only
            EXPECT_EQ(cipher.decrypt(stored, "key text 1"), plain) << cipher.name << " " << n;
            EXPECT_EQ(cipher.encrypt(plain, "key text 1"), stored) << "deterministic";
            EXPECT_NE(cipher.encrypt(plain, "key text 2"), stored);
        }
    }
    EXPECT_NE(EncryptTextBlowfish("same", "k"), EncryptText3DES("same", "k"));
}

TEST(Zyencrypt, StringFormLaysOutTheCountBlock) {
    const TCipherKey key = CipherKeyFromText("layout");
    for (std::size_t n : {0u, 5u, 8u, 13u}) {
        const std::string base64 = EncryptStringForm(TStringFormCipher::Blowfish, key, SampleBytes(n));
        // Decoding and encoding again must give the identical text, which shows that the string
        // form is plain padded Base64 of whole blocks.
        const std::string cipherBytes = Base64Decode(base64);
        EXPECT_EQ(cipherBytes.size(), (n / 8 + 1) * 8);
        EXPECT_EQ(Base64Encode(cipherBytes), base64);
    }
    EXPECT_EQ(Base64Encode("Man"), "TWFu");
    EXPECT_EQ(Base64Encode("Ma"), "TWE=");
    EXPECT_EQ(Base64Encode("M"), "TQ==");
    EXPECT_EQ(Base64Decode("TWE="), "Ma");
}

TEST(Zyencrypt, DamagedStringFormsFailWithoutReadingOutOfRange) {
    const TCipherKey key = CipherKeyFromText("damage");
    const std::string goodBase64 = EncryptStringForm(TStringFormCipher::Blowfish, key, "hello world");
    // Each entry breaks a different rule. Eleven plain bytes give 16 cipher bytes and 24 Base64
    // characters, so dropping one leaves 23, not a multiple of 4. The last entry is two whole
    // blocks and passes the length checks, so it has to be refused after decryption.
    const struct {
        const char* what;
        std::string base64;
    } damaged[] = {
        {"not Base64", "ab$d"},
        {"Base64 length", goodBase64.substr(1)},
        {"misplaced padding", "TQ==TWFu"},
        {"empty cipher text", ""},
        {"not whole blocks", Base64Encode(std::string(12, 'x'))},
        {"count byte above 7", Base64Encode(SampleBytes(16))},
    };
    for (const auto& d : damaged) {
        EXPECT_THROW(DecryptStringForm(TStringFormCipher::Blowfish, key, d.base64), ECipherError) << d.what;
        EXPECT_THROW(DecryptStringForm(TStringFormCipher::TripleDES, key, d.base64), ECipherError) << d.what;
    }

    testsupport::TLogCapture log;
    for (const auto& d : damaged) {
        // Empty input is left out because the Blowfish text function returns empty text for it
        // without logging, as a later test checks.
        if (d.base64.empty()) continue;
        EXPECT_EQ(DecryptTextBlowfish(BytesToText64(d.base64), "damage"), "") << d.what;
    }
    EXPECT_TRUE(log.Contains("Error dec b"));
    // Only the Blowfish function ran while this log was captured, so the other cipher's line would
    // mean that the messages are mixed up.
    EXPECT_FALSE(log.Contains("Error dec d"));
}

TEST(Zyencrypt, WrongKeyOrGarbageIsLoggedAndEmpty) {
    for (const auto& cipher : kTextCiphers) {
        testsupport::TLogCapture log;
        // A wrong key gives other bytes or, mostly, a refused final block.
        int refused = 0;
        for (int i = 0; i < 20; ++i) {
            const std::string plain = "secret value " + std::to_string(i);
            const std::string result = cipher.decrypt(cipher.encrypt(plain, "right key"), "wrong key");
            EXPECT_NE(result, plain);
            if (result.empty()) ++refused;
        }
        // A count byte above 7 is refused, so an evenly spread wrong byte gets through in 8 of 256
        // cases. About 19 refusals in 20 are to be expected; the limit of 10 leaves ample room.
        // Encryption is deterministic, so the outcome does not vary between runs.
        EXPECT_GT(refused, 10) << cipher.name;
        const std::string text = log.Text();
        EXPECT_NE(text.find(cipher.failureLine), std::string::npos) << cipher.name;
        // The key text never reaches the log.
        EXPECT_EQ(text.find("right key"), std::string::npos);
        EXPECT_EQ(text.find("wrong key"), std::string::npos);
    }
}

TEST(Zyencrypt, EmptyInputDecryptsToEmptyTextAndOnlyTripleDesComplains) {
    {
        testsupport::TLogCapture log;
        EXPECT_EQ(DecryptTextBlowfish("", "k"), "");
        EXPECT_FALSE(log.Contains("Error dec b"));
    }
    {
        testsupport::TLogCapture log;
        EXPECT_EQ(DecryptText3DES("", "k"), "");
        EXPECT_TRUE(log.Contains("Error dec d"));
    }
}

namespace {

std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Decrypts one 16-byte block by itself, with the MD5 digest of the key text as the AES key. The
// false passed to the constructor selects decryption; true, used further down, selects encryption.
std::array<std::uint8_t, 16> DecryptBlock(const std::string& keyText, const std::uint8_t* block) {
    TAesBlockCipher cipher(MD5OfString(keyText), false);
    std::array<std::uint8_t, 16> out{};
    cipher.Block(block, out.data());
    return out;
}

}  // namespace

TEST(Zyencrypt, AesRoundTripsWithTheDocumentedLayout) {
    for (std::size_t n : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 1000u}) {
        const std::string plain = SampleBytes(n);
        std::vector<std::uint8_t> data = Bytes(plain);
        AesEncryptBytes(data, "aes key");
        // One header block plus the data rounded up to whole blocks: n = 17 gives 16 + 32 = 48
        // bytes, and n = 0 leaves the header alone.
        EXPECT_EQ(data.size(), 16 + 16 * ((n + 15) / 16)) << n;
        EXPECT_EQ(AesEncryptText(plain, "aes key"), std::string(data.begin(), data.end())) << "fixed fillers";

        const auto header = DecryptBlock("aes key", data.data());
        // The plain length sits in header bytes 4 to 7, lowest byte first: 1000 is 0x3E8, so byte
        // 4 holds 0xE8 and byte 5 holds 0x03.
        EXPECT_EQ(header[4] | header[5] << 8 | header[6] << 16 | header[7] << 24, static_cast<int>(n));

        if (n % 16 != 0) {
            // The unused tail of the last block holds the cipher bytes of the block before.
            const std::size_t last = data.size() - 16;
            const auto lastPlain = DecryptBlock("aes key", data.data() + last);
            for (std::size_t i = n % 16; i < 16; ++i) EXPECT_EQ(lastPlain[i], data[last - 16 + i]) << n;
        }

        std::vector<std::uint8_t> back = data;
        AesDecryptBytes(back, "aes key");
        EXPECT_EQ(std::string(back.begin(), back.end()), plain) << n;

        std::istringstream in(std::string(data.begin(), data.end()));
        std::ostringstream out;
        AesDecryptStream(in, out, "aes key");
        EXPECT_EQ(out.str(), plain);
    }
}

TEST(Zyencrypt, AesRefusesShortOrLyingInputBeforeAllocating) {
    std::vector<std::uint8_t> data = Bytes(SampleBytes(40));
    AesEncryptBytes(data, "k");
    ASSERT_EQ(data.size(), 64u);

    // The cuts end inside the header (0 and 15), right after it (16) and inside the data (47 and
    // 63 of 64). Each must end in the same error, not in a shortened result.
    for (std::size_t keep : {0u, 15u, 16u, 47u, 63u}) {
        std::vector<std::uint8_t> cut(data.begin(), data.begin() + static_cast<long>(keep));
        try {
            AesDecryptBytes(cut, "k");
            // Records the failure without leaving the loop, so the remaining cuts are still tried.
            ADD_FAILURE() << keep;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Stream read error");
        }
    }

    // A header that claims nearly 4 GiB behind 16 bytes.
    std::array<std::uint8_t, 16> header{};
    // Read lowest byte first, these four bytes claim 0xFFFFFFF0 = 4294967280 plain bytes. The
    // claim has to be compared with the data at hand before a buffer of that size is made.
    header[4] = 0xF0;
    header[5] = header[6] = header[7] = 0xFF;
    TAesBlockCipher cipher(MD5OfString("k"), true);
    std::vector<std::uint8_t> lying(32);
    cipher.Block(header.data(), lying.data());
    EXPECT_THROW(AesDecryptBytes(lying, "k"), std::runtime_error);

    std::istringstream in(std::string(lying.begin(), lying.end()));
    std::ostringstream out;
    // The marker shows that the length is checked before anything is written, so a refused stream
    // leaves earlier output intact.
    out << "untouched";
    EXPECT_THROW(AesDecryptStream(in, out, "k"), std::runtime_error);
    EXPECT_EQ(out.str(), "untouched");
}

TEST(Zyencrypt, AesStreamWritesFromTheStartOfTheOutput) {
    std::vector<std::uint8_t> data = Bytes("abc");
    AesEncryptBytes(data, "k");
    std::string framed = "PREFIX" + std::string(data.begin(), data.end());
    std::istringstream in(framed);
    // Input is read from the current position, here just behind the 6 bytes of PREFIX, whereas
    // output starts at offset 0 although the write position stands at 8. What lies beyond the 3
    // plain bytes is not cut off.
    in.seekg(6);
    std::stringstream out;
    out << "xxxxxxxx";
    AesDecryptStream(in, out, "k");
    EXPECT_EQ(out.str(), "abcxxxxx");
}
