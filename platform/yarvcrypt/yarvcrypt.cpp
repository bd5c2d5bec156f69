// yarvcrypt: media recognition and the encrypted media container (format in yarvcrypt.h).
//
// Media move through in chunks between two buffers (one read ahead, to know which chunk is the
// last); nothing holds a whole medium in memory. Output goes to a temporary file beside the
// target that is renamed into place only when complete.

#include "platform/yarvcrypt/yarvcrypt.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileOutput.h"
#include "platform/LittleEndian.h"

namespace {

// A list of characters without a terminating zero, so sizeof kMagic is exactly the 8 bytes that
// are written and compared.
constexpr unsigned char kMagic[8] = {'Y', 'A', 'R', 'V', 'M', 'D', 'I', 'A'};
constexpr std::uint16_t kFormatVersion = 1;
constexpr std::uint8_t kCipherAes256Gcm = 1;
constexpr std::uint8_t kKdfPbkdf2Sha256 = 1;
// Key stretching for key texts that people choose; paid once per file.
constexpr std::uint32_t kIterations = 600000;
constexpr std::uint32_t kChunkSize = 1u << 20;
// The header's work factors are read before anything is authenticated, so a reader accepts no
// more than this writer uses: a crafted file must not buy minutes of key derivation or
// hundreds of MiB of buffers.
constexpr std::uint32_t kMaxIterations = kIterations;
constexpr std::uint32_t kMinChunkSize = 4096;
constexpr std::uint32_t kMaxChunkSize = kChunkSize;
// Everything before the first text length. The salt at offset 32 and the nonce prefix at 48 lie
// inside it, so their places do not depend on the texts.
constexpr std::size_t kFixedHeaderSize = 56;
constexpr std::size_t kSaltSize = 16;
constexpr std::size_t kNoncePrefixSize = 7;
constexpr std::size_t kIvSize = 12;
constexpr std::size_t kTagSize = 16;
constexpr std::size_t kKeySize = 32;
// 56 + 3 * (2 + 32767) = 98363 bytes. ReadHeader refuses a larger size field, which bounds the
// buffer it allocates for the header.
constexpr std::size_t kMaxHeaderSize = kFixedHeaderSize + 3 * (2 + YARVCRYPT_MAX_TEXT);

struct MediaOptions {
    std::string oemText;
    std::string codecName;
    std::string codecLink;
    bool allowRestore = false;
    std::int32_t contentProtection = 0;
};

// Guards both g_options and g_cipher. It is held for short accesses and the cipher fetch, not
// during file work, so a long encryption does not block the setters.
std::mutex g_mutex;
MediaOptions g_options;
EVP_CIPHER* g_cipher = nullptr;  // fetched once, kept for the life of the process

int Start() {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Fetching under the lock keeps two threads from both fetching and losing one result. A failed
    // fetch leaves the pointer null, so the next call tries again.
    if (!g_cipher) g_cipher = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
    return g_cipher ? YARVCRYPT_OK : YARVCRYPT_E_CRYPTO;
}

const EVP_CIPHER* Cipher() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_cipher;
}

// Building a std::string from a null pointer is undefined, so null becomes the empty text here.
std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

// --- small RAII holders ----------------------------------------------------------------------

class SecretKey {
public:
    // A plain memset on an object about to die may be optimized away; OPENSSL_cleanse is not.
    // Being in the destructor, it also runs on the early error returns.
    ~SecretKey() { OPENSSL_cleanse(bytes, sizeof bytes); }
    unsigned char bytes[kKeySize] = {};
};

// The allocation can fail and leave ctx null, so users test it before the first call. Copying is
// disabled because two holders would free the same context.
struct CipherContext {
    CipherContext() : ctx(EVP_CIPHER_CTX_new()) {}
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }  // also wipes the key schedule
    CipherContext(const CipherContext&) = delete;
    CipherContext& operator=(const CipherContext&) = delete;
    EVP_CIPHER_CTX* ctx = nullptr;
};

