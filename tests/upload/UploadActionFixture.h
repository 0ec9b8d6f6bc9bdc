#pragma once

#include "FormRegistry.h"
#include "PictureButton.h"
#include "PosConnection.h"
#include "SignInState.h"
#include "SoapClient.h"
#include "SoapServiceDouble.h"
#include "TempProgramFolder.h"
#include "TestHelpers.h"
#include "UploadForms.h"
#include "UploadWindow.h"
#include "modMerrowSoap.h"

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

using Rows = std::vector<std::vector<std::string>>;

const char* const kSending = "Tolvex 주소록 전송중........        잠시만기다려 주세요....";
const char* const kDesignMessage = "검색조건 선택후 데이터 업로드버튼를 눌러주세요.";

using tolvex::testing::runningCopies;

// The scripted answers, and at every message box whether the splash is up.
class RecordingDialogs final : public DialogsPort {
public:
    explicit RecordingDialogs(ScriptedDialogs& inner, std::string splash)
        : inner_(inner), splash_(std::move(splash)) {}
    MsgResult messageBox(const MessageBoxRequest& request) override {
        splashUpAtBox.push_back(runningCopies(splash_) > 0);
        if (watched)
            watchedEnabledAtBox.push_back(watched->isEnabled());
        return inner_.messageBox(request);
    }
    std::optional<std::string> inputBox(const InputBoxRequest& r) override {
        return inner_.inputBox(r);
    }
    std::optional<std::string> openFile(const OpenFileRequest& r) override {
        return inner_.openFile(r);
    }
    std::vector<bool> splashUpAtBox;
    QWidget* watched = nullptr; // its enabled state is recorded at every box
    std::vector<bool> watchedEnabledAtBox;

private:
    ScriptedDialogs& inner_;
    std::string splash_;
};

template <typename T> T* child(QWidget* w, const char* name) {
    return w->findChild<T*>(QString::fromUtf8(name));
}

inline void typeInto(QWidget* w, const char* box, const QString& value) {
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
    static void SetUpTestSuite() { registerUploadForms(); }

    void SetUp() override {
        splash = folder.file("qarin_LoadingEx.exe");
        fs::copy_file(TOLVEX_FAKE_SPLASH, splash);
        dialogs = std::make_unique<RecordingDialogs>(folder.dialogs(), splash);
        setDialogs(dialogs.get());
        soap.script([](tt::SoapScript& s) { s.acceptAllRecords = true; });
        soap.onCall([this](const tt::RecordedCall& call) {
            if (call.operation == "QarinSoap_UploadM")
                splashUpAtUpload = runningCopies(splash) > 0;
        });
        writeSite();
        signInState() = {};
        signInState().LoginId = "tolvexdemo";
        ASSERT_TRUE(Soap_Connect());
    }
    void TearDown() override {
        FormRegistry::instance().unloadAll();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PosConn.reset();
        soapClient().reset();
        signInState() = {};
        setDialogs(&folder.dialogs());
    }

    void writeSite(const std::string& extra = "") {
        folder.writeFile("TolvexSite.ini",
                         "[SERVICE]\r\nSOAP_HOST=" + soap.hostSetting() + "\r\n" + extra);
    }

    UploadWindow* openShown(const char* name) {
        EXPECT_TRUE(showForm(QString::fromUtf8(name)));
        auto* w = qobject_cast<UploadWindow*>(form(QString::fromUtf8(name)));
        QApplication::setActiveWindow(w);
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
        EXPECT_TRUE(button->isEnabled());
        // The splash program is ended after every run.
        for (int i = 0; i < 100 && runningCopies(splash) > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(runningCopies(splash), 0);
    }

    std::vector<tt::RecordedCall> uploads() const { return soap.calls("QarinSoap_UploadM"); }
    Rows uploadedRecords() const {
        auto calls = uploads();
        return calls.empty() ? Rows{} : calls.back().members.records;
    }
    // Log lines without their time stamp.
    std::vector<std::string> log() const {
        std::vector<std::string> lines;
        for (const auto& line : folder.logLines())
            lines.push_back(line.size() > 18 ? line.substr(18) : line);
        return lines;
    }
    static std::string resultLine(const char* accepted, const char* refused) {
        return std::string("유효 UPLOAD회원자료    성공: ") + accepted + "명 / 실패 : " + refused +
               "명";
    }

    tt::TempProgramFolder folder;
    tt::SoapServiceDouble soap;
    std::unique_ptr<RecordingDialogs> dialogs;
    std::string splash;
    std::atomic<bool> splashUpAtUpload{false};
};

} // namespace tolvex::upload_tests
