#pragma once
// The program's own reversible text forms (unit Zyfile):
// - the text scrambler (ScrambleText / UnscrambleText): short texts as upper-case letters and
//   digits with check digits, so that a damaged or foreign value reads as "*** errror ***";
// - base-62 numbers and the keyed base-62 time token (read by the log's special-debug mode);
// - the base-62 text form of bytes (BytesToText64 / TextToBytes64).
//
// Byte texts are std::string holding raw bytes. The scrambler's tables are built into the
// program and must never change: stored values are read back with them.
// Bad input is reported through ZyfileReportError (ids "#zyfile008", "#zyfile009") and the
// routine goes on, as documented per routine.

#include <array>
#include <cstdint>
#include <string>

#include "shared/core/ZyDateTime.h"

// ---- Scrambler ----

// Empty for an empty text; 2n + 4 characters for n bytes. Texts of at most 62 bytes
// (kMaxScrambleBytes): a longer text could never be read back, so it is refused with an error
// report ("#zyfile009") and an empty result.
constexpr std::size_t kMaxScrambleBytes = 62;
std::string ScrambleText(const std::string& text);
// Empty for an empty text; the plain text, or "*** errror ***" when the check digits do not
// match. Never throws.
std::string UnscrambleText(const std::string& text);

// Every byte as two upper-case hexadecimal digits.
std::string TextToHex(const std::string& text);
// Value of the hexadecimal digits (either case) read from the right; other characters are
// skipped without shifting. Wraps at 32 bits.
int HexToInt(const std::string& text);
// Every pair of characters through HexToInt becomes one byte; an odd last character is ignored.
std::string HexToText(const std::string& text);
std::string ReverseText(const std::string& text);

// Position (1-based) of a character after permuting a block of 1, 2, 4, 8, 16, 32 or 64
// characters. Another block size is reported ("#zyfile009" forward, "#zyfile008" inverse) and
// the position comes back unchanged.
int BlockPermutePosition(int blockSize, int position, bool inverse);
std::string PermuteBlock(const std::string& block, bool inverse);
// Permutes the text block by block (64, 32, ..., 1); scrambling reverses the result, unscrambling
// reverses the input. Texts of 128 characters or more are reported and cut to 127.
std::string TransposeText(const std::string& text, bool unscramble);

using TShiftTable = std::array<int, 7>;
// The built-in shift table of the scrambler.
const TShiftTable& ScrambleShiftTable();
// Shifts every base-36 digit by shifts[position mod 7] through the substitution alphabet.
std::string SubstituteText(const std::string& text, bool decode, const TShiftTable& shifts);
std::string SubstituteText(const std::string& text, bool decode);
// Weighted check value of the base-36 digits of the text, as `digitCount` lower-case digits.
std::string Base36CheckValue(const std::string& text, int digitCount);
// Two lower-case base-36 check digits of any text.
std::string TextCheckDigits(const std::string& text);

// ---- Base-62 numbers and the time token ----

// "0".."9" = 0..9, "a".."z" = 10..35, "A".."Z" = 36..61; -1 for any other character.
int Base62DigitValue(char c);
// The digit of 0..61; '0' for any other value.
char Base62DigitChar(int value);
// Digits, most significant first (at least one), cut to the last `width` digits or padded in
// front with "0" (width <= 0: no cutting or padding). A negative number is written as its
// unsigned 32-bit pattern, which Base62ToInt reads back.
std::string IntToBase62(std::int32_t value, int width);
std::string UIntToBase62(std::uint32_t value, int width);
// Value of the last (at most six) characters; empty text gives 0. Wraps at 32 bits.
std::int32_t Base62ToInt(const std::string& text);
// Value of the last (at most seven) characters, modulo 2^32.
std::uint32_t Base62ToUInt(const std::string& text);
// Keeps only base-62 digit characters.
std::string Base62Filter(const std::string& text);
// Adds / subtracts the key's digits, walking the key backwards. A key without any base-62 digit
// throws EDivByZero.
std::string Base62AddKey(const std::string& text, const std::string& key);
std::string Base62SubtractKey(const std::string& text, const std::string& key);
std::string InterleaveText(const std::string& a, const std::string& b);
std::string InterleaveSalt(const std::string& text, const std::string& salt);
// The payload characters of a text made by InterleaveSalt; empty when the length does not fit.
std::string ExtractInterleaved(const std::string& mixed, int payloadLength, int saltLength);
// 9 date digits mixed with `saltCount` random digits (cryptographic source), shifted by the key.
// A key without any base-62 digit throws EDivByZero.
std::string EncodeTimeToken(const std::string& key, int saltCount, TDateTime time);
// The time of a token; 0 on any failure (wrong length, invalid date, empty key).
TDateTime DecodeTimeToken(const std::string& token, const std::string& key, int saltCount);

// ---- Base-62 text form of bytes ----

// One length character ("r", "E", "F", "3" for a byte count of 0, 1, 2, 3 modulo 4), then six
// base-62 digits per group of four bytes. Empty input gives "r".
std::string BytesToText64(const std::string& bytes);
// The bytes back; empty for an empty text.
std::string TextToBytes64(const std::string& text);
// Little-endian value of at most four bytes; more throws std::runtime_error.
std::uint32_t BinStringToLong(const std::string& bytes);
// The low `count` bytes of the number, least significant first.
std::string LongToBinString(std::uint32_t value, int count);
