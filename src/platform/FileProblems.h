#pragma once

#include <functional>
#include <string>

namespace tolvex {

// The platform layer keeps no log: a settings file it refuses or keeps aside is told to the
// listener of the calling thread, which the store accessors set to write the error log.
using FileProblemListener = std::function<void(const std::string& description)>;

void reportFileProblem(const std::string& description);

// Listens for the life of the object; the previous listener comes back afterwards.
class ScopedFileProblemListener {
public:
    explicit ScopedFileProblemListener(FileProblemListener listener);
    ~ScopedFileProblemListener();
    ScopedFileProblemListener(const ScopedFileProblemListener&) = delete;
    ScopedFileProblemListener& operator=(const ScopedFileProblemListener&) = delete;

private:
    FileProblemListener listener_;
    FileProblemListener* previous_;
};

} // namespace tolvex
