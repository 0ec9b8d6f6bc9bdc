// Saves one long setting under a small file-size limit, so that the save fails partway as on a
// full disk: cut_short_save <ini|registry> <file|folder> <limit bytes, 0 for none>.
// Exits 0 when the save said it succeeded, 1 when it said it failed, 2 on a wrong call.
#include "platform/IniFile.h"
#include "platform/RegistryStore.h"

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/resource.h>

int main(int argc, char** argv) {
    if (argc != 4)
        return 2;
    const std::string store = argv[1];
    const std::string where = argv[2];
    const rlim_t limit = std::strtoull(argv[3], nullptr, 10);
    // Past the limit a write then fails with EFBIG instead of the signal ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    if (limit > 0) {
        const rlimit fsize{limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &fsize) != 0)
            return 2;
    }
    const std::string longValue(64 * 1024, 'x');
    bool saved = false;
    if (store == "ini") {
        saved = tolvex::IniFile(where).write("VANTOR", "DB_NAME", longValue);
    } else if (store == "registry") {
        tolvex::RegistryStore registry(where);
        saved = registry.write(tolvex::RegRoot::LocalMachine, "SOFTWARE\\QARIN\\Tolvex", "WINID",
                               {tolvex::REG_SZ, longValue + '\0'});
    } else {
        return 2;
    }
    return saved ? 0 : 1;
}
