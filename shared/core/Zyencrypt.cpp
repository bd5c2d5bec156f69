/*
 * Encrypts and decrypts texts and bytes under a key given as text. The Blowfish and triple DES
 * routines derive the key with CipherKeyFromText, run the string form and wrap its Base64 with
 * BytesToText64; decryption goes the same way back and turns exceptions into a log line and an
 * empty result. The AES routines take the MD5 of the key text as key and share one layout, written
 * by AesEncrypt and read by AesDecryptBytes and AesDecryptStream. Ciphers and buffers are local to
 * each call.
 */
#include "shared/core/Zyencrypt.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "shared/core/ZyLog.h"
#include "shared/core/ZyencryptCipher.h"
#include "shared/core/ZyfileScramble.h"
#include "shared/core/md5.h"

namespace {

// Seed of the generator that fills the AES header words. Every header carries the same fillers;
// decryption ignores them. Changing the seed changes the stored bytes of new data only.
constexpr std::uint32_t kAesFillerSeed = 0x2F6B0E31u;
constexpr std::size_t kAesBlock = 16;

std::array<std::uint8_t, 16> AesKeyFromText(const std::string& keyText) { return MD5OfString(keyText); }

// Shifting byte by byte fixes the stored order on every host: 0x00000102 is written as 02 01 00
// 00. GetWord is the exact reverse.
void PutWord(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetWord(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
           (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

// Rounds up to whole blocks: 0 gives 0, 1 and 16 give 16, 17 gives 32. The cast comes before the
// addition so that, with a 64-bit size_t, lengths near 4 GiB do not wrap.
std::size_t AesBodyLength(std::uint32_t plainLength) {
    return (static_cast<std::size_t>(plainLength) + kAesBlock - 1) / kAesBlock * kAesBlock;
}

[[noreturn]] void ThrowReadError() { throw std::runtime_error("Stream read error"); }

std::vector<std::uint8_t> AesEncrypt(const std::uint8_t* plain, std::size_t length, const std::string& keyText) {
    // The header has only 32 bits for the length.
    if (length > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("AES input too long");
    }
    const auto n = static_cast<std::uint32_t>(length);
    TAesBlockCipher cipher(AesKeyFromText(keyText), true);
    std::vector<std::uint8_t> out(kAesBlock + AesBodyLength(n));

    // The generator starts afresh in each call, and words 0, 2 and 3 take its first, second and
    // third number. Another order of the draws would change the stored bytes.
    TCipherRandom random(kAesFillerSeed);
    std::uint8_t buffer[kAesBlock];
    PutWord(buffer, random.Next());
    PutWord(buffer + 4, n);
    PutWord(buffer + 8, random.Next());
    PutWord(buffer + 12, random.Next());
    cipher.Block(buffer, buffer);
    std::memcpy(out.data(), buffer, kAesBlock);

    // A short last block fills only the front of the buffer; its other bytes keep the cipher
    // bytes of the block before. That is the stored layout, so it stays.
    for (std::size_t off = 0; off < length; off += kAesBlock) {
        // With 20 plain bytes the second pass takes 4, and buffer bytes 4 to 15 still hold cipher
        // bytes of the first block; the result is 48 bytes long. Below 16 plain bytes the
        // leftovers come from the enciphered header.
        const std::size_t take = std::min(kAesBlock, length - off);
        std::memcpy(buffer, plain + off, take);
        cipher.Block(buffer, buffer);
        std::memcpy(out.data() + kAesBlock + off, buffer, kAesBlock);
    }
    return out;
}

}  // namespace

std::string EncryptTextBlowfish(const std::string& text, const std::string& keyText) {
    return BytesToText64(EncryptStringForm(TStringFormCipher::Blowfish, CipherKeyFromText(keyText), text));
}

std::string DecryptTextBlowfish(const std::string& text, const std::string& keyText) {
    try {
        const std::string base64 = TextToBytes64(text);
        // DecryptStringForm throws for an empty input, so this case leaves early to keep the log
        // free of an error line.
        if (base64.empty()) return std::string();
        return DecryptStringForm(TStringFormCipher::Blowfish, CipherKeyFromText(keyText), base64);
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Error dec b", e);
        return std::string();
    }
}

std::string EncryptText3DES(const std::string& text, const std::string& keyText) {
    return BytesToText64(EncryptStringForm(TStringFormCipher::TripleDES, CipherKeyFromText(keyText), text));
}

std::string DecryptText3DES(const std::string& text, const std::string& keyText) {
    try {
        // An empty input goes to the cipher too, which refuses it: no whole final block.
        return DecryptStringForm(TStringFormCipher::TripleDES, CipherKeyFromText(keyText), TextToBytes64(text));
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Error dec d", e);
        return std::string();
    }
}

void AesEncryptBytes(std::vector<std::uint8_t>& bytes, const std::string& keyText) {
    bytes = AesEncrypt(bytes.data(), bytes.size(), keyText);
}

void AesDecryptBytes(std::vector<std::uint8_t>& bytes, const std::string& keyText) {
    if (bytes.size() < kAesBlock) ThrowReadError();
    TAesBlockCipher cipher(AesKeyFromText(keyText), false);
    std::uint8_t header[kAesBlock];
    cipher.Block(bytes.data(), header);
    const std::uint32_t n = GetWord(header + 4);
    // The length comes out of the deciphered header and can be any number under a wrong key, so it
    // is held against the real size before the buffer is allocated. The subtraction cannot wrap
    // after the first size check. Surplus bytes after the body are ignored.
    if (bytes.size() - kAesBlock < AesBodyLength(n)) ThrowReadError();

    std::vector<std::uint8_t> plain(n);
    std::uint8_t buffer[kAesBlock];
    for (std::size_t off = 0; off < n; off += kAesBlock) {
        cipher.Block(bytes.data() + kAesBlock + off, buffer);
        std::memcpy(plain.data() + off, buffer, std::min<std::size_t>(kAesBlock, n - off));
    }
    // Swapping last leaves the caller's bytes unchanged when a step above throws.
    bytes.swap(plain);
}

std::string AesEncryptText(const std::string& text, const std::string& keyText) {
    const std::vector<std::uint8_t> out =
        AesEncrypt(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), keyText);
    return std::string(out.begin(), out.end());
}

void AesDecryptStream(std::istream& input, std::ostream& output, const std::string& keyText) {
    TAesBlockCipher cipher(AesKeyFromText(keyText), false);
    std::uint8_t block[kAesBlock];
    if (!input.read(reinterpret_cast<char*>(block), kAesBlock)) ThrowReadError();
    cipher.Block(block, block);
    const std::uint32_t n = GetWord(block + 4);
    const std::size_t body = AesBodyLength(n);

    // When the input can tell its length, refuse a short one before writing anything.
    const std::istream::pos_type here = input.tellg();
    // The position goes back to the first body block after the end has been measured. An input
    // that cannot seek has its error state cleared and is read on; if it is short, the loop finds
    // out after earlier blocks have already been written.
    if (here != std::istream::pos_type(-1) && input.seekg(0, std::ios::end)) {
        const std::istream::pos_type end = input.tellg();
        input.seekg(here);
        if (end == std::istream::pos_type(-1) || static_cast<std::size_t>(end - here) < body) ThrowReadError();
    } else {
        input.clear();
    }

    output.seekp(0);
    for (std::size_t off = 0; off < n; off += kAesBlock) {
        if (!input.read(reinterpret_cast<char*>(block), kAesBlock)) ThrowReadError();
        cipher.Block(block, block);
        output.write(reinterpret_cast<const char*>(block),
                     static_cast<std::streamsize>(std::min<std::size_t>(kAesBlock, n - off)));
    }
    // A failed seek or write leaves the stream in its error state, where further writes do
    // nothing, so one test at the end covers them all.
    if (!output) throw std::runtime_error("Stream write error");
}

std::string MD5DigestText(const std::string& text) {
    try {
        // Success gives exactly 16 bytes, zero bytes possibly among them, so an empty result can
        // only mean failure.
        const auto digest = LibraryMD5(text);
        return std::string(digest.begin(), digest.end());
    } catch (const std::exception& e) {
        GetLog().Error(std::string("MD5 generation error: ") + e.what());
        return std::string();
    }
}
