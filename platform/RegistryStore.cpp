/*
 * Keeps a tree of keys and typed values in one JSON file per root and serves it through TRegistry.
 * A method checks the name and the rights, then goes to the one Store of the process. Reads take
 * an immutable Hive from Load, which reads the file each time but parses it just when its bytes
 * have changed. Changes go to Modify as a function: under a mutex and a lock file it reads the
 * current state, applies the function to a private copy and replaces the file atomically. Failures
 * come back as false with the reason in lastError_.
 */
#include "platform/RegistryStore.h"

#include "platform/text/ZyUtf8.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/FileOutput.h"
#include "platform/internal/PlatformLogLine.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kFormatName = "corvantis-registry";
constexpr int kFormatVersion = 1;
constexpr const char* kRegistryDirEnv = "CORVANTIS_REGISTRY_DIR";
constexpr const char* kMachineFolder = "/etc/corvantis";
// A writer that holds the lock longer than this is considered stuck; the change then fails.
constexpr auto kLockTimeout = std::chrono::seconds(10);

// Changes ASCII letters alone and leaves UTF-8 bytes from 0x80 up as they are, so "Ä" and "ä" stay
// different names. The length does not change, which GetKeyNames relies on when it cuts a prefix
// off the original spelling.
std::string LowerAscii(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// ---- In-memory form of one hive ----

struct RegValue {
    std::string name;
    // Tells which one of the members below holds the data; the others keep their defaults. A value
    // left at REG_NONE is not written to the file.
    RegValueType type = REG_NONE;
    std::string text;                  // REG_SZ
    std::uint32_t dword = 0;           // REG_DWORD
    std::vector<std::uint8_t> bytes;   // REG_BINARY
};

// One key with its own values. It has no link to parent or children: the position in the tree
// follows from the path alone.
struct RegKeyData {
    std::string path;                          // spelling of its creator
    std::map<std::string, RegValue> values;    // by lower-case name
};

// A flat map instead of a tree. The root is the empty path, and the keys below "a" are those whose
// map key begins with "a\".
struct Hive {
    std::map<std::string, RegKeyData> keys;    // by lower-case normalised path
};

// Two lower-case digits per byte, high half first: 0x1F becomes "1f". HexToBytes reads this back.
std::string BytesToHex(const std::uint8_t* data, std::size_t size) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 0x0F];
    }
    return out;
}

