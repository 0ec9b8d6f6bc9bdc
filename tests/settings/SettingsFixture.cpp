#include "SettingsFixture.h"

#include "core/SignInState.h"
#include "core/basEnvironment.h"
#include "core/enCryption.h"
#include "forms/FormRegistry.h"
#include "forms/PictureButton.h"
#include "pos_sources/PosConnection.h"
#include "service/SoapClient.h"
#include "service/modMerrowSoap.h"
#include "settings/SettingsForms.h"

#include <QApplication>
#include <QTest>

#include <fstream>
#include <regex>

namespace tolvex::testing {

// Runs once per suite. Forms opened from the menu under these names get an empty widget.
void SettingsTest::SetUpTestSuite() {
    settings::registerSettingsForms();
    auto& registry = forms::FormRegistry::instance();
    for (const char* name :
         {"MainForm", "frmTolvex_Upload", "frmTolvex_Upload_Varden", "frmTolvex_Upload_LumoraPos",
          "frmTolvex_Upload_Brenvo", "frmTolvex_Upload_ZELT"})
        registry.registerForm(QString::fromUtf8(name), [] { return new QWidget; });
}

void SettingsTest::SetUp() {
    writeSite();
    signInState() = {};
    ASSERT_TRUE(Soap_Connect());
    service.clear();
    setDialogs(&hooked);
}

void SettingsTest::TearDown() {
    // Deferred deletions are flushed so the unloaded windows are really gone before the next test
    // opens the same forms.
    forms::FormRegistry::instance().unloadAll();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // `hooked` is a member that is about to be destroyed, so dialogs go back to the folder's
    // scripted ones.
    setDialogs(&folder.dialogs());
    PosConn.reset();
    DbIsLocal = false;
    soapClient().reset();
    signInState() = {};
}

void SettingsTest::writeSite(const std::string& extra) {
    folder.writeFile("TolvexSite.ini", "[SERVICE]\r\nSOAP_HOST=" + service.hostSetting() +
                                           "\r\nWEB_HOST=" + kWebHost + "\r\n" + extra);
}

settings::SettingsWindow* SettingsTest::open(const std::string& form) {
    // qobject_cast yields null for an unknown form or one that is not a SettingsWindow; EXPECT
    // records that and lets the test carry on.
    auto* w = qobject_cast<settings::SettingsWindow*>(forms::form(QString::fromStdString(form)));
    EXPECT_NE(w, nullptr) << form;
    return w;
}

settings::SettingsWindow* SettingsTest::openShown(const std::string& form) {
    EXPECT_TRUE(forms::showForm(QString::fromStdString(form)));
    auto* w = open(form);
    // The window is activated and waited for, so keyboard focus and Tab presses reach it.
    QApplication::setActiveWindow(w);
    EXPECT_TRUE(QTest::qWaitForWindowActive(w));
    return w;
}

void SettingsTest::unload(const std::string& form) {
    forms::unloadForm(QString::fromStdString(form));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A line edit is tried before a label; a name matching neither fails the test and returns "".
std::string SettingsTest::text(QWidget* w, const char* name) {
    if (auto* box = child<QLineEdit>(w, name))
        return box->text().toStdString();
    if (auto* label = child<QLabel>(w, name))
        return label->text().toStdString();
    ADD_FAILURE() << "no text control " << name;
    return {};
}

void SettingsTest::setBox(QWidget* w, const char* name, const QString& text) {
    auto* box = child<QLineEdit>(w, name);
    ASSERT_NE(box, nullptr) << name;
    box->setText(text);
}

void SettingsTest::click(QWidget* w, const char* name) {
    auto* control = child<QWidget>(w, name);
    ASSERT_NE(control, nullptr) << name;
    QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(3, 3));
}

QString SettingsTest::focusName() {
    return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
}

void SettingsTest::storeAccount(const std::map<std::string, std::string>& values) {
    enCryption crypt;
    for (const auto& [key, value] : values) {
        // Only WINID and WINCLASS are written through CodeEncryption; other keys are stored as
        // given, with mode "W".
        const bool encoded = key == "WINID" || key == "WINCLASS";
        User_Password("SYSTEM", key, encoded ? crypt.CodeEncryption(value) : value, "W");
    }
}

std::string SettingsTest::stored(const std::string& key) {
    return User_Password("SYSTEM", key, "", "R");
}

std::string SettingsTest::storedDecoded(const std::string& key) {
    enCryption crypt;
    return crypt.CodeDecryption(stored(key));
}

std::vector<std::string> SettingsTest::storedNames() {
    // Reads the registry file kept for LocalMachine\SOFTWARE\QARIN\Tolvex and collects the quoted
    // name at the start of each line, e.g. a line `"WINID"=...` gives WINID.
    std::ifstream file(folder.registry().fileFor(RegRoot::LocalMachine, "SOFTWARE\\QARIN\\Tolvex"));
    std::vector<std::string> names;
    const std::regex entry("^\"([^\"]+)\"=");
    std::string line;
    while (std::getline(file, line)) {
        std::smatch match;
        if (std::regex_search(line, match, entry))
            names.push_back(match[1]);
    }
    return names;
}

std::vector<std::string> SettingsTest::log() const {
    std::vector<std::string> lines;
    for (const auto& line : folder.logLines())
        lines.push_back(line.size() > 18 ? line.substr(18) : line);
    return lines;
}

} // namespace tolvex::testing
