#include "engine/PDFCopyCheck.h"

#include <openssl/evp.h>

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <array>
#include <cstring>
#include <exception>
#include <functional>
#include <stdexcept>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/PDFFileInput.h"
#include "engine/PDFObjectIndex.h"

namespace {

// Ends the comparison at the first difference.
struct TDiffers {
    std::string What;
};

[[noreturn]] void Differ(std::string what) { throw TDiffers{std::move(what)}; }

// The first difference found below a place gets the place in front of it on its way out. The
// place is named only then: naming every place compared cost more than comparing it.
template <typename Place, typename Compare>
void Inside(Place&& place, Compare&& compare) {
    try {
        compare();
    } catch (TDiffers& differs) {
        differs.What = place() + (differs.What.empty() || differs.What[0] == ':' ? "" : " ") + differs.What;
        throw;
    }
}

// A place named by a fixed text.
auto At(const std::string& place) {
    return [&place] { return place; };
}

std::string Shown(QPDFObjectHandle object) {
    if (object.isIndirect()) return "object " + object.getObjGen().unparse(' ');
    switch (object.getTypeCode()) {
        case ::ot_array:
            return "an array of " + std::to_string(object.getArrayNItems());
        case ::ot_dictionary:
            return "a dictionary";
        case ::ot_stream:
            return "a stream";
        case ::ot_string:
            return "a string of " + std::to_string(object.getStringValue().size()) + " bytes";
        default: {
            std::string text = object.unparse();
            if (text.size() > 60) text = text.substr(0, 60) + "...";
            return text;
        }
    }
}

// SHA-256 fetched once for the process: the implicit fetch of EVP_sha256() takes a lock on the
// library's method store at every initialisation, once per object compared.
const EVP_MD* Sha256() {
    static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return md;
}

// SHA-256 of a stream's bytes, fed in pieces; Reset starts a new digest in the same context.
class TDigestPipeline final : public Pipeline {
public:
    explicit TDigestPipeline(const TPdfCancelCheck& cancelled)
        : Pipeline("stream digest", nullptr), ctx_(EVP_MD_CTX_new(), EVP_MD_CTX_free), cancelled_(cancelled) {
        Reset();
    }
    void Reset() {
        if (!ctx_ || !Sha256() || EVP_DigestInit_ex(ctx_.get(), Sha256(), nullptr) != 1)
            throw std::runtime_error("no digest");
        count_ = 0;
    }
    void write(unsigned char const* data, size_t len) override {
        ThrowIfPdfCancelled(cancelled_);
        count_ += len;
        EVP_DigestUpdate(ctx_.get(), data, len);
    }
    void finish() override {}
    std::string Digest() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        EVP_DigestFinal_ex(ctx_.get(), digest, &size);
        return std::string(reinterpret_cast<const char*>(digest), size);
    }
    std::uint64_t Count() const { return count_; }

private:
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx_;
    const TPdfCancelCheck& cancelled_;
    std::uint64_t count_ = 0;
};

std::shared_ptr<QPDF> Open(const std::string& file, const char* password, const TPdfCancelCheck& cancelled) {
    auto pdf = QPDF::create();
    pdf->setSuppressWarnings(true);
    pdf->processInputSource(std::make_shared<TPdfFileInput>(file, cancelled), password);
    return pdf;
}

// The page count the source's page tree declares; -1 where it declares none.
int DeclaredPages(QPDF& pdf) {
    try {
        QPDFObjectHandle count = pdf.getRoot().getKey("/Pages").getKey("/Count");
        return count.isInteger() ? static_cast<int>(count.getIntValue()) : -1;
    } catch (const std::exception&) {
        return -1;
    }
}

// The entries of the trailer that belong to the file's structure and its encryption, not to
// the document.
bool IsStructureKey(const std::string& key) {
    static const char* const kKeys[] = {"/Size", "/Root", "/Info",   "/ID",     "/Encrypt",     "/Prev",
                                        "/XRefStm", "/Type", "/W", "/Index", "/Filter", "/DecodeParms",
                                        "/Length",  "/DL"};
    for (const char* k : kKeys)
        if (key == k) return true;
    return false;
}