int HexNibble(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Accepts both cases of digits: "1F" gives 1 * 16 + 15 = 31. An empty text is an empty byte list
// and succeeds. After a bad digit out holds the bytes before it, so callers drop it on false.
bool HexToBytes(const std::string& hex, std::vector<std::uint8_t>& out) {
    if (hex.size() % 2 != 0) return false;
    out.clear();
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = HexNibble(hex[i]);
        const int lo = HexNibble(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return true;
}

// Strict on purpose of the caller: one bad entry fails the whole file, which is then treated as
// damaged. On false the hive may be partly filled and must not be used.
bool ParseHive(const std::string& bytes, Hive& hive, std::string& error) {
    using nlohmann::json;
    hive.keys.clear();
    json doc;
    try {
        doc = json::parse(bytes);
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    try {
        // A "format" that is there but not a string makes value() throw, which the handler at the
        // end turns into an ordinary parse failure.
        if (!doc.is_object() || doc.value("format", std::string()) != kFormatName) {
            error = "not a registry store file";
            return false;
        }
        if (!doc.contains("version") || !doc["version"].is_number_integer() ||
            doc["version"].get<int>() != kFormatVersion) {
            error = "unknown format version";
            return false;
        }
        // at() throws when "keys" is absent and ends in the same handler.
        const json& keys = doc.at("keys");
        if (!keys.is_array()) {
            error = "\"keys\" is not a list";
            return false;
        }
        for (const json& k : keys) {
            if (!k.is_object() || !k.contains("path") || !k["path"].is_string()) {
                error = "key without a path";
                return false;
            }
            const std::string path = NormalizeRegKeyPath(k["path"].get<std::string>());
            // Two entries whose paths differ just in case or extra backslashes land in one key.
            // Their values are merged and the first spelling is kept.
            RegKeyData& key = hive.keys[LowerAscii(path)];
            if (key.path.empty()) key.path = path;
            // A key without a "values" member is a valid, empty key.
            if (!k.contains("values")) continue;
            const json& values = k["values"];
            if (!values.is_array()) {
                error = "values of \"" + path + "\" are not a list";
                return false;
            }
            for (const json& v : values) {
                if (!v.is_object() || !v.contains("name") || !v["name"].is_string() || !v.contains("type") ||
                    !v["type"].is_string()) {
                    error = "value without name or type in \"" + path + "\"";
                    return false;
                }
                RegValue value;
                value.name = v["name"].get<std::string>();
                const std::string type = v["type"].get<std::string>();
                const json* data = v.contains("data") ? &v["data"] : nullptr;
                // Stays false for an unknown type and for data of the wrong kind, so both are
                // refused by the one check below.
                bool ok = false;
                if (type == "REG_SZ") {
                    value.type = REG_SZ;
                    if (data && data->is_string()) {
                        value.text = data->get<std::string>();
                        ok = true;
                    } else if (v.contains("hex") && v["hex"].is_string()) {
                        // The form SerializeHive uses for strings that are not valid UTF-8; the
                        // decoded bytes become the text unchanged.
                        std::vector<std::uint8_t> raw;
                        ok = HexToBytes(v["hex"].get<std::string>(), raw);
                        value.text.assign(raw.begin(), raw.end());
                    }
                } else if (type == "REG_DWORD") {
                    value.type = REG_DWORD;
                    // Negative numbers, fractions and anything above 4294967295 are refused here,
                    // since the cast below would change them without notice.
                    if (data && data->is_number_unsigned() && data->get<std::uint64_t>() <= 0xFFFFFFFFull) {
                        value.dword = static_cast<std::uint32_t>(data->get<std::uint64_t>());
                        ok = true;
                    }
                } else if (type == "REG_BINARY") {
                    value.type = REG_BINARY;
                    ok = data && data->is_string() && HexToBytes(data->get<std::string>(), value.bytes);
                }
                if (!ok) {
                    error = "bad value \"" + value.name + "\" in \"" + path + "\"";
                    return false;
                }
                // When a name occurs twice in a key, ignoring ASCII case, the later value replaces
                // the earlier one.
                key.values[LowerAscii(value.name)] = std::move(value);
            }
        }
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    return true;
}

// The maps are ordered, so equal hives give equal text. ModifyLocked depends on this to see that a
// change altered nothing.
std::string SerializeHive(const Hive& hive) {
    using nlohmann::json;
    json keys = json::array();
    for (const auto& [lower, key] : hive.keys) {
        json values = json::array();
        for (const auto& [lowerName, value] : key.values) {
            json v = json::object();
            // Names are checked on the way in (RefusedName), so every name here is text.
            v["name"] = value.name;
            switch (value.type) {
                case REG_SZ:
                    v["type"] = "REG_SZ";
                    if (IsValidUtf8(value.text)) {
                        v["data"] = value.text;
                    } else {
                        // Not text the JSON writer can keep: stored byte for byte instead.
                        v["hex"] = BytesToHex(reinterpret_cast<const std::uint8_t*>(value.text.data()),
                                              value.text.size());
                    }
                    break;
                case REG_DWORD:
                    v["type"] = "REG_DWORD";
                    v["data"] = value.dword;
                    break;
                case REG_BINARY:
                    v["type"] = "REG_BINARY";
                    v["data"] = BytesToHex(value.bytes.data(), value.bytes.size());
                    break;
                default:
                    // Continues the loop over the values, not the switch, so a value of another
                    // type is left out of the file.
                    continue;
            }
            values.push_back(std::move(v));
        }
        json k = json::object();
        k["path"] = key.path;
        k["values"] = std::move(values);
        keys.push_back(std::move(k));
    }
    json doc = json::object();
    doc["format"] = kFormatName;
    doc["version"] = kFormatVersion;
    doc["keys"] = std::move(keys);
    // One tab per level and a final newline. This layout is part of the comparison with the file's
    // bytes: a file laid out differently is rewritten at the next change.
    return doc.dump(1, '\t') + "\n";
}

// ---- Files ----

enum class ReadResult { Ok, Missing, Failed };

// Missing is kept apart from Failed because a store without a file is simply empty, while one that
// cannot be read must not be replaced by an empty one.
ReadResult ReadWholeFile(const fs::path& file, std::string& bytes, std::string& error) {
    bytes.clear();
    const TFileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) {
        if (errno == ENOENT || errno == ENOTDIR) return ReadResult::Missing;
        error = OsErrorText(errno);
        return ReadResult::Failed;
    }
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = OsErrorText(errno);
            return ReadResult::Failed;
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return ReadResult::Ok;
}

// An exclusive flock on "<file>.lock", released by the destructor.
class FileLock {
public:
    FileLock(const fs::path& file, mode_t mode) {
        // A separate file is locked because the hive file is replaced by rename: a lock on the
        // hive itself would stay with the old file and not hold off a writer that opens the new
        // one.
        const fs::path lockFile = file.string() + ".lock";
        // Never through a link: a planted ".lock" link would make us create or lock its target.
        fd_ = TFileDescriptor(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, mode));
        if (!fd_.Valid()) {
            error_ = "cannot open lock file " + lockFile.string() + ": " + OsErrorText(errno);
            return;
        }
        // The steady clock does not jump when the system time is set. flock has no timeout, so the
        // lock is tried without blocking, with a pause of 5 ms between tries, until the deadline
        // has passed.
        const auto deadline = std::chrono::steady_clock::now() + kLockTimeout;
        for (;;) {
            if (::flock(fd_.Get(), LOCK_EX | LOCK_NB) == 0) {
                locked_ = true;
                return;
            }
            // A lock held elsewhere and an interrupted call are worth another try; other errors
            // would not go away by waiting.
            if (errno != EWOULDBLOCK && errno != EINTR) {
                error_ = "cannot lock " + lockFile.string() + ": " + OsErrorText(errno);
                return;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                error_ = "timed out waiting for the lock on " + lockFile.string();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~FileLock() {
        // The lock file itself stays. If it were deleted, a waiter with the old file open and a
        // newcomer creating another could both hold a lock.
        if (locked_) ::flock(fd_.Get(), LOCK_UN);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool Locked() const { return locked_; }
    const std::string& Error() const { return error_; }

private:
    TFileDescriptor fd_;
    bool locked_ = false;
    std::string error_;
};

// The mode applies to the last folder alone; missing parents are made with the defaults of
// create_directories.
bool EnsureFolder(const fs::path& folder, mode_t mode, std::string& error) {
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return true;
    const fs::path parent = folder.parent_path();
    if (!parent.empty() && !fs::is_directory(parent, ec)) {
        fs::create_directories(parent, ec);
        if (ec) {
            error = "cannot create " + parent.string() + ": " + ec.message();
            return false;
        }
    }
    // Another process may make the folder between the test and this call, so EEXIST counts as
    // done.
    if (::mkdir(folder.c_str(), mode) != 0 && errno != EEXIST) {
        error = "cannot create " + folder.string() + ": " + OsErrorText(errno);
        return false;
    }
    return true;
}

// Names the damaged file by local time to the second. A further one within the same second gets
// "-1", then "-2", because rename would otherwise overwrite the earlier one.
std::string AsideName(const fs::path& file) {
    const std::time_t t = std::time(nullptr);
    std::tm tmv{};
    localtime_r(&t, &tmv);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tmv);
    std::string base = file.string() + ".damaged-" + stamp;
    std::string candidate = base;
    std::error_code ec;
    for (int n = 1; fs::exists(candidate, ec) && n < 1000; ++n) candidate = base + "-" + std::to_string(n);
    return candidate;
}

// ---- The process-wide store ----

class Store {
public:
    using Change = std::function<bool(Hive&, std::string&)>;

    // Neither throws: a failure (even running out of memory) is an empty hive or a false result.
    std::shared_ptr<const Hive> Load(RegRoot root, std::string& error) {
        // One shared empty hive, so callers can dereference the result without testing for null.
        static const auto empty = std::make_shared<const Hive>();
        std::vector<std::string> reports;
        std::shared_ptr<const Hive> result = empty;
        try {
            result = LoadCollecting(root, error, reports);
        } catch (const std::exception& e) {
            error = std::string("registry store: ") + e.what();
            reports.push_back(error);
        }
        Report(reports);
        return result;
    }

    // The guard lives inside the try block, so writeMutex_ is free again before Report runs. The
    // change function runs with it held and must not call back into the store: a nested Modify
    // would wait for itself, as would a Load that finds a damaged file.
    bool Modify(RegRoot root, const Change& change, std::string& error) {
        std::vector<std::string> reports;
        bool ok = false;
        try {
            std::lock_guard<std::mutex> writeGuard(writeMutex_);
            ok = ModifyLocked(root, change, error, reports);
        } catch (const std::exception& e) {
            error = std::string("registry store: ") + e.what();
            reports.push_back(error);
            ok = false;
        }
        Report(reports);
        return ok;
    }

private:
    // What one root's file held at the last look. It is found again by path and complete bytes,
    // not by time stamps, so a change by another process is noticed even when size and time stay
    // the same.
    struct Cached {
        fs::path file;
        std::string bytes;
        std::shared_ptr<const Hive> hive;
    };

    // The machine hive can be read by all users and written by its owner; the user's hive is open
    // to its owner alone.
    static mode_t FileMode(RegRoot root) { return root == HKEY_LOCAL_MACHINE ? 0644 : 0600; }
    static mode_t FolderMode(RegRoot root) { return root == HKEY_LOCAL_MACHINE ? 0755 : 0700; }

    // Logged only after every lock of the store is released: the log may read its own settings.
    static void Report(const std::vector<std::string>& reports) {
        for (const auto& line : reports) {
            try {
                PlatformLogLine(TPlatformLogLevel::Error, line);
            } catch (...) {
            }
        }
    }

    // Null means unknown content. The path is compared too, because RegistryHiveFile follows the
    // environment and may name another file later.
    std::shared_ptr<const Hive> Lookup(RegRoot root, const fs::path& file, const std::string& bytes) {
        std::lock_guard<std::mutex> guard(cacheMutex_);
        auto it = cache_.find(root);
        if (it != cache_.end() && it->second.file == file && it->second.bytes == bytes) return it->second.hive;
        return nullptr;
    }

    // Replaces the root's one entry. Readers still holding the former hive keep it alive through
    // their shared pointer.
    void Remember(RegRoot root, const fs::path& file, const std::string& bytes, std::shared_ptr<const Hive> hive) {
        std::lock_guard<std::mutex> guard(cacheMutex_);
        cache_[root] = Cached{file, bytes, std::move(hive)};
    }

    // Reads without a lock, which works because writers replace the file by rename: an open file
    // is wholly the old or wholly the new content. The write mutex and the lock file are needed
    // just for damaged content.
    std::shared_ptr<const Hive> LoadCollecting(RegRoot root, std::string& error,
                                               std::vector<std::string>& reports) {
        static const auto empty = std::make_shared<const Hive>();
        const fs::path file = RegistryHiveFile(root);
        std::string bytes;
        switch (ReadWholeFile(file, bytes, error)) {
            case ReadResult::Missing:
                return empty;
            case ReadResult::Failed:
                error = "cannot read " + file.string() + ": " + error;
                return empty;
            case ReadResult::Ok:
                break;
        }
        // The usual way out: unchanged bytes give the hive parsed before.
        if (auto hit = Lookup(root, file, bytes)) return hit;
        auto hive = std::make_shared<Hive>();
        std::string parseError;
        if (ParseHive(bytes, *hive, parseError)) {
            std::shared_ptr<const Hive> result = hive;
            Remember(root, file, bytes, result);
            return result;
        }
        // Damaged: set aside under the writers' lock, so that no writer is replacing it meanwhile.
        std::lock_guard<std::mutex> writeGuard(writeMutex_);
        FileLock lock(file, FileMode(root));
        std::string current;
        std::string readError;
        // Different bytes need a new verdict: the damaged content may have been replaced while
        // this thread waited for the lock.
        if (lock.Locked() && ReadWholeFile(file, current, readError) == ReadResult::Ok && current != bytes) {
            // Someone replaced the file meanwhile; take what is there now.
            auto fresh = std::make_shared<Hive>();
            std::string freshError;
            if (ParseHive(current, *fresh, freshError)) {
                std::shared_ptr<const Hive> result = fresh;
                Remember(root, file, current, result);
                return result;
            }
            // The new content is damaged as well, so the report below names it and its own parse
            // error.
            bytes = current;
            parseError = freshError;
        }
        SetAside(root, file, bytes, parseError, lock, reports);
        return empty;
    }

    // Renames a damaged file aside (never deletes it). Where that is impossible (read-only
    // machine hive), the damage is reported once and the file is read as empty.
    void SetAside(RegRoot root, const fs::path& file, const std::string& bytes, const std::string& parseError,
                  const FileLock& lock, std::vector<std::string>& reports) {
        static const auto empty = std::make_shared<const Hive>();
        if (lock.Locked()) {
            const std::string aside = AsideName(file);
            if (::rename(file.c_str(), aside.c_str()) == 0) {
                reports.push_back("Registry store " + file.string() + " is damaged (" + parseError +
                                  "); it was set aside as " + aside + " and the settings start from their defaults.");
                Remember(root, file, std::string(), empty);
                return;
            }
            const std::string why = OsErrorText(errno);
            // A hit means that these same bytes have been reported before, which keeps repeated
            // reads from filling the log.
            if (!Lookup(root, file, bytes)) {
                reports.push_back("Registry store " + file.string() + " is damaged (" + parseError +
                                  ") and cannot be set aside (" + why + "); it is read as empty.");
            }
        } else if (!Lookup(root, file, bytes)) {
            reports.push_back("Registry store " + file.string() + " is damaged (" + parseError +
                              ") and cannot be set aside (" + lock.Error() + "); it is read as empty.");
        }
        // The damaged bytes are remembered as an empty hive, so the next Load finds them in the
        // cache and neither parses nor reports again.
        Remember(root, file, bytes, empty);
    }

    // The lock is taken before reading and held until the new file is in place. Otherwise two
    // processes could start from the same state and the second would undo the first one's change.
    // Both the folder and the lock must be had before the change function runs.
    bool ModifyLocked(RegRoot root, const Change& change, std::string& error, std::vector<std::string>& reports) {
        const fs::path file = RegistryHiveFile(root);
        if (!EnsureFolder(file.parent_path(), FolderMode(root), error)) return false;
        FileLock lock(file, FileMode(root));
        if (!lock.Locked()) {
            error = lock.Error();
            return false;
        }
        std::string bytes;
        Hive hive;
        switch (ReadWholeFile(file, bytes, error)) {
            case ReadResult::Missing:
                // No file yet: the change starts from an empty hive and the file is created by the
                // write below.
                break;
            case ReadResult::Failed:
                // Never overwrite a file we could not read: its content would be lost.
                error = "cannot read " + file.string() + ": " + error;
                return false;
            case ReadResult::Ok: {
                std::string parseError;
                if (auto cached = Lookup(root, file, bytes)) {
                    // A copy, since the cached hive is shared with readers and must not change
                    // under them.
                    hive = *cached;
                } else if (!ParseHive(bytes, hive, parseError)) {
                    SetAside(root, file, bytes, parseError, lock, reports);
                    hive = Hive();
                }
                break;
            }
        }
        // A change that reports false leaves the file and the cache alone, whatever it did to this
        // private hive.
        if (!change(hive, error)) return false;
        const std::string out = SerializeHive(hive);
        // Writing back what is there already (settings synchronised at every start) costs nothing.
        if (out == bytes) return true;
        // The cache is updated after the write has succeeded, so it does not run ahead of the
        // file.
        if (!WriteFileAtomically(file.string(), out, FileMode(root), error)) return false;
        // Remembered under the bytes just written, which saves the next Load from parsing them.
        Remember(root, file, out, std::make_shared<const Hive>(std::move(hive)));
        return true;
    }

    std::mutex writeMutex_;   // one writer of this process at a time (the flock covers processes)
    // Guards cache_ and is held for a lookup or an assignment, so a reader of unchanged content
    // does not wait while a writer is busy with the disk.
    std::mutex cacheMutex_;
    std::map<RegRoot, Cached> cache_;
};

// Created at first use, which C++ makes once even with several threads. Sharing it matters:
// separate stores would have separate mutexes and caches.
Store& TheStore() {
    static Store store;
    return store;
}

// Null when there is no such key. The pointer leads into the hive, so the caller has to keep the
// hive alive while using it. The path must be normalised already; just its case is adjusted here.
const RegKeyData* FindKey(const Hive& hive, const std::string& path) {
    auto it = hive.keys.find(LowerAscii(path));
    return it == hive.keys.end() ? nullptr : &it->second;
}

RegKeyData* FindKey(Hive& hive, const std::string& path) {
    auto it = hive.keys.find(LowerAscii(path));
    return it == hive.keys.end() ? nullptr : &it->second;
}

const RegValue* FindValue(const RegKeyData& key, const std::string& name) {
    auto it = key.values.find(LowerAscii(name));
    return it == key.values.end() ? nullptr : &it->second;
}

// Creates the key and every missing parent.
void CreateKeyPath(Hive& hive, const std::string& path) {
    std::string prefix;
    std::size_t start = 0;
    // The root entry is made along with any key, and is all that an empty path creates.
    hive.keys.try_emplace(std::string(), RegKeyData{});
    // Goes from the top down. For "Soft\App" the prefixes are "Soft" and then "Soft\App", stored
    // under "soft" and "soft\app".
    while (start <= path.size() && !path.empty()) {
        const std::size_t sep = path.find('\\', start);
        const std::size_t end = sep == std::string::npos ? path.size() : sep;
        prefix = path.substr(0, end);
        auto [it, inserted] = hive.keys.try_emplace(LowerAscii(prefix), RegKeyData{});
        // An existing key keeps the spelling of its creator, so creating "SOFT\App" later does not
        // rename "Soft".
        if (inserted) it->second.path = prefix;
        if (sep == std::string::npos) break;
        start = sep + 1;
    }
}

// Either bit is enough; the rights are not told apart any further, so a handle that may set values
// may also create and delete keys.
bool IsWriteAccess(REGSAM access) { return (access & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY)) != 0; }

// The bytes of a refused name for a log line: printable ASCII as it is, everything else as \xNN.
std::string EscapedBytes(const std::string& text) {
    // Keeps control characters and broken sequences out of the log: the byte 0xE9 after "caf" is
    // shown as caf\xE9.
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 0x0F];
        }
    }
    return out;
}

// Key paths and value names are text (UTF-8): the store file keeps nothing else, and a name
// that is not text must never turn into another one (the default value ""). True (and a log
// line, and `error`) when the name is refused.
bool RefusedName(const std::string& name, const char* what, std::string& error) {
    if (IsValidUtf8(name)) return false;
    error = std::string(what) + " is not valid UTF-8";
    // Putting the message together may itself throw. The name is refused all the same, and error
    // is set before this point.
    try {
        PlatformLogLine(TPlatformLogLevel::Error, "Registry store: " + std::string(what) + " \"" +
                                                      EscapedBytes(name) + "\" is not valid UTF-8 and was refused.");
    } catch (...) {
    }
    return true;
}

}  // namespace

