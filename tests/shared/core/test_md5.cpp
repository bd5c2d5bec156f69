/*
 * Checks the MD5 and CRC-32 helpers against published values, then against themselves. For MD5,
 * the one-call digest is the reference for the init, update, final sequence and for the raw-byte
 * text form. For CRC-32, the file reader must agree with one pass over the same bytes in memory.
 */
#include "shared/core/md5.h"

#include <gtest/gtest.h>

#include <string>

#include "shared/core/Crc32.h"
#include "tests/common/TestSupport.h"
#include "shared/core/Zyencrypt.h"

TEST(MD5, MeetsTheTestValuesOfRfc1321) {
    const struct {
        const char* text;
        const char* hex;
    } cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DigestToHex(MD5OfString(c.text)), c.hex) << '"' << c.text << '"';
        // The library digest gives the same bytes.
        const MD5Digest own = MD5OfString(c.text);
        // Building from iterators keeps zero bytes: the digest of the empty text has 00 as its
        // sixth byte.
        EXPECT_EQ(MD5DigestText(c.text), std::string(own.begin(), own.end()));
    }
}

TEST(MD5, PiecewiseUpdatesAcrossBlockBoundariesGiveTheSameDigest) {
    std::string data;
    for (int i = 0; i < 1000; ++i) data += static_cast<char>(i * 7 + 3);
    // Padding takes at least 9 bytes, a marker and an 8-byte length. So 55 bytes just fill one
    // 64-byte block and 56 need a second; 119 and 120 do the same one block later.
    for (std::size_t length : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 1000u}) {
        const std::string part = data.substr(0, length);
        const MD5Digest whole = MD5OfString(part);
        for (std::size_t step : {1u, 3u, 17u, 64u}) {
            MD5Context context;
            MD5Init(context);
            for (std::size_t off = 0; off < part.size(); off += step) {
                // The last piece may be shorter: 55 bytes in steps of 17 go in as 17, 17, 17 and
                // 4.
                MD5Update(context, part.data() + off, std::min(step, part.size() - off));
            }
            MD5Digest digest{};
            MD5Final(digest, context);
            EXPECT_EQ(digest, whole) << length << "/" << step;
            EXPECT_FALSE(context.ctx);  // freed, and so wiped
        }
        EXPECT_EQ(std::string(whole.begin(), whole.end()), MD5DigestText(part));
    }
}

TEST(Crc32, StandardCheckValueAndFiles) {
    const std::string check = "123456789";
    // Crc32Update works on the raw register, so the caller supplies the all-ones start and the
    // final inversion.
    EXPECT_EQ(Crc32Update(0xFFFFFFFFu, check.data(), check.size()) ^ 0xFFFFFFFFu, 0xCBF43926u);
    EXPECT_EQ(Crc32Update(0x12345678u, nullptr, 0), 0x12345678u);

    testsupport::TempDir dir;
    testsupport::WriteFileText(dir / "check.txt", check);
    EXPECT_EQ(Crc32OfFile((dir / "check.txt").string()), 0xCBF43926u);
    testsupport::WriteFileText(dir / "empty", "");
    EXPECT_EQ(Crc32OfFile((dir / "empty").string()), 0u);
    // A missing file gives 0, the same result as an empty one.
    EXPECT_EQ(Crc32OfFile((dir / "missing").string()), 0u);

    // Exactly one buffer, and one more than that: block-wise reading matches one pass.
    for (std::size_t size : {65536u, 65537u, 200000u}) {
        std::string big(size, '\0');
        for (std::size_t i = 0; i < size; ++i) big[i] = static_cast<char>((i * 131) >> 3);
        testsupport::WriteFileText(dir / "big", big);
        EXPECT_EQ(Crc32OfFile((dir / "big").string()),
                  Crc32Update(0xFFFFFFFFu, big.data(), big.size()) ^ 0xFFFFFFFFu)
            << size;
    }
}
