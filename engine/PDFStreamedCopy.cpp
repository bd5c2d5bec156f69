#include "engine/PDFStreamedCopy.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <zlib.h>

#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QPDFXRefEntry.hh>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kAesBlock = 16;
constexpr std::size_t kChunk = 1u << 16;

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error("secured copy: " + what); }

// The bytes of an AES-256-CBC encryption of `size` bytes as PDF stores it: the IV in front, the
// data padded to whole blocks (always at least one byte of padding).
std::size_t EncryptedSize(std::size_t size) { return kAesBlock + (size / kAesBlock + 1) * kAesBlock; }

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

std::string RandomBytes(std::size_t count) {
    std::string bytes(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1)
        Fail("no random bytes");
    return bytes;
}

// A name as PDF writes it: the characters that are not regular written as #xx.
std::string NameText(const std::string& name) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text = "/";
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
    return text;
}

std::string Reference(const QPDFObjGen& og) { return std::to_string(og.getObj()) + " " + std::to_string(og.getGen()) + " R"; }

// AES-256-CBC with the file key, a new random IV for every string and stream.
class TCipher {
public:
    explicit TCipher(std::string key) : key_(std::move(key)), ctx_(EVP_CIPHER_CTX_new()) {
        if (!ctx_ || key_.size() != 32) Fail("no cipher");
    }
    ~TCipher() { EVP_CIPHER_CTX_free(ctx_); }
    TCipher(const TCipher&) = delete;
    TCipher& operator=(const TCipher&) = delete;

    // Encrypts `size` bytes, handing the result (EncryptedSize(size) bytes) to `put` in pieces.
    template <typename Put>
    void Encrypt(const unsigned char* data, std::size_t size, Put&& put) {
        const std::string iv = RandomBytes(kAesBlock);
        if (EVP_EncryptInit_ex(ctx_, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key_.data()),
                               reinterpret_cast<const unsigned char*>(iv.data())) != 1)
            Fail("cipher refused the key");
        put(reinterpret_cast<const unsigned char*>(iv.data()), iv.size());
        buffer_.resize(kChunk + kAesBlock);
        for (std::size_t done = 0; done < size;) {
            const std::size_t piece = std::min(kChunk, size - done);
            int written = 0;
            if (EVP_EncryptUpdate(ctx_, buffer_.data(), &written, data + done, static_cast<int>(piece)) != 1)
                Fail("encryption failed");
            put(buffer_.data(), static_cast<std::size_t>(written));
            done += piece;
        }
        int written = 0;
        if (EVP_EncryptFinal_ex(ctx_, buffer_.data(), &written) != 1) Fail("encryption failed");
        put(buffer_.data(), static_cast<std::size_t>(written));
    }
    std::string Encrypt(const std::string& text) {
        std::string out;
        out.reserve(EncryptedSize(text.size()));
        Encrypt(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                [&out](const unsigned char* data, std::size_t size) { out.append(reinterpret_cast<const char*>(data), size); });
        return out;
    }

private:
    std::string key_;
    EVP_CIPHER_CTX* ctx_;
    std::vector<unsigned char> buffer_;
};

std::string Deflate(const unsigned char* data, std::size_t size) {
    z_stream z{};
    if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK) Fail("no compressor");
    std::string out(deflateBound(&z, static_cast<uLong>(size)), '\0');
    z.next_in = const_cast<unsigned char*>(data);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = reinterpret_cast<unsigned char*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) Fail("compression failed");
    return out;
}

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
    int Type = 0;             // 0 free, 1 at an offset, 2 in an object stream
    std::uint64_t Field2 = 0;  // offset or object stream
    std::uint64_t Field3 = 0;  // generation or index
};

class TStreamedWriter {
public:
    TStreamedWriter(QPDF& pdf, Pipeline& out, TCipher& cipher) : pdf_(pdf), out_(out), cipher_(cipher) {}

