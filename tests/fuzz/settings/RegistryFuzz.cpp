// libFuzzer target: mutated registry store files given to the REGEDIT4 parser and the store.
// Besides crashes it stops on a broken promise: after a write of another value, every value
// the file held reads back with the same type and bytes.
#include "platform/RegistryStore.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>

using namespace tolvex;

namespace {

const char* const kKey = "SOFTWARE\\QARIN\\Tolvex";

const std::string& scratchFolder() {
    // Kept to the very end, for the removal at exit.
    static const std::string& path = *[] {
        const char* dir = std::getenv("TMPDIR");
        return new std::string(std::string(dir ? dir : "/tmp") + "/registry_fuzz_" +
                               std::to_string(::getpid()));
    }();
    static const bool removedAtExit = [] {
        // Nothing is left behind when the run ends.
        return std::atexit([] {
                   std::error_code ec;
                   std::filesystem::remove_all(path, ec);
               }) == 0;
    }();
    (void)removedAtExit;
    return path;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string content(reinterpret_cast<const char*>(data), size);
    auto parsed = parseRegistryExport(content, "HKEY_LOCAL_MACHINE\\SOFTWARE\\QARIN\\Tolvex");

    RegistryStore store(scratchFolder());
    const std::string file = store.fileFor(RegRoot::LocalMachine, kKey);
    std::filesystem::remove_all(scratchFolder());
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << content;
    }
    store.read(RegRoot::LocalMachine, kKey, "WINAUTO");
    const RegValue written{REG_SZ, std::string("1\0", 2)};
    if (!store.write(RegRoot::LocalMachine, kKey, "FuzzValue", written))
        std::abort();
    auto back = store.read(RegRoot::LocalMachine, kKey, "FuzzValue");
    if (!back || back->type != written.type || back->data != written.data)
        std::abort();
    if (parsed) {
        std::set<std::string> seen{"fuzzvalue"};
        for (const auto& entry : *parsed) {
            if (!seen.insert(lower(entry.name)).second)
                continue; // a later value of the same name is never read
            auto again = store.read(RegRoot::LocalMachine, kKey, entry.name);
            if (!again || again->type != entry.value.type || again->data != entry.value.data)
                std::abort();
        }
    }
    return 0;
}
