/*
 * Keeps the list of a project's video files, from reading the folder or the stored XML to showing,
 * saving and encrypting them. ReadFolder matches the files on disk with the items by name, adds
 * new ones if asked and marks the rest as dropped; RemoveDeletedItems takes the dropped ones out.
 * The list owns its items, while the name index holds plain pointers to them and is filled only
 * when a lookup needs it, so code that removes items must renew the index as well. The free
 * functions at the end move the list to and from a row of the project database and write the
 * encrypted copies with the key and codec values of a TQrnConfig.
 */
#include "engine/clQrnVideoFile.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_set>

#include "engine/VideoEncryption.h"
#include "shared/core/ZyLog.h"
#include "shared/core/language.h"
#include "shared/core/ZyXmlWriter.h"
#include "shared/core/ZyfilePath.h"
#include "shared/core/ZyfileText.h"
#include "engine/acrdbUtils.h"
#include "engine/ProjectFolders.h"
#include "engine/clQrnConfig.h"
#include "platform/FileOutput.h"

namespace fs = std::filesystem;

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Items in these states are written to the list and encrypted.
bool IsListed(const TQrnVideoFile& item) { return item.State == TQrnState::Stored || item.State == TQrnState::New; }

// The text of an element (its character data, CDATA included).
std::string ElementText(const pugi::xml_node& element) {
    // A null node has no children, so a missing element gives an empty text and no error.
    std::string text;
    for (const pugi::xml_node& child : element.children())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) text += child.value();
    return text;
}