// Every object of the copy's table is used, or is part of the file's structure.
void CheckCopyHoldsNothingElse(QPDF& copy, const TPdfObjectIndex& index, const std::vector<bool>& used) {
    const QPDFObjectHandle encrypt = copy.getTrailer().getKey("/Encrypt");
    const QPDFObjGen encryptOg = encrypt.isIndirect() ? encrypt.getObjGen() : QPDFObjGen();
    int xrefStreams = 0;
    for (std::size_t i = 0; i < index.Size(); ++i) {
        if (used[i]) continue;
        const QPDFObjGen og = index.At(i);
        if (og == encryptOg) continue;
        const auto container = index.Containers().find(og.getObj());
        QPDFObjectHandle object = copy.getObject(og);
        if (container != index.Containers().end() && og.getGen() == 0) {
            QPDFObjectHandle count = object.isStream() ? object.getDict().getKey("/N") : QPDFObjectHandle();
            if (!count.isInteger() || count.getIntValue() != static_cast<long long>(container->second))
                Differ("object stream " + og.unparse(' ') + " of the copy holds objects the table does not name");
            continue;
        }
        QPDFObjectHandle type = object.isStream() ? object.getDict().getKey("/Type") : QPDFObjectHandle();
        if (type.isName() && type.getName() == "/XRef" && ++xrefStreams == 1) continue;
        Differ("object " + og.unparse(' ') + " of the copy is not used by the document (" + Shown(object) + ")");
    }
}

// The copy's catalog carries Adobe's extension level 8 of PDF 1.7 (AES-256), unless the copy is
// PDF 2.0.
void RequireAesExtension(QPDF& copy) {
    const std::string version = copy.getPDFVersion();
    if (!version.empty() && version[0] >= '2') return;
    QPDFObjectHandle extensions = copy.getRoot().getKey("/Extensions");
    QPDFObjectHandle adbe = extensions.isDictionary() ? extensions.getKey("/ADBE") : QPDFObjectHandle::newNull();
    QPDFObjectHandle base = adbe.isDictionary() ? adbe.getKey("/BaseVersion") : QPDFObjectHandle::newNull();
    QPDFObjectHandle level = adbe.isDictionary() ? adbe.getKey("/ExtensionLevel") : QPDFObjectHandle::newNull();
    if (!base.isName() || base.getName() != "/1.7" || !level.isInteger() || level.getIntValue() < 8)
        Differ("/Extensions: the copy lacks the extension level of AES-256");
}

class TCopyComparer {
public:
    TCopyComparer(QPDF& source, QPDF& copy, const TPdfCancelCheck& cancelled)
        : source_(source), copy_(copy), cancelled_(cancelled), sourceIndex_(source), copyIndex_(copy) {
        sourceToCopy_.assign(sourceIndex_.Size(), QPDFObjGen());
        copyUsed_.assign(copyIndex_.Size(), false);
    }

    int Compared() const { return compared_; }

    void CompareTrailers() {
        QPDFObjectHandle s = source_.getTrailer();
        QPDFObjectHandle c = copy_.getTrailer();
        QPDFObjectHandle sroot = s.getKey("/Root");
        QPDFObjectHandle croot = c.getKey("/Root");
        if (!sroot.isIndirect() || !croot.isIndirect()) Differ("trailer /Root: no reference");
        Inside([] { return std::string("trailer /Root"); }, [&] { Same(sroot, croot); });
        rootOg_ = croot.getObjGen();
        Inside([] { return std::string("trailer /Info"); }, [&] { Same(s.getKey("/Info"), c.getKey("/Info")); });
        std::map<std::string, QPDFObjectHandle> sitems = s.getDictAsMap();
        std::map<std::string, QPDFObjectHandle> citems = c.getDictAsMap();
        for (auto it = sitems.begin(); it != sitems.end();)
            it = IsStructureKey(it->first) ? sitems.erase(it) : std::next(it);
        for (auto it = citems.begin(); it != citems.end();)
            it = IsStructureKey(it->first) ? citems.erase(it) : std::next(it);
        Inside([] { return std::string("trailer"); }, [&] { SameEntries(sitems, citems); });
    }

    void Walk() {
        while (!todo_.empty()) {
            ThrowIfPdfCancelled(cancelled_);
            const QPDFObjGen sog = todo_.back().first;
            const QPDFObjGen cog = todo_.back().second;
            todo_.pop_back();
            QPDFObjectHandle s = source_.getObject(sog);
            QPDFObjectHandle c = copy_.getObject(cog);
            const auto place = [&] { return "object " + sog.unparse(' ') + " (copy " + cog.unparse(' ') + "):"; };
            Inside(place, [&] {
                if (s.isStream() || c.isStream())
                    SameStream(s, c);
                else
                    SameValue(s, c, cog == rootOg_);
            });
            ++compared_;
            Drop(source_, sog, s);
            Drop(copy_, cog, c);
        }
    }

