#pragma once

#include <string>

namespace tolvex::testing {

// Writes an Access file from a JSON description with tests/tools/jet_writer.py (see there)
// and answers its path inside dir.
std::string writeJetFile(const std::string& dir, const std::string& name, const std::string& json);

// The Access-made file in the shared fixtures, read in place.
std::string accessMadeFile();

// Runs a command through the shell and answers its standard output; fails the test when it
// does not exit with 0.
std::string runCommand(const std::string& command);

std::string readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::string& bytes);

} // namespace tolvex::testing