// The pointer is null when the caller caught something that is no std::exception. A runtime_error
// with a fixed text then serves as the argument ErrorWithException needs.
void LogFailure(const std::string& message, const std::exception* e) {
    if (e)
        GetLog().ErrorWithException(message, *e);
    else
        GetLog().ErrorWithException(message, std::runtime_error("unknown error"));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TQrnVideoFile

TQrnVideoFile::TQrnVideoFile(TQrnVideoFiles* collection) : collection_(collection) {}

TQrnVideoFile::~TQrnVideoFile() = default;

// A stored or failed item becomes ToDelete and stays in the list, while a new one becomes Dropped
// and goes with the next RemoveDeletedItems. Other states are left alone, so a second call changes
// nothing.
void TQrnVideoFile::MarkDeleted() {
    if (State == TQrnState::Stored || State == TQrnState::Failed)
        State = TQrnState::ToDelete;
    else if (State == TQrnState::New)
        State = TQrnState::Dropped;
}

void TQrnVideoFile::ShowInListItem(IListItem& listItem) const {
    // The entry carries the item's address, by which UpdateListView later tells which item it
    // belongs to.
    listItem.SetData(this);
    listItem.SetCaption(Filename);
    listItem.SetImageIndex(IsStart ? 2 : 1);
    // The column is added only once, so showing the item again in the same entry just replaces its
    // text.
    if (listItem.SubItemCount() == 0) listItem.AddSubItem("");
    // The disk is asked at each call, so the text follows a file that has vanished since the
    // folder was read, whatever the item's State says.
    const bool found = FileExists(FullPath);
    // Texts of the generator's table: the state texts of the file list's "ok" and of "not found".
    const std::string text = GetLang().GetText(found ? QrnBlobStateTextId(TQrnBlobState::Current) : 604);
    // If the language table gives an empty text, the built-in English words are used.
    listItem.SetSubItem(0, !text.empty() ? text : found ? "ok" : "not found");
}

void TQrnVideoFile::LogContent(int index) const {
    TLog& log = GetLog();
    log.Debug("ffffff  content of Video File " + std::to_string(index) + ":");
    log.Debug("  FullPath   = " + FullPath);
    log.Debug("  Filename   = " + Filename);
    log.Debug("  Filetype   = " + Filetype);
    log.Debug(std::string("  IsStart    = ") + (IsStart ? "-1" : "0"));
    log.Debug("  State      = " + std::to_string(QrnStateNumber(State)));
}

// ---------------------------------------------------------------------------------------------
// TQrnVideoFiles

TQrnVideoFiles::TQrnVideoFiles() { InitVideoEncryption(); }

TQrnVideoFiles::~TQrnVideoFiles() = default;

// The list is const here but the item is not, so callers can change it through the reference. Each
// item is a heap object of its own, so the reference survives a growing list and ends only when
// the item is removed.
TQrnVideoFile& TQrnVideoFiles::GetItem(int index) const {
    if (index < 0 || index >= Count())
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    return *items_[static_cast<std::size_t>(index)];
}

// The item has no name yet, so it is only queued for the index. Filename must be set before the
// next FindByFilename, which files the item under the name it has at that moment.
TQrnVideoFile& TQrnVideoFiles::Add() {
    items_.push_back(std::make_unique<TQrnVideoFile>(this));
    pendingIndex_.push_back(items_.back().get());
    return *items_.back();
}

// Compares addresses only and casts after a match, so a pointer that belongs to no item of this
// list gives null and is never followed.
TQrnVideoFile* TQrnVideoFiles::ItemOf(const void* data) const {
    return Contains(data) ? static_cast<TQrnVideoFile*>(const_cast<void*>(data)) : nullptr;
}

// An index out of range is ignored here, whereas GetItem throws for it.
void TQrnVideoFiles::Delete(int index) {
    if (index < 0 || index >= Count()) return;
    items_.erase(items_.begin() + index);
    // Rare (the sweeps remove many at once); the index is made again at the next lookup.
    nameIndex_.clear();
    // The queue may contain the item just destroyed, so it is emptied and filled again from the
    // items that are left.
    pendingIndex_.clear();
    for (const auto& item : items_) pendingIndex_.push_back(item.get());
}

// The index and the queue hold plain pointers into items_ and would dangle if they were not
// emptied along with it.
void TQrnVideoFiles::Clear() {
    items_.clear();
    nameIndex_.clear();
    pendingIndex_.clear();
}

// Changes the index from within const lookups, so lookups on one list from several threads need a
// lock by the caller. Items whose names agree in lower case share one slot, in the order they were
// queued.
void TQrnVideoFiles::IndexPending() const {
    for (TQrnVideoFile* item : pendingIndex_) nameIndex_[LowerCaseText(item->Filename)].push_back(item);
    pendingIndex_.clear();
}

bool TQrnVideoFiles::Contains(const void* object) const {
    return object && std::any_of(items_.begin(), items_.end(), [&](const auto& item) { return item.get() == object; });
}

// The lower-case key leads to a slot, and SameText then checks the name each item has now. The
// index does not notice a later change of Filename, so an item should keep its name once it has
// been looked up.
TQrnVideoFile* TQrnVideoFiles::FindByFilename(const std::string& name) const {
    IndexPending();
    const auto slot = nameIndex_.find(LowerCaseText(name));
    if (slot == nameIndex_.end()) return nullptr;
    for (TQrnVideoFile* item : slot->second)
        if (SameText(item->Filename, name)) return item;
    return nullptr;
}

// Brings the list in line with the folder. With a.mp4 and b.mp4 stored, b.mp4 and c.mp4 on disk
// and addNew set, a.mp4 becomes Dropped, b.mp4 Stored and c.mp4 New. Dropped items stay in the
// list until RemoveDeletedItems. An empty baseFolder lists no files and so drops every item. The
// result tells whether there is a start video afterwards.
bool TQrnVideoFiles::ReadFolder(const std::string& baseFolder, bool addNew, const std::string& projectName,
                                const std::string& projectFile) {
    TQrnVideoFile* candidate = nullptr;
    UnsupportedPaths.clear();
    // UpdateListView uses the same mark for its own purpose, so old values must go before the
    // matching starts.
    for (const auto& item : items_) item->Found = false;

    TStrings paths;
    if (!baseFolder.empty()) {
        // With the trailing separator: every path listed is this text followed by the path below.
        FindFilesToList((fs::path(baseFolder) / "").native(), "*.*", true, paths);
        // Sorting makes the order of new items independent of the order in which the file system
        // lists them, and likewise the choice of which of two names differing only in case is
        // kept.
        SortList(paths, TDuplicates::dupAccept);
    }
    const TProjectFilesFilter projectFiles(paths, projectFile, projectName);

    const auto refuse = [&](const std::string& path) { UnsupportedPaths.push_back(path); };

    for (const std::string& path : paths) {
        if (projectFiles.Excludes(path)) {
            GetLog().Debug("File " + Quoted(path) + " is ignored.");
            continue;
        }
        const std::string below = GetPathBelowFolder(path, baseFolder);
        const std::string rel = PathToStoredName(below);
        const std::string upper = UpperCaseText(rel);
        if (upper == "THUMBS.DB" || upper == ".DS_STORE") continue;
        // A "\" inside a file name would turn into a folder level of the stored name, and such a
        // name could never be found again.
        if (below.find('\\') != std::string::npos || !IsSafeStoredName(rel)) {
            refuse(path);
            GetLog().Debug("file " + Quoted(path) + " has a name the video list cannot keep");
            continue;
        }
        if (!IsSupportedMediaFile(path)) {
            refuse(path);
            GetLog().Debug("file " + Quoted(path) + " is no supported video/audio file");
            continue;
        }
        TQrnVideoFile* item = FindByFilename(rel);
        // The marks were cleared at the start, so a mark seen here comes from an earlier path in
        // this same loop.
        if (item && item->Found) {
            // Stored names are lower case: two files that differ only in case share one name.
            refuse(path);
            GetLog().Debug("file " + Quoted(path) + " differs from another video only in letter case");
            continue;
        }
        if (item) {
            item->Found = true;
            // A new item stays New however often the folder is read. Any other state goes to
            // Stored, so a video marked ToDelete comes back if its file is still in the folder.
            if (item->State != TQrnState::New) item->State = TQrnState::Stored;
        } else if (addNew) {
            item = &Add();
            item->State = TQrnState::New;
            item->Filename = rel;
            item->Found = true;
        }
        // Without addNew, a supported file that has no item is passed over; it does not enter
        // UnsupportedPaths either.
        if (item) item->FullPath = path;
    }

    // Only a found item can stay the start video. If the marked one has been dropped, candidate
    // remains null and SetStartFile picks the first live item.
    for (const auto& item : items_) {
        if (!item->Found)
            item->State = TQrnState::Dropped;
        else if (item->IsStart)
            candidate = item.get();
    }
    return SetStartFile(candidate);
}

// Works in two passes: the first removes entries that have no item and refreshes the others, the
// second adds entries for live items the first did not meet.
void TQrnVideoFiles::UpdateListView(IListItems& listItems) {
    // A set of addresses spares a walk through the whole list for each entry, which Contains would
    // need.
    std::unordered_set<const void*> members;
    members.reserve(items_.size());
    for (const auto& item : items_) {
        item->Found = false;
        members.insert(item.get());
    }
    int i = 0;
    while (i < listItems.Count()) {
        IListItem& entry = listItems.Item(i);
        const void* data = entry.Data();
        // An entry may still carry the address of a destroyed item, so the address is looked up in
        // the set before anything is read through it.
        if (!data || members.count(data) == 0) {
            listItems.Delete(i);
            // The index stays as it is, because the next entry has moved into the deleted one's
            // place.
            continue;
        }
        TQrnVideoFile& item = *static_cast<TQrnVideoFile*>(const_cast<void*>(data));
        if (item.IsLive()) item.ShowInListItem(entry);
        item.Found = true;
        ++i;
    }
    for (const auto& item : items_)
        if (item->IsLive() && !item->Found) item->ShowInListItem(listItems.Add());
}

void TQrnVideoFiles::RemoveDeletedItems() {
    const auto dropped = [](const std::unique_ptr<TQrnVideoFile>& item) { return item->State == TQrnState::Dropped; };
    if (std::none_of(items_.begin(), items_.end(), dropped)) return;
    // Empties the queue while its pointers are still valid. Otherwise it could keep pointers to
    // the items destroyed next, and the loop below would queue the remaining ones twice.
    IndexPending();
    items_.erase(std::remove_if(items_.begin(), items_.end(), dropped), items_.end());
    nameIndex_.clear();
    for (const auto& item : items_) pendingIndex_.push_back(item.get());
}

// New items leave the list within this call, since MarkDeleted makes them Dropped; stored ones
// remain as ToDelete.
void TQrnVideoFiles::MarkAllDeleted() {
    for (int i = Count() - 1; i >= 0; --i) items_[static_cast<std::size_t>(i)]->MarkDeleted();
    RemoveDeletedItems();
}

// The candidate gets the mark only if it is live and belongs to this list, and all other marks are
// cleared in the same pass. Otherwise the first live item becomes the start video. False means
// that the list has no live item.
bool TQrnVideoFiles::SetStartFile(TQrnListItem* candidate) {
    if (candidate) {
        bool set = false;
        for (const auto& item : items_) {
            item->IsStart = item.get() == candidate && item->IsLive();
            set = set || item->IsStart;
        }
        if (set) return true;
    }
    for (const auto& item : items_) {
        if (item->IsLive()) {
            item->IsStart = true;
            return true;
        }
    }
    return false;
}

// The name must match exactly, case included, unlike in FindByFilename. An unknown name leaves the
// marks as they are.
void TQrnVideoFiles::SetStartFileByName(const std::string& name) {
    for (const auto& item : items_) {
        if (item->Filename == name) {
            SetStartFile(item.get());
            return;
        }
    }
}

std::string TQrnVideoFiles::GetStartFileName() const {
    // A removed or dropped video may still carry its old mark; it is never the start video.
    for (const auto& item : items_)
        if (item->IsStart && item->IsLive()) return item->Filename;
    return std::string();
}

TStrings TQrnVideoFiles::MissingFiles() const {
    TStrings missing;
    for (const auto& item : items_)
        if (IsListed(*item) && !FileExists(item->FullPath)) missing.push_back(item->FullPath);
    return missing;
}

void TQrnVideoFiles::LogAll() const {
    GetLog().Debug("FFFFF All " + std::to_string(Count()) + " Files:");
    for (int i = 0; i < Count(); ++i) items_[static_cast<std::size_t>(i)]->LogContent(i);
}

bool TQrnVideoFiles::SaveToStream(std::ostream& stream) const {
    try {
        TZyXmlWriter writer("yes");
        writer.StartElement("VideoFiles");
        for (const auto& item : items_) {
            if (!IsListed(*item)) continue;
            writer.StartElement("File");
            // The name is all that is stored. LoadFromStream builds the path again from its base
            // folder and sets the state itself.
            writer.AddTextElement("Filename", item->Filename);
            writer.EndElement();
        }
        writer.EndElement();
        // The document is complete in memory before the first byte goes out, so a failure while
        // building it leaves the stream untouched.
        const std::string xml = writer.Finish();
        stream.write(xml.data(), static_cast<std::streamsize>(xml.size()));
        // By default a stream reports a failed write only through its state, so the test is needed
        // to reach the error handling.
        if (!stream) throw std::runtime_error("the stream refused the list");
        return true;
    } catch (const std::exception& e) {
        LogFailure("Error while saving video file list to stream", &e);
    } catch (...) {
        LogFailure("Error while saving video file list to stream", nullptr);
    }
    return false;
}

bool TQrnVideoFiles::LoadFromStream(std::istream& stream, const std::string& baseFolder) {
    // The old items go before anything is read, so after a failure the list is empty or partly
    // filled and the result must be checked.
    Clear();
    try {
        // Copies the raw bytes from the current read position to the end, whitespace included, so
        // the caller has to place the stream first.
        const std::string xml{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
        pugi::xml_document doc;
        // encoding_auto: the document's own declaration (ISO-8859-1 for ours) decides. No DOCTYPE
        // processing and no entity expansion beyond the predefined and numeric references.
        const pugi::xml_parse_result parsed =
            doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata, pugi::encoding_auto);
        if (!parsed)
            throw std::runtime_error(std::string("XML parser: ") + parsed.description() + " at offset " +
                                     std::to_string(parsed.offset));
        const pugi::xml_node root = doc.document_element();
        // Each folder is listed once for the whole list.
        TStoredNameResolver resolver(baseFolder);
        for (const pugi::xml_node& element : root.children()) {
            if (element.type() != pugi::node_element) continue;
            const std::string name = ElementText(element.child("Filename"));
            std::string fullPath = (fs::path(baseFolder) / "").native();
            if (!name.empty() && !resolver.Resolve(name, fullPath)) {
                // Such a name could lead out of the base and work folders; it never comes from a
                // folder read.
                GetLog().Error("video file name " + Quoted(name) + " is no safe relative name; left out");
                continue;
            }
            TQrnVideoFile* item = &Add();
            item->Filename = name;
            item->FullPath = fullPath;
            item->State = TQrnState::Stored;
            // The stored list has no start mark. It has to be set after loading, for instance with
            // SetStartFileByName.
            item->IsStart = false;
        }
        return true;
    } catch (const std::exception& e) {
        LogFailure("Error while loading video file list from stream", &e);
    } catch (...) {
        LogFailure("Error while loading video file list from stream", nullptr);
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Storing the list in the project database

bool SaveVideoFileList(TProjectStore& store, const TQrnVideoFiles* videoFiles) {
    if (!videoFiles) {
        GetLog().Error("Qrn Video file object is nil!");
        return false;
    }
    // Keeps an empty or partly filled list from replacing the stored one after a failed read.
    // Neither ReadVideoFileList nor LoadFromStream touches Loaded, so it has to be kept right
    // outside them.
    if (!videoFiles->Loaded) {
        GetLog().Error("The video list was not read from the project; the stored one is kept.");
        return false;
    }
    try {
        std::stringstream stream;
        if (!videoFiles->SaveToStream(stream)) return false;
        stream.seekg(0);
        return store.Settings().SaveStream(&stream, kVideoFilesRow);
    } catch (const std::exception& e) {
        LogFailure("Error writing Qrn video list.", &e);
    } catch (...) {
        LogFailure("Error writing Qrn video list.", nullptr);
    }
    return false;
}

bool ReadVideoFileList(TProjectStore& store, TQrnVideoFiles& videoFiles, const std::string& baseFolder) {
    try {
        GetLog().Debug("call ReadVideoFileList...");
        std::stringstream stream;
        // If the row cannot be read, videoFiles keeps its items; only LoadFromStream further down
        // clears them.
        if (!store.Settings().ReadStream(stream, kVideoFilesRow)) {
            GetLog().Error("Reading form " + Quoted(kVideoFilesRow) + " failed");
            return false;
        }
        stream.seekg(0);
        if (!videoFiles.LoadFromStream(stream, baseFolder)) {
            GetLog().Error("loading form XML failed");
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        LogFailure("ReadVideoFileList failed", &e);
    } catch (...) {
        LogFailure("ReadVideoFileList failed", nullptr);
    }
    return false;
}

// A file that fails does not stop the others: it is logged, the loop goes on and the result is
// false at the end. An exception ends the loop at once. Copies already written are not removed in
// either case.
bool EncryptVideoFiles(const TQrnVideoFiles& videoFiles, const TQrnConfig& config, const std::string& workFolder,
                       const std::string& dataFile) {
    bool result = true;
    try {
        for (int i = 0; i < videoFiles.Count(); ++i) {
            const TQrnVideoFile& item = videoFiles.GetItem(i);
            if (item.State != TQrnState::Stored && item.State != TQrnState::New) continue;
            std::string target;
            if (!EncryptedVideoPath(workFolder, item.Filename, target)) {
                // A stored name from a damaged or crafted list must not lead out of the work folder.
                GetLog().Error("encryption file " + Quoted(item.FullPath) + ": the stored name " +
                               Quoted(item.Filename) + " is no safe relative name");
                result = false;
                continue;
            }
            const std::filesystem::path folder = std::filesystem::path(target).parent_path();
            // Real folders below the work folder: a link on the way would lead the copy out of it.
            std::string relative;
            StoredNameToPath(item.Filename, relative);
            // A failure is only logged here; whether the file counts as failed is decided by the
            // EncryptVideo call below.
            if (!MakeFoldersBelow(workFolder, std::filesystem::path(relative).parent_path()))
                GetLog().Error(OsErrorMessage("folder cannot be created", folder.native(), errno));
            const std::string oemText = VideoOemText(item.Filename, dataFile);
            GetLog().Debug(std::string(32, '*'));
            GetLog().Debug("source: " + Quoted(item.FullPath));
            GetLog().Debug("destination: " + Quoted(target));
            GetLog().Debug("qrf-Path: " + Quoted(oemText));
            // The lines logged above name the source, the target and the text, but not the key.
            if (!EncryptVideo(item.FullPath, target, config.VideoEncryptionKey, oemText, config.VideoCodecName,
                              config.VideoCodecLink)) {
                GetLog().Error("encryption file " + Quoted(item.FullPath) + " to dest. file " + Quoted(target));
                result = false;
            }
        }
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Error writing encrypted video files.", e);
        return false;
    } catch (...) {
        GetLog().ErrorWithException("Error writing encrypted video files.", std::runtime_error("unknown error"));
        return false;
    }
    return result;
}
