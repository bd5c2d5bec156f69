#include "engine/OfficeHelper.h"

// libzip's header (minizip installs one of the same name; this unit never includes minizip).
#include <zip.h>

#include <pugixml.hpp>

#include <deque>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "shared/core/ZyLog.h"

namespace {

const char* const kRelsEntry = "_rels/.rels";
const char* const kCustomUIEntry = "customUI/customUI.xml";
const char* const kCustomUI14Entry = "customUI/customUI14.xml";

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string_view LocalName(std::string_view name) {
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string Prefix(std::string_view name) {
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? std::string() : std::string(name.substr(0, colon + 1));
}

// The parser drops white space outside the root element; the line break Office writes after the
// declaration is put back, so the part comes out as it went in.
void KeepBreakAfterDeclaration(pugi::xml_document& doc, const std::string& text) {
    const pugi::xml_node first = doc.first_child();
    if (first.type() != pugi::node_declaration) return;
    const auto end = text.find("?>");
    if (end == std::string::npos) return;
    const auto from = end + 2;
    const auto to = text.find_first_not_of(" \t\r\n", from);
    if (to == std::string::npos || to == from) return;
    doc.insert_child_after(pugi::node_pcdata, first).set_value(text.substr(from, to - from).c_str());
}

std::string ZipErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// An Office package opened for editing. Changes are collected by libzip and written by Close()
// into a new file beside the package that replaces it when complete; entries not changed are
// copied without being recompressed. Without Close() the package stays as it was.
class TOfficePackage {
public:
    explicit TOfficePackage(const std::string& file) {
        int code = 0;
        archive_ = zip_open(file.c_str(), 0, &code);
        if (!archive_) throw std::runtime_error("Cannot open " + Quoted(file) + " as a ZIP package: " + ZipErrorText(code));
    }
    ~TOfficePackage() {
        if (archive_) zip_discard(archive_);
    }
    TOfficePackage(const TOfficePackage&) = delete;
    TOfficePackage& operator=(const TOfficePackage&) = delete;

    // The whole entry (names compare ignoring case, as package part names do).
    std::string Read(const std::string& name) {
        const zip_int64_t index = zip_name_locate(archive_, name.c_str(), ZIP_FL_NOCASE);
        if (index < 0) throw std::runtime_error("The package has no entry " + Quoted(name));
        zip_file_t* entry = zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0);
        if (!entry) throw std::runtime_error("Cannot read the entry " + Quoted(name) + ": " + LastError());
        std::string text;
        std::vector<char> buffer(64 * 1024);
        zip_int64_t got = 0;
        while ((got = zip_fread(entry, buffer.data(), buffer.size())) > 0) text.append(buffer.data(), static_cast<std::size_t>(got));
        std::string failure;
        if (got < 0) failure = zip_error_strerror(zip_file_get_error(entry));
        zip_fclose(entry);
        if (got < 0) throw std::runtime_error("Cannot read the entry " + Quoted(name) + ": " + failure);
        return text;
    }

    // Adds the entry, or replaces one of that name (ignoring case) in its place; deflated at the
    // normal level.
    void Put(const std::string& name, std::string content) {
        const std::string& data = texts_.emplace_back(std::move(content));  // must live until Close()
        zip_source_t* source = zip_source_buffer(archive_, data.data(), data.size(), 0);
        if (!source) throw std::runtime_error("Cannot add the entry " + Quoted(name) + ": " + LastError());
        zip_int64_t index = zip_name_locate(archive_, name.c_str(), ZIP_FL_NOCASE);
        if (index >= 0) {
            if (zip_file_replace(archive_, static_cast<zip_uint64_t>(index), source, 0) < 0) index = -1;
        } else {
            index = zip_file_add(archive_, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        }
        if (index < 0) {
            const std::string failure = LastError();
            zip_source_free(source);
            throw std::runtime_error("Cannot add the entry " + Quoted(name) + ": " + failure);
        }
        if (zip_set_file_compression(archive_, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0) < 0)
            throw std::runtime_error("Cannot set the compression of " + Quoted(name) + ": " + LastError());
    }

    // Writes the changed package in place of the old one.
    void Close() {
        if (zip_close(archive_) < 0) throw std::runtime_error("Cannot write the package: " + LastError());
        archive_ = nullptr;
    }

private:
    std::string LastError() const { return zip_error_strerror(zip_get_error(archive_)); }

    zip_t* archive_ = nullptr;
    std::deque<std::string> texts_;
};

}  // namespace

std::string OFFICE_ExtendRels(const std::string& relsXml, const std::string& type, const std::string& id,
                              const std::string& target) {
    GetLog().Debug("OFFICE_ExtendRels called...");
    try {
        pugi::xml_document doc;
        // Keep everything the document holds (declaration, comments, white space), so the
        // earlier relationships come out as they went in.
        const unsigned options = pugi::parse_full | pugi::parse_ws_pcdata;
        if (!doc.load_buffer(relsXml.data(), relsXml.size(), options, pugi::encoding_auto)) {
            GetLog().Error("loadXML function failed!");
            return std::string();
        }
        KeepBreakAfterDeclaration(doc, relsXml);
        pugi::xml_node root = doc.document_element();
        if (!root || LocalName(root.name()) != "Relationships") {
            GetLog().Error("failed to get root node " + Quoted("Relationships"));
            return std::string();
        }
        // The new element takes the root's prefix, and with it the root's namespace.
        const std::string elementName = Prefix(root.name()) + "Relationship";

        // Office reads one ribbon of each kind: an earlier relationship with this Id or Type goes.
        std::vector<pugi::xml_node> replaced;
        for (pugi::xml_node child : root.children()) {
            if (child.type() != pugi::node_element || LocalName(child.name()) != "Relationship") continue;
            if (child.attribute("Id").value() == id || child.attribute("Type").value() == type) replaced.push_back(child);
        }
        for (pugi::xml_node node : replaced) root.remove_child(node);

        pugi::xml_node relationship = root.append_child(pugi::node_element);
        if (!relationship || !relationship.set_name(elementName.c_str())) {
            GetLog().Error("failed to create new node " + Quoted("Relationship"));
            return std::string();
        }
        const std::pair<const char*, const std::string*> attributes[] = {{"Type", &type}, {"Target", &target}, {"Id", &id}};
        for (const auto& [name, value] : attributes) {
            pugi::xml_attribute attribute = relationship.append_attribute(name);
            if (!attribute || !attribute.set_value(value->c_str())) {
                GetLog().Error("Failed to create attribute " + Quoted(name));
                return std::string();
            }
        }
        std::ostringstream out;
        doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
        return out.str();
    } catch (const std::exception& e) {
        GetLog().Error(std::string("Exception in OFFICE_ExtendRels(). ") + e.what());
        return std::string();
    }
}

bool AddCustomUIToOfficeFile(const std::string& file, const std::string& ribbon2007, const std::string& ribbon2010) {
    GetLog().Debug("Adding customUI to file " + Quoted(file));
    // An empty 2010 ribbon would leave Office 2010 and later without any restriction.
    if (ribbon2007.empty() || ribbon2010.empty()) {
        GetLog().Error("XML string is empty!");
        return false;
    }
    try {
        TOfficePackage package(file);
        GetLog().Debug("extracting _rels/.rels to memory");
        const std::string rels = package.Read(kRelsEntry);

        GetLog().Debug("modifying _rels/.rels");
        std::string extended = OFFICE_ExtendRels(rels, kRibbonRelType2007, kRibbonRelId2007, kRibbonTarget2007);
        if (!extended.empty())
            extended = OFFICE_ExtendRels(extended, kRibbonRelType2010, kRibbonRelId2010, kRibbonTarget2010);
        if (extended.empty()) {
            GetLog().Error("call to OFFICE_ExtendRels() failed!");
            return false;
        }

        GetLog().Debug("delete old " + Quoted(kRelsEntry) + " file");
        GetLog().Debug("adding new " + Quoted(kRelsEntry) + " file");
        package.Put(kRelsEntry, std::move(extended));
        GetLog().Debug("adding " + Quoted(kCustomUIEntry) + " file");
        package.Put(kCustomUIEntry, ribbon2007);
        GetLog().Debug("adding " + Quoted(kCustomUI14Entry) + " file");
        package.Put(kCustomUI14Entry, ribbon2010);
        package.Close();
        return true;
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Error adding customUI to file " + Quoted(file) + ".", e);
        return false;
    }
}
