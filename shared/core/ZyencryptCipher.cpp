// The only file that talks to OpenSSL's cipher calls. Blowfish-ECB is not offered by
// OpenSSL 3's default provider, so it goes through the low-level BF_* calls.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "shared/core/ZyencryptCipher.h"

#include <openssl/blowfish.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cstring>
#include <memory>

#include "platform/OpenSslError.h"

namespace {

// Blowfish and DES both work on 64-bit blocks, which lets one string layout serve both.
constexpr std::size_t kBlock = 8;

struct CtxDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter>;

// One ECB cipher over 8-byte blocks, whichever of the two ciphers.
class TEightByteCipher {
public:
    // Sets up either bf_ or ctx_, never both. The Blowfish key schedule serves both directions, so
    // Block picks the direction there; the triple DES context has it fixed here. Two-key triple
    // DES reads 16 bytes from the key.
    TEightByteCipher(TStringFormCipher cipher, const TCipherKey& key, bool encrypt)
        : cipher_(cipher), encrypt_(encrypt) {
        if (cipher_ == TStringFormCipher::Blowfish) {
            BF_set_key(&bf_, static_cast<int>(key.size()), key.data());
            return;
        }
        ctx_.reset(EVP_CIPHER_CTX_new());
        if (!ctx_ || EVP_CipherInit_ex(ctx_.get(), EVP_des_ede_ecb(), nullptr, key.data(), nullptr,
                                       encrypt ? 1 : 0) != 1) {
            throw ECipherError(OpenSslFailure("Triple DES is not available"));
        }
        // The string form brings its own final block. With OpenSSL's padding left on, decryption
        // would hold back a block and the length check in Block would fail.
        EVP_CIPHER_CTX_set_padding(ctx_.get(), 0);
    }
    // The Blowfish key schedule lies inside the object and has to be wiped by hand; the triple DES
    // context is cleared and freed through CtxDeleter.
    ~TEightByteCipher() { OPENSSL_cleanse(&bf_, sizeof bf_); }
    TEightByteCipher(const TEightByteCipher&) = delete;
    TEightByteCipher& operator=(const TEightByteCipher&) = delete;

    void Block(const unsigned char* in, unsigned char* out) {
        if (cipher_ == TStringFormCipher::Blowfish) {
            BF_ecb_encrypt(in, out, &bf_, encrypt_ ? BF_ENCRYPT : BF_DECRYPT);
            return;
        }
        int outLen = 0;
        if (EVP_CipherUpdate(ctx_.get(), out, &outLen, in, static_cast<int>(kBlock)) != 1 ||
            outLen != static_cast<int>(kBlock)) {
            throw ECipherError(OpenSslFailure("Triple DES failed"));
        }
    }

private:
    TStringFormCipher cipher_;
    bool encrypt_;
    BF_KEY bf_{};
    CtxPtr ctx_;
};

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// "=" also gives -1, so Base64Decode refuses padding anywhere but at the end.
int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

// The key is the front part of the SHA-256 digest of the text, so a key text of any length works,
// while TCipherKey must not be larger than the 32 digest bytes.
TCipherKey CipherKeyFromText(const std::string& keyText) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    if (!EVP_Digest(keyText.data(), keyText.size(), digest, nullptr, EVP_sha256(), nullptr)) {
        throw ECipherError(OpenSslFailure("Key digest failed"));
    }
    TCipherKey key{};
    std::memcpy(key.data(), digest, key.size());
    OPENSSL_cleanse(digest, sizeof digest);
    return key;
}

// A final block is added in every case, holding the 0 to 7 remaining bytes, zero filler and their
// count in the last byte. 11 bytes give one full block and a final one with count 3, so 16 cipher
// bytes and 24 Base64 characters; 8 bytes give a final block with count 0.
std::string EncryptStringForm(TStringFormCipher cipher, const TCipherKey& key, const std::string& plain) {
    TEightByteCipher engine(cipher, key, true);
    const std::size_t fullBlocks = plain.size() / kBlock;
    std::string out((fullBlocks + 1) * kBlock, '\0');
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    const auto* src = reinterpret_cast<const unsigned char*>(plain.data());
    for (std::size_t i = 0; i < fullBlocks; ++i) {
        engine.Block(src + i * kBlock, dst + i * kBlock);
    }
    unsigned char last[kBlock] = {};
    const std::size_t rest = plain.size() - fullBlocks * kBlock;
    // At most 7 bytes are copied, which always leaves the last byte free for the count.
    std::memcpy(last, src + fullBlocks * kBlock, rest);
    last[kBlock - 1] = static_cast<unsigned char>(rest);
    engine.Block(last, dst + fullBlocks * kBlock);
    OPENSSL_cleanse(last, sizeof last);
    return Base64Encode(out);
}