// ---- Free functions ----

std::string RegRootName(RegRoot root) {
    return root == HKEY_LOCAL_MACHINE ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

// Accepts the long and the short names in either case. On false root keeps its value.
bool RegRootFromName(const std::string& name, RegRoot& root) {
    const std::string lower = LowerAscii(name);
    if (lower == "hkey_current_user" || lower == "hkcu") {
        root = HKEY_CURRENT_USER;
        return true;
    }
    if (lower == "hkey_local_machine" || lower == "hklm") {
        root = HKEY_LOCAL_MACHINE;
        return true;
    }
    return false;
}

fs::path RegistryHiveFile(RegRoot root) {
    const std::string fileName = RegRootName(root) + ".json";
    // Comes first and moves both roots into that folder. The environment is read at each call, so
    // a change of it takes effect with the next access.
    if (const char* dir = std::getenv(kRegistryDirEnv); dir && *dir) return fs::path(dir) / fileName;
    if (root == HKEY_LOCAL_MACHINE) return fs::path(kMachineFolder) / fileName;
    fs::path config;
    // A relative XDG_CONFIG_HOME is ignored, since the store would then depend on the current
    // folder. With HOME as /home/u and no other setting, the user's file is
    // /home/u/.config/corvantis/HKEY_CURRENT_USER.json.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
        config = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        config = fs::path(home) / ".config";
    } else {
        config = fs::temp_directory_path();
    }
    return config / "corvantis" / fileName;
}

