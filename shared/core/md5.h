#pragma once
// MD5 message digest (RFC 1321) through OpenSSL, and its hexadecimal form. MD5 gives the
// fingerprint of a project folder's file list; it is no protection of secrets.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

using MD5Digest = std::array<std::uint8_t, 16>;

struct evp_md_ctx_st;

struct MD5Context {
    struct Free {
        void operator()(evp_md_ctx_st* state) const;
    };
    std::unique_ptr<evp_md_ctx_st, Free> ctx;
};

// A failure of the digest library throws std::runtime_error with its reason.
void MD5Init(MD5Context& context);
void MD5Update(MD5Context& context, const void* data, std::size_t length);
// Writes the digest and wipes the context.
void MD5Final(MD5Digest& digest, MD5Context& context);

MD5Digest MD5OfBuffer(const void* data, std::size_t length);
MD5Digest MD5OfString(const std::string& text);
// 32 upper-case hexadecimal digits, byte 0 first.
std::string DigestToHex(const MD5Digest& digest);