std::string DecryptStringForm(TStringFormCipher cipher, const TCipherKey& key, const std::string& base64) {
    const std::string bytes = Base64Decode(base64);
    // Encryption yields at least one block even for an empty text, so empty input cannot be its
    // result.
    if (bytes.empty() || bytes.size() % kBlock != 0) {
        throw ECipherError("Cipher text is not a whole number of blocks");
    }
    TEightByteCipher engine(cipher, key, false);
    std::string plain(bytes.size(), '\0');
    const auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
    auto* dst = reinterpret_cast<unsigned char*>(plain.data());
    for (std::size_t off = 0; off < bytes.size(); off += kBlock) {
        engine.Block(src + off, dst + off);
    }
    // The last byte tells how much of the final block is text: 16 bytes ending in 3 give 16 - 8 +
    // 3 = 11. Only the values 0 to 7 can occur in a genuine block, so a wrong key usually shows up
    // here.
    const std::size_t count = static_cast<unsigned char>(plain.back());
    if (count >= kBlock) {
        OPENSSL_cleanse(plain.data(), plain.size());
        throw ECipherError("Invalid final block");
    }
    std::string result = plain.substr(0, bytes.size() - kBlock + count);
    // The result is a copy, so the work buffer with the whole plain text can be wiped before it is
    // released.
    OPENSSL_cleanse(plain.data(), plain.size());
    return result;
}

std::string Base64Encode(const std::string& bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    const auto byteAt = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes become one 24-bit number, cut into four 6-bit digits: "Man" gives "TWFu".
        const std::uint32_t v = (byteAt(i) << 16) | (byteAt(i + 1) << 8) | byteAt(i + 2);
        out += kBase64Alphabet[(v >> 18) & 63];
        out += kBase64Alphabet[(v >> 12) & 63];
        out += kBase64Alphabet[(v >> 6) & 63];
        out += kBase64Alphabet[v & 63];
    }
    // One byte left over gives two digits and "==", two give three digits and "=": "M" becomes
    // "TQ==", "Ma" becomes "TWE=".
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t v = byteAt(i) << 16;
        if (rest == 2) v |= byteAt(i + 1) << 8;
        out += kBase64Alphabet[(v >> 18) & 63];
        out += kBase64Alphabet[(v >> 12) & 63];
        out += rest == 2 ? kBase64Alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string Base64Decode(const std::string& text) {
    // Line breaks and blanks are not skipped; they fail here or in Base64Value. An empty text
    // passes and gives an empty result.
    if (text.size() % 4 != 0) throw ECipherError("Invalid Base64 text");
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool lastQuad = i + 4 == text.size();
        int pad = 0;
        // Padding counts only in the last group of four. For "TQ==" pad is 2, v becomes 0x4D0000
        // and just the byte 0x4D is written.
        if (lastQuad && text[i + 3] == '=') pad = text[i + 2] == '=' ? 2 : 1;
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            int d = 0;
            if (k >= 4 - static_cast<std::size_t>(pad)) {
                d = 0;  // padding
            } else {
                d = Base64Value(text[i + k]);
                if (d < 0) throw ECipherError("Invalid Base64 text");
            }
            v = (v << 6) | static_cast<std::uint32_t>(d);
        }
        out += static_cast<char>((v >> 16) & 0xFF);
        if (pad < 2) out += static_cast<char>((v >> 8) & 0xFF);
        if (pad < 1) out += static_cast<char>(v & 0xFF);
    }
    return out;
}

TAesBlockCipher::TAesBlockCipher(const std::array<std::uint8_t, 16>& key, bool encrypt) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx) throw ECipherError(OpenSslFailure("AES is not available"));
    ctx_ = ctx;
    if (EVP_CipherInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key.data(), nullptr, encrypt ? 1 : 0) != 1) {
        // The destructor does not run for an object whose constructor throws, so the context must
        // be freed here.
        const std::string reason = OpenSslFailure("AES is not available");
        EVP_CIPHER_CTX_free(ctx);
        ctx_ = nullptr;
        throw ECipherError(reason);
    }
    // Without padding each 16-byte call returns its 16 bytes at once, as the length check in Block
    // demands.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
}

TAesBlockCipher::~TAesBlockCipher() { EVP_CIPHER_CTX_free(static_cast<EVP_CIPHER_CTX*>(ctx_)); }

void TAesBlockCipher::Block(const std::uint8_t* in, std::uint8_t* out) {
    // Working through a local buffer lets in and out be the same memory, as AesEncrypt and
    // AesDecryptStream pass them, and leaves out untouched on failure.
    unsigned char buffer[16];
    int outLen = 0;
    if (EVP_CipherUpdate(static_cast<EVP_CIPHER_CTX*>(ctx_), buffer, &outLen, in, 16) != 1 || outLen != 16) {
        throw ECipherError(OpenSslFailure("AES failed"));
    }
    std::memcpy(out, buffer, 16);
    OPENSSL_cleanse(buffer, sizeof buffer);
}

std::array<std::uint8_t, 16> LibraryMD5(const std::string& bytes) {
    std::array<std::uint8_t, 16> digest{};
    unsigned int len = 0;
    // The digest call fails where the OpenSSL set-up does not offer MD5; MD5DigestText turns the
    // exception into a log line and an empty text.
    if (!EVP_Digest(bytes.data(), bytes.size(), digest.data(), &len, EVP_md5(), nullptr) || len != 16) {
        throw ECipherError(OpenSslFailure("MD5 is not available"));
    }
    return digest;
}
