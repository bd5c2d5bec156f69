#include "engine/PDFStreamedCopy.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <zlib.h>

#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/PDFObjectIndex.h"

namespace {

constexpr std::size_t kAesBlock = 16;
constexpr std::size_t kChunk = 1u << 16;
// A stream up to this size is read once and held while it is written; a larger one is read
// twice (counted, then encrypted on its way to the copy) and never held whole.
constexpr std::size_t kHeldStream = 1u << 20;
// An object stream of the copy holds at most this many objects, or about this many bytes.
constexpr std::size_t kPackedObjects = 100;
constexpr std::size_t kPackedBytes = 1u << 20;

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error("secured copy: " + what); }

// The bytes of an AES-256-CBC encryption of `size` bytes as PDF stores it: the IV in front, the
// data padded to whole blocks (always at least one byte of padding).
std::uint64_t EncryptedSize(std::uint64_t size) { return kAesBlock + (size / kAesBlock + 1) * kAesBlock; }

std::string Hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2 + 2);
    text += '<';
    for (unsigned char c : bytes) {
        text += kDigits[c >> 4];
        text += kDigits[c & 15];
    }
    text += '>';
    return text;
}

// A string as a literal: backslash and parentheses escaped, and carriage returns, which a reader
// would turn into line feeds.
void AppendLiteral(std::string& text, const std::string& bytes) {
    text += '(';
    for (char c : bytes) {
        if (c == '\\' || c == '(' || c == ')') {
            text += '\\';
            text += c;
        } else if (c == '\r') {
            text += "\\r";
        } else {
            text += c;
        }
    }
    text += ')';
}

std::string RandomBytes(std::size_t count) {
    std::string bytes(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1)
        Fail("no random bytes");
    return bytes;
}

// A name as PDF writes it: the characters that are not regular written as #xx.
void AppendName(std::string& text, const std::string& name) {
    static const char kDigits[] = "0123456789abcdef";
    text += '/';
    for (std::size_t i = name.empty() || name[0] != '/' ? 0 : 1; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 33 || c > 126 || std::strchr("#()<>[]{}/%", c)) {
            text += '#';
            text += kDigits[c >> 4];
            text += kDigits[c & 15];
        } else {
            text += static_cast<char>(c);
        }
    }
}

void AppendReference(std::string& text, std::uint32_t number) {
    text += std::to_string(number);
    text += " 0 R";
}

// The cipher fetched once for the process: the implicit fetch of EVP_aes_256_cbc() takes a
// lock on the library's method store at every initialisation, and the threads securing
// documents side by side met there for every string.
const EVP_CIPHER* Aes256Cbc() {
    static EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
    return cipher;
}

// AES-256-CBC with the file key, a new random IV for every string and stream. The key is set
// once (its schedule made once per document); each encryption only sets its IV. The IVs come
// from the cryptographic generator in batches, as one call for each of thousands of strings cost
// more than encrypting them.
class TCipher {
public:
    explicit TCipher(std::string key) : key_(std::move(key)), ctx_(EVP_CIPHER_CTX_new()) {
        if (!ctx_ || key_.size() != 32 || !Aes256Cbc()) Fail("no cipher");
        if (EVP_EncryptInit_ex(ctx_, Aes256Cbc(), nullptr, reinterpret_cast<const unsigned char*>(key_.data()),
                               nullptr) != 1)
            Fail("cipher refused the key");
        buffer_.resize(kChunk + kAesBlock);
    }
    ~TCipher() { EVP_CIPHER_CTX_free(ctx_); }
    TCipher(const TCipher&) = delete;
    TCipher& operator=(const TCipher&) = delete;