    void Write(const std::string& encryptDictionary) {
        QPDFObjectHandle trailer = pdf_.getTrailer();
        QPDFObjectHandle root = trailer.getKey("/Root");
        QPDFObjectHandle info = trailer.getKey("/Info");
        if (!root.isIndirect()) throw EPdfNotStreamed("the catalog is no indirect object");
        if (!info.isIndirect() && !info.isNull()) throw EPdfNotStreamed("the document information is direct");

        // Which objects lie in which object stream, and the objects at offsets.
        std::map<int, std::vector<std::pair<QPDFObjGen, int>>> packed;  // stream -> (object, index)
        std::vector<QPDFObjGen> loose;
        int highest = 0;
        for (const auto& [og, entry] : pdf_.getXRefTable()) {
            highest = std::max(highest, og.getObj());
            if (entry.getType() == 2)
                packed[entry.getObjStreamNumber()].emplace_back(og, entry.getObjStreamIndex());
            else if (entry.getType() == 1)
                loose.push_back(og);
        }
        const int encryptNumber = highest + 1;
        const int xrefNumber = highest + 2;
        entries_.assign(static_cast<std::size_t>(xrefNumber) + 1, TXRefEntry{});
        entries_[0] = {0, 0, 65535};

        // The header: AES-256 needs PDF 1.7 with Adobe's extension level 8 (or PDF 2.0).
        std::string version = pdf_.getPDFVersion();
        const bool two = !version.empty() && version[0] >= '2';
        if (!two) version = "1.7";
        Put("%PDF-" + version + "\n%\xbf\xf7\xa2\xfe\n");

        // The catalog first, with the extension entry; it is written at an offset even when the
        // source keeps it in an object stream (that copy is then no longer referenced).
        const QPDFObjGen rootOg = root.getObjGen();
        if (!root.isDictionary()) throw EPdfNotStreamed("the catalog is no dictionary");
        if (!two) MarkExtensionLevel(root);
        WriteLoose(rootOg, root);

        for (const QPDFObjGen& og : loose) {
            if (og == rootOg) continue;
            QPDFObjectHandle object = pdf_.getObject(og);
            if (object.isStream()) {
                QPDFObjectHandle dict = object.getDict();
                QPDFObjectHandle type = dict.getKey("/Type");
                if (type.isName() && type.getName() == "/XRef") {
                    Drop(og, object);
                    continue;
                }
                if (type.isName() && type.getName() == "/ObjStm" && packed.count(og.getObj())) {
                    containers_[og.getObj()] = og;
                    continue;
                }
            } else if (object.isDictionary() && object.hasKey("/Linearized")) {
                Drop(og, object);
                continue;
            }
            WriteLoose(og, object);
            Drop(og, object);
        }

        for (const auto& [number, members] : packed) {
            const auto container = containers_.find(number);
            if (container == containers_.end()) {
                // An object stream the table names but the file lacks: its objects one by one.
                for (const auto& member : members) {
                    if (member.first == rootOg) continue;
                    QPDFObjectHandle object = pdf_.getObject(member.first);
                    WriteLoose(member.first, object);
                }
                continue;
            }
            WriteObjectStream(container->second, members, rootOg);
        }

        // The Encrypt dictionary, then the cross-reference stream.
        entries_[static_cast<std::size_t>(encryptNumber)] = {1, offset_, 0};
        Put(std::to_string(encryptNumber) + " 0 obj\n" + encryptDictionary + "\nendobj\n");

        std::string firstId;
        QPDFObjectHandle id = trailer.getKey("/ID");
        if (id.isArray() && id.getArrayNItems() >= 1 && id.getArrayItem(0).isString())
            firstId = id.getArrayItem(0).getStringValue();
        if (firstId.empty()) firstId = RandomBytes(16);
        WriteXRefStream(xrefNumber, rootOg, info, encryptNumber, firstId);
    }

private:
    void Put(const std::string& text) { Put(reinterpret_cast<const unsigned char*>(text.data()), text.size()); }
    void Put(const unsigned char* data, std::size_t size) {
        out_.write(data, size);
        offset_ += size;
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

    // The object's text with every string encrypted (`top`: the indirect object itself, not a
    // reference to it). References are written as they are and never followed; a signature's
    // /Contents stays as it is.
    void Serialize(std::string& text, QPDFObjectHandle object, bool top = false) {
        if (!top && object.isIndirect()) {
            text += Reference(object.getObjGen());
            return;
        }
        switch (object.getTypeCode()) {
            case ::ot_string:
                text += Hex(cipher_.Encrypt(object.getStringValue()));
                return;
            case ::ot_array: {
                text += '[';
                bool first = true;
                for (QPDFObjectHandle& item : object.getArrayAsVector()) {
                    if (!first) text += ' ';
                    first = false;
                    Serialize(text, item);
                }
                text += ']';
                return;
            }
            case ::ot_dictionary:
                SerializeDictionary(text, object, nullptr);
                return;
            case ::ot_null:
            case ::ot_uninitialized:
                text += "null";
                return;
            default:
                text += object.unparse();
                return;
        }
    }

    // A dictionary; `length`, when given, replaces the /Length entry (a stream's dictionary).
    void SerializeDictionary(std::string& text, QPDFObjectHandle dict, const std::string* length) {
        std::map<std::string, QPDFObjectHandle> items = dict.getDictAsMap();
        bool signature = false;
        const auto type = items.find("/Type");
        if (type != items.end() && !type->second.isIndirect() && type->second.isName())
            signature = type->second.getName() == "/Sig" || type->second.getName() == "/DocTimeStamp";
        if (!signature && items.count("/ByteRange") && items.count("/Contents")) signature = true;
        text += "<<";
        for (auto& [key, value] : items) {
            if (length && key == "/Length") continue;
            if (!value.isIndirect() && value.isNull()) continue;  // a null entry is no entry
            text += NameText(key);
            text += ' ';
            if (signature && key == "/Contents" && !value.isIndirect())
                text += value.unparse();
            else
                Serialize(text, value);
            text += ' ';
        }
        if (length) text += "/Length " + *length + " ";
        text += ">>";
    }

    void WriteLoose(const QPDFObjGen& og, QPDFObjectHandle& object) {
        entries_.at(static_cast<std::size_t>(og.getObj())) = {1, offset_, static_cast<std::uint64_t>(og.getGen())};
        std::string text = std::to_string(og.getObj()) + " " + std::to_string(og.getGen()) + " obj\n";
        if (!object.isStream()) {
            Serialize(text, object, true);
            text += "\nendobj\n";
            Put(text);
            return;
        }
        // The stream's bytes as the file holds them (filters kept), encrypted.
        const std::shared_ptr<Buffer> data = object.getRawStreamData();
        const std::size_t size = data ? data->getSize() : 0;
        const std::string length = std::to_string(EncryptedSize(size));
        SerializeDictionary(text, object.getDict(), &length);
        text += "\nstream\n";
        Put(text);
        cipher_.Encrypt(size ? data->getBuffer() : reinterpret_cast<const unsigned char*>(""), size,
                        [this](const unsigned char* bytes, std::size_t count) { Put(bytes, count); });
        Put("\nendstream\nendobj\n");
    }

    // An object stream copied as it is (its objects unparsed), compressed and encrypted whole.
    void WriteObjectStream(const QPDFObjGen& og, const std::vector<std::pair<QPDFObjGen, int>>& members,
                           const QPDFObjGen& rootOg) {
        QPDFObjectHandle stream = pdf_.getObject(og);
        QPDFObjectHandle dict = stream.getDict();
        QPDFObjectHandle count = dict.getKey("/N");
        QPDFObjectHandle first = dict.getKey("/First");
        if (!count.isInteger() || !first.isInteger()) Fail("object stream " + std::to_string(og.getObj()) + " has no /N or /First");
        const std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_generalized);
        const std::string packedData = Deflate(data->getBuffer(), data->getSize());
        const std::string header = std::to_string(og.getObj()) + " " + std::to_string(og.getGen()) + " obj\n<</Type /ObjStm /N " +
                                   std::to_string(count.getIntValue()) + " /First " +
                                   std::to_string(first.getIntValue()) + " /Filter /FlateDecode /Length " +
                                   std::to_string(EncryptedSize(packedData.size())) + ">>\nstream\n";
        entries_.at(static_cast<std::size_t>(og.getObj())) = {1, offset_, static_cast<std::uint64_t>(og.getGen())};
        Put(header);
        cipher_.Encrypt(reinterpret_cast<const unsigned char*>(packedData.data()), packedData.size(),
                        [this](const unsigned char* bytes, std::size_t size) { Put(bytes, size); });
        Put("\nendstream\nendobj\n");
        for (const auto& [member, index] : members)
            if (member != rootOg)
                entries_.at(static_cast<std::size_t>(member.getObj())) = {2, static_cast<std::uint64_t>(og.getObj()),
                                                                          static_cast<std::uint64_t>(index)};
        pdf_.replaceObject(og, QPDFObjectHandle::newNull());
    }

