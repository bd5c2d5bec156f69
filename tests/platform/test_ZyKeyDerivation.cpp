// The project database's key derivation: PBKDF2 with HMAC-SHA-256, the same bytes as OpenSSL's
// own PBKDF2 for every length of password, salt and key and every number of rounds, and the
// published test vectors.

#include "platform/ZyKeyDerivation.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

namespace {

std::string Hex(const std::vector<unsigned char>& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (unsigned char b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

std::vector<unsigned char> Ours(const std::string& password, const std::string& salt, int rounds, std::size_t size) {
    std::vector<unsigned char> key(size, 0xAA);
    EXPECT_TRUE(DerivePbkdf2HmacSha256(password, salt, rounds, key.data(), key.size()));
    return key;
}

std::vector<unsigned char> OpenSsl(const std::string& password, const std::string& salt, int rounds, std::size_t size) {
    std::vector<unsigned char> key(size);
    EXPECT_EQ(PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                                reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                                rounds, EVP_sha256(), static_cast<int>(size), key.data()),
              1);
    return key;
}

}  // namespace

TEST(ZyKeyDerivation, PublishedVectors) {
    EXPECT_EQ(Hex(Ours("password", "salt", 1, 32)), "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
    EXPECT_EQ(Hex(Ours("password", "salt", 2, 32)), "ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43");
    EXPECT_EQ(Hex(Ours("password", "salt", 4096, 32)), "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a");
}

TEST(ZyKeyDerivation, TheSameBytesAsTheLibrarysOwn) {
    // Passwords around the hash's block of 64 bytes (longer ones are hashed first), salts around
    // it too, keys of part of a block, one block and several.
    for (std::size_t passwordSize : {0, 1, 31, 63, 64, 65, 128, 300}) {
        for (std::size_t saltSize : {0, 1, 41, 55, 56, 64, 119, 200}) {
            std::string password(passwordSize, '\0');
            std::string salt(saltSize, '\0');
            for (std::size_t i = 0; i < passwordSize; ++i) password[i] = static_cast<char>(i * 37 + 11);
            for (std::size_t i = 0; i < saltSize; ++i) salt[i] = static_cast<char>(i * 91 + 3);
            for (int rounds : {1, 2, 17}) {
                for (std::size_t size : {1, 31, 32, 33, 64, 100}) {
                    SCOPED_TRACE(std::to_string(passwordSize) + "/" + std::to_string(saltSize) + "/" +
                                 std::to_string(rounds) + "/" + std::to_string(size));
                    ASSERT_EQ(Hex(Ours(password, salt, rounds, size)), Hex(OpenSsl(password, salt, rounds, size)));
                }
            }
        }
    }
    // As the project database uses it.
    const std::string salt = "Corvantis project database key, version 1";
    EXPECT_EQ(Hex(Ours("a project's password", salt, 100000, 32)), Hex(OpenSsl("a project's password", salt, 100000, 32)));
}

TEST(ZyKeyDerivation, NoRoundsIsRefusedAndNothingToDeriveIsDone) {
    unsigned char key[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_FALSE(DerivePbkdf2HmacSha256("password", "salt", 0, key, sizeof key));
    EXPECT_FALSE(DerivePbkdf2HmacSha256("password", "salt", -5, key, sizeof key));
    EXPECT_FALSE(DerivePbkdf2HmacSha256("password", "salt", 1, nullptr, 8));
    EXPECT_TRUE(DerivePbkdf2HmacSha256("password", "salt", 1, nullptr, 0));
}