    // One encryption in pieces: Begin (hands out the IV), Update as often as needed, End (the
    // last block with its padding). `put` takes the encrypted bytes.
    template <typename Put>
    void Begin(Put&& put) {
        const unsigned char* iv = NextIv();
        if (EVP_EncryptInit_ex(ctx_, nullptr, nullptr, nullptr, iv) != 1) Fail("cipher refused the IV");
        put(iv, kAesBlock);
    }
    template <typename Put>
    void Update(const unsigned char* data, std::size_t size, Put&& put) {
        for (std::size_t done = 0; done < size;) {
            const std::size_t piece = std::min(kChunk, size - done);
            int written = 0;
            if (EVP_EncryptUpdate(ctx_, buffer_.data(), &written, data + done, static_cast<int>(piece)) != 1)
                Fail("encryption failed");
            put(buffer_.data(), static_cast<std::size_t>(written));
            done += piece;
        }
    }
    template <typename Put>
    void End(Put&& put) {
        int written = 0;
        if (EVP_EncryptFinal_ex(ctx_, buffer_.data(), &written) != 1) Fail("encryption failed");
        put(buffer_.data(), static_cast<std::size_t>(written));
    }

    std::string Encrypt(const std::string& text) {
        std::string out;
        out.reserve(static_cast<std::size_t>(EncryptedSize(text.size())));
        const auto append = [&out](const unsigned char* data, std::size_t size) {
            out.append(reinterpret_cast<const char*>(data), size);
        };
        Begin(append);
        Update(reinterpret_cast<const unsigned char*>(text.data()), text.size(), append);
        End(append);
        return out;
    }

private:
    static constexpr std::size_t kIvBatch = 256;  // IVs drawn from the generator at once
    const unsigned char* NextIv() {
        if (ivNext_ >= ivs_.size()) {
            ivs_.resize(kIvBatch * kAesBlock);
            if (RAND_bytes(ivs_.data(), static_cast<int>(ivs_.size())) != 1) Fail("no random bytes");
            ivNext_ = 0;
        }
        const unsigned char* iv = ivs_.data() + ivNext_;
        ivNext_ += kAesBlock;
        return iv;
    }

    std::string key_;
    EVP_CIPHER_CTX* ctx_;
    std::vector<unsigned char> buffer_;
    std::vector<unsigned char> ivs_;
    std::size_t ivNext_ = 0;
};

// Deflates one piece after another with one compressor: its state (some hundred kilobytes) is
// made once per document, not once per object stream, and each piece comes out as a compressor
// made afresh would write it.
class TDeflater {
public:
    TDeflater() {
        if (deflateInit(&z_, Z_DEFAULT_COMPRESSION) != Z_OK) Fail("no compressor");
    }
    ~TDeflater() { deflateEnd(&z_); }
    TDeflater(const TDeflater&) = delete;
    TDeflater& operator=(const TDeflater&) = delete;

    std::string Deflate(const std::string& data) {
        if (deflateReset(&z_) != Z_OK) Fail("compression failed");
        std::string out(deflateBound(&z_, static_cast<uLong>(data.size())), '\0');
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        z_.avail_in = static_cast<uInt>(data.size());
        z_.next_out = reinterpret_cast<unsigned char*>(out.data());
        z_.avail_out = static_cast<uInt>(out.size());
        const int rc = deflate(&z_, Z_FINISH);
        out.resize(z_.total_out);
        if (rc != Z_STREAM_END) Fail("compression failed");
        return out;
    }

private:
    z_stream z_{};
};

// The Encrypt dictionary and file key the library makes for the passwords and permissions: an
// empty document written with them and opened again.
struct TEncryption {
    std::string Dictionary;
    std::string Key;
};

TEncryption MakeEncryption(const std::function<void(QPDFWriter&)>& encryption, const std::string& userPassword) {
    QPDF empty;
    empty.emptyPDF();
    QPDFWriter writer(empty);
    writer.setOutputMemory();
    encryption(writer);
    writer.write();
    const std::shared_ptr<Buffer> written = writer.getBufferSharedPointer();
    QPDF reopened;
    reopened.setSuppressWarnings(true);
    reopened.processMemoryFile("encryption", reinterpret_cast<const char*>(written->getBuffer()), written->getSize(),
                               userPassword.c_str());
    TEncryption result;
    result.Dictionary = reopened.getTrailer().getKey("/Encrypt").unparseResolved();
    result.Key = reopened.getEncryptionKey();
    return result;
}