    // Every object of the copy's table is used, or is part of the file's structure.
    void CheckNothingElse() { CheckCopyHoldsNothingElse(copy_, copyIndex_, copyUsed_); }

private:
    static std::uint64_t Key(const QPDFObjGen& og) {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(og.getObj())) << 32) |
               static_cast<std::uint32_t>(og.getGen());
    }

    // Two places that should hold the same value: a reference must meet a reference (the pair is
    // queued to be compared), or both must be null.
    void Same(QPDFObjectHandle s, QPDFObjectHandle c) {
        const bool sref = s.isIndirect();
        const bool cref = c.isIndirect();
        if (sref && cref) {
            Pair(s.getObjGen(), c.getObjGen());
            return;
        }
        if (sref || cref) {
            if (s.isNull() && c.isNull()) return;
            Differ(Shown(s) + " became " + Shown(c));
        }
        SameValue(s, c, false);
    }

    void Pair(const QPDFObjGen& sog, const QPDFObjGen& cog) {
        // The source's side: objects of its table by their place, others (made by the library
        // while it counted pages) in a map.
        QPDFObjGen* mapped = nullptr;
        const std::size_t sat = sourceIndex_.Find(sog);
        if (sat != TPdfObjectIndex::kNone)
            mapped = &sourceToCopy_[sat];
        else
            mapped = &otherSource_[Key(sog)];
        if (mapped->getObj() != 0 || mapped->getGen() != 0) {
            if (*mapped != cog)
                Differ("object " + sog.unparse(' ') + " is " + mapped->unparse(' ') + " in the copy and also " +
                       cog.unparse(' '));
            return;
        }
        const std::size_t cat = copyIndex_.Find(cog);
        bool already = false;
        if (cat != TPdfObjectIndex::kNone) {
            already = copyUsed_[cat];
            copyUsed_[cat] = true;
        } else {
            bool& used = otherCopy_[Key(cog)];
            already = used;
            used = true;
        }
        if (already) Differ("two objects of the source became object " + cog.unparse(' ') + " of the copy");
        *mapped = cog;
        todo_.emplace_back(sog, cog);
    }

    void SameValue(QPDFObjectHandle s, QPDFObjectHandle c, bool catalog) {
        const qpdf_object_type_e stype = s.getTypeCode();
        const qpdf_object_type_e ctype = c.getTypeCode();
        const auto nullish = [](qpdf_object_type_e t) { return t == ::ot_null || t == ::ot_uninitialized; };
        if (nullish(stype) && nullish(ctype)) return;
        if (stype != ctype) Differ(Shown(s) + " became " + Shown(c));
        switch (stype) {
            case ::ot_boolean:
                if (s.getBoolValue() != c.getBoolValue()) Differ(Shown(s) + " became " + Shown(c));
                return;
            case ::ot_integer:
                if (s.getIntValue() != c.getIntValue()) Differ(Shown(s) + " became " + Shown(c));
                return;
            case ::ot_real:
                if (s.getRealValue() != c.getRealValue()) Differ(Shown(s) + " became " + Shown(c));
                return;
            case ::ot_name:
                if (s.getName() != c.getName()) Differ(Shown(s) + " became " + Shown(c));
                return;
            case ::ot_string:
                if (s.getStringValue() != c.getStringValue()) Differ("a string's bytes changed");
                return;
            case ::ot_array: {
                const int n = s.getArrayNItems();
                if (n != c.getArrayNItems()) Differ(Shown(s) + " became " + Shown(c));
                for (int i = 0; i < n; ++i)
                    Inside([i] { return "[" + std::to_string(i) + "]"; },
                           [&] { Same(s.getArrayItem(i), c.getArrayItem(i)); });
                return;
            }
            case ::ot_dictionary: {
                std::map<std::string, QPDFObjectHandle> sitems = s.getDictAsMap();
                std::map<std::string, QPDFObjectHandle> citems = c.getDictAsMap();
                if (catalog) SameExtensions(sitems, citems);
                SameEntries(sitems, citems);
                return;
            }
            default:
                Differ(std::string("an object of type ") + s.getTypeName());
        }
    }

    // Dictionary entries: the same keys with the same values, an entry whose value is null being
    // no entry.
    void SameEntries(const std::map<std::string, QPDFObjectHandle>& s,
                     const std::map<std::string, QPDFObjectHandle>& c) {
        for (const auto& entry : s) {
            const std::string& key = entry.first;
            const auto other = c.find(key);
            if (other == c.end()) {
                if (!QPDFObjectHandle(entry.second).isNull()) Differ(key + " is missing in the copy");
                continue;
            }
            Inside(At(key), [&] { Same(entry.second, other->second); });
        }
        for (const auto& [key, value] : c)
            if (!s.count(key) && !QPDFObjectHandle(value).isNull()) Differ(key + " was added in the copy");
    }

    // The catalog's extension entry: the same but for the one of the encryption (Adobe's
    // extension level 8 of PDF 1.7, which the copy must carry unless it is PDF 2.0).
    void SameExtensions(std::map<std::string, QPDFObjectHandle>& s, std::map<std::string, QPDFObjectHandle>& c) {
        const auto items = [](std::map<std::string, QPDFObjectHandle>& dict) {
            std::map<std::string, QPDFObjectHandle> result;
            const auto found = dict.find("/Extensions");
            if (found == dict.end()) return result;
            QPDFObjectHandle extensions = found->second;
            dict.erase(found);
            if (extensions.isDictionary()) result = extensions.getDictAsMap();
            return result;
        };
        std::map<std::string, QPDFObjectHandle> sext = items(s);
        std::map<std::string, QPDFObjectHandle> cext = items(c);
        RequireAesExtension(copy_);
        sext.erase("/ADBE");
        cext.erase("/ADBE");
        Inside([] { return std::string("/Extensions"); }, [&] { SameEntries(sext, cext); });
    }

    void SameStream(QPDFObjectHandle s, QPDFObjectHandle c) {
        if (!s.isStream() || !c.isStream()) Differ(Shown(s) + " became " + Shown(c));
        std::map<std::string, QPDFObjectHandle> sitems = s.getDict().getDictAsMap();
        std::map<std::string, QPDFObjectHandle> citems = c.getDict().getDictAsMap();
        sitems.erase("/Length");
        citems.erase("/Length");
        SameEntries(sitems, citems);
        TDigestPipeline sdigest(cancelled_);
        TDigestPipeline cdigest(cancelled_);
        const bool sread = s.pipeStreamData(&sdigest, nullptr, 0, qpdf_dl_none, true, false);
        const bool cread = c.pipeStreamData(&cdigest, nullptr, 0, qpdf_dl_none, true, false);
        if (!sread || !cread) Differ(std::string("the stream data of the ") + (sread ? "copy" : "source") + " cannot be read");
        if (sdigest.Count() != cdigest.Count())
            Differ("stream data of " + std::to_string(sdigest.Count()) + " bytes became " +
                   std::to_string(cdigest.Count()) + " bytes");
        if (sdigest.Digest() != cdigest.Digest()) Differ("the stream data changed");
    }

    static void Drop(QPDF& pdf, const QPDFObjGen& og, QPDFObjectHandle& object) {
        if (object.isDictionary() || object.isArray() || object.isStream())
            pdf.replaceObject(og, QPDFObjectHandle::newNull());
    }

    QPDF& source_;
    QPDF& copy_;
    const TPdfCancelCheck& cancelled_;
    TPdfObjectIndex sourceIndex_;
    TPdfObjectIndex copyIndex_;
    std::vector<QPDFObjGen> sourceToCopy_;  // by the source's table; (0, 0): not reached yet
    std::vector<bool> copyUsed_;            // by the copy's table
    std::unordered_map<std::uint64_t, QPDFObjGen> otherSource_;
    std::unordered_map<std::uint64_t, bool> otherCopy_;
    std::vector<std::pair<QPDFObjGen, QPDFObjGen>> todo_;
    QPDFObjGen rootOg_;
    int compared_ = 0;
};

