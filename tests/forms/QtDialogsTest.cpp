/*
 * Tests QtDialogs, which shows the program's message boxes, input boxes and open-file dialogs
 * through Qt. Each dialog test queues a whenModal callback before the call that opens the dialog.
 * The callback receives the dialog of that type, records its icon, buttons, title, text, filters
 * or folder, then closes it by clicking, accepting or rejecting, so the blocking call returns and
 * its result can be checked. Filters are written as description and pattern pairs joined by "|",
 * with several patterns joined by ";".
 */
#include "forms/QtDialogs.h"
#include "ModalHelper.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace tolvex;
using namespace tolvex::forms;
using tolvex::testing::whenModal;

namespace {

TEST(QtDialogsTest, FiltersInQtForm) {
    // qtNameFilters turns each pair into Qt's "description (patterns)" form, with semicolons
    // becoming spaces and "*.*" becoming "*". For example, "Excel|*.xls;*.xlsx|All|*.*" gives
    // "Excel (*.xls *.xlsx)" and "All (*)". A description is kept as written even when it already
    // names its patterns, empty input gives no filters, and an empty pattern gives "()".
    const std::pair<std::string, QStringList> cases[] = {
        {"MDB Files (*.mdb)|*.mdb", {"MDB Files (*.mdb) (*.mdb)"}},
        {"Excel|*.xls;*.xlsx|All|*.*", {"Excel (*.xls *.xlsx)", "All (*)"}},
        {"", {}},
        {"Odd|", {"Odd ()"}},
    };
    for (const auto& [filter, expected] : cases)
        EXPECT_EQ(qtNameFilters(filter), expected) << filter;
}

TEST(QtDialogsTest, MessageBoxCarriesIconTitleAndButtons) {
    struct Case {
        MsgIcon icon;
        QMessageBox::Icon qtIcon;
        MsgButtons buttons;
        QMessageBox::StandardButtons qtButtons;
        QMessageBox::StandardButton press;
        MsgResult expected;
        std::string title;
        QString shownTitle;
    };
    // Each row maps one icon and button set to Qt's, presses one button and expects the matching
    // result; Exclamation appears as Qt's warning icon, and an empty title is replaced by the
    // program's default title.
    const Case cases[] = {
        {MsgIcon::Information, QMessageBox::Information, MsgButtons::Ok, QMessageBox::Ok,
         QMessageBox::Ok, MsgResult::Ok, "네트워크오류", "네트워크오류"},
        {MsgIcon::None, QMessageBox::NoIcon, MsgButtons::Ok, QMessageBox::Ok, QMessageBox::Ok,
         MsgResult::Ok, "", "Tolvex_Upload"},
        {MsgIcon::Critical, QMessageBox::Critical, MsgButtons::YesNo,
         QMessageBox::Yes | QMessageBox::No, QMessageBox::No, MsgResult::No, "t", "t"},
        {MsgIcon::Question, QMessageBox::Question, MsgButtons::OkCancel,
         QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel, MsgResult::Cancel, "t", "t"},
        {MsgIcon::Exclamation, QMessageBox::Warning, MsgButtons::YesNoCancel,
         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes, MsgResult::Yes,
         "t", "t"},
    };
    // One QtDialogs serves every row, so each row queues its own callback before its call.
    QtDialogs port;
    for (const Case& c : cases) {
        QMessageBox::Icon seenIcon{};
        QMessageBox::StandardButtons seenButtons{};
        QString seenTitle, seenText;
        whenModal<QMessageBox>([&](QMessageBox* box) {
            seenIcon = box->icon();
            seenButtons = box->standardButtons();
            seenTitle = box->windowTitle();
            seenText = box->text();
            // The callback closes the box by clicking the chosen button, and that standard button
            // decides the MsgResult.
            box->button(c.press)->click();
        });
        const MsgResult result =
            port.messageBox({"자동변환 준비중입니다.", c.title, c.icon, c.buttons});
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(seenIcon, c.qtIcon);
        EXPECT_EQ(seenButtons, c.qtButtons);
        EXPECT_EQ(seenTitle, c.shownTitle);
        EXPECT_EQ(seenText, QString("자동변환 준비중입니다."));
    }
}

TEST(QtDialogsTest, MaskedInputBox) {
    QtDialogs port;
    struct Case {
        bool masked;
        bool accept;
        std::optional<std::string> expected;
    };
    // Masking changes only the echo mode; accepting returns the text placed in the dialog either
    // way, and rejecting returns nullopt.
    const Case cases[] = {
        {true, true, "3140531405"}, {false, true, "3140531405"}, {true, false, std::nullopt}};
    for (const Case& c : cases) {
        QLineEdit::EchoMode echo{};
        QString prompt;
        whenModal<QInputDialog>([&](QInputDialog* dialog) {
            echo = dialog->textEchoMode();
            prompt = dialog->labelText();
            dialog->setTextValue("3140531405");
            if (c.accept)
                dialog->accept();
            else
                dialog->reject();
        });
        // The first request field becomes the dialog's label, and the last chooses masking.
        EXPECT_EQ(port.inputBox({"관리자코드", "관리자", "", c.masked}), c.expected);
        EXPECT_EQ(echo, c.masked ? QLineEdit::Password : QLineEdit::Normal);
        EXPECT_EQ(prompt, QString("관리자코드"));
    }
}

TEST(QtDialogsTest, OpenFileDialogWithFilterIndexAndFolder) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = QDir(folder.path()).filePath("회원목록(20261216).xls");
    {
        // The file must exist so the dialog can select it and accept.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    QtDialogs port;
    OpenFileRequest request;
    request.title = "엑셀파일 선택";
    request.filter = "Excel 97-2003|*.xls|Excel 2007|*.xlsx";
    // filterIndex counts from 1, so 2 preselects the second filter; with cancelError set, a cancel
    // still returns nullopt.
    request.filterIndex = 2;
    request.initialFolder = folder.path().toStdString();
    request.cancelError = true;

    QString selectedFilter, title, directory;
    whenModal<QFileDialog>([&](QFileDialog* dialog) {
        selectedFilter = dialog->selectedNameFilter();
        title = dialog->windowTitle();
        directory = dialog->directory().absolutePath();
        dialog->reject();
    });
    EXPECT_EQ(port.openFile(request), std::nullopt);
    // The selected name filter is the bare description, without the patterns qtNameFilters would
    // append.
    EXPECT_EQ(selectedFilter, QString("Excel 2007"));
    EXPECT_EQ(title, QString("엑셀파일 선택"));
    EXPECT_EQ(directory, QDir(folder.path()).absolutePath());

    request.filterIndex = 1;
    whenModal<QFileDialog>([&](QFileDialog* dialog) {
        selectedFilter = dialog->selectedNameFilter();
        // Selecting the file and accepting makes openFile return its full path; index 1 now
        // preselects the first filter.
        dialog->selectFile(file);
        static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_EQ(port.openFile(request), std::optional<std::string>(file.toStdString()));
    EXPECT_EQ(selectedFilter, QString("Excel 97-2003"));
}

// The filter list shows each description as the caller wrote it, once; "*.*" lists every file,
// one without a dot too.
TEST(QtDialogsTest, FilterListShowsTheDescriptionsAndStarDotStarTakesEveryFile) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const char* name : {"README", "pos.MDB", "members.xls", "members.xlsx"}) {
        QFile f(QDir(folder.path()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    struct Case {
        std::string filter;
        QStringList shown;
        QStringList listedFirst; // under the filter chosen by filterIndex 2
    };
    // The first list ends in "|", an empty trailing entry that adds no item. Under the second
    // filter only files matching its pattern are listed, pos.MDB or members.xls but not
    // members.xlsx. The first filter, "*.*", lists all four files, README included.
    const Case cases[] = {
        {"All Files (*.*)|*.*|Excel 97-2003 Files(*.MDB)|*.MDB|",
         {"All Files (*.*)", "Excel 97-2003 Files(*.MDB)"},
         {"pos.MDB"}},
        {"All Files (*.*)|*.*|Excel 97-2003 Files(*.xls)|*.xls|Excel 2007 Files(*.xlsx)|*.xlsx",
         {"All Files (*.*)", "Excel 97-2003 Files(*.xls)", "Excel 2007 Files(*.xlsx)"},
         {"members.xls"}},
    };
    const QStringList everything = {"README", "members.xls", "members.xlsx", "pos.MDB"};
    QtDialogs port;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        QStringList shown, listedFirst, listedAll;
        QString current;
        whenModal<QFileDialog>([&](QFileDialog* dialog) {
            // fileTypeCombo and listView are object names of Qt's own widgets inside its
            // widget-based file dialog.
            auto* combo = dialog->findChild<QComboBox*>("fileTypeCombo");
            for (int i = 0; combo && i < combo->count(); ++i)
                shown << combo->itemText(i);
            current = combo ? combo->currentText() : QString();
            auto* view = dialog->findChild<QListView*>("listView");
            // Reads the names shown under the view's root, sorted so the comparison does not
            // depend on the view's order.
            auto listed = [view] {
                QStringList names;
                for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r)
                    names << view->model()->index(r, 0, view->rootIndex()).data().toString();
                names.sort();
                return names;
            };
            // Qt's file system model fills the view asynchronously, so each listing is polled
            // until it matches.
            EXPECT_TRUE(QTest::qWaitFor([&] { return listed() == c.listedFirst; }));
            listedFirst = listed();
            // The first name filter is the "*.*" entry in both rows.
            dialog->selectNameFilter(dialog->nameFilters().constFirst());
            EXPECT_TRUE(QTest::qWaitFor([&] { return listed() == everything; }));
            listedAll = listed();
            dialog->reject();
        });
        OpenFileRequest request;
        request.filter = c.filter;
        request.filterIndex = 2;
        request.initialFolder = folder.path().toStdString();
        EXPECT_EQ(port.openFile(request), std::nullopt);
        EXPECT_EQ(shown, c.shown);
        // filterIndex 2 makes the second description current in the combo.
        EXPECT_EQ(current, c.shown.at(1));
        EXPECT_EQ(listedFirst, c.listedFirst);
        EXPECT_EQ(listedAll, everything);
    }
}

} // namespace

namespace {

// The program's own texts are Korean; Qt's standard texts follow them whatever LANG says.
TEST(QtDialogsTest, QtStandardTextsAreKorean) {
    // The expected labels are Qt's standard texts, mnemonic markers included, checked on a
    // Yes/No/Cancel box, an Ok box and the file dialog's labels.
    QtDialogs port;
    QStringList buttons;
    whenModal<QMessageBox>([&](QMessageBox* box) {
        for (auto which : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel})
            buttons << box->button(which)->text();
        box->button(QMessageBox::Cancel)->click();
    });
    port.messageBox({"자동변환 준비중입니다.", "t", MsgIcon::Question, MsgButtons::YesNoCancel});
    EXPECT_EQ(buttons, QStringList({"예(&Y)", "아니요(&N)", "취소"}));

    whenModal<QMessageBox>([&](QMessageBox* box) {
        buttons = {box->button(QMessageBox::Ok)->text()};
        box->button(QMessageBox::Ok)->click();
    });
    port.messageBox({"자동변환 준비중입니다.", "t", MsgIcon::None, MsgButtons::Ok});
    EXPECT_EQ(buttons, QStringList({"확인"}));

    QString lookIn, fileName;
    whenModal<QFileDialog>([&](QFileDialog* dialog) {
        // lookInLabel and fileNameLabel are object names of labels in Qt's widget-based file
        // dialog.
        lookIn = dialog->findChild<QLabel*>("lookInLabel")->text();
        fileName = dialog->findChild<QLabel*>("fileNameLabel")->text();
        dialog->reject();
    });
    OpenFileRequest request;
    request.title = "DB파일열기";
    // Only the title is set and the dialog is rejected, so the returned value is not checked here.
    port.openFile(request);
    EXPECT_EQ(lookIn.toStdString(), "다음에서 찾기:");
    EXPECT_EQ(fileName.toStdString(), "파일 이름(&N):");
}

} // namespace