// The temporary file beside the target; removed unless Commit put it in place.
class TemporaryTarget {
public:
    // Only remembers the name; nothing appears on disk before Create.
    explicit TemporaryTarget(const std::string& target) : target_(target) {}
    ~TemporaryTarget() {
        file_.Close();
        // An empty path_ means Create made no file, and after a successful Commit the temporary
        // name is gone, so there is nothing to remove in either case.
        if (!path_.empty() && !committed_) ::unlink(path_.c_str());
    }
    TemporaryTarget(const TemporaryTarget&) = delete;
    TemporaryTarget& operator=(const TemporaryTarget&) = delete;

    // Places the file in the target's own folder, because rename cannot move a file between file
    // systems. For "/a/clip.mp4" the name is "/a/.clip.mp4.", 12 hex digits and ".tmp". A target
    // ending in a slash has no file name and is refused.
    bool Create() {
        const std::size_t slash = target_.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
        std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
        if (name.empty()) return false;
        // At most 1 + 200 + 1 + 12 + 4 = 218 bytes result, below the usual limit of 255.
        if (name.size() > 200) name.resize(200);  // keeps the temporary name within NAME_MAX
        for (int attempt = 0; attempt < 8; ++attempt) {
            unsigned char random[6];
            if (RAND_bytes(random, sizeof random) != 1) return false;
            char hex[sizeof random * 2 + 1];
            // Writes two digits and a zero per byte; the next pair overwrites that zero, and the
            // last one ends the string.
            for (std::size_t i = 0; i < sizeof random; ++i) std::snprintf(hex + 2 * i, 3, "%02x", random[i]);
            const std::string candidate = folder + "." + name + "." + hex + ".tmp";
            // O_EXCL makes open fail if the name is already taken, so another file is never opened
            // or truncated here. The mode 0666 is narrowed by the process umask.
            const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                path_ = candidate;
                file_ = TFileDescriptor(fd);
                return true;
            }
            // Only a name collision is worth another random name; a missing folder or lacking
            // permission would fail again the same way.
            if (errno != EEXIST) return false;
        }
        return false;
    }
    int fd() const { return file_.Get(); }

    // Closes the file and renames it to the target (replacing it or not).
    int Commit(bool replace) {
        // Closing comes first because some file systems report a failed write only at close; such
        // a file must not reach the target name.
        if (!file_.Close()) return YARVCRYPT_E_TARGET;
        if (replace) {
            if (::rename(path_.c_str(), target_.c_str()) != 0) return YARVCRYPT_E_TARGET;
        } else if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) != 0) {
            if (errno == EEXIST) return YARVCRYPT_E_TARGET_EXISTS;
            // These two codes mean that the kernel or the file system lacks the flag; other errors
            // are final. In the fallback both names refer to the same file until the temporary one
            // is unlinked.
            if (errno != EINVAL && errno != ENOSYS) return YARVCRYPT_E_TARGET;
            // A file system without the no-replace rename: a hard link refuses an existing name too.
            if (::link(path_.c_str(), target_.c_str()) != 0)
                return errno == EEXIST ? YARVCRYPT_E_TARGET_EXISTS : YARVCRYPT_E_TARGET;
            ::unlink(path_.c_str());
        }
        // Set after the file is in place, so on the failed returns above the destructor still
        // removes the temporary file.
        committed_ = true;
        return YARVCRYPT_OK;
    }

private:
    std::string target_;
    std::string path_;
    TFileDescriptor file_;
    bool committed_ = false;
};

// Reads until the buffer is full or the file ends; -1 on a read error.
long long ReadFull(int fd, unsigned char* buffer, std::size_t size) {
    // read may deliver fewer bytes than asked for, so the loop goes on until the buffer is full. A
    // short result therefore means end of file, and the chunk loops rely on that to find the last
    // chunk.
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, buffer + done, size - done);
        if (n < 0) {
            // A signal interrupted the call before it read anything, so the same read is repeated.
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long long>(done);
}

// salt and noncePrefix point into bytes. They are set once bytes has its final size, and bytes
// must not grow afterwards; a copied Header would still point into the original's storage.
struct Header {
    std::vector<unsigned char> bytes;  // the whole header: the data every chunk authenticates
    std::uint32_t iterations = 0;
    std::uint32_t chunkSize = 0;
    bool allowRestore = false;
    std::int32_t contentProtection = 0;
    const unsigned char* salt = nullptr;
    const unsigned char* noncePrefix = nullptr;
    std::string oemText;
    std::string codecName;
    std::string codecLink;
};