std::string FirstWarning(QPDF& pdf) {
    const std::vector<QPDFExc> warnings = pdf.getWarnings();
    return warnings.empty() ? std::string() : std::string(warnings.front().what());
}

// A digest of a value written out in one fixed form: a tag for its type, its content with its
// length in front, a dictionary's entries in the order of their keys (an entry whose value is
// null, or a reference to an object the file does not hold, being no entry), a stream's
// dictionary (without /Length) then its bytes as the file holds them (decrypted) and their
// count. A reference to an object the file holds is written as a place only; the objects
// referred to are listed in the order of their places, to be compared on their own.
class TValueDigest {
public:
    // `digest` is started afresh; it may serve one TValueDigest after another.
    TValueDigest(const TPdfObjectIndex& index, std::vector<QPDFObjGen>& refs, TDigestPipeline& digest)
        : index_(index), refs_(refs), digest_(digest) {
        digest_.Reset();
    }

    // The object itself (not a reference to it); `catalog`: its /Extensions entry is taken without
    // the entry of the encryption (/ADBE).
    void Object(QPDFObjectHandle object, bool catalog) {
        if (object.isStream()) {
            Tag('S');
            Dictionary(object.getDict(), "/Length", false);
            Flush();
            if (!object.pipeStreamData(&digest_, nullptr, 0, qpdf_dl_none, true, false))
                throw std::runtime_error("the stream data of object " + object.getObjGen().unparse(' ') +
                                         " cannot be read");
            Number(static_cast<long long>(digest_.Count()));
            return;
        }
        if (object.isDictionary()) return Dictionary(object, nullptr, catalog);
        // The handle is the object's own: its value, not a reference to it.
        Direct(object);
    }
    // The trailer: its references to the catalog and the document information and the entries
    // that belong to the document, not to the file's structure or its encryption.
    void Trailer(QPDFObjectHandle trailer) {
        Tag('T');
        Entry("/Root", trailer.getKey("/Root"));
        Entry("/Info", trailer.getKey("/Info"));
        for (const auto& [key, value] : trailer.getDictAsMap())
            if (!IsStructureKey(key)) Entry(key, value);
    }
    std::string Digest() {
        Flush();
        return digest_.Digest();
    }

private:
    // The form is made of many pieces of a few bytes: they are handed to the digest in batches.
    static constexpr std::size_t kBatch = 4096;
    void Bytes(const void* data, std::size_t size) {
        if (batched_ + size > batch_.size()) {
            Flush();
            if (size > batch_.size()) {
                digest_.write(static_cast<const unsigned char*>(data), size);
                return;
            }
        }
        std::memcpy(batch_.data() + batched_, data, size);
        batched_ += size;
    }
    void Flush() {
        digest_.write(reinterpret_cast<const unsigned char*>(batch_.data()), batched_);
        batched_ = 0;
    }
    void Tag(char tag) { Bytes(&tag, 1); }
    void Number(long long value) { Bytes(&value, sizeof value); }
    void Text(const std::string& text) {
        Number(static_cast<long long>(text.size()));
        Bytes(text.data(), text.size());
    }
    bool Held(const QPDFObjGen& og) const { return index_.Find(og) != TPdfObjectIndex::kNone; }
    bool NoEntry(QPDFObjectHandle& value) const {
        const QPDFObjGen og = value.getObjGen();
        return og.isIndirect() ? !Held(og) : value.isNull();
    }

