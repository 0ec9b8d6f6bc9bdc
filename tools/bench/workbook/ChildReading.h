#pragma once

#include <functional>

namespace tolvex::bench {

// One reading in a child process of its own, so that its peaks are its own.
struct Reading {
    double seconds = 0;
    long count = 0;
    long selfKb = 0;     // the process that reads (the provider, or our reader alone)
    long childrenKb = 0; // the reader program it started and waited for
    long peakKb = 0;     // the larger of the two
};

Reading readInChild(const std::function<long()>& read);

} // namespace tolvex::bench
