#pragma once

// The folder of one fuzz run's scratch files: made under TMPDIR (the run scripts point it into
// a folder of the run that they remove) and removed when the run ends, so that no file of a
// run is left behind.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

inline const std::string& fuzzScratchFolder() {
    // Never destroyed: it is removed after the other objects of the run have ended.
    static const std::string& folder = *new std::string([] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz-scratch-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(fuzzScratchFolder(), ec);
        });
        return pattern;
    }());
    return folder;
}