    void Entry(const std::string& key, QPDFObjectHandle value) {
        if (NoEntry(value)) return;
        Tag('k');
        Text(key);
        Value(value);
    }

    void Dictionary(QPDFObjectHandle dict, const char* skipped, bool catalog) {
        Tag('<');
        for (const auto& [key, value] : dict.getDictAsMap()) {
            if (skipped && key == skipped) continue;
            if (catalog && key == "/Extensions") {
                Extensions(value);
                continue;
            }
            Entry(key, value);
        }
        Tag('>');
    }

    // The catalog's extension entry without the one of the encryption, none when nothing else.
    void Extensions(QPDFObjectHandle extensions) {
        if (!extensions.isDictionary()) return;
        std::map<std::string, QPDFObjectHandle> items = extensions.getDictAsMap();
        items.erase("/ADBE");
        for (auto it = items.begin(); it != items.end();) it = NoEntry(it->second) ? items.erase(it) : std::next(it);
        if (items.empty()) return;
        Tag('k');
        Text("/Extensions");
        Tag('<');
        for (const auto& [key, value] : items) Entry(key, value);
        Tag('>');
    }

    void Value(QPDFObjectHandle value) {
        const QPDFObjGen og = value.getObjGen();
        if (og.isIndirect()) {
            if (!Held(og)) return Tag('n');
            Tag('R');
            refs_.push_back(og);
            return;
        }
        Direct(value);
    }

