// Benchmark of the media-encryption library against OpenSSL doing the same work, alternating the
// two round by round, each as a process of its own:
//   ours        EncryptMediaFileA (PBKDF2-HMAC-SHA256 with 600000 iterations, AES-256-GCM in
//               chunks of 1 MiB, each with its tag), run by this program as a child process
//   reference   the same key derivation and the same mode, chunk size and tags written straight
//               on OpenSSL's EVP interface with plain reads and writes (this program again,
//               "--reference"), so both sides do equal work
//   openssl enc -aes-256-ctr with the same key derivation, for scale (no authentication tags:
//               less work)
// Every output is decrypted afterwards and compared with the medium byte for byte. Prints the
// medians, MB/s, the ratio and the fixed cost of the key derivation alone.
//
// Usage: bench_video_encryption [rounds] [megabytes]      (defaults: 3 rounds, 500 MB)
// Goal: yarvcrypt at least 0.8 times the speed of the reference.

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "platform/yarvcrypt/yarvcrypt.h"

namespace {

using namespace bench;

constexpr int kIterations = 600000;  // the library's count
constexpr std::size_t kChunk = 1u << 20;
constexpr std::size_t kTag = 16;
constexpr const char* kKey = "benchmark video key";

bool SameFiles(const fs::path& a, const fs::path& b) {
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    std::vector<char> ba(kChunk), bb(kChunk);
    while (fa && fb) {
        fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
        fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
        if (fa.gcount() != fb.gcount() || std::memcmp(ba.data(), bb.data(), static_cast<std::size_t>(fa.gcount())) != 0)
            return false;
    }
    return fa.eof() && fb.eof();
}

// The reference: salt (16) and nonce prefix (8) in front, then per chunk the ciphertext and its
// tag; IV = nonce prefix + chunk number. decrypt: the other way, every tag checked.
int Reference(bool decrypt, const char* from, const char* to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    if (!in || !out) return 2;
    unsigned char salt[16] = {}, nonce[8] = {};
    if (decrypt) {
        in.read(reinterpret_cast<char*>(salt), sizeof salt);
        in.read(reinterpret_cast<char*>(nonce), sizeof nonce);
    } else {
        for (std::size_t i = 0; i < sizeof salt; ++i) salt[i] = static_cast<unsigned char>(i * 7 + 1);
        for (std::size_t i = 0; i < sizeof nonce; ++i) nonce[i] = static_cast<unsigned char>(i * 13 + 5);
        out.write(reinterpret_cast<char*>(salt), sizeof salt);
        out.write(reinterpret_cast<char*>(nonce), sizeof nonce);
    }
    unsigned char key[32];
    if (PKCS5_PBKDF2_HMAC(kKey, static_cast<int>(std::strlen(kKey)), salt, sizeof salt, kIterations, EVP_sha256(),
                          sizeof key, key) != 1)
        return 3;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    std::vector<unsigned char> buffer(kChunk + kTag), result(kChunk + kTag);
    const std::size_t record = decrypt ? kChunk + kTag : kChunk;
    for (std::uint32_t index = 0;; ++index) {
        in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(record));
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got == 0 && index > 0) break;
        unsigned char iv[12];
        std::memcpy(iv, nonce, 8);
        for (int i = 0; i < 4; ++i) iv[8 + i] = static_cast<unsigned char>(index >> (24 - 8 * i));
        int n = 0, final = 0;
        if (decrypt) {
            if (got < kTag) return 4;
            const std::size_t size = got - kTag;
            if (EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, iv) != 1 ||
                EVP_DecryptUpdate(ctx, result.data(), &n, buffer.data(), static_cast<int>(size)) != 1 ||
                EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTag, buffer.data() + size) != 1 ||
                EVP_DecryptFinal_ex(ctx, result.data() + n, &final) != 1)
                return 5;
            out.write(reinterpret_cast<char*>(result.data()), n + final);
        } else {
            if (EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, iv) != 1 ||
                EVP_EncryptUpdate(ctx, result.data(), &n, buffer.data(), static_cast<int>(got)) != 1 ||
                EVP_EncryptFinal_ex(ctx, result.data() + n, &final) != 1 ||
                EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTag, result.data() + n + final) != 1)
                return 5;
            out.write(reinterpret_cast<char*>(result.data()), n + final + static_cast<int>(kTag));
        }
        if (got < record) break;
    }
    EVP_CIPHER_CTX_free(ctx);
    out.close();
    return out ? 0 : 6;
}

int Ours(bool decrypt, const char* from, const char* to) {
    if (InitCheckMedia() != YARVCRYPT_OK) return 2;
    return decrypt ? DecryptMediaFileA(from, to, kKey) : EncryptMediaFileA(from, to, kKey, 1, 0);
}

