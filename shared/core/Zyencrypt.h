#pragma once
// Text and byte encryption of the helper services (unit Zyencrypt).
//
// - Blowfish and two-key triple DES over texts: the cipher pack's string form (ZyencryptCipher.h)
//   whose Base64 text is stored in the program's base-62 text form (BytesToText64). These are the
//   forms of the hidden strings (ZyHidden.h).
// - AES-128 over bytes in a simple block layout: a 16-byte enciphered header (filler word, the
//   plain length as unsigned 32-bit little-endian, two filler words), then the plain bytes in
//   16-byte blocks, each enciphered on its own; the key is the MD5 digest of the key text.
// - MD5 of a text through the cipher library.
//
// Decryption of texts never throws: a failure is logged ("Error dec b" / "Error dec d") and
// gives an empty text, so callers that need a value treat an empty result as failure.
// Encryption and the AES routines throw to the caller. All routines are thread-safe.

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

std::string EncryptTextBlowfish(const std::string& text, const std::string& keyText);
// Empty result for an empty text (nothing logged) and on any failure (logged "Error dec b").
std::string DecryptTextBlowfish(const std::string& text, const std::string& keyText);
std::string EncryptText3DES(const std::string& text, const std::string& keyText);
// Empty result on any failure, an empty text included (logged "Error dec d").
std::string DecryptText3DES(const std::string& text, const std::string& keyText);

// Replaces bytes by their AES block layout: 16 + 16 * ceil(n / 16) bytes for n plain bytes.
// Throws std::length_error for inputs of 4 GiB or more.
void AesEncryptBytes(std::vector<std::uint8_t>& bytes, const std::string& keyText);
// Replaces an AES block layout by its plain bytes. Throws std::runtime_error ("Stream read
// error") when the bytes are shorter than the header or than the length in the header requires;
// that check comes before anything is allocated.
void AesDecryptBytes(std::vector<std::uint8_t>& bytes, const std::string& keyText);
// The AES block layout of the text's bytes, as raw bytes (not text-encoded).
std::string AesEncryptText(const std::string& text, const std::string& keyText);
// Reads a block layout from input's current position and writes the plain bytes to output from
// its start. Throws std::runtime_error ("Stream read error") when the input is too short; for a
// seekable input that is checked before anything is written.
void AesDecryptStream(std::istream& input, std::ostream& output, const std::string& keyText);

// MD5 of the text's bytes through the cipher library, as a text of the 16 raw digest bytes.
// Empty on failure (logged "MD5 generation error: " and the reason).
std::string MD5DigestText(const std::string& text);