// The encryptions made in this process, by the caller's key for the passwords and permissions:
// making one costs the library's password hashing twice (writing and opening the empty
// document), which for small documents took longer than writing them.
TEncryption CachedEncryption(const std::function<void(QPDFWriter&)>& encryption, const std::string& userPassword,
                             const std::string& cacheKey) {
    static std::mutex mutex;
    static std::map<std::string, TEncryption> made;
    constexpr std::size_t kMostKept = 8;
    if (cacheKey.empty()) return MakeEncryption(encryption, userPassword);
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto found = made.find(cacheKey);
        if (found != made.end()) return found->second;
    }
    TEncryption result = MakeEncryption(encryption, userPassword);
    std::lock_guard<std::mutex> lock(mutex);
    if (made.size() >= kMostKept) made.clear();
    made.emplace(cacheKey, result);
    return result;
}

struct TXRefEntry {
    int Type = 0;              // 0 free, 1 at an offset, 2 in an object stream
    std::uint64_t Field2 = 0;  // offset or object stream
    std::uint64_t Field3 = 0;  // generation or index
};

// Counts a stream's bytes and keeps them while they are few.
class TStreamProbe final : public Pipeline {
public:
    TStreamProbe() : Pipeline("stream probe", nullptr) {}
    void write(unsigned char const* data, size_t len) override {
        count_ += len;
        if (count_ <= kHeldStream)
            held_.append(reinterpret_cast<const char*>(data), len);
        else
            held_.clear();
    }
    void finish() override {}
    std::uint64_t Count() const { return count_; }
    bool Held() const { return count_ <= kHeldStream; }
    const std::string& Bytes() const { return held_; }

private:
    std::uint64_t count_ = 0;
    std::string held_;
};

// Is the dictionary a signature, whose /Contents stays as signed (never encrypted)? The library's
// rule, so that it reads back what it would write: /Type /Sig with /ByteRange and a /Contents
// string.
bool IsSignature(QPDFObjectHandle dict) {
    if (!dict.isDictionary()) return false;
    QPDFObjectHandle type = dict.getKey("/Type");
    return type.isName() && type.getName() == "/Sig" && dict.hasKey("/ByteRange") && dict.getKey("/Contents").isString();
}

class TStreamedWriter {
public:
    TStreamedWriter(QPDF& pdf, Pipeline& out, TCipher& cipher, const TPdfCancelCheck& cancelled,
                    const TPdfObjectReading& reading)
        : pdf_(pdf), out_(out), cipher_(cipher), cancelled_(cancelled), reading_(reading), index_(pdf) {
        numbers_.assign(index_.Size(), 0);
    }