// Drops leading and trailing backslashes and reduces repeated ones to one: "\A\\B\" becomes "A\B",
// and a path of backslashes alone becomes the root. A forward slash is an ordinary character.
// Normalising a second time changes nothing, so callers may pass a path on.
std::string NormalizeRegKeyPath(const std::string& key) {
    std::string out;
    out.reserve(key.size());
    for (char c : key) {
        if (c == '\\') {
            if (!out.empty() && out.back() != '\\') out += c;
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == '\\') out.pop_back();
    return out;
}

bool SameRegKeyPath(const std::string& a, const std::string& b) {
    return LowerAscii(NormalizeRegKeyPath(a)) == LowerAscii(NormalizeRegKeyPath(b));
}

// ---- TRegistry ----

TRegistry::TRegistry(REGSAM access) : access_(access) {}

TRegistry::~TRegistry() = default;

// An open path belongs to the root it was opened under, so changing the root closes it. Setting
// the same root again leaves the key open.
void TRegistry::SetRootKey(RegRoot root) {
    if (root != root_) CloseKey();
    root_ = root;
}

// Checks the rights without needing an open key, which is what CreateKey and DeleteKey have to
// know. The machine root needs machineWritable_ in addition to a write access.
bool TRegistry::MayWriteWith(REGSAM access) const {
    if (!IsWriteAccess(access)) {
        lastError_ = "opened for reading only";
        return false;
    }
    if (root_ == HKEY_LOCAL_MACHINE && !machineWritable_) {
        lastError_ = "HKEY_LOCAL_MACHINE is read-only";
        return false;
    }
    return true;
}

// For the methods that change values of the open key. The way it was opened counts before access_:
// a key from OpenKeyReadOnly stays read-only even when this object has write access.
bool TRegistry::MayWrite() const {
    if (!open_) {
        lastError_ = "no key is open";
        return false;
    }
    if (openedReadOnly_) {
        lastError_ = "key opened read-only";
        return false;
    }
    return MayWriteWith(access_);
}

// The former key is closed only after everything has succeeded, so a failed call leaves it open.
// With write access the rights are checked even for an existing key, which makes opening a machine
// key fail here unless machineWritable_ is set.
bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
    lastError_.clear();
    if (RefusedName(key, "key path", lastError_)) return false;
    const std::string path = NormalizeRegKeyPath(key);
    if (IsWriteAccess(access_) && !MayWriteWith(access_)) return false;
    if (!KeyExists(path)) {
        if (!canCreate) {
            lastError_ = "key does not exist";
            return false;
        }
        if (!CreateKey(path)) return false;
    }
    CloseKey();
    open_ = true;
    // Without write access the key still opens, but as a read-only one.
    openedReadOnly_ = !IsWriteAccess(access_);
    currentPath_ = path;
    return true;
}

