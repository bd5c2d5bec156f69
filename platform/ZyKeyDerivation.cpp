/*
 * Derives key bytes from a password and a salt with PBKDF2 over HMAC-SHA-256.
 * DerivePbkdf2HmacSha256 checks the arguments and wipes the output on failure; Derive does the
 * work, in one of two forms chosen when compiling. The first hashes the two padded key blocks once
 * and starts each HMAC from copies of those states, and the second hands everything to the
 * library.
 */
#include "platform/ZyKeyDerivation.h"

// The hash's own interface (declared deprecated by OpenSSL 3 in favour of the generic one, whose
// per-call cost is what this unit avoids); where a build of the library lacks it, the library's
// PBKDF2 is used.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

#if !defined(OPENSSL_NO_DEPRECATED_3_0)

constexpr std::size_t kBlock = SHA256_CBLOCK;          // 64
constexpr std::size_t kDigest = SHA256_DIGEST_LENGTH;  // 32

// Wipes what it holds about the password when it goes.
struct TSecrets {
    unsigned char pad[kBlock] = {};
    SHA256_CTX inner{};
    SHA256_CTX outer{};
    SHA256_CTX work{};
    unsigned char u[kDigest] = {};
    unsigned char t[kDigest] = {};
    ~TSecrets() {
        OPENSSL_cleanse(pad, sizeof pad);
        // These states are enough to compute HMACs under the password without knowing it, so they
        // are wiped like the password itself.
        OPENSSL_cleanse(&inner, sizeof inner);
        OPENSSL_cleanse(&outer, sizeof outer);
        OPENSSL_cleanse(&work, sizeof work);
        OPENSSL_cleanse(u, sizeof u);
        OPENSSL_cleanse(t, sizeof t);
    }
};

bool Derive(std::string_view password, std::string_view salt, int iterations, unsigned char* key, std::size_t keySize) {
    TSecrets s;
    // The HMAC key: the password, hashed first when it is longer than a block.
    unsigned char hmacKey[kBlock] = {};
    if (password.size() > kBlock) {
        SHA256(reinterpret_cast<const unsigned char*>(password.data()), password.size(), hmacKey);
    } else {
        // The rest of the block stays zero, as HMAC pads a short key. A password of 64 bytes is
        // copied whole; one of 65 is replaced by its 32-byte hash.
        std::memcpy(hmacKey, password.data(), password.size());
    }
    for (std::size_t i = 0; i < kBlock; ++i) s.pad[i] = hmacKey[i] ^ 0x36;
    bool ok = SHA256_Init(&s.inner) == 1 && SHA256_Update(&s.inner, s.pad, kBlock) == 1;
    for (std::size_t i = 0; i < kBlock; ++i) s.pad[i] = hmacKey[i] ^ 0x5c;
    ok = ok && SHA256_Init(&s.outer) == 1 && SHA256_Update(&s.outer, s.pad, kBlock) == 1;
    // Comes before the check of `ok`, so that a failure leaves no copy behind either.
    OPENSSL_cleanse(hmacKey, sizeof hmacKey);
    if (!ok) return false;

    // HMAC(password, data) from the two prepared states.
    const auto hmac = [&s](const unsigned char* data, std::size_t size, const unsigned char* more, std::size_t moreSize) {
        s.work = s.inner;
        // `data` may be s.u itself: it is fully taken in here before SHA256_Final overwrites it
        // with the result.
        bool done = SHA256_Update(&s.work, data, size) == 1 && (moreSize == 0 || SHA256_Update(&s.work, more, moreSize) == 1) &&
                    SHA256_Final(s.u, &s.work) == 1;
        s.work = s.outer;
        return done && SHA256_Update(&s.work, s.u, kDigest) == 1 && SHA256_Final(s.u, &s.work) == 1;
    };

    std::uint32_t blockIndex = 1;
    for (std::size_t done = 0; done < keySize; done += kDigest, ++blockIndex) {
        // The block number follows the salt as four bytes, highest first, counting from 1: the
        // first block appends 0, 0, 0, 1.
        const unsigned char index[4] = {static_cast<unsigned char>(blockIndex >> 24), static_cast<unsigned char>(blockIndex >> 16),
                                        static_cast<unsigned char>(blockIndex >> 8), static_cast<unsigned char>(blockIndex)};
        if (!hmac(reinterpret_cast<const unsigned char*>(salt.data()), salt.size(), index, sizeof index)) return false;
        std::memcpy(s.t, s.u, kDigest);
        // Starts at 1 because the HMAC over the salt was the first iteration; with `iterations` 1
        // the loop does not run.
        for (int round = 1; round < iterations; ++round) {
            if (!hmac(s.u, kDigest, nullptr, 0)) return false;
            for (std::size_t i = 0; i < kDigest; ++i) s.t[i] ^= s.u[i];
        }
        // The last block may be cut: for 40 bytes the first pass copies 32 and the second 8.
        std::memcpy(key + done, s.t, std::min(kDigest, keySize - done));
    }
    return true;
}

#else

bool Derive(std::string_view password, std::string_view salt, int iterations, unsigned char* key, std::size_t keySize) {
    return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                             reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                             iterations, EVP_sha256(), static_cast<int>(keySize), key) == 1;
}

#endif

}  // namespace

bool DerivePbkdf2HmacSha256(std::string_view password, std::string_view salt, int iterations, unsigned char* key,
                            std::size_t keySize) {
    if (iterations < 1 || (keySize > 0 && key == nullptr)) return false;
    if (keySize == 0) return true;
    if (!Derive(password, salt, iterations, key, keySize)) {
        // Blocks finished before the failure are already in `key`, so the whole buffer is wiped
        // and no partial key remains.
        OPENSSL_cleanse(key, keySize);
        return false;
    }
    return true;
}
