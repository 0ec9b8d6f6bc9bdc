/*
 * Helpers for the Jet tests: they read and write whole files as byte strings, run a shell command
 * and collect its output, and build an Access file by saving a JSON layout beside it and running
 * the repository's Python writer. Paths under the source tree come from TOLVEX_SOURCE_DIR when it
 * is set, else from the built-in default.
 */
#include "JetFixtures.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>

namespace tolvex::testing {

namespace {
std::string sourceDir() {
    const char* dir = std::getenv("TOLVEX_SOURCE_DIR");
    return dir ? dir : TOLVEX_SOURCE_DIR_DEFAULT;
}
} // namespace

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    // Copies the whole stream; a file that cannot be opened gives an empty string.
    out << in.rdbuf();
    return out.str();
}

void writeBytes(const std::string& path, const std::string& bytes) {
    // Truncates, so an earlier, longer file of that name leaves no bytes behind.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string runCommand(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "could not run: " << command;
        return output;
    }
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    int status = ::pclose(pipe);
    // A nonzero exit or a signal records a test failure, but the output is still answered.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    return output;
}

std::string writeJetFile(const std::string& dir, const std::string& name, const std::string& json) {
    const std::string layout = dir + "/" + name + ".json";
    const std::string file = dir + "/" + name;
    writeBytes(layout, json);
    // Each path sits in single quotes so spaces survive the shell; a failing script shows only as
    // the failure runCommand records.
    runCommand("/usr/bin/python3 '" + sourceDir() + "/tests/tools/jet_writer.py' '" + layout + "' '" +
               file + "'");
    return file;
}

std::string accessMadeFile() {
    return sourceDir() + "/../shared/fixtures/access/node-adodb.mdb";
}

} // namespace tolvex::testing