void PutText(std::vector<unsigned char>& out, const std::string& text) {
    // The length fits 16 bits because SetText refuses texts above 32767 bytes.
    Put16(out, static_cast<std::uint16_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// Builds a new header with fresh salt and nonce prefix.
int BuildHeader(const MediaOptions& options, Header& header) {
    std::vector<unsigned char>& h = header.bytes;
    h.assign(kMagic, kMagic + sizeof kMagic);
    Put16(h, kFormatVersion);
    h.push_back(kCipherAes256Gcm);
    h.push_back(kKdfPbkdf2Sha256);
    // The total is needed before the texts are appended, since it is stored at offset 12. The 6
    // stands for three two-byte lengths: texts of 3, 4 and 0 bytes give 56 + 6 + 7 = 69.
    const std::size_t size = kFixedHeaderSize + 6 + options.oemText.size() + options.codecName.size() +
                             options.codecLink.size();
    Put32(h, static_cast<std::uint32_t>(size));
    Put32(h, kIterations);
    Put32(h, kChunkSize);
    h.push_back(options.allowRestore ? 1 : 0);
    // Three zero bytes after the flags at offset 24 bring the next field to offset 28.
    h.insert(h.end(), 3, 0);
    Put32(h, static_cast<std::uint32_t>(options.contentProtection));
    // One draw fills both fields: 16 bytes of salt, then 7 of nonce prefix. A fresh salt gives
    // each file its own key even when the key text is the same, which keeps chunk IVs from being
    // reused under one key.
    unsigned char random[kSaltSize + kNoncePrefixSize];
    if (RAND_bytes(random, sizeof random) != 1) return YARVCRYPT_E_CRYPTO;
    h.insert(h.end(), random, random + sizeof random);
    // The reserved byte at offset 55, which completes the fixed part of 56 bytes.
    h.push_back(0);
    PutText(h, options.oemText);
    PutText(h, options.codecName);
    PutText(h, options.codecLink);
    // Confirms that the fields written add up to the size stored in the header; ReadHeader refuses
    // a header where they differ.
    if (h.size() != size) return YARVCRYPT_E_ARGUMENT;
    header.iterations = kIterations;
    header.chunkSize = kChunkSize;
    // Taken after the last insert, because a growing vector may move its storage and leave earlier
    // pointers dangling.
    header.salt = h.data() + 32;
    header.noncePrefix = h.data() + 48;
    return YARVCRYPT_OK;
}

// Reads and checks the header at the start of the file; the file position ends at the payload.
int ReadHeader(int fd, Header& header) {
    std::vector<unsigned char>& h = header.bytes;
    h.assign(kFixedHeaderSize, 0);
    const long long n = ReadFull(fd, h.data(), kFixedHeaderSize);
    if (n < 0) return YARVCRYPT_E_SOURCE;
    // A file shorter than the fixed part was readable but is no container, so it gives a format
    // error and not a source error.
    if (static_cast<std::size_t>(n) < kFixedHeaderSize || std::memcmp(h.data(), kMagic, sizeof kMagic) != 0)
        return YARVCRYPT_E_FORMAT;
    if (GetLe16(h.data() + 8) != kFormatVersion || h[10] != kCipherAes256Gcm || h[11] != kKdfPbkdf2Sha256)
        return YARVCRYPT_E_FORMAT;
    const std::uint32_t size = GetLe32(h.data() + 12);
    header.iterations = GetLe32(h.data() + 16);
    header.chunkSize = GetLe32(h.data() + 20);
    // All bounds are checked before the resize below and before the callers derive a key or
    // allocate chunk buffers. The smallest header is 62 bytes, with three empty texts. An unknown
    // flag bit is refused and not ignored.
    if (size < kFixedHeaderSize + 6 || size > kMaxHeaderSize || header.iterations == 0 ||
        header.iterations > kMaxIterations || header.chunkSize < kMinChunkSize || header.chunkSize > kMaxChunkSize ||
        (h[24] & ~1u) != 0)
        return YARVCRYPT_E_FORMAT;
    header.allowRestore = (h[24] & 1u) != 0;
    // The cast undoes the one in BuildHeader, so negative values survive: -1 is stored as FF FF FF
    // FF and read back as -1.
    header.contentProtection = static_cast<std::int32_t>(GetLe32(h.data() + 28));
    // Keeps the 56 bytes already read and makes room for the texts; the storage may move, so the
    // pointers are set at the end.
    h.resize(size);
    const long long rest = ReadFull(fd, h.data() + kFixedHeaderSize, size - kFixedHeaderSize);
    if (rest < 0) return YARVCRYPT_E_SOURCE;
    if (static_cast<std::size_t>(rest) != size - kFixedHeaderSize) return YARVCRYPT_E_FORMAT;
    // Walks the three length-prefixed texts. With lengths 3, 4 and 0 in a header of 69 bytes, pos
    // goes 56, 61, 67, 69.
    std::size_t pos = kFixedHeaderSize;
    std::string* texts[] = {&header.oemText, &header.codecName, &header.codecLink};
    for (std::string* text : texts) {
        if (pos + 2 > size) return YARVCRYPT_E_FORMAT;
        const std::size_t length = GetLe16(h.data() + pos);
        pos += 2;
        // Checked before the copy, so a length that runs past the header cannot read beyond the
        // buffer.
        if (length > YARVCRYPT_MAX_TEXT || pos + length > size) return YARVCRYPT_E_FORMAT;
        text->assign(reinterpret_cast<const char*>(h.data() + pos), length);
        pos += length;
    }
    // Leftover bytes after the third text are refused, so the size field and the texts must agree
    // exactly.
    if (pos != size) return YARVCRYPT_E_FORMAT;
    header.salt = h.data() + 32;
    header.noncePrefix = h.data() + 48;
    return YARVCRYPT_OK;
}

// Deliberately slow, so the callers run it after the cheaper checks. The casts to int hold for the
// iterations, which are at most 600000 from both BuildHeader and ReadHeader.
int DeriveKey(const char* keyText, const Header& header, SecretKey& key) {
    if (PKCS5_PBKDF2_HMAC(keyText, static_cast<int>(std::strlen(keyText)), header.salt, kSaltSize,
                          static_cast<int>(header.iterations), EVP_sha256(), kKeySize, key.bytes) != 1)
        return YARVCRYPT_E_CRYPTO;
    return YARVCRYPT_OK;
}

// Writer and reader must build identical IVs, or the tag check fails. Chunk 258 that is not the
// last gets 00 00 01 02 00 after the prefix.
void ChunkIv(const Header& header, std::uint32_t index, bool last, unsigned char iv[kIvSize]) {
    std::memcpy(iv, header.noncePrefix, kNoncePrefixSize);
    iv[7] = static_cast<unsigned char>(index >> 24);
    iv[8] = static_cast<unsigned char>(index >> 16);
    iv[9] = static_cast<unsigned char>(index >> 8);
    iv[10] = static_cast<unsigned char>(index);
    iv[11] = last ? 1 : 0;
}

// Encrypts size bytes in place and puts the tag right after them.
bool SealChunk(EVP_CIPHER_CTX* ctx, const Header& header, std::uint32_t index, bool last, unsigned char* data,
               std::size_t size) {
    // data must have room for size + kTagSize bytes, since the tag goes right behind the
    // ciphertext.
    unsigned char iv[kIvSize];
    ChunkIv(header, index, last, iv);
    int outLength = 0;
    // The null arguments keep the cipher and key that the caller set once and change just the IV,
    // so the key schedule is not rebuilt per chunk. Twelve bytes is the default IV length of GCM.
    if (EVP_EncryptInit_ex(ctx, nullptr, nullptr, nullptr, iv) != 1) return false;
    // A null output buffer marks the input as additional authenticated data, which must be
    // supplied before the chunk's own bytes.
    if (EVP_EncryptUpdate(ctx, nullptr, &outLength, header.bytes.data(), static_cast<int>(header.bytes.size())) != 1)
        return false;
    // Skipped for an empty last chunk, which is then sealed as a tag over the header alone.
    if (size > 0 && EVP_EncryptUpdate(ctx, data, &outLength, data, static_cast<int>(size)) != 1) return false;
    // GCM adds no bytes here, so data + size is still free for the tag, which can be fetched only
    // after this call.
    if (EVP_EncryptFinal_ex(ctx, data + size, &outLength) != 1) return false;
    return EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, data + size) == 1;
}

// Decrypts a chunk record (ciphertext and tag) in place; false when it does not authenticate.
bool OpenChunk(EVP_CIPHER_CTX* ctx, const Header& header, std::uint32_t index, bool last, unsigned char* record,
               std::size_t recordSize) {
    // recordSize must be at least kTagSize, otherwise the subtraction wraps around;
    // DecryptMediaFileA checks this first.
    const std::size_t size = recordSize - kTagSize;
    unsigned char iv[kIvSize];
    ChunkIv(header, index, last, iv);
    int outLength = 0;
    if (EVP_DecryptInit_ex(ctx, nullptr, nullptr, nullptr, iv) != 1) return false;
    if (EVP_DecryptUpdate(ctx, nullptr, &outLength, header.bytes.data(), static_cast<int>(header.bytes.size())) != 1)
        return false;
    if (size > 0 && EVP_DecryptUpdate(ctx, record, &outLength, record, static_cast<int>(size)) != 1) return false;
    // The expected tag must be set before the final call, which does the comparison. By now record
    // already holds plain bytes, so a caller must not use them unless this function returns true.
    if (EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, record + size) != 1) return false;
    unsigned char ignored[16];
    return EVP_DecryptFinal_ex(ctx, ignored, &outLength) == 1;
}

