#pragma once

#include <optional>
#include <string>

namespace tolvex {

// Reads a whole file; nullopt when it cannot be opened.
std::optional<std::string> readWholeFile(const std::string& path);

// Replaces a file's content so that a crash leaves either the old or the new content:
// write a sibling temporary file, flush it to disk, rename it over the target.
bool writeFileAtomically(const std::string& path, const std::string& content, unsigned mode = 0644);

} // namespace tolvex
