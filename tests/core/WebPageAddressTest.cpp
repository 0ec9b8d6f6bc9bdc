#include "TempProgramFolder.h"
#include "core/InstallSettings.h"

#include <gtest/gtest.h>

using namespace tolvex;

namespace {

struct AddressCase {
    const char* siteFile; // nullptr: no installation settings file
    const char* expected;
};

class WebPageAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(WebPageAddress, PutsTheSchemeBeforeTheHostUnlessItHasOne) {
    TempProgramFolder folder;
    // A null siteFile writes no settings file at all, which is the case that expects the loopback
    // default.
    if (GetParam().siteFile)
        folder.writeFile(kInstallSettingsFile, GetParam().siteFile);
    EXPECT_EQ(webPageAddress("/page.aspx?a=1"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, WebPageAddress,
    ::testing::Values(AddressCase{nullptr, "http://127.0.0.1:8731/page.aspx?a=1"},
                      AddressCase{"[SERVICE]\r\nWEB_HOST=www.example.test\r\n",
                                  "http://www.example.test/page.aspx?a=1"},
                      AddressCase{"[SERVICE]\r\nWEB_HOST=http://www.example.test:81\r\n",
                                  "http://www.example.test:81/page.aspx?a=1"},
                      AddressCase{"[SERVICE]\r\nWEB_HOST=https://secure.example.test\r\n",
                                  "https://secure.example.test/page.aspx?a=1"}));

} // namespace
