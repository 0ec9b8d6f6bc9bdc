/*
 * Puts the dialogs port on Qt widgets: each request becomes a modal Qt dialog on the active
 * window, run with exec(), and its answer is mapped back to the port's types, with std::nullopt
 * when the user cancels or closes the dialog. qtNameFilters turns the caller's bar-separated
 * filter string into the list the Open dialog takes.
 */
#include "forms/QtDialogs.h"

#include "core/basEnvironment.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace tolvex::forms {
namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

QString titleOr(const std::string& title) {
    // An empty title becomes the program title; message and input boxes both go through here.
    return title.empty() ? QString::fromUtf8(kProgramTitle) : qs(title);
}

QMessageBox::Icon qtIcon(MsgIcon icon) {
    switch (icon) {
    case MsgIcon::Information:
        return QMessageBox::Information;
    case MsgIcon::Exclamation:
        return QMessageBox::Warning;
    case MsgIcon::Question:
        return QMessageBox::Question;
    case MsgIcon::Critical:
        return QMessageBox::Critical;
    case MsgIcon::None:
        break;
    }
    // None, and any value outside the enum, give no icon.
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons qtButtons(MsgButtons buttons) {
    switch (buttons) {
    case MsgButtons::Ok:
        return QMessageBox::Ok;
    case MsgButtons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MsgButtons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case MsgButtons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    // A value outside the enum falls back to a lone OK button.
    return QMessageBox::Ok;
}

} // namespace

QStringList qtNameFilters(const std::string& filter) {
    const QStringList parts = qs(filter).split(QLatin1Char('|'));
    QStringList filters;
    // Parts go in description-pattern pairs; a trailing description without patterns is dropped,
    // and an empty filter gives no filters. Example: "Excel|*.xls;*.xlsx|All|*.*" gives "Excel
    // (*.xls *.xlsx)" and "All (*)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        // Empty pieces from doubled or trailing semicolons are skipped.
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        // "*.*" takes every file, one without a dot too, as the Windows dialog does.
        for (QString& pattern : patterns)
            if (pattern.trimmed() == QLatin1String("*.*"))
                pattern = QStringLiteral("*");
        filters << QStringLiteral("%1 (%2)").arg(parts[i], patterns.join(QLatin1Char(' ')));
    }
    return filters;
}

MsgResult QtDialogs::messageBox(const MessageBoxRequest& request) {
    QMessageBox box(qtIcon(request.icon), titleOr(request.title), qs(request.text),
                    qtButtons(request.buttons), QApplication::activeWindow());
    // The explicit Cancel, Yes and No answers map one to one; every other result goes on to the
    // fallback below.
    switch (box.exec()) {
    case QMessageBox::Cancel:
        return MsgResult::Cancel;
    case QMessageBox::Yes:
        return MsgResult::Yes;
    case QMessageBox::No:
        return MsgResult::No;
    default:
        break;
    }
    // A box closed by its close box answers as its last button would.
    return request.buttons == MsgButtons::Ok      ? MsgResult::Ok
           : request.buttons == MsgButtons::YesNo ? MsgResult::No
                                                  : MsgResult::Cancel;
}

std::optional<std::string> QtDialogs::inputBox(const InputBoxRequest& request) {
    // Modal to the active window, like the message box.
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(titleOr(request.title));
    dialog.setLabelText(qs(request.prompt));
    dialog.setTextValue(qs(request.defaultText));
    dialog.setTextEchoMode(request.masked ? QLineEdit::Password : QLineEdit::Normal);
    // For masked input the hints ask input methods not to store or predict the text.
    dialog.setInputMethodHints(request.masked ? Qt::ImhSensitiveData | Qt::ImhNoPredictiveText
                                              : Qt::ImhNone);
    // Cancel or the close box gives nullopt, which a caller can tell apart from an accepted empty
    // string.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue().toStdString();
}

std::optional<std::string> QtDialogs::openFile(const OpenFileRequest& request) {
    QFileDialog dialog(QApplication::activeWindow(), qs(request.title), qs(request.initialFolder));
    // Only a single existing file can be chosen.
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // The list shows each description as the caller wrote it; the patterns only filter.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    const QStringList filters = qtNameFilters(request.filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // filterIndex is 1-based, and out of range it selects the first filter. Example: with two
        // filters, 2 selects index 1, while 0 or 3 select index 0.
        const int index = request.filterIndex >= 1 && request.filterIndex <= filters.size()
                              ? request.filterIndex - 1
                              : 0;
        dialog.selectNameFilter(filters.at(index));
    }
    // Also guards an empty selection, so constFirst below always has an element.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst().toStdString();
}

} // namespace tolvex::forms