// Does not look at access_ or machineWritable_, so it also opens machine keys that OpenKey refuses
// to an object with write access. It does not create a missing key.
bool TRegistry::OpenKeyReadOnly(const std::string& key) {
    lastError_.clear();
    if (RefusedName(key, "key path", lastError_)) return false;
    const std::string path = NormalizeRegKeyPath(key);
    if (!KeyExists(path)) {
        lastError_ = "key does not exist";
        return false;
    }
    CloseKey();
    open_ = true;
    openedReadOnly_ = true;
    currentPath_ = path;
    return true;
}

void TRegistry::CloseKey() {
    open_ = false;
    openedReadOnly_ = false;
    currentPath_.clear();
}

bool TRegistry::IsCurrentKey(const std::string& key) const {
    return open_ && SameRegKeyPath(currentPath_, key);
}

// Does not clear lastError_, as OpenKey and OpenKeyReadOnly call it in the middle of their work. A
// file that cannot be read appears as an empty hive, so the answer is then false for any key but
// the root.
bool TRegistry::KeyExists(const std::string& key) const {
    if (RefusedName(key, "key path", lastError_)) return false;
    const std::string path = NormalizeRegKeyPath(key);
    if (path.empty()) return true;   // the root itself
    auto hive = TheStore().Load(root_, lastError_);
    return FindKey(*hive, path) != nullptr;
}

