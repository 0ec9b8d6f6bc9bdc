#pragma once

#include "platform/Browser.h"

#include <string>
#include <vector>

namespace tolvex {

// Browser port for tests: records every address it is asked to open and opens nothing.
class RecordingBrowser final : public BrowserPort {
public:
    bool open(const std::string& url) override {
        opened.push_back(url);
        return true;
    }

    std::vector<std::string> opened;
};

// Installs a RecordingBrowser for the lifetime of the object.
class ScopedRecordingBrowser {
public:
    ScopedRecordingBrowser() { setBrowser(&port); }
    ~ScopedRecordingBrowser() { setBrowser(nullptr); }
    ScopedRecordingBrowser(const ScopedRecordingBrowser&) = delete;
    ScopedRecordingBrowser& operator=(const ScopedRecordingBrowser&) = delete;
    RecordingBrowser* operator->() { return &port; }
    RecordingBrowser port;
};

} // namespace tolvex
