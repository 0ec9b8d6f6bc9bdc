// Stands in for LibreOffice's soffice.bin where a test needs it to be slow, silent or never
// done, as TOLVEX_FAKE_OFFICE says:
//   busy:MS  uses the processor for MS milliseconds, then does what it was asked: fills the
//            profile (the macro Standard.Module1.Main) or re-saves (copies the source to the
//            target and writes the progress a finished re-save writes);
//   spin     uses the processor without end;
//   silent   (or unset) waits without end, using no processor time.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string pathOfUrl(const std::string& url) {
    std::string path;
    for (std::size_t i = url.rfind("file://", 0) == 0 ? 7 : 0; i < url.size(); ++i) {
        if (url[i] == '%' && i + 2 < url.size()) {
            path += static_cast<char>(std::stoi(url.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            path += url[i];
        }
    }
    return path;
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

void useProcessor(std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    volatile unsigned long sum = 0;
    while (std::chrono::steady_clock::now() < end)
        for (int i = 0; i < 100000; ++i)
            sum = sum + static_cast<unsigned long>(i);
}

} // namespace

int main(int argc, char** argv) {
    const std::string behaviour = environment("TOLVEX_FAKE_OFFICE");
    if (behaviour == "spin")
        for (;;)
            useProcessor(std::chrono::seconds(1));
    if (behaviour.rfind("busy:", 0) != 0)
        for (;;)
            ::sleep(60);
    useProcessor(std::chrono::milliseconds(std::stoi(behaviour.substr(5))));

    std::string profile, macro;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("-env:UserInstallation=", 0) == 0)
            profile = pathOfUrl(arg.substr(std::strlen("-env:UserInstallation=")));
        else if (arg.rfind("macro:///", 0) == 0)
            macro = arg.substr(std::strlen("macro:///"));
    }
    if (macro == "Standard.Module1.Main") {
        const fs::path standard = fs::path(profile) / "user" / "basic" / "Standard";
        fs::create_directories(standard);
        std::ofstream(standard / "Module1.xba") << "filled";
        return 0;
    }
    std::error_code ec;
    fs::copy_file(pathOfUrl(environment("TOLVEX_RESAVE_SOURCE")),
                  pathOfUrl(environment("TOLVEX_RESAVE_TARGET")), ec);
    std::ofstream(pathOfUrl(environment("TOLVEX_RESAVE_STATUS"))) << "started\nopened\nsaved\n";
    return ec ? 1 : 0;
}
