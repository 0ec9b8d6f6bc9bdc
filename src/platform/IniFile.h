#pragma once

#include <optional>
#include <string>

namespace tolvex {

// Private-profile semantics over a UTF-8 text file: section and key names match without
// regard to letter case, a write replaces the key in place or adds it at the end of its
// section, and the first write creates file and section. A file in the legacy Korean
// code page is read correctly and rewritten in UTF-8 by the next write.
class IniFile {
public:
    explicit IniFile(std::string path) : path_(std::move(path)) {}

    // The key's value with surrounding white space and one pair of enclosing quotes removed;
    // nullopt when the file, section or key is missing.
    std::optional<std::string> read(const std::string& section, const std::string& key) const;

    bool write(const std::string& section, const std::string& key, const std::string& value);

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

} // namespace tolvex