    void Direct(QPDFObjectHandle value) {
        switch (value.getTypeCode()) {
            case ::ot_null:
            case ::ot_uninitialized:
                return Tag('n');
            case ::ot_boolean:
                return Tag(value.getBoolValue() ? 't' : 'f');
            case ::ot_integer:
                Tag('i');
                return Number(value.getIntValue());
            case ::ot_real:
                Tag('r');
                return Text(value.getRealValue());
            case ::ot_name:
                Tag('/');
                return Text(value.getName());
            case ::ot_string:
                Tag('s');
                return Text(value.getStringValue());
            case ::ot_array: {
                Tag('[');
                Number(value.getArrayNItems());
                for (QPDFObjectHandle item : value.aitems()) Value(item);
                return;
            }
            case ::ot_dictionary:
                return Dictionary(value, nullptr, false);
            default:
                throw std::runtime_error(std::string("an object of type ") + value.getTypeName());
        }
    }

    const TPdfObjectIndex& index_;
    std::vector<QPDFObjGen>& refs_;
    TDigestPipeline& digest_;
    std::array<char, kBatch> batch_;
    std::size_t batched_ = 0;
};

}  // namespace

struct TPdfSourceRecord::TData {
    TData(QPDF& source, TPdfCancelCheck cancelled)
        : Cancelled(std::move(cancelled)), Index(source), Digest(Cancelled) {
        Entries.resize(Index.Size());
    }
    struct TEntry {
        std::array<char, 32> Digest{};  // SHA-256
        bool Recorded = false;
        std::uint32_t Refs = 0;
        std::uint64_t FirstRef = 0;
        bool Is(const std::string& digest) const {
            return digest.size() == Digest.size() && std::memcmp(digest.data(), Digest.data(), Digest.size()) == 0;
        }
    };
    TPdfCancelCheck Cancelled;
    TPdfObjectIndex Index;
    std::vector<TEntry> Entries;     // by the source's table
    std::vector<QPDFObjGen> Refs;    // the objects referred to, of all entries
    TEntry Trailer;
    QPDFObjGen Root;
    int Pages = -1;
    TDigestPipeline Digest;  // used for one object after another

    void Take(TEntry& entry, const std::function<void(TValueDigest&)>& write) {
        const std::size_t first = Refs.size();
        TValueDigest digest(Index, Refs, Digest);
        write(digest);
        const std::string made = digest.Digest();
        if (made.size() != entry.Digest.size()) throw std::runtime_error("no digest");
        std::memcpy(entry.Digest.data(), made.data(), made.size());
        entry.Recorded = true;
        entry.FirstRef = first;
        entry.Refs = static_cast<std::uint32_t>(Refs.size() - first);
    }
};

TPdfSourceRecord::TPdfSourceRecord(QPDF& source, TPdfCancelCheck cancelled)
    : data_(std::make_unique<TData>(source, std::move(cancelled))) {
    TData& d = *data_;
    d.Pages = DeclaredPages(source);
    QPDFObjectHandle trailer = source.getTrailer();
    d.Take(d.Trailer, [&](TValueDigest& digest) { digest.Trailer(trailer); });
    QPDFObjectHandle root = trailer.getKey("/Root");
    if (root.isIndirect()) {
        d.Root = root.getObjGen();
        Record(d.Root, root);
    }
}

TPdfSourceRecord::~TPdfSourceRecord() = default;

void TPdfSourceRecord::Record(const QPDFObjGen& og, QPDFObjectHandle& object) {
    TData& d = *data_;
    const std::size_t at = d.Index.Find(og);
    if (at == TPdfObjectIndex::kNone || d.Entries[at].Recorded) return;
    ThrowIfPdfCancelled(d.Cancelled);
    d.Take(d.Entries[at], [&](TValueDigest& digest) { digest.Object(object, og == d.Root); });
}

