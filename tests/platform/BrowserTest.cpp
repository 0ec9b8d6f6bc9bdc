/*
 * Tests the browser port: with none installed, browser() is not desktopBrowser() and opens
 * nothing, and desktopBrowser() hands an address to the system opener, seen here through a
 * $BROWSER script that records its argument count and first argument.
 */
#include "platform/Browser.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <thread>
#include <unistd.h>

using namespace tolvex;
namespace fs = std::filesystem;

namespace {

TEST(Browser, WithoutAnInstalledPortNothingIsOpened) {
    setBrowser(nullptr);
    EXPECT_FALSE(browser().open("http://example.test/"));
    EXPECT_NE(&browser(), &desktopBrowser());
}

// xdg-open without a desktop session hands the address to $BROWSER: a script here that writes
// down its arguments. The address reaches it as one argument and its shell syntax runs nothing.
TEST(Browser, DesktopOpenerPassesTheAddressAsOneArgumentWithoutAShell) {
    // The process id keeps parallel runs from sharing a folder.
    const fs::path folder =
        fs::temp_directory_path() / ("tolvex-browser-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path script = folder / "browser.sh";
    const fs::path record = folder / "opened";
    const fs::path marker = folder / "marker";
    {
        std::ofstream out(script);
        // Writes a .part file and then renames it, so the waiting loop below sees the record only
        // once it is complete.
        out << "#!/bin/sh\n{ echo \"$#\"; printf '%s\\n' \"$1\"; } > '" << record.string()
            << ".part' && mv '" << record.string() << ".part' '" << record.string() << "'\n";
    }
    fs::permissions(script, fs::perms::owner_all);
    // Unsetting these makes the session look as if it had no desktop.
    for (const char* name :
         {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
          "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID"})
        unsetenv(name);
    setenv("BROWSER", script.c_str(), 1);

    // Quotes, a semicolon, $(...) and backticks would each run touch on the marker if any shell
    // parsed the address.
    const std::string address = "http://web.example.test/WebVexConnect.aspx?strCertiCode=a b'c\"d;"
                                "touch " +
                                marker.string() + ";$(touch " + marker.string() + ")`touch " +
                                marker.string() + "`&strPage=D0101";
    EXPECT_TRUE(desktopBrowser().open(address));
    // open may return before the script has run: waits up to 500 x 20 ms = 10 s for the record.
    for (int i = 0; i < 500 && !fs::exists(record); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    unsetenv("BROWSER");

    std::ifstream in(record);
    const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, "1\n" + address + "\n");
    // No marker means none of the embedded commands ran.
    EXPECT_FALSE(fs::exists(marker));
    fs::remove_all(folder);
}

} // namespace
