#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tolvex {

enum class RegRoot { LocalMachine, CurrentUser };

enum RegType : std::uint32_t {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
    REG_MULTI_SZ = 7,
};

struct RegValue {
    std::uint32_t type = REG_SZ;
    std::string data; // raw bytes as stored; a string carries its terminating NUL
};

// Stand-in for the Windows registry: one file per key, in the REGEDIT4 text format that a
// registry export writes, under a root folder (the user's config folder unless given).
// Files are replaced atomically. A file that cannot be parsed reads as holding no values;
// the next write keeps it aside as "<file>.corrupt-<time>" instead of dropping its content.
class RegistryStore {
public:
    RegistryStore();
    explicit RegistryStore(std::string rootFolder);

    std::optional<RegValue> read(RegRoot root, const std::string& keyPath,
                                 const std::string& name) const;
    bool write(RegRoot root, const std::string& keyPath, const std::string& name,
               const RegValue& value);

    std::string fileFor(RegRoot root, const std::string& keyPath) const;

private:
    std::string rootFolder_;
};

} // namespace tolvex
