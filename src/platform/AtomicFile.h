#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tolvex {

// Reads a whole file; nullopt when it cannot be opened.
std::optional<std::string> readWholeFile(const std::string& path);

// Reads a whole regular file without ever blocking: nullopt when it cannot be opened or is no
// regular file (a FIFO, a device, a folder).
std::optional<std::string> readRegularFile(const std::string& path);

// Writes all of bytes to a descriptor, going on after interrupted and partial writes.
bool writeAll(int fd, std::string_view bytes);

// Adds text to the end of a file, making it when missing; true when all of it was written.
bool appendToFile(const std::string& path, const std::string& text, unsigned mode = 0644);

// Settings files are a few kilobytes; a larger one is not a settings file.
inline constexpr std::size_t kSettingsFileLimit = 1024 * 1024;

struct SettingsFileRead {
    enum class Status { Read, Missing, Refused };
    Status status = Status::Missing;
    std::string content;

    bool read() const { return status == Status::Read; }
    bool refused() const { return status == Status::Refused; }
};

// Reads a settings file without ever blocking or reading without bound: only a regular file
// of at most maxBytes is read. One that exists but is refused (no right to read it, a FIFO,
// a device, a folder, too large) is told to the file-problem listener once.
SettingsFileRead readSettingsFile(const std::string& path,
                                  std::size_t maxBytes = kSettingsFileLimit);

// Replaces a file's content so that a crash leaves either the old or the new content:
// write a fresh sibling temporary file (created exclusively, never through a planted link),
// flush it to disk, rename it over the target. A replaced file keeps its permissions and
// owner; `mode` applies to a new file. A target that is a symbolic link is written through
// to the file it points to. A target that is not a regular file is refused and reported.
bool writeFileAtomically(const std::string& path, const std::string& content, unsigned mode = 0644);

// Serializes the read-change-replace of one settings file between processes (two users'
// copies of the program sharing a program folder) and threads: an advisory lock (flock) on
// "<file>.lock" beside the file a write lands in, held for the life of the object. The lock
// file holds nothing and stays. A lock that cannot be had (the lock file cannot be made or
// opened, or another writer holds it past a few seconds) is told to the file-problem
// listener; the caller then does not change the file, rather than risk undoing another's
// save.
class SettingsFileLock {
public:
    explicit SettingsFileLock(const std::string& path);
    ~SettingsFileLock();
    SettingsFileLock(const SettingsFileLock&) = delete;
    SettingsFileLock& operator=(const SettingsFileLock&) = delete;

    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Writes a file that only this program makes (a module it hands to another program, a copy it
// made) the same way, but never through anything planted at its name: a link or other entry
// at `path` is replaced, not followed, and the file gets `mode`.
bool writeOwnFile(const std::string& path, const std::string& content, unsigned mode = 0600);

} // namespace tolvex
