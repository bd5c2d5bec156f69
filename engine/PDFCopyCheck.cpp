#include "engine/PDFCopyCheck.h"

#include <openssl/evp.h>

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <exception>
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

// The first difference found below a place gets the place in front of it on its way out.
template <typename Compare>
void Inside(const std::string& place, Compare&& compare) {
    try {
        compare();
    } catch (TDiffers& differs) {
        differs.What = place + (differs.What.empty() || differs.What[0] == ':' ? "" : " ") + differs.What;
        throw;
    }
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

// SHA-256 of a stream's bytes, fed in pieces.
class TDigestPipeline final : public Pipeline {
public:
    explicit TDigestPipeline(const TPdfCancelCheck& cancelled)
        : Pipeline("stream digest", nullptr), ctx_(EVP_MD_CTX_new(), EVP_MD_CTX_free), cancelled_(cancelled) {
        if (!ctx_ || EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr) != 1) throw std::runtime_error("no digest");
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
        Inside("trailer /Root", [&] { Same(sroot, croot); });
        rootOg_ = croot.getObjGen();
        Inside("trailer /Info", [&] { Same(s.getKey("/Info"), c.getKey("/Info")); });
        std::map<std::string, QPDFObjectHandle> sitems = s.getDictAsMap();
        std::map<std::string, QPDFObjectHandle> citems = c.getDictAsMap();
        for (auto it = sitems.begin(); it != sitems.end();)
            it = IsStructureKey(it->first) ? sitems.erase(it) : std::next(it);
        for (auto it = citems.begin(); it != citems.end();)
            it = IsStructureKey(it->first) ? citems.erase(it) : std::next(it);
        Inside("trailer", [&] { SameEntries(sitems, citems); });
    }

    void Walk() {
        while (!todo_.empty()) {
            ThrowIfPdfCancelled(cancelled_);
            const QPDFObjGen sog = todo_.back().first;
            const QPDFObjGen cog = todo_.back().second;
            todo_.pop_back();
            QPDFObjectHandle s = source_.getObject(sog);
            QPDFObjectHandle c = copy_.getObject(cog);
            Inside("object " + sog.unparse(' ') + " (copy " + cog.unparse(' ') + "):", [&] {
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
    void CheckNothingElse() {
        const QPDFObjectHandle encrypt = copy_.getTrailer().getKey("/Encrypt");
        const QPDFObjGen encryptOg = encrypt.isIndirect() ? encrypt.getObjGen() : QPDFObjGen();
        int xrefStreams = 0;
        for (std::size_t i = 0; i < copyIndex_.Size(); ++i) {
            if (copyUsed_[i]) continue;
            const QPDFObjGen og = copyIndex_.At(i);
            if (og == encryptOg) continue;
            const auto container = copyIndex_.Containers().find(og.getObj());
            QPDFObjectHandle object = copy_.getObject(og);
            if (container != copyIndex_.Containers().end() && og.getGen() == 0) {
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
                    Inside("[" + std::to_string(i) + "]", [&] { Same(s.getArrayItem(i), c.getArrayItem(i)); });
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
            Inside(key, [&] { Same(entry.second, other->second); });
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
        const std::string version = copy_.getPDFVersion();
        if (version.empty() || version[0] < '2') {
            QPDFObjectHandle adbe = cext.count("/ADBE") ? cext["/ADBE"] : QPDFObjectHandle::newNull();
            QPDFObjectHandle base = adbe.isDictionary() ? adbe.getKey("/BaseVersion") : QPDFObjectHandle::newNull();
            QPDFObjectHandle level = adbe.isDictionary() ? adbe.getKey("/ExtensionLevel") : QPDFObjectHandle::newNull();
            if (!base.isName() || base.getName() != "/1.7" || !level.isInteger() || level.getIntValue() < 8)
                Differ("/Extensions: the copy lacks the extension level of AES-256");
        }
        sext.erase("/ADBE");
        cext.erase("/ADBE");
        Inside("/Extensions", [&] { SameEntries(sext, cext); });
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

}  // namespace

TPdfCopyCheckResult CheckSecuredCopy(const std::string& source, const std::string& copy, const std::string& password,
                                     std::optional<std::int32_t> permissions, const TPdfCancelCheck& cancelled) {
    TPdfCopyCheckResult result;
    std::shared_ptr<QPDF> s;
    std::shared_ptr<QPDF> c;
    try {
        try {
            s = Open(source, nullptr, cancelled);
        } catch (const std::exception& e) {
            Differ(std::string("the source cannot be read: ") + e.what());
        }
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

        // The pages are compared with the rest of the objects, tree and leaves by value, so the
        // copy has the source's pages exactly when the walk finds no difference. Counting them
        // as well (the library's page list of both documents) would hold every page of both at
        // once and cost more than the walk itself.
        FirstWarning(*s);
        result.Pages = DeclaredPages(*s);
        TCopyComparer comparer(*s, *c, cancelled);
        comparer.CompareTrailers();
        comparer.Walk();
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