    void Write(const std::string& encryptDictionary) {
        QPDFObjectHandle trailer = pdf_.getTrailer();
        QPDFObjectHandle root = trailer.getKey("/Root");
        QPDFObjectHandle info = trailer.getKey("/Info");
        if (!root.isIndirect() || !root.isDictionary()) throw EPdfNotStreamed("the catalog is no indirect dictionary");
        if (!info.isIndirect() && !info.isNull()) throw EPdfNotStreamed("the document information is direct");
        rootOg_ = root.getObjGen();

        entries_.push_back({0, 0, 65535});  // object 0: the head of the free list

        // The header: AES-256 needs PDF 1.7 with Adobe's extension level 8 (or PDF 2.0).
        std::string version = pdf_.getPDFVersion();
        const bool two = !version.empty() && version[0] >= '2';
        if (!two) version = "1.7";
        Put("%PDF-" + version + "\n%\xbf\xf7\xa2\xfe\n");
        if (!two) MarkExtensionLevel(root);

        // The objects the trailer refers to come first: the catalog, the document information,
        // then whatever else the trailer holds.
        std::vector<QPDFObjGen> found;
        const std::uint32_t rootNumber = NumberFor(rootOg_, found);
        const std::uint32_t infoNumber = info.isIndirect() ? NumberFor(info.getObjGen(), found) : 0;
        std::string extra;
        for (auto& [key, value] : trailer.getDictAsMap()) {
            if (IsTrailerOwnKey(key)) continue;
            AppendEntry(extra, key, value, false, false, found);
        }
        Follow(found);

        while (!todo_.empty()) {
            const QPDFObjGen og = todo_.back();
            todo_.pop_back();
            WriteObject(og);
        }
        FlushPacked();

        // The Encrypt dictionary, then the cross-reference stream.
        const std::uint32_t encryptNumber = Allocate();
        entries_[encryptNumber] = {1, offset_, 0};
        Put(std::to_string(encryptNumber) + " 0 obj\n" + encryptDictionary + "\nendobj\n");

        std::string firstId;
        QPDFObjectHandle id = trailer.getKey("/ID");
        if (id.isArray() && id.getArrayNItems() >= 1 && id.getArrayItem(0).isString())
            firstId = id.getArrayItem(0).getStringValue();
        if (firstId.empty()) firstId = RandomBytes(16);
        WriteXRefStream(rootNumber, infoNumber, encryptNumber, firstId, extra);
    }

private:
    // The trailer's entries that the copy writes itself.
    static bool IsTrailerOwnKey(const std::string& key) {
        static const char* const kOwn[] = {"/Size", "/Root", "/Info", "/ID",     "/Encrypt", "/Prev",
                                           "/XRefStm", "/Type", "/W",  "/Index", "/Filter",  "/DecodeParms",
                                           "/Length", "/DL"};
        return std::find(std::begin(kOwn), std::end(kOwn), key) != std::end(kOwn);
    }

    void Put(const std::string& text) { Put(reinterpret_cast<const unsigned char*>(text.data()), text.size()); }
    void Put(const unsigned char* data, std::size_t size) {
        out_.write(data, size);
        offset_ += size;
    }

    std::uint32_t Allocate() {
        if (entries_.size() >= 0x7FFFFFFF) Fail("too many objects");
        entries_.emplace_back();
        return static_cast<std::uint32_t>(entries_.size() - 1);
    }

    // The copy's number for an object of the source, given when it is first reached (and the
    // object queued to be written); 0 when the source has no such object, so that the
    // reference stands for null.
    std::uint32_t NumberFor(const QPDFObjGen& og, std::vector<QPDFObjGen>& found) {
        const std::size_t at = index_.Find(og);
        if (at == TPdfObjectIndex::kNone) return 0;
        if (numbers_[at] == 0) {
            numbers_[at] = Allocate();
            found.push_back(og);
        }
        return numbers_[at];
    }
    // Queues the objects reached, the first of them to be written first.
    void Follow(std::vector<QPDFObjGen>& found) {
        for (auto it = found.rbegin(); it != found.rend(); ++it) todo_.push_back(*it);
        found.clear();
    }

    // Lets go of an object that is written: the handles other objects hold stay valid (they are
    // written as references and never read again). Numbers stay: a stream's length may be one.
    void Drop(const QPDFObjGen& og, QPDFObjectHandle& object) {
        if (object.isDictionary() || object.isArray() || object.isStream())
            pdf_.replaceObject(og, QPDFObjectHandle::newNull());
    }

    static void MarkExtensionLevel(QPDFObjectHandle& root) {
        QPDFObjectHandle extensions = root.getKey("/Extensions");
        QPDFObjectHandle adbe = extensions.isDictionary() ? extensions.getKey("/ADBE") : QPDFObjectHandle::newNull();
        if (adbe.isDictionary()) {
            QPDFObjectHandle base = adbe.getKey("/BaseVersion");
            QPDFObjectHandle level = adbe.getKey("/ExtensionLevel");
            if (base.isName() && base.getName() == "/1.7" && level.isInteger() && level.getIntValue() >= 8) return;
        }
        QPDFObjectHandle mark = QPDFObjectHandle::newDictionary();
        mark.replaceKey("/BaseVersion", QPDFObjectHandle::newName("/1.7"));
        mark.replaceKey("/ExtensionLevel", QPDFObjectHandle::newInteger(8));
        QPDFObjectHandle copy = QPDFObjectHandle::newDictionary();
        if (extensions.isDictionary())
            for (const auto& [key, value] : extensions.getDictAsMap())
                if (key != "/ADBE") copy.replaceKey(key, value);
        copy.replaceKey("/ADBE", mark);
        root.replaceKey("/Extensions", copy);
    }

