#pragma once
// PBKDF2 with HMAC-SHA-256 (RFC 8018), the key derivation of the project database.

#include <cstddef>
#include <string_view>

// Derives `keySize` bytes from the password and the salt with `iterations` rounds; false when
// the rounds are fewer than 1 or the cryptographic library fails. The result is exactly
// OpenSSL's PKCS5_PBKDF2_HMAC with SHA-256. That one pays the library's generic HMAC machinery
// for every round -- a reader's start spent some 50 ms of its 100,000 rounds there -- while here
// the hash states of the password's two HMAC pads are computed once and each round hashes from
// copies of them, about a third of the time.
bool DerivePbkdf2HmacSha256(std::string_view password, std::string_view salt, int iterations, unsigned char* key,
                            std::size_t keySize);
