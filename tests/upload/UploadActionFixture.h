/*
 * Fixture for the upload window tests. Each test gets a temporary program folder, a SOAP service
 * double scripted to accept every record, a copy of the fake splash program under the file name
 * the window starts, and RecordingDialogs over the folder's scripted dialogs. Callbacks record the
 * watched widget's enabled state at each message box and whether the splash is running when the
 * upload call reaches the double. SetUp writes the site file pointing at the double, signs in and
 * connects; TearDown unloads the forms, flushes deferred deletes, drops the POS connection and
 * SOAP client, and reinstalls the folder's dialogs.
 */
#pragma once

#include "SoapServiceDouble.h"
#include "TempProgramFolder.h"
#include "TestHelpers.h"
#include "UploadRunSupport.h"
#include "core/SignInState.h"
#include "forms/FormRegistry.h"
#include "forms/PictureButton.h"
#include "pos_sources/PosConnection.h"
#include "service/SoapClient.h"
#include "service/modMerrowSoap.h"
#include "upload/UploadForms.h"
#include "upload/UploadWindow.h"

#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

// The upload windows under test: a program folder, the SOAP double signed in, the splash
// stand-in, and the scripted dialogs with a record of what was shown when.
namespace tolvex::upload_tests {

using namespace tolvex;
using namespace tolvex::forms;
using namespace tolvex::upload;
namespace tt = tolvex::testing;
namespace fs = std::filesystem;

const char* const kDesignMessage = "검색조건 선택후 데이터 업로드버튼를 눌러주세요.";

using tolvex::testing::runningCopies;

template <typename T> T* child(QWidget* w, const char* name) {
    return w->findChild<T*>(QString::fromUtf8(name));
}

inline void typeInto(QWidget* w, const char* box, const QString& value) {
    // Each character goes in as its own key event, so the edit's input handling runs as for typing
    // rather than as for setText.
    auto* edit = child<QLineEdit>(w, box);
    edit->clear();
    for (QChar ch : value)
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

inline void dateCondition(QWidget* w, const char* box, const char* picker, QDate day) {
    QTest::mouseClick(child<QWidget>(w, box), Qt::LeftButton);
    child<QDateEdit>(w, picker)->setDate(day);
}

class UploadAction : public ::testing::Test {
protected:
    // The upload forms are registered once for the whole suite.
    static void SetUpTestSuite() { registerUploadForms(); }

    void SetUp() override {
        splash = folder.file("qarin_LoadingEx.exe");
        fs::copy_file(TOLVEX_FAKE_SPLASH, splash);
        dialogs = std::make_unique<RecordingDialogs>(folder.dialogs(), splash);
        // watchedEnabledAtBox stays empty while watched is null.
        dialogs->atBox = [this] {
            if (watched)
                watchedEnabledAtBox.push_back(watched->isEnabled());
        };
        setDialogs(dialogs.get());
        soap.script([](tt::SoapScript& s) { s.acceptAllRecords = true; });
        soap.onCall([this](const tt::RecordedCall& call) {
            // Only the upload operation is sampled; other calls to the double leave the flag
            // unchanged.
            if (call.operation == "QarinSoap_UploadM")
                splashUpAtUpload = runningCopies(splash) > 0;
        });
        writeSite();
        // The sign-in state is reset before LoginId is set, so nothing from a previous test
        // remains.
        signInState() = {};
        signInState().LoginId = "tolvexdemo";
        // Without a connection the test is ended here, before any window opens.
        ASSERT_TRUE(Soap_Connect());
    }
    void TearDown() override {
        FormRegistry::instance().unloadAll();
        // Widgets deleted with deleteLater are destroyed now, before the next test starts.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PosConn.reset();
        soapClient().reset();
        signInState() = {};
        // The folder's own dialogs are reinstalled because the fixture's RecordingDialogs is
        // destroyed before the folder, whose destructor then clears the port.
        setDialogs(&folder.dialogs());
    }

    void writeSite(const std::string& extra = "") {
        // Lines end in CR LF; `extra` follows the SOAP_HOST line for tests that add settings.
        folder.writeFile("TolvexSite.ini",
                         "[SERVICE]\r\nSOAP_HOST=" + soap.hostSetting() + "\r\n" + extra);
    }

    UploadWindow* openShown(const char* name) {
        EXPECT_TRUE(showForm(QString::fromUtf8(name)));
        auto* w = qobject_cast<UploadWindow*>(form(QString::fromUtf8(name)));
        QApplication::setActiveWindow(w);
        // The window must be active so that simulated clicks and keys reach it.
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        return w;
    }
    static std::string text(QWidget* w, const char* label) {
        return child<QLabel>(w, label)->text().toStdString();
    }
    void clickUpload(QWidget* w) {
        auto* button = child<PictureButton>(w, "cmdUpload");
        ASSERT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        // Expected enabled again once the run started by the click is over.
        EXPECT_TRUE(button->isEnabled());
        // The splash program is ended after every run.
        for (int i = 0; i < 100 && runningCopies(splash) > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The loop above polls up to 100 times at 20 ms, about two seconds, for the splash to end.
        EXPECT_EQ(runningCopies(splash), 0);
    }

    std::vector<tt::RecordedCall> uploads() const { return soap.calls("QarinSoap_UploadM"); }
    Rows uploadedRecords() const { return upload_tests::uploadedRecords(soap); }
    std::vector<std::string> log() const { return untimedLog(folder); }

    tt::TempProgramFolder folder;
    tt::SoapServiceDouble soap;
    std::unique_ptr<RecordingDialogs> dialogs;
    QWidget* watched = nullptr; // its enabled state is recorded at every box
    std::vector<bool> watchedEnabledAtBox;
    std::string splash;
    // Atomic because the double's call callback sets it while the test reads it.
    std::atomic<bool> splashUpAtUpload{false};
};

} // namespace tolvex::upload_tests
