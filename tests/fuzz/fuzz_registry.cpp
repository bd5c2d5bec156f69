// The registry store's reader on arbitrary hive files: every key and value reachable from the
// root is read back with its type, then one value is written (a read-modify-write of the whole
// file). Everything read before the write must read the same after it.

#include <cstdlib>
#include <map>
#include <tuple>

#include "tests/fuzz/FuzzSupport.h"
#include "platform/RegistryStore.h"

namespace {

// Lower-case key path -> lower-case value name -> (type, bytes).
using TSnapshot = std::map<std::string, std::map<std::string, std::tuple<int, std::string>>>;

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

TSnapshot Snapshot() {
    TSnapshot snapshot;
    TRegistry reg(KEY_READ);
    std::vector<std::string> pending{std::string()};
    while (!pending.empty() && snapshot.size() < 10000) {
        const std::string path = pending.back();
        pending.pop_back();
        if (!reg.OpenKeyReadOnly(path)) continue;
        auto& values = snapshot[Lower(path)];
        TStrings names;
        reg.GetValueNames(names);
        for (const std::string& name : names) {
            std::string bytes;
            const RegValueType type = reg.GetDataType(name);
            if (type == REG_SZ) {
                reg.ReadString(name, bytes);
            } else if (type == REG_DWORD) {
                std::int32_t number = 0;
                reg.ReadInteger(name, number);
                bytes = std::to_string(number);
            } else if (type == REG_BINARY) {
                std::vector<std::uint8_t> data;
                reg.ReadBinaryData(name, data);
                bytes.assign(data.begin(), data.end());
                double number = 0;
                reg.ReadFloat(name, number);
            }
            values[Lower(name)] = {type, bytes};
        }
        TStrings children;
        reg.GetKeyNames(children);
        for (const std::string& child : children) pending.push_back(path.empty() ? child : path + "\\" + child);
    }
    return snapshot;
}

// Leaves out the key the harness writes to and everything below it (making the key can bring
// subkeys stored without their parent into reach).
void DropWritten(TSnapshot& snapshot) {
    for (auto it = snapshot.begin(); it != snapshot.end();) {
        if (it->first == "fuzzcheck" || it->first.rfind("fuzzcheck\\", 0) == 0)
            it = snapshot.erase(it);
        else
            ++it;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::filesystem::path folder = [] {
        const std::filesystem::path f = fuzzsupport::PrivateFolder() / "registry";
        std::filesystem::create_directories(f);
        // Both hives live in the private folder; the real store is never touched.
        setenv("CORVANTIS_REGISTRY_DIR", f.c_str(), 1);
        return f;
    }();
    // A clean folder each time: damaged files are set aside beside the hive.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) std::filesystem::remove_all(entry, ec);
    fuzzsupport::WriteFile(RegistryHiveFile(HKEY_CURRENT_USER), data, size);

    TSnapshot before = Snapshot();
    TRegistry writer;
    if (!writer.OpenKey("FuzzCheck", true) || !writer.WriteInteger("Written", 1))
        fuzzsupport::Fail("a value could not be written");
    writer.CloseKey();
    TSnapshot after = Snapshot();
    if (!after.count("fuzzcheck") || !after["fuzzcheck"].count("written") ||
        after["fuzzcheck"]["written"] != std::tuple<int, std::string>{REG_DWORD, "1"})
        fuzzsupport::Fail("the written value is missing");
    DropWritten(before);
    DropWritten(after);
    if (before != after) fuzzsupport::Fail("the store changed other keys or values when one value was written");
    return 0;
}
