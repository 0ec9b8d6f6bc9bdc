#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

struct RegistryEntry {
    std::string name;
    RegValue value;
};

// Values of one key in file order; names compare without regard to case.
using RegistryEntries = std::vector<RegistryEntry>;

// The values of a REGEDIT4 export of exactly the key `keyName` ("HKEY_...\\path"); nullopt when
// the text is not such an export. Blank lines, blanks around lines and around "=", comment
// lines and a byte-order mark are accepted, as a person editing the file may leave them.
std::optional<RegistryEntries> parseRegistryExport(std::string_view content,
                                                   const std::string& keyName);

// Stand-in for the Windows registry: one file per key, in the REGEDIT4 text format that a
// registry export writes, under a root folder (the user's config folder unless given).
// Files are replaced atomically. A file that cannot be parsed is kept aside as
// "<file>.corrupt-<time>" and the key reads as holding no values; a file that exists but
// cannot be read is left alone and writes to it fail. Both are told to the file-problem
// listener. Without a root folder (the user has no settings folder of his own) every key
// reads as holding no values and every write fails.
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
