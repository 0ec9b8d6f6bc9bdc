// libFuzzer target: mutated Tolvex.INI files given to the INI reader and writer.
// Besides crashes it stops on a broken promise: a written key reads back as written, and a
// write leaves the other keys reading as before.
#include "FuzzScratch.h"
#include "platform/IniFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace tolvex;

namespace {

const std::string& scratchFile() {
    static const std::string path = [] { return fuzzScratchFolder() + "/ini_fuzz.ini"; }();
    return path;
}

struct Key {
    const char* section;
    const char* key;
};

const Key kKeys[] = {{"POS", "PROGRAM_ID"},    {"LUMORAPOS", "DBFILEPATH"},
                     {"LUMORAPOS", "DB_KIND"}, {"VANTOR", "EXCELFILEPATH"},
                     {"VARDEN", "DBSERVERIP"}, {"SERVICE", "SOAP_HOST"}};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(scratchFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    IniFile ini(scratchFile());
    std::optional<std::string> before[std::size(kKeys)];
    for (std::size_t i = 0; i < std::size(kKeys); ++i)
        before[i] = ini.read(kKeys[i].section, kKeys[i].key);

    const std::string value = "서버\\SQL 2008 짱";
    if (!ini.write("FUZZ", "KEY", value))
        std::abort();
    if (ini.read("FUZZ", "KEY") != value)
        std::abort();
    for (std::size_t i = 0; i < std::size(kKeys); ++i)
        if (ini.read(kKeys[i].section, kKeys[i].key) != before[i])
            std::abort();
    return 0;
}