int OpenSource(const char* path, TFileDescriptor& file) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return YARVCRYPT_E_SOURCE;
    // Handed to the holder before the checks, so the error return needs no close of its own.
    file = TFileDescriptor(fd);
    struct stat st {};
    // Directories, pipes and devices are refused; fstat looks at the opened file itself, not at
    // whatever the path names by then.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return YARVCRYPT_E_SOURCE;
    return YARVCRYPT_OK;
}

bool IsEmpty(const char* text) { return !text || !*text; }

// The member pointer lets the three text setters share one length check and one locked assignment.
// A text that is too long returns before g_options is touched.
int SetText(std::string MediaOptions::*field, const char* text) {
    const std::string value = Text(text);
    if (value.size() > YARVCRYPT_MAX_TEXT) return YARVCRYPT_E_ARGUMENT;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_options.*field = value;
    return YARVCRYPT_OK;
}

// --- media recognition -----------------------------------------------------------------------

bool Starts(const unsigned char* data, std::size_t size, std::size_t offset, const char* text) {
    // The size test comes before the comparison, so a file shorter than the signature gives false
    // without reading past its bytes.
    const std::size_t length = std::strlen(text);
    return size >= offset + length && std::memcmp(data + offset, text, length) == 0;
}

// Eleven set bits alone are a weak sign, so reserved field values are ruled out too. FF FB 90
// gives version 3, layer 1, bitrate 9 and rate 0 and is accepted; FF F1, an AAC frame, gives layer
// 0 and is refused.
bool IsMpegAudioFrame(const unsigned char* d, std::size_t size) {
    if (size < 4 || d[0] != 0xFF || (d[1] & 0xE0) != 0xE0) return false;
    const int version = (d[1] >> 3) & 3;  // 1 is reserved
    const int layer = (d[1] >> 1) & 3;    // 0 is reserved (and marks AAC in ADTS)
    const int bitrate = d[2] >> 4;        // 15 is invalid
    const int rate = (d[2] >> 2) & 3;     // 3 is reserved
    return version != 1 && layer != 0 && bitrate != 15 && rate != 3;
}