    void WriteObject(const QPDFObjGen& og) {
        ThrowIfPdfCancelled(cancelled_);
        const std::size_t at = index_.Find(og);
        const std::uint32_t number = numbers_[at];
        QPDFObjectHandle object = pdf_.getObject(og);
        if (reading_) reading_(og, object);
        std::vector<QPDFObjGen> found;
        if (object.isStream()) {
            WriteStream(number, object, found);
        } else if (index_.Packed(at) && og != rootOg_ && !IsSignature(object)) {
            Pack(number, object, found);
        } else {
            entries_[number] = {1, offset_, 0};
            std::string text = std::to_string(number) + " 0 obj\n";
            AppendValue(text, object, true, found);
            text += "\nendobj\n";
            Put(text);
        }
        Drop(og, object);
        Follow(found);
    }

    // A reference, or a value (the object itself when it is the one being written).
    // `encrypt`: strings are encrypted (an object on its own; in an object stream the whole
    // stream is encrypted instead).
    void Append(std::string& text, QPDFObjectHandle object, bool encrypt, std::vector<QPDFObjGen>& found) {
        if (object.isIndirect()) {
            const std::uint32_t number = NumberFor(object.getObjGen(), found);
            if (number)
                AppendReference(text, number);
            else
                text += "null";
            return;
        }
        AppendValue(text, object, encrypt, found);
    }

    void AppendValue(std::string& text, QPDFObjectHandle object, bool encrypt, std::vector<QPDFObjGen>& found) {
        switch (object.getTypeCode()) {
            case ::ot_null:
            case ::ot_uninitialized:
                text += "null";
                return;
            case ::ot_boolean:
                text += object.getBoolValue() ? "true" : "false";
                return;
            case ::ot_integer:
                text += std::to_string(object.getIntValue());
                return;
            case ::ot_real:
                text += object.getRealValue();
                return;
            case ::ot_name:
                AppendName(text, object.getName());
                return;
            case ::ot_string:
                if (encrypt)
                    text += Hex(cipher_.Encrypt(object.getStringValue()));
                else
                    AppendLiteral(text, object.getStringValue());
                return;
            case ::ot_array: {
                text += '[';
                bool first = true;
                for (QPDFObjectHandle item : object.aitems()) {
                    if (!first) text += ' ';
                    first = false;
                    Append(text, item, encrypt, found);
                }
                text += ']';
                return;
            }
            case ::ot_dictionary:
                AppendDictionary(text, object, encrypt, nullptr, found);
                return;
            default:
                throw EPdfNotStreamed(std::string("an object of type ") + object.getTypeName());
        }
    }

    // One entry of a dictionary; none when its value is null (a null entry is no entry).
    void AppendEntry(std::string& text, const std::string& key, QPDFObjectHandle value, bool encrypt,
                     bool signatureContents, std::vector<QPDFObjGen>& found) {
        if (value.isIndirect()) {
            const std::uint32_t number = NumberFor(value.getObjGen(), found);
            if (!number) return;
            AppendName(text, key);
            text += ' ';
            AppendReference(text, number);
            text += ' ';
            return;
        }
        if (value.isNull()) return;
        AppendName(text, key);
        text += ' ';
        if (signatureContents && value.isString())
            text += Hex(value.getStringValue());
        else
            AppendValue(text, value, encrypt, found);
        text += ' ';
    }

    // A dictionary; `length`, when given, replaces the /Length entry (a stream's dictionary).
    void AppendDictionary(std::string& text, QPDFObjectHandle dict, bool encrypt, const std::string* length,
                          std::vector<QPDFObjGen>& found) {
        const bool signature = encrypt && IsSignature(dict);
        text += "<<";
        for (auto& [key, value] : dict.getDictAsMap()) {
            if (length && key == "/Length") continue;
            AppendEntry(text, key, value, encrypt, signature && key == "/Contents", found);
        }
        if (length) text += "/Length " + *length + " ";
        text += ">>";
    }