// Succeeds for an existing key as well; the hive then stays the same and ModifyLocked can skip the
// write. The open key is not changed.
bool TRegistry::CreateKey(const std::string& key) {
    lastError_.clear();
    if (RefusedName(key, "key path", lastError_)) return false;
    if (!MayWriteWith(access_)) return false;
    const std::string path = NormalizeRegKeyPath(key);
    return TheStore().Modify(
        root_,
        [&](Hive& hive, std::string&) {
            CreateKeyPath(hive, path);
            return true;
        },
        lastError_);
}

// Removes the key with all keys below it in one change, so other readers see the whole branch or
// none of it.
bool TRegistry::DeleteKey(const std::string& key) {
    lastError_.clear();
    if (RefusedName(key, "key path", lastError_)) return false;
    if (!MayWriteWith(access_)) return false;
    const std::string path = NormalizeRegKeyPath(key);
    if (path.empty()) {
        lastError_ = "the root cannot be deleted";
        return false;
    }
    const std::string lower = LowerAscii(path);
    const bool ok = TheStore().Modify(
        root_,
        [&](Hive& hive, std::string& error) {
            auto it = hive.keys.find(lower);
            if (it == hive.keys.end()) {
                error = "key does not exist";
                return false;
            }
            // The backslash belongs to the prefix: deleting "a\b" takes "a\b\c" along but not
            // "a\bc".
            const std::string prefix = lower + "\\";
            for (auto sub = hive.keys.begin(); sub != hive.keys.end();) {
                if (sub->first == lower || sub->first.compare(0, prefix.size(), prefix) == 0) {
                    // erase returns the next entry, because the iterator of the removed one is no
                    // longer valid.
                    sub = hive.keys.erase(sub);
                } else {
                    ++sub;
                }
            }
            return true;
        },
        lastError_);
    if (ok && open_) {
        const std::string current = LowerAscii(currentPath_);
        // The open key went with the branch when it is the deleted key or lies below it. A shorter
        // current path cannot match, since compare stops at its end.
        if (current == lower || current.compare(0, lower.size() + 1, lower + "\\") == 0) CloseKey();
    }
    return ok;
}