    static int BytesFor(std::uint64_t value) {
        int bytes = 1;
        while (value >>= 8) ++bytes;
        return bytes;
    }

    void WriteXRefStream(int number, const QPDFObjGen& rootOg, QPDFObjectHandle& info, int encryptNumber,
                         const std::string& firstId) {
        const std::uint64_t at = offset_;
        entries_.at(static_cast<std::size_t>(number)) = {1, at, 0};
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
        const std::string packedTable = Deflate(reinterpret_cast<const unsigned char*>(table.data()), table.size());
        std::string text = std::to_string(number) + " 0 obj\n<</Type /XRef /Size " + std::to_string(entries_.size()) +
                           " /W [1 " + std::to_string(w2) + " " + std::to_string(w3) + "] /Root " + Reference(rootOg);
        if (info.isIndirect()) text += " /Info " + Reference(info.getObjGen());
        text += " /ID [" + Hex(firstId) + " " + Hex(RandomBytes(16)) + "] /Encrypt " + std::to_string(encryptNumber) +
                " 0 R /Filter /FlateDecode /Length " + std::to_string(packedTable.size()) + ">>\nstream\n";
        Put(text);
        Put(reinterpret_cast<const unsigned char*>(packedTable.data()), packedTable.size());
        Put("\nendstream\nendobj\nstartxref\n" + std::to_string(at) + "\n%%EOF\n");
    }

    QPDF& pdf_;
    Pipeline& out_;
    TCipher& cipher_;
    std::uint64_t offset_ = 0;
    std::vector<TXRefEntry> entries_;
    std::map<int, QPDFObjGen> containers_;  // object streams of the source, by number
};

}  // namespace

void WriteStreamedSecuredCopy(QPDF& pdf, const std::function<void(QPDFWriter&)>& encryption,
                               const std::string& userPassword, const std::string& cacheKey, Pipeline& out) {
    int revision = 0, permissions = 0;
    if (pdf.isEncrypted(revision, permissions)) throw EPdfNotStreamed("the source is encrypted");
    const TEncryption made = CachedEncryption(encryption, userPassword, cacheKey);
    TCipher cipher(made.Key);
    TStreamedWriter writer(pdf, out, cipher);
    writer.Write(made.Dictionary);
    out.finish();
}
