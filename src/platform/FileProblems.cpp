/*
 * Each thread has its own current listener; scoped listeners stack, each restoring the one it
 * replaced, and reports without a listener are dropped.
 */
#include "platform/FileProblems.h"

namespace tolvex {
namespace {
thread_local FileProblemListener* current = nullptr;
} // namespace

void reportFileProblem(const std::string& description) {
    if (current && *current)
        (*current)(description);
}

ScopedFileProblemListener::ScopedFileProblemListener(FileProblemListener listener)
    : listener_(std::move(listener)), previous_(current) {
    current = &listener_;
}

ScopedFileProblemListener::~ScopedFileProblemListener() {
    current = previous_;
}

} // namespace tolvex
