/*
 * Turns each document into comparable text and reports where the two texts part. FirstDifference
 * opens both files and builds a TCanonicalDocument for each, whose constructor does all the work:
 * it writes the trailer, then empties a queue that Value fills whenever it meets an indirect
 * object for the first time. Numbering and queueing happen together, so the number in a reference
 * is also the index of that object's line.
 */
#pragma once
// Two PDF documents compared as the PDF library reads them, by resolved values: each is written
// out as lines of text, one line per object reached from the trailer (breadth first, keys in
// order), every reference replaced by the place of its object in that order, streams as their
// dictionary (without /Length) and a digest of their decoded bytes (the raw bytes where the
// library cannot decode them). Two documents with the same lines hold the same objects with the
// same values, whatever their object numbers. The catalog's extension entry of the encryption
// (/Extensions /ADBE) is left out.

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace pdfcompare {

// The end of a pipeline chain, with no next stage: it gathers what the library writes to it, in as
// many pieces as arrive.
class TStringPipeline final : public Pipeline {
public:
    TStringPipeline() : Pipeline("collect", nullptr) {}
    void write(unsigned char const* data, size_t len) override { bytes.append(reinterpret_cast<const char*>(data), len); }
    void finish() override {}
    std::string bytes;
};

class TCanonicalDocument {
public:
    explicit TCanonicalDocument(QPDF& pdf) : pdf_(pdf) {
        Pages = static_cast<int>(QPDFPageDocumentHelper(pdf).getAllPages().size());
        QPDFObjectHandle trailer = pdf.getTrailer();
        std::string line = "trailer";
        for (auto& [key, value] : trailer.getDictAsMap()) {
            // These trailer keys describe how the file is laid out or encrypted, which may differ
            // between documents with equal content.
            static const std::set<std::string> kStructure = {"/Size", "/ID",    "/Encrypt", "/Prev", "/XRefStm",
                                                            "/Type", "/W",     "/Index",   "/Filter",
                                                            "/DecodeParms", "/Length", "/DL"};
            if (kStructure.count(key)) continue;
            const std::string text = Value(value);
            // In PDF a null entry means the same as a missing one, so neither leaves a trace.
            if (text != "null") line += " " + key + " " + text;
        }
        Lines.push_back(line);
        while (!queue_.empty()) {
            QPDFObjectHandle object = queue_.front();
            queue_.pop_front();
            Lines.push_back("#" + std::to_string(Lines.size()) + " " + Top(object));
        }
    }

    int Pages = 0;
    std::vector<std::string> Lines;

private:
    std::string Top(QPDFObjectHandle object) {
        if (!object.isStream()) return Value(object, true);
        std::string text = Dictionary(object.getDict(), true) + " stream ";
        TStringPipeline decoded;
        bool filtered = false;
        if (!object.pipeStreamData(&decoded, &filtered, 0, qpdf_dl_generalized, true, false) || !filtered) {
            // A failed attempt may already have delivered some bytes; they are dropped so that
            // only the raw data is counted and hashed.
            decoded.bytes.clear();
            object.pipeStreamData(&decoded, nullptr, 0, qpdf_dl_none, true, false);
            text += "raw ";
        }
        // The length comes before the hash, so "abc" begins "3:". std::hash need not agree between
        // programs, so these lines are only for comparison within one run.
        return text + std::to_string(decoded.bytes.size()) + ":" + std::to_string(std::hash<std::string>()(decoded.bytes));
    }

    // `top` is set for an object taken from the queue, which has to be written out itself; without
    // it an indirect object would yield only its own reference.
    std::string Value(QPDFObjectHandle object, bool top = false) {
        if (!top && object.isIndirect()) {
            // A reference to null is written like a direct null and takes no number, so it cannot
            // shift the numbers of later objects.
            if (object.isNull()) return "null";
            const QPDFObjGen og = object.getObjGen();
            auto found = ids_.find(og);
            if (found == ids_.end()) {
                // The size is read before the insertion, so numbers start at 1. An object already
                // known is not queued again, which ends cycles such as a page and its parent
                // pointing at each other.
                found = ids_.emplace(og, static_cast<int>(ids_.size()) + 1).first;
                queue_.push_back(object);
            }
            return "#" + std::to_string(found->second);
        }
        switch (object.getTypeCode()) {
            case ::ot_null:
            case ::ot_uninitialized:
                return "null";
            case ::ot_boolean:
                return object.getBoolValue() ? "true" : "false";
            case ::ot_integer:
                return std::to_string(object.getIntValue());
            case ::ot_real:
                // The library returns a real as its text, so 1.0 and 1.00 count as different.
                return object.getRealValue();
            case ::ot_name:
                return "name(" + object.getName() + ")";
            case ::ot_string: {
                std::string hex = "str(";
                static const char kDigits[] = "0123456789abcdef";
                for (unsigned char c : object.getStringValue()) {
                    // Each byte becomes two hex digits, 0x4a giving "4a", so binary strings cannot
                    // break a line.
                    hex += kDigits[c >> 4];
                    hex += kDigits[c & 15];
                }
                return hex + ")";
            }
            case ::ot_array: {
                std::string text = "[";
                for (QPDFObjectHandle item : object.aitems()) text += Value(item) + " ";
                return text + "]";
            }
            case ::ot_dictionary:
                return Dictionary(object, false);
            default:
                return std::string("?") + object.getTypeName();
        }
    }

    std::string Dictionary(QPDFObjectHandle dict, bool stream) {
        std::string text = "<<";
        // Only the catalog gets the special treatment of /Extensions; a direct dictionary has no
        // object number and is never taken for it.
        const bool catalog = !stream && dict.isIndirect() && dict.getObjGen() == pdf_.getRoot().getObjGen();
        for (auto& [key, value] : dict.getDictAsMap()) {
            if (stream && key == "/Length") continue;
            std::string item;
            if (catalog && key == "/Extensions") {
                QPDFObjectHandle extensions = value;
                std::string inner = "<<";
                if (extensions.isDictionary())
                    for (auto& [name, entry] : extensions.getDictAsMap()) {
                        // Skipped before Value is called, so objects reachable only through this
                        // entry are neither numbered nor queued.
                        if (name == "/ADBE") continue;
                        const std::string entryText = Value(entry);
                        if (entryText != "null") inner += " " + name + " " + entryText;
                    }
                // With nothing else inside, the whole entry goes, so a document that has
                // /Extensions only for /ADBE matches one without it.
                if (inner == "<<") continue;
                item = inner + " >>";
            } else {
                item = Value(value);
            }
            if (item != "null") text += " " + key + " " + item;
        }
        return text + " >>";
    }

    QPDF& pdf_;
    std::map<QPDFObjGen, int> ids_;
    std::deque<QPDFObjectHandle> queue_;
};

// The first difference between the documents as the library reads them (the copy with its
// password); empty when there is none.
inline std::string FirstDifference(const std::string& source, const std::string& copy, const std::string& password) {
    QPDF a;
    a.setSuppressWarnings(true);
    a.processFile(source.c_str());
    QPDF b;
    b.setSuppressWarnings(true);
    b.processFile(copy.c_str(), password.c_str());
    const TCanonicalDocument x(a);
    const TCanonicalDocument y(b);
    if (x.Pages != y.Pages)
        return "pages: " + std::to_string(x.Pages) + " became " + std::to_string(y.Pages);
    // Runs to the end of the longer list; a line missing on one side shows as "(none)".
    for (std::size_t i = 0; i < x.Lines.size() || i < y.Lines.size(); ++i) {
        const std::string left = i < x.Lines.size() ? x.Lines[i] : "(none)";
        const std::string right = i < y.Lines.size() ? y.Lines[i] : "(none)";
        // Whole lines are compared but only 400 characters of each are shown, so the two excerpts
        // can look alike when the difference lies further on.
        if (left != right) return left.substr(0, 400) + "\n  became\n" + right.substr(0, 400);
    }
    return "";
}

}  // namespace pdfcompare