namespace {

// Runs fn on the hive and the open key (nullptr only for the root, which may hold nothing yet);
// sets error when no key is open or the key has gone.
template <typename Fn>
bool WithOpenKey(RegRoot root, bool open, const std::string& path, std::string& error, Fn&& fn) {
    if (!open) {
        error = "no key is open";
        return false;
    }
    // The local pointer keeps this version of the hive alive until fn returns, even if a writer
    // puts a newer one in the cache. What fn needs afterwards has to be copied out.
    auto hive = TheStore().Load(root, error);
    const RegKeyData* key = FindKey(*hive, path);
    // Being open is just a remembered path, so the key may have been deleted by another object or
    // process since then.
    if (!key && !path.empty()) {
        error = "key does not exist";
        return false;
    }
    return fn(*hive, key);
}

// Finds a value of the open key; sets error when there is none.
template <typename Fn>
bool WithValue(RegRoot root, bool open, const std::string& path, const std::string& name, std::string& error,
               Fn&& fn) {
    // The name is checked only with a key open; otherwise WithOpenKey reports the more basic
    // reason, that no key is open.
    if (open && RefusedName(name, "value name", error)) return false;
    return WithOpenKey(root, open, path, error, [&](const Hive&, const RegKeyData* key) {
        const RegValue* value = key ? FindValue(*key, name) : nullptr;
        if (!value) {
            error = "value does not exist";
            return false;
        }
        return fn(*value);
    });
}

}  // namespace

bool TRegistry::ValueExists(const std::string& name) const {
    lastError_.clear();
    return WithValue(root_, open_, currentPath_, name, lastError_, [](const RegValue&) { return true; });
}

// REG_NONE stands for any failure, with the reason in lastError_.
RegValueType TRegistry::GetDataType(const std::string& name) const {
    lastError_.clear();
    RegValueType type = REG_NONE;
    WithValue(root_, open_, currentPath_, name, lastError_, [&](const RegValue& v) {
        type = v.type;
        return true;
    });
    return type;
}

// The names come in the order of their lower-case forms but in their stored spelling. The list is
// emptied first, so it stays empty on failure.
bool TRegistry::GetValueNames(TStrings& names) const {
    lastError_.clear();
    names.clear();
    return WithOpenKey(root_, open_, currentPath_, lastError_, [&](const Hive&, const RegKeyData* key) {
        if (key)
            for (const auto& [lower, value] : key->values) names.push_back(value.name);
        return true;
    });
}

bool TRegistry::GetKeyNames(TStrings& names) const {
    lastError_.clear();
    names.clear();
    return WithOpenKey(root_, open_, currentPath_, lastError_, [&](const Hive& hive, const RegKeyData*) {
        const std::string lower = LowerAscii(currentPath_);
        // The root has no prefix, as its children carry no leading backslash. With "A" open the
        // prefix is "a\", so of "a", "a\b" and "a\b\c" just the second is listed.
        const std::string prefix = lower.empty() ? std::string() : lower + "\\";
        for (const auto& [path, key] : hive.keys) {
            if (path.empty() || path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) continue;
            if (path.find('\\', prefix.size()) != std::string::npos) continue;  // deeper than one level
            // Cut from the stored spelling at a length measured on the lower-case path, which fits
            // because LowerAscii keeps lengths.
            names.push_back(key.path.substr(prefix.size()));
        }
        return true;
    });
}

