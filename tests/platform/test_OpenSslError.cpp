#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/evp.h>

#include "platform/OpenSslError.h"

TEST(OpenSslError, TheMessageCarriesTheQueuedReasonsOnceAndInOrder) {
    ERR_clear_error();
    EXPECT_EQ(OpenSslErrorText(), "unknown reason");

    // A real failure: a cipher context asked to encrypt without a cipher.
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ASSERT_NE(ctx, nullptr);
    unsigned char out[32];
    int outLen = 0;
    const unsigned char in[16] = {};
    EXPECT_NE(EVP_EncryptUpdate(ctx, out, &outLen, in, sizeof in), 1);
    EVP_CIPHER_CTX_free(ctx);
    ERR_raise(ERR_LIB_EVP, EVP_R_INVALID_KEY_LENGTH);

    const std::string message = OpenSslFailure("AES failed");
    EXPECT_EQ(message.rfind("AES failed: error:", 0), 0u) << message;
    EXPECT_NE(message.find("invalid key length"), std::string::npos) << message;
    EXPECT_NE(message.find("; "), std::string::npos) << "both reasons, oldest first: " << message;
    EXPECT_LT(message.find("; "), message.find("invalid key length")) << message;
    // The queue is empty afterwards: the next failure does not carry this one's reason.
    EXPECT_EQ(OpenSslFailure("next"), "next: unknown reason");
}
