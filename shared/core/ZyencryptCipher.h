#pragma once
// The cipher pack under Zyencrypt: block ciphers from OpenSSL with the pack's own conventions.
//
// - Passphrase to key: a key text becomes a 16-byte cipher key as the first 16 bytes of the
//   SHA-256 digest of its bytes (CipherKeyFromText). Blowfish uses all 16 bytes; two-key triple
//   DES uses bytes 0-7 as K1 and K3 and bytes 8-15 as K2.
// - String form: the plain bytes in 8-byte blocks, each enciphered on its own (ECB); after the
//   last full block always one more block, zero-filled, holding the remaining 0 to 7 bytes at
//   its start and their count in its last byte; the cipher bytes written as standard Base64.
// - The pack's 32-bit generator (TCipherRandom): x := x * 134775813 + 1 modulo 2^32, each step
//   giving the new x. It only fills header words; it is no source of secrets.
//
// Failures throw ECipherError (damaged input, wrong key detected by the count byte, library
// failure). Every call works on its own cipher context, so the routines are thread-safe.

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

class ECipherError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TStringFormCipher { Blowfish, TripleDES };

using TCipherKey = std::array<std::uint8_t, 16>;

// The pack's passphrase digest (see above).
TCipherKey CipherKeyFromText(const std::string& keyText);

// Enciphers the bytes of plain in the string form; the result is the Base64 text.
std::string EncryptStringForm(TStringFormCipher cipher, const TCipherKey& key, const std::string& plain);
// Reverses EncryptStringForm. Throws ECipherError for text that is not Base64, cipher bytes that
// are empty or not whole blocks, or a count byte above 7 (typically a wrong key).
std::string DecryptStringForm(TStringFormCipher cipher, const TCipherKey& key, const std::string& base64);

// Standard Base64 (A-Z, a-z, 0-9, "+", "/", "=" padding, no line breaks).
std::string Base64Encode(const std::string& bytes);
// Strict: throws ECipherError for a length that is not a multiple of 4, a character outside the
// alphabet or misplaced padding.
std::string Base64Decode(const std::string& text);

// AES-128 in ECB, one 16-byte block at a time.
class TAesBlockCipher {
public:
    TAesBlockCipher(const std::array<std::uint8_t, 16>& key, bool encrypt);
    ~TAesBlockCipher();
    TAesBlockCipher(const TAesBlockCipher&) = delete;
    TAesBlockCipher& operator=(const TAesBlockCipher&) = delete;
    // in and out may be the same buffer.
    void Block(const std::uint8_t* in, std::uint8_t* out);

private:
    void* ctx_ = nullptr;  // EVP_CIPHER_CTX
};

// MD5 through the library (16 raw bytes). Throws ECipherError when the library fails.
std::array<std::uint8_t, 16> LibraryMD5(const std::string& bytes);

// The pack's 32-bit generator, started from a seed.
class TCipherRandom {
public:
    explicit TCipherRandom(std::uint32_t seed) : state_(seed) {}
    std::uint32_t Next() {
        state_ = state_ * 134775813u + 1u;
        return state_;
    }

private:
    std::uint32_t state_;
};