void TPdfSourceRecord::RecordAll(QPDF& source) {
    TData& d = *data_;
    std::vector<QPDFObjGen> todo(d.Refs.begin(), d.Refs.end());
    while (!todo.empty()) {
        const QPDFObjGen og = todo.back();
        todo.pop_back();
        const std::size_t at = d.Index.Find(og);
        if (at == TPdfObjectIndex::kNone || d.Entries[at].Recorded) continue;
        QPDFObjectHandle object = source.getObject(og);
        const std::size_t first = d.Refs.size();
        Record(og, object);
        todo.insert(todo.end(), d.Refs.begin() + static_cast<std::ptrdiff_t>(first), d.Refs.end());
        if (object.isDictionary() || object.isArray() || object.isStream())
            source.replaceObject(og, QPDFObjectHandle::newNull());
    }
}

namespace {

// The copy walked from its trailer beside the record of the source: each object of the copy
// written out in the same form as its counterpart was, the digests equal, the objects referred
// to paired place by place, one object of the source for one of the copy.
class TRecordComparer {
public:
    TRecordComparer(const TPdfSourceRecord::TData& record, QPDF& copy, const TPdfCancelCheck& cancelled)
        : record_(record), copy_(copy), cancelled_(cancelled), copyIndex_(copy), digest_(cancelled) {
        sourceToCopy_.assign(record_.Index.Size(), QPDFObjGen());
        copyUsed_.assign(copyIndex_.Size(), false);
    }

    int Compared() const { return compared_; }

    void CompareTrailers() {
        QPDFObjectHandle trailer = copy_.getTrailer();
        QPDFObjectHandle root = trailer.getKey("/Root");
        if (!record_.Root.isIndirect() || !root.isIndirect()) Differ("trailer /Root: no reference");
        rootOg_ = root.getObjGen();
        std::vector<QPDFObjGen> refs;
        TValueDigest digest(copyIndex_, refs, digest_);
        digest.Trailer(trailer);
        Same(record_.Trailer, digest.Digest(), refs, [] { return std::string("the trailer"); });
    }

    void Walk() {
        std::vector<QPDFObjGen> refs;
        while (!todo_.empty()) {
            ThrowIfPdfCancelled(cancelled_);
            const auto [sog, cog] = todo_.back();
            todo_.pop_back();
            const std::size_t at = record_.Index.Find(sog);
            const auto place = [sog = sog, cog = cog] {
                return "object " + sog.unparse(' ') + " (copy " + cog.unparse(' ') + ")";
            };
            if (!record_.Entries[at].Recorded) Differ(place() + ": the source's object was never read");
            QPDFObjectHandle object = copy_.getObject(cog);
            refs.clear();
            TValueDigest digest(copyIndex_, refs, digest_);
            digest.Object(object, cog == rootOg_);
            Same(record_.Entries[at], digest.Digest(), refs, place);
            ++compared_;
            if (object.isDictionary() || object.isArray() || object.isStream())
                copy_.replaceObject(cog, QPDFObjectHandle::newNull());
        }
    }

    void CheckNothingElse() { CheckCopyHoldsNothingElse(copy_, copyIndex_, copyUsed_); }

private:
    template <typename Place>
    void Same(const TPdfSourceRecord::TData::TEntry& entry, const std::string& digest,
              const std::vector<QPDFObjGen>& refs, Place&& place) {
        if (!entry.Is(digest) || entry.Refs != refs.size()) Differ(place() + ": the values differ");
        for (std::size_t i = 0; i < refs.size(); ++i) Pair(record_.Refs[entry.FirstRef + i], refs[i]);
    }

    void Pair(const QPDFObjGen& sog, const QPDFObjGen& cog) {
        QPDFObjGen& mapped = sourceToCopy_[record_.Index.Find(sog)];
        if (mapped.isIndirect()) {
            if (mapped != cog)
                Differ("object " + sog.unparse(' ') + " is " + mapped.unparse(' ') + " in the copy and also " +
                       cog.unparse(' '));
            return;
        }
        const std::size_t at = copyIndex_.Find(cog);
        if (copyUsed_[at]) Differ("two objects of the source became object " + cog.unparse(' ') + " of the copy");
        copyUsed_[at] = true;
        mapped = cog;
        todo_.emplace_back(sog, cog);
    }