    // The stream's bytes as the file holds them (filters kept), encrypted on their way.
    void WriteStream(std::uint32_t number, QPDFObjectHandle stream, std::vector<QPDFObjGen>& found) {
        QPDFObjectHandle dict = stream.getDict();
        QPDFObjectHandle filters = dict.getKey("/Filter");
        const auto isCrypt = [](QPDFObjectHandle filter) { return filter.isName() && filter.getName() == "/Crypt"; };
        bool crypt = isCrypt(filters);
        if (filters.isArray())
            for (QPDFObjectHandle filter : filters.aitems()) crypt = crypt || isCrypt(filter);
        if (crypt) throw EPdfNotStreamed("a stream with a crypt filter");

        TStreamProbe probe;
        if (!stream.pipeStreamData(&probe, nullptr, 0, qpdf_dl_none, false, false))
            Fail("the data of a stream cannot be read");
        const std::string length = std::to_string(EncryptedSize(probe.Count()));
        std::string text = std::to_string(number) + " 0 obj\n";
        AppendDictionary(text, dict, true, &length, found);
        text += "\nstream\n";
        entries_[number] = {1, offset_, 0};
        Put(text);

        const auto put = [this](const unsigned char* data, std::size_t size) { Put(data, size); };
        cipher_.Begin(put);
        if (probe.Held()) {
            cipher_.Update(reinterpret_cast<const unsigned char*>(probe.Bytes().data()), probe.Bytes().size(), put);
        } else {
            TEncryptingPipeline encrypting(*this);
            if (!stream.pipeStreamData(&encrypting, nullptr, 0, qpdf_dl_none, false, false) ||
                encrypting.Count() != probe.Count())
                Fail("the data of a stream changed while it was read");
        }
        cipher_.End(put);
        Put("\nendstream\nendobj\n");
    }

    // Hands a stream's bytes to the cipher and the copy in pieces.
    class TEncryptingPipeline final : public Pipeline {
    public:
        explicit TEncryptingPipeline(TStreamedWriter& writer) : Pipeline("secured stream", nullptr), writer_(writer) {}
        void write(unsigned char const* data, size_t len) override {
            ThrowIfPdfCancelled(writer_.cancelled_);
            count_ += len;
            writer_.cipher_.Update(data, len,
                                   [this](const unsigned char* bytes, std::size_t size) { writer_.Put(bytes, size); });
        }
        void finish() override {}
        std::uint64_t Count() const { return count_; }

    private:
        TStreamedWriter& writer_;
        std::uint64_t count_ = 0;
    };

    // An object that the source kept in an object stream goes into the object stream being
    // filled (its strings as they are: the stream is encrypted whole).
    void Pack(std::uint32_t number, QPDFObjectHandle object, std::vector<QPDFObjGen>& found) {
        if (packNumber_ == 0) packNumber_ = Allocate();
        const std::size_t index = packed_.size();
        packed_.emplace_back(number, packBody_.size());
        AppendValue(packBody_, object, false, found);
        packBody_ += '\n';
        entries_[number] = {2, packNumber_, index};
        if (packed_.size() >= kPackedObjects || packBody_.size() >= kPackedBytes) FlushPacked();
    }

    void FlushPacked() {
        if (packNumber_ == 0) return;
        std::string data;
        for (const auto& [number, at] : packed_) data += std::to_string(number) + " " + std::to_string(at) + " ";
        const std::size_t first = data.size();
        data += packBody_;
        const std::string packedData = deflater_.Deflate(data);
        entries_[packNumber_] = {1, offset_, 0};
        Put(std::to_string(packNumber_) + " 0 obj\n<</Type /ObjStm /N " + std::to_string(packed_.size()) +
            " /First " + std::to_string(first) + " /Filter /FlateDecode /Length " +
            std::to_string(EncryptedSize(packedData.size())) + ">>\nstream\n");
        const auto put = [this](const unsigned char* bytes, std::size_t size) { Put(bytes, size); };
        cipher_.Begin(put);
        cipher_.Update(reinterpret_cast<const unsigned char*>(packedData.data()), packedData.size(), put);
        cipher_.End(put);
        Put("\nendstream\nendobj\n");
        packNumber_ = 0;
        packed_.clear();
        packBody_.clear();
    }