// A value of another type is an error and is not converted; the caller's variable keeps its
// content then. ReadInteger and ReadBinaryData follow the same rule.
bool TRegistry::ReadString(const std::string& name, std::string& value) const {
    lastError_.clear();
    return WithValue(root_, open_, currentPath_, name, lastError_, [&](const RegValue& v) {
        if (v.type != REG_SZ) {
            lastError_ = "value is not REG_SZ";
            return false;
        }
        value = v.text;
        return true;
    });
}

bool TRegistry::ReadInteger(const std::string& name, std::int32_t& value) const {
    lastError_.clear();
    return WithValue(root_, open_, currentPath_, name, lastError_, [&](const RegValue& v) {
        if (v.type != REG_DWORD) {
            lastError_ = "value is not REG_DWORD";
            return false;
        }
        // The same 32 bits read as signed: a stored 4294967295 comes back as -1.
        value = static_cast<std::int32_t>(v.dword);
        return true;
    });
}

bool TRegistry::ReadBinaryData(const std::string& name, std::vector<std::uint8_t>& value) const {
    lastError_.clear();
    return WithValue(root_, open_, currentPath_, name, lastError_, [&](const RegValue& v) {
        if (v.type != REG_BINARY) {
            lastError_ = "value is not REG_BINARY";
            return false;
        }
        value = v.bytes;
        return true;
    });
}

// Floats have no type of their own: they are the 8 bytes of a double in the machine's own order,
// held as REG_BINARY. The length check comes before the copy, which would otherwise read past a
// shorter value.
bool TRegistry::ReadFloat(const std::string& name, double& value) const {
    std::vector<std::uint8_t> bytes;
    if (!ReadBinaryData(name, bytes)) return false;
    if (bytes.size() != sizeof(double)) {
        lastError_ = "value is not 8 bytes long";
        return false;
    }
    std::memcpy(&value, bytes.data(), sizeof(double));
    return true;
}

namespace {

// Sets one value within a Modify. The key is looked up again in the current hive, because it may
// have been deleted since it was opened; a missing key is an error and is not created anew.
bool PutValue(RegRoot root, const std::string& path, RegValue value, std::string& error) {
    return TheStore().Modify(
        root,
        [&](Hive& hive, std::string& err) {
            RegKeyData* key = FindKey(hive, path);
            if (!key) {
                if (!path.empty()) {
                    err = "key does not exist";
                    return false;
                }
                // The root counts as existing even without an entry, so one is made when its first
                // value is written.
                key = &hive.keys[std::string()];
            }
            const std::string lower = LowerAscii(value.name);
            auto it = key->values.find(lower);
            // Writing "COLOR" over "Color" changes the data but not the displayed name. A type
            // change is allowed, since the whole value is replaced.
            if (it != key->values.end()) value.name = it->second.name;   // keep the first spelling
            key->values[lower] = std::move(value);
            return true;
        },
        error);
}

}  // namespace

bool TRegistry::WriteString(const std::string& name, const std::string& value) {
    lastError_.clear();
    // The order matters: a refused name ends the test, so MayWrite cannot replace its reason in
    // lastError_.
    if (RefusedName(name, "value name", lastError_) || !MayWrite()) return false;
    RegValue v;
    v.name = name;
    v.type = REG_SZ;
    v.text = value;
    return PutValue(root_, currentPath_, std::move(v), lastError_);
}

bool TRegistry::WriteInteger(const std::string& name, std::int32_t value) {
    lastError_.clear();
    if (RefusedName(name, "value name", lastError_) || !MayWrite()) return false;
    RegValue v;
    v.name = name;
    v.type = REG_DWORD;
    // Negative numbers keep their bits: -1 is stored as 4294967295, which ReadInteger turns back.
    v.dword = static_cast<std::uint32_t>(value);
    return PutValue(root_, currentPath_, std::move(v), lastError_);
}

bool TRegistry::WriteBinaryData(const std::string& name, const std::vector<std::uint8_t>& value) {
    lastError_.clear();
    if (RefusedName(name, "value name", lastError_) || !MayWrite()) return false;
    RegValue v;
    v.name = name;
    v.type = REG_BINARY;
    v.bytes = value;
    return PutValue(root_, currentPath_, std::move(v), lastError_);
}

// The counterpart of ReadFloat. Name and rights are checked by WriteBinaryData.
bool TRegistry::WriteFloat(const std::string& name, double value) {
    std::vector<std::uint8_t> bytes(sizeof(double));
    std::memcpy(bytes.data(), &value, sizeof(double));
    return WriteBinaryData(name, bytes);
}

bool TRegistry::DeleteValue(const std::string& name) {
    lastError_.clear();
    if (RefusedName(name, "value name", lastError_) || !MayWrite()) return false;
    const std::string path = currentPath_;
    return TheStore().Modify(
        root_,
        [&](Hive& hive, std::string& err) {
            RegKeyData* key = FindKey(hive, path);
            // erase returns the number of removed entries, so 0 means there was no such value.
            // That is a failure, and the file is then not written.
            if (!key || key->values.erase(LowerAscii(name)) == 0) {
                err = "value does not exist";
                return false;
            }
            return true;
        },
        lastError_);
}