    const TPdfSourceRecord::TData& record_;
    QPDF& copy_;
    const TPdfCancelCheck& cancelled_;
    TPdfObjectIndex copyIndex_;
    std::vector<QPDFObjGen> sourceToCopy_;  // by the source's table; (0, 0): not reached yet
    std::vector<bool> copyUsed_;            // by the copy's table
    std::vector<std::pair<QPDFObjGen, QPDFObjGen>> todo_;
    QPDFObjGen rootOg_;
    int compared_ = 0;
    TDigestPipeline digest_;  // used for one object after another
};

// The copy opened with its password, encrypted as it must be and read without a warning.
std::shared_ptr<QPDF> OpenCopy(const std::string& copy, const std::string& password,
                               std::optional<std::int32_t> permissions, const TPdfCancelCheck& cancelled) {
    std::shared_ptr<QPDF> c;
    try {
        c = Open(copy, password.c_str(), cancelled);
    } catch (const std::exception& e) {
        Differ(std::string("the copy cannot be read with its password: ") + e.what());
    }
    if (const std::string warning = FirstWarning(*c); !warning.empty()) Differ("the library warns: " + warning);
    int R = 0, P = 0, V = 0;
    QPDF::encryption_method_e stream = QPDF::e_none, string = QPDF::e_none, file = QPDF::e_none;
    if (!c->isEncrypted(R, P, V, stream, string, file)) Differ("the copy is not encrypted");
    if (R != 6 || V != 5 || stream != QPDF::e_aesv3 || string != QPDF::e_aesv3)
        Differ("the copy is not encrypted with AES-256 (R " + std::to_string(R) + ", V " + std::to_string(V) + ")");
    if (permissions && P != *permissions)
        Differ("the copy's permissions are " + std::to_string(P) + ", not " + std::to_string(*permissions));
    return c;
}

// Both files read afresh and walked side by side, value by value: slower than the comparison
// with a record, it names the place and the values that differ.
std::string NameDifference(const std::string& source, const std::string& copy, const std::string& password,
                           const TPdfCancelCheck& cancelled) {
    try {
        std::shared_ptr<QPDF> s = Open(source, nullptr, cancelled);
        std::shared_ptr<QPDF> c = Open(copy, password.c_str(), cancelled);
        TCopyComparer comparer(*s, *c, cancelled);
        comparer.CompareTrailers();
        comparer.Walk();
        comparer.CheckNothingElse();
    } catch (TDiffers& differs) {
        return differs.What;
    } catch (const std::exception&) {
    }
    return {};
}

}  // namespace

TPdfCopyCheckResult CheckSecuredCopy(const TPdfSourceRecord& record, const std::string& source,
                                     const std::string& copy, const std::string& password,
                                     std::optional<std::int32_t> permissions, const TPdfCancelCheck& cancelled) {
    TPdfCopyCheckResult result;
    result.Pages = record.Data().Pages;
    try {
        std::shared_ptr<QPDF> c = OpenCopy(copy, password, permissions, cancelled);
        // The pages are compared with the rest of the objects, tree and leaves by value, so the
        // copy has the source's pages exactly when the walk finds no difference.
        RequireAesExtension(*c);
        TRecordComparer comparer(record.Data(), *c, cancelled);
        try {
            comparer.CompareTrailers();
            comparer.Walk();
        } catch (TDiffers& differs) {
            c.reset();
            const std::string named = NameDifference(source, copy, password, cancelled);
            if (!named.empty()) differs.What = named;
            throw;
        }
        result.Objects = comparer.Compared();
        comparer.CheckNothingElse();
        if (const std::string warning = FirstWarning(*c); !warning.empty()) Differ("the library warns: " + warning);
    } catch (TDiffers& differs) {
        result.Difference = differs.What;
    } catch (const std::exception& e) {
        result.Difference = std::string("the check failed: ") + e.what();
    }
    return result;
}

TPdfCopyCheckResult CheckSecuredCopy(const std::string& source, const std::string& copy, const std::string& password,
                                     std::optional<std::int32_t> permissions, const TPdfCancelCheck& cancelled) {
    std::unique_ptr<TPdfSourceRecord> record;
    try {
        std::shared_ptr<QPDF> s = Open(source, nullptr, cancelled);
        FirstWarning(*s);
        record = std::make_unique<TPdfSourceRecord>(*s, cancelled);
        record->RecordAll(*s);
    } catch (const EPdfCancelled&) {
        throw;
    } catch (const std::exception& e) {
        TPdfCopyCheckResult result;
        result.Difference = std::string("the source cannot be read: ") + e.what();
        return result;
    }
    return CheckSecuredCopy(*record, source, copy, password, permissions, cancelled);
}