    static int BytesFor(std::uint64_t value) {
        int bytes = 1;
        while (value >>= 8) ++bytes;
        return bytes;
    }

    void WriteXRefStream(std::uint32_t rootNumber, std::uint32_t infoNumber, std::uint32_t encryptNumber,
                         const std::string& firstId, const std::string& extra) {
        const std::uint32_t number = Allocate();
        const std::uint64_t at = offset_;
        entries_[number] = {1, at, 0};
        std::uint64_t most2 = 0, most3 = 0;
        for (const TXRefEntry& entry : entries_) {
            most2 = std::max(most2, entry.Field2);
            most3 = std::max(most3, entry.Field3);
        }
        const int w2 = BytesFor(most2), w3 = BytesFor(most3);
        std::string table;
        table.reserve(entries_.size() * static_cast<std::size_t>(1 + w2 + w3));
        for (const TXRefEntry& entry : entries_) {
            table += static_cast<char>(entry.Type);
            for (int i = w2 - 1; i >= 0; --i) table += static_cast<char>((entry.Field2 >> (8 * i)) & 0xFF);
            for (int i = w3 - 1; i >= 0; --i) table += static_cast<char>((entry.Field3 >> (8 * i)) & 0xFF);
        }
        const std::string packedTable = deflater_.Deflate(table);
        std::string text = std::to_string(number) + " 0 obj\n<</Type /XRef /Size " + std::to_string(entries_.size()) +
                           " /W [1 " + std::to_string(w2) + " " + std::to_string(w3) + "] /Root ";
        AppendReference(text, rootNumber);
        if (infoNumber) {
            text += " /Info ";
            AppendReference(text, infoNumber);
        }
        text += " /ID [" + Hex(firstId) + " " + Hex(RandomBytes(16)) + "] /Encrypt ";
        AppendReference(text, encryptNumber);
        text += " " + extra + "/Filter /FlateDecode /Length " + std::to_string(packedTable.size()) + ">>\nstream\n";
        Put(text);
        Put(reinterpret_cast<const unsigned char*>(packedTable.data()), packedTable.size());
        Put("\nendstream\nendobj\nstartxref\n" + std::to_string(at) + "\n%%EOF\n");
    }

    QPDF& pdf_;
    Pipeline& out_;
    TCipher& cipher_;
    const TPdfCancelCheck& cancelled_;
    const TPdfObjectReading& reading_;
    TPdfObjectIndex index_;
    std::vector<std::uint32_t> numbers_;  // the copy's number of each source object (0: none yet)
    std::vector<QPDFObjGen> todo_;        // objects reached and not yet written
    QPDFObjGen rootOg_;
    std::uint64_t offset_ = 0;
    std::vector<TXRefEntry> entries_;  // by the copy's object number
    // The object stream being filled: its number, its objects (number, place in the body).
    std::uint32_t packNumber_ = 0;
    std::vector<std::pair<std::uint32_t, std::size_t>> packed_;
    std::string packBody_;
    TDeflater deflater_;
};

}  // namespace

void WriteStreamedSecuredCopy(QPDF& pdf, const std::function<void(QPDFWriter&)>& encryption,
                               const std::string& userPassword, const std::string& cacheKey, Pipeline& out,
                               const TPdfCancelCheck& cancelled, const TPdfObjectReading& reading) {
    int revision = 0, permissions = 0;
    if (pdf.isEncrypted(revision, permissions)) throw EPdfNotStreamed("the source is encrypted");
    const TEncryption made = CachedEncryption(encryption, userPassword, cacheKey);
    TCipher cipher(made.Key);
    TStreamedWriter writer(pdf, out, cipher, cancelled, reading);
    writer.Write(made.Dictionary);
    out.finish();
}