bool IsKnownMedium(const unsigned char* d, std::size_t size) {
    // ISO base media (MP4, M4A, MOV): a box type at offset 4.
    static const char* const boxes[] = {"ftyp", "moov", "mdat", "free", "skip", "wide", "pnot"};
    if (size >= 8) {
        // A box size counts its own 8-byte header, so 2 to 7 are impossible. 0 means that the box
        // runs to the end of the file, and 1 that a 64-bit size follows.
        const std::uint32_t boxSize = GetBe32(d);
        if (boxSize == 0 || boxSize == 1 || boxSize >= 8)
            for (const char* box : boxes)
                if (Starts(d, size, 4, box)) return true;
    }
    // RIFF also wraps other content, such as WebP images, so the form type at offset 8 has to
    // match as well. The size in bytes 4 to 7 is not checked.
    if ((Starts(d, size, 0, "RIFF") && (Starts(d, size, 8, "AVI ") || Starts(d, size, 8, "WAVE"))) ||
        ((Starts(d, size, 0, "RF64") || Starts(d, size, 0, "BW64")) && Starts(d, size, 8, "WAVE")))
        return true;
    static const unsigned char asf[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                          0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
    if (size >= 16 && std::memcmp(d, asf, 16) == 0) return true;
    // Starts covers the first three bytes; the size test covers d[3] and d[4], the major version
    // and revision. ID3 followed by 03 00 is accepted.
    if (Starts(d, size, 0, "ID3") && size >= 5 && d[3] >= 2 && d[3] <= 4 && d[4] != 0xFF) return true;
    if (IsMpegAudioFrame(d, size)) return true;
    if (Starts(d, size, 0, "FLV") && size >= 4 && d[3] == 1) return true;
    if (size >= 4 && d[0] == 0x1A && d[1] == 0x45 && d[2] == 0xDF && d[3] == 0xA3) return true;  // EBML
    if (size >= 4 && d[0] == 0 && d[1] == 0 && d[2] == 1 && d[3] == 0xBA) return true;           // MPEG-PS pack
    if (Starts(d, size, 0, "OggS") && size >= 5 && d[4] == 0) return true;
    return false;
}

}  // namespace