// Reads the file once so that every side starts from the page cache.
void Warm(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> buffer(8u << 20);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && (std::strcmp(argv[1], "--ours") == 0 || std::strcmp(argv[1], "--reference") == 0)) {
        const bool decrypt = std::strcmp(argv[2], "decrypt") == 0;
        return std::strcmp(argv[1], "--ours") == 0 ? Ours(decrypt, argv[3], argv[4]) : Reference(decrypt, argv[3], argv[4]);
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const size_t megabytes = argc > 2 ? static_cast<size_t>(std::max(1, std::atoi(argv[2]))) : 500;
    const double mb = static_cast<double>(megabytes);
    const std::string self = fs::canonical("/proc/self/exe").string();

    TempFolder temp("bench-video");
    const fs::path source = temp.path / "video.mp4";
    const fs::path encrypted = temp.path / "video.encrypted";
    const fs::path decrypted = temp.path / "video.decrypted";
    const fs::path empty = temp.path / "empty.mp4";
    WriteRandom(source, megabytes << 20, 20240501);
    std::ofstream(empty, std::ios::binary).flush();

    const std::vector<std::string> env = {std::string("BENCH_VIDEO_KEY=") + kKey};
    const auto openssl = [&](bool decrypt, const fs::path& from, const fs::path& to) {
        std::vector<std::string> command = {"openssl", "enc", "-aes-256-ctr", "-pbkdf2", "-iter", std::to_string(kIterations),
                                            "-md", "sha256", "-pass", "env:BENCH_VIDEO_KEY", "-in", from.string(),
                                            "-out", to.string()};
        if (decrypt) command.insert(command.begin() + 2, "-d");
        return command;
    };
    struct Side {
        const char* name;
        std::vector<double> times;
        bool checked = true;
    };
    Side ours{"yarvcrypt EncryptMediaFileA (AES-256-GCM)", {}};
    Side reference{"OpenSSL EVP, same KDF, mode and chunks", {}};
    Side enc{"openssl enc -aes-256-ctr (no tags)", {}};
    std::vector<double> kdf;
    bool failed = false;
    const auto run = [&](Side& side, const std::vector<std::string>& encryptArgs, const std::vector<std::string>& decryptArgs,
                         const std::vector<std::string>& extraEnv) {
        fs::remove(encrypted);
        fs::remove(decrypted);
        Warm(source);
        const ProcessFigures f = RunMeasured(encryptArgs, RunOptions().WithEnv(extraEnv).ShowErrors());
        if (f.exitCode != 0) {
            std::fprintf(stderr, "%s failed with %d\n", side.name, f.exitCode);
            failed = true;
            return;
        }
        side.times.push_back(f.seconds);
        const bool decryptedOk = Run(decryptArgs, RunOptions().WithEnv(extraEnv).ShowErrors()) == 0;
        side.checked = side.checked && decryptedOk && SameFiles(source, decrypted);
    };
    for (int round = 0; round < rounds && !failed; ++round) {
        const auto oursRun = [&] {
            run(ours, {self, "--ours", "encrypt", source.string(), encrypted.string()},
                {self, "--ours", "decrypt", encrypted.string(), decrypted.string()}, {});
        };
        const auto referenceRun = [&] {
            run(reference, {self, "--reference", "encrypt", source.string(), encrypted.string()},
                {self, "--reference", "decrypt", encrypted.string(), decrypted.string()}, {});
        };
        if (round % 2 == 0) {
            oursRun();
            referenceRun();
        } else {
            referenceRun();
            oursRun();
        }
        run(enc, openssl(false, source, encrypted), openssl(true, encrypted, decrypted), env);
        kdf.push_back(RunMeasured({self, "--ours", "encrypt", empty.string(), (temp.path / "empty.enc").string()}).seconds);
    }
    if (failed) return 1;

    std::printf("medium: %zu MB, %d rounds alternating (medians, whole processes), key derivation PBKDF2-SHA256 x %d "
                "on every side\n",
                megabytes, rounds, kIterations);
    for (const Side* side : {&ours, &reference, &enc})
        std::printf("%-44s %8.3f s  %8.1f MB/s  decrypted and compared: %s\n", side->name, Median(side->times),
                    mb / Median(side->times), side->checked ? "equal" : "DIFFERS");
    std::printf("speed ratio yarvcrypt / reference (equal work): %.2f  (goal >= 0.80)\n",
                Median(reference.times) / Median(ours.times));
    std::printf("key derivation and start alone (empty medium):  %.3f s\n", Median(kdf));
    return ours.checked && reference.checked && enc.checked ? 0 : 1;
}
