#include "upload/UploadWindow.h"

#include "forms/PictureButton.h"
#include "forms/PictureCheckBox.h"
#include "platform/Dialogs.h"
#include "platform/DoEvents.h"
#include "upload/run/UploadRun.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>

// The upload button of every upload window: the run does the work, the window shows it.

namespace tolvex::upload {

// The window as the run sees it; every call after messages were let through finds the window
// gone or not.
class UploadWindow::RunView final : public UploadView {
public:
    explicit RunView(UploadWindow* window) : w_(window) {}

    void setUploadEnabled(bool enabled) override {
        if (w_)
            w_->cmdUpload->setEnabled(enabled);
    }
    std::string workbookModeState() override {
        return w_ && w_->chkVer ? w_->chkVer->tag().toStdString() : std::string("0");
    }
    bool runWorkbookSteps() override { return w_ && w_->runWorkbookSteps(); }
    SearchConditions searchConditions() override { return w_->searchConditions(); }
    std::string typedGroupName() override { return w_->txtGroupName->text().toStdString(); }
    void showCountLine(const std::string& text) override {
        if (w_)
            w_->lblMessage0->setText(QString::fromStdString(text));
    }
    void showStatusLine(const std::string& text) override {
        if (w_)
            w_->lblMessage1->setText(QString::fromStdString(text));
    }
    bool letMessagesThrough() override {
        DoEvents();
        return !w_.isNull();
    }

private:
    QPointer<UploadWindow> w_;
};

void UploadWindow::cmdUpload_Click() {
    RunView view(this);
    runUpload(product_, bUseSqlServer_, view, dialogs());
}

} // namespace tolvex::upload