extern "C" {

YARVCRYPT_API int YARVCRYPT_CALL InitCheckMedia(void) { return Start(); }

YARVCRYPT_API int YARVCRYPT_CALL CheckMediaA(const char* path) {
    if (IsEmpty(path)) return YARVCRYPT_E_ARGUMENT;
    TFileDescriptor file;
    if (OpenSource(path, file) != YARVCRYPT_OK) return YARVCRYPT_E_SOURCE;
    // Sixteen bytes cover the longest signature tested. A shorter file is judged by the bytes it
    // has, because the count read is passed on.
    unsigned char head[16];
    const long long n = ReadFull(file.Get(), head, sizeof head);
    if (n < 0) return YARVCRYPT_E_SOURCE;
    return IsKnownMedium(head, static_cast<std::size_t>(n)) ? YARVCRYPT_OK : YARVCRYPT_NOT_MEDIA;
}

YARVCRYPT_API int YARVCRYPT_CALL SetMediaOemTextA(const char* text) { return SetText(&MediaOptions::oemText, text); }

YARVCRYPT_API int YARVCRYPT_CALL SetMediaAllowRestore(int allow) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_options.allowRestore = allow != 0;
    return YARVCRYPT_OK;
}

YARVCRYPT_API int YARVCRYPT_CALL SetMediaCodecNameA(const char* name) {
    return SetText(&MediaOptions::codecName, name);
}

YARVCRYPT_API int YARVCRYPT_CALL SetMediaCodecLinkA(const char* link) {
    return SetText(&MediaOptions::codecLink, link);
}

YARVCRYPT_API int YARVCRYPT_CALL SetMediaContentProtection(int value) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_options.contentProtection = value;
    return YARVCRYPT_OK;
}

