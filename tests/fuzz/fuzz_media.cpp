// The media container reader (yarvcrypt) on arbitrary files: the header fields every caller reads
// without a key, the media check, and a decryption under a fixed key.

#include "tests/fuzz/FuzzSupport.h"
#include "platform/yarvcrypt/yarvcrypt.h"

namespace {

// The key of the seed containers (tests/fuzz/make_corpus.py).
constexpr const char* kKey = "corvantis-fuzz";
// The key derivation runs as many rounds as the header asks for; inputs that ask for more than
// this are only read, not decrypted, so that one input stays a matter of milliseconds.
constexpr uint32_t kMaxDecryptIterations = 1000;

uint32_t HeaderIterations(const uint8_t* data, size_t size) {
    if (size < 20) return 0;
    return uint32_t{data[16]} | uint32_t{data[17]} << 8 | uint32_t{data[18]} << 16 | uint32_t{data[19]} << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::filesystem::path source = fuzzsupport::PrivateFolder() / "medium.yarv";
    static const std::filesystem::path target = fuzzsupport::PrivateFolder() / "plain.bin";
    fuzzsupport::WriteFile(source, data, size);

    CheckMediaA(source.c_str());
    int allowRestore = -1;
    int protection = 0;
    const int flags = GetMediaFlags(source.c_str(), &allowRestore, &protection);
    if (flags == YARVCRYPT_OK && allowRestore != 0 && allowRestore != 1) fuzzsupport::Fail("restore flag not 0 or 1");
    for (int field : {YARVCRYPT_TEXT_OEM, YARVCRYPT_TEXT_CODEC_NAME, YARVCRYPT_TEXT_CODEC_LINK}) {
        char small[8];
        unsigned length = 0;
        const int r = GetMediaTextA(source.c_str(), field, small, sizeof small, &length);
        if (r == YARVCRYPT_OK && (length >= sizeof small || small[length] != '\0'))
            fuzzsupport::Fail("text not terminated inside the buffer");
        if (r == YARVCRYPT_E_ARGUMENT) {
            std::string big(length + 1, '\x55');
            if (GetMediaTextA(source.c_str(), field, big.data(), static_cast<unsigned>(big.size()), &length) !=
                    YARVCRYPT_OK ||
                big[length] != '\0')
                fuzzsupport::Fail("text not read into a buffer of the size given");
        }
    }
    if (HeaderIterations(data, size) <= kMaxDecryptIterations) {
        std::error_code ec;
        std::filesystem::remove(target, ec);
        const int r = DecryptMediaFileA(source.c_str(), target.c_str(), kKey);
        // Nothing unauthenticated is ever put in place.
        if (r != YARVCRYPT_OK && std::filesystem::exists(target)) fuzzsupport::Fail("a failed decryption left a file");
    }
    return 0;
}
