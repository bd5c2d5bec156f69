/*
 * Computes MD5 digests through OpenSSL's EVP interface: Init creates a context, Update feeds it in
 * as many pieces as needed, Final writes the digest and frees the context. Update and Final start
 * a context themselves when there is none, so a finished one can be used again directly. A failing
 * OpenSSL step throws, so a digest that comes back normally is complete.
 */
#include "shared/core/md5.h"

#include <openssl/evp.h>

#include <stdexcept>

#include "platform/OpenSslError.h"

namespace {

[[noreturn]] void Fail(const char* what) { throw std::runtime_error(OpenSslFailure(what)); }

}  // namespace

void MD5Context::Free::operator()(evp_md_ctx_st* state) const { EVP_MD_CTX_free(state); }

void MD5Init(MD5Context& context) {
    // Replaces a context still in use, dropping the data it had taken.
    context.ctx.reset(EVP_MD_CTX_new());
    if (!context.ctx) Fail("MD5 context cannot be made");
    if (EVP_DigestInit_ex(context.ctx.get(), EVP_md5(), nullptr) != 1) Fail("MD5 cannot be started");
}

void MD5Update(MD5Context& context, const void* data, std::size_t length) {
    if (!context.ctx) MD5Init(context);
    // The length test lets empty input pass even with a null pointer.
    if (length && EVP_DigestUpdate(context.ctx.get(), data, length) != 1) Fail("MD5 cannot take the data");
}

void MD5Final(MD5Digest& digest, MD5Context& context) {
    if (!context.ctx) MD5Init(context);
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.ctx.get(), digest.data(), &length) != 1 || length != digest.size())
        Fail("MD5 cannot be finished");
    context.ctx.reset();  // freeing the context wipes it
}

MD5Digest MD5OfBuffer(const void* data, std::size_t length) {
    MD5Context context;
    MD5Init(context);
    MD5Update(context, data, length);
    MD5Digest digest{};
    MD5Final(digest, context);
    return digest;
}

MD5Digest MD5OfString(const std::string& text) { return MD5OfBuffer(text.data(), text.size()); }

std::string DigestToHex(const MD5Digest& digest) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(32);
    for (std::uint8_t b : digest) {
        // The high four bits come first: 0x3F gives 3F.
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}