YARVCRYPT_API int YARVCRYPT_CALL EncryptMediaFileA(const char* source, const char* target, const char* key,
                                                   int replaceTarget, int reserved) {
    if (IsEmpty(source) || IsEmpty(target) || reserved != 0) return YARVCRYPT_E_ARGUMENT;
    if (IsEmpty(key)) return YARVCRYPT_E_EMPTY_KEY;
    if (int r = Start(); r != YARVCRYPT_OK) return r;
    MediaOptions options;
    {
        // Copied under the lock, so a setter on another thread cannot change the texts while the
        // header is built from them.
        std::lock_guard<std::mutex> lock(g_mutex);
        options = g_options;
    }
    TFileDescriptor input;
    if (int r = OpenSource(source, input); r != YARVCRYPT_OK) return r;
    struct stat st {};
    // An early refusal that saves the key derivation and the whole encryption. Commit tests again,
    // because the target may appear meanwhile. lstat also counts a dangling symbolic link as
    // existing.
    if (!replaceTarget && ::lstat(target, &st) == 0) return YARVCRYPT_E_TARGET_EXISTS;

    Header header;
    if (int r = BuildHeader(options, header); r != YARVCRYPT_OK) return r;
    SecretKey secret;
    if (int r = DeriveKey(key, header, secret); r != YARVCRYPT_OK) return r;
    CipherContext cipher;
    // Sets cipher and key without an IV; SealChunk supplies a new IV for each chunk.
    if (!cipher.ctx || EVP_EncryptInit_ex(cipher.ctx, Cipher(), nullptr, secret.bytes, nullptr) != 1)
        return YARVCRYPT_E_CRYPTO;

    // From here on an early return destroys this object, which removes the temporary file.
    TemporaryTarget output(target);
    if (!output.Create()) return YARVCRYPT_E_TARGET;
    if (!WriteAll(output.fd(), header.bytes.data(), header.bytes.size())) return YARVCRYPT_E_TARGET;
    ::posix_fadvise(input.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    const std::size_t chunk = header.chunkSize;
    // Reads fill at most chunk bytes; the extra 16 leave room for the tag that SealChunk appends.
    std::vector<unsigned char> current(chunk + kTagSize);
    std::vector<unsigned char> next(chunk + kTagSize);
    long long currentSize = ReadFull(input.Get(), current.data(), chunk);
    if (currentSize < 0) return YARVCRYPT_E_SOURCE;
    // A source of 2.5 MiB gives two full chunks and a last one of 512 KiB. A source of exactly 2
    // MiB gives two chunks: the read after the second returns 0, which marks the second as last.
    for (std::uint32_t index = 0;; ++index) {
        // A short chunk means the source ended; otherwise the chunk after it decides.
        long long nextSize = 0;
        if (static_cast<std::size_t>(currentSize) == chunk) {
            nextSize = ReadFull(input.Get(), next.data(), chunk);
            if (nextSize < 0) return YARVCRYPT_E_SOURCE;
        }
        const bool last = nextSize == 0;
        // A wrapped index would repeat an IV under the same key, which breaks GCM. With 1 MiB
        // chunks the limit is 4 PiB.
        if (!last && index == UINT32_MAX) return YARVCRYPT_E_SOURCE;  // beyond what the IV can count
        const std::size_t size = static_cast<std::size_t>(currentSize);
        if (!SealChunk(cipher.ctx, header, index, last, current.data(), size)) return YARVCRYPT_E_CRYPTO;
        if (!WriteAll(output.fd(), current.data(), size + kTagSize)) return YARVCRYPT_E_TARGET;
        if (last) break;
        // Exchanges the buffers without copying; the one just written becomes the space for the
        // next read ahead.
        current.swap(next);
        currentSize = nextSize;
    }
    return output.Commit(replaceTarget != 0);
}

YARVCRYPT_API int YARVCRYPT_CALL DecryptMediaFileA(const char* source, const char* target, const char* key) {
    if (IsEmpty(source) || IsEmpty(target)) return YARVCRYPT_E_ARGUMENT;
    if (IsEmpty(key)) return YARVCRYPT_E_EMPTY_KEY;
    if (int r = Start(); r != YARVCRYPT_OK) return r;
    TFileDescriptor input;
    if (int r = OpenSource(source, input); r != YARVCRYPT_OK) return r;
    Header header;
    if (int r = ReadHeader(input.Get(), header); r != YARVCRYPT_OK) return r;
    SecretKey secret;
    // A wrong key text still derives a key without error; it shows up when the first chunk fails
    // to authenticate.
    if (int r = DeriveKey(key, header, secret); r != YARVCRYPT_OK) return r;
    CipherContext cipher;
    if (!cipher.ctx || EVP_DecryptInit_ex(cipher.ctx, Cipher(), nullptr, secret.bytes, nullptr) != 1)
        return YARVCRYPT_E_CRYPTO;

    TemporaryTarget output(target);
    if (!output.Create()) return YARVCRYPT_E_TARGET;
    ::posix_fadvise(input.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    // A full record is the ciphertext plus its tag. ReadHeader limited chunkSize to 1 MiB, so each
    // buffer is at most 1048592 bytes.
    const std::size_t record = header.chunkSize + kTagSize;
    std::vector<unsigned char> current(record);
    std::vector<unsigned char> next(record);
    long long currentSize = ReadFull(input.Get(), current.data(), record);
    if (currentSize < 0) return YARVCRYPT_E_SOURCE;
    for (std::uint32_t index = 0;; ++index) {
        // Also catches a file that ends right after its header, since even an empty medium has one
        // tag. The test keeps the size subtractions below from wrapping.
        if (static_cast<std::size_t>(currentSize) < kTagSize) return YARVCRYPT_E_AUTH;  // cut short
        long long nextSize = 0;
        if (static_cast<std::size_t>(currentSize) == record) {
            nextSize = ReadFull(input.Get(), next.data(), record);
            if (nextSize < 0) return YARVCRYPT_E_SOURCE;
        }
        // If a file is cut right after a full record, that record is taken as the last, but it was
        // sealed with the flag 0. The IV differs and OpenChunk fails, so the cut is noticed.
        const bool last = nextSize == 0;
        if (!last && index == UINT32_MAX) return YARVCRYPT_E_FORMAT;
        const std::size_t size = static_cast<std::size_t>(currentSize);
        if (!OpenChunk(cipher.ctx, header, index, last, current.data(), size)) return YARVCRYPT_E_AUTH;
        // Written after the chunk has authenticated, and still just to the temporary file. If a
        // later chunk fails, the destructor removes what was written.
        if (!WriteAll(output.fd(), current.data(), size - kTagSize)) return YARVCRYPT_E_TARGET;
        if (last) break;
        current.swap(next);
        currentSize = nextSize;
    }
    return output.Commit(true);
}

YARVCRYPT_API int YARVCRYPT_CALL GetMediaTextA(const char* path, int field, char* buffer, unsigned bufferSize,
                                               unsigned* length) {
    // The range test lets the selection below treat whatever is neither the OEM text nor the codec
    // name as the codec link.
    if (IsEmpty(path) || field < YARVCRYPT_TEXT_OEM || field > YARVCRYPT_TEXT_CODEC_LINK) return YARVCRYPT_E_ARGUMENT;
    TFileDescriptor input;
    if (int r = OpenSource(path, input); r != YARVCRYPT_OK) return r;
    Header header;
    if (int r = ReadHeader(input.Get(), header); r != YARVCRYPT_OK) return r;
    const std::string& text = field == YARVCRYPT_TEXT_OEM          ? header.oemText
                              : field == YARVCRYPT_TEXT_CODEC_NAME ? header.codecName
                                                                   : header.codecLink;
    // Set before the buffer test, so a caller can pass a null buffer to learn the length, then
    // call again with length + 1 bytes.
    if (length) *length = static_cast<unsigned>(text.size());
    // Equal sizes are refused too, because the terminating zero needs a byte: a text of 5 bytes
    // needs a buffer of 6.
    if (!buffer || bufferSize <= text.size()) return YARVCRYPT_E_ARGUMENT;
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return YARVCRYPT_OK;
}

YARVCRYPT_API int YARVCRYPT_CALL GetMediaFlags(const char* path, int* allowRestore, int* contentProtection) {
    if (IsEmpty(path)) return YARVCRYPT_E_ARGUMENT;
    TFileDescriptor input;
    if (int r = OpenSource(path, input); r != YARVCRYPT_OK) return r;
    Header header;
    if (int r = ReadHeader(input.Get(), header); r != YARVCRYPT_OK) return r;
    // Either pointer may be null when that value is not wanted. On an error return above, both
    // outputs stay untouched.
    if (allowRestore) *allowRestore = header.allowRestore ? 1 : 0;
    if (contentProtection) *contentProtection = header.contentProtection;
    return YARVCRYPT_OK;
}

}  // extern "C"
