// Saves many settings one after another, as a second copy of the program sharing the settings
// file would: many_saves <ini|registry> <file|folder> <name prefix> <count>.
// Each save sets a key of its own, "<prefix>-<n>" = "<n>". Exits 0 when every save said it
// succeeded, 1 when one said it failed, 2 on a wrong call.
#include "platform/IniFile.h"
#include "platform/RegistryStore.h"

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 5)
        return 2;
    const std::string store = argv[1];
    const std::string where = argv[2];
    const std::string prefix = argv[3];
    const int count = std::atoi(argv[4]);
    if (store != "ini" && store != "registry")
        return 2;
    tolvex::IniFile ini(where);
    tolvex::RegistryStore registry(where);
    bool allSaved = true;
    for (int n = 0; n < count; ++n) {
        const std::string name = prefix + "-" + std::to_string(n);
        const std::string value = std::to_string(n);
        if (store == "ini")
            allSaved = ini.write("SAVES", name, value) && allSaved;
        else
            allSaved = registry.write(tolvex::RegRoot::LocalMachine, "SOFTWARE\\QARIN\\Tolvex",
                                      name, {tolvex::REG_SZ, value + '\0'}) &&
                       allSaved;
    }
    return allSaved ? 0 : 1;
}
