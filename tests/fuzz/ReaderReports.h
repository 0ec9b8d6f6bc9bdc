#pragma once

#include <string>

// The sanitizer reports of the reader programs a fuzz target starts. A fault inside a library
// of outside formats (libmdb, libgsf, liborcus) ends the reader and counts as an
// unreadable file, as the program counts it; a fault in our own code stops the run like a
// fault in the target itself.

// From LLVMFuzzerInitialize: the readers started from now on write their reports to a folder
// of this run.
void watchReaderReports();
// After each input: aborts, the report shown, when a reader's fault lies in our code.
void checkReaderReports();

// "ours" or "library" for a report's text (exposed for a look at a report by hand).
const char* readerFaultOwner(const std::string& report);
