#include "pos_sources/jet/MdbFileDialog.h"

#include "platform/StartFolder.h"

namespace tolvex {

OpenFileRequest mdbFileRequest() {
    OpenFileRequest request;
    request.title = "DB파일열기";
    request.filter = "All Files (*.*)|*.*|Excel 97-2003 Files(*.MDB)|*.MDB|";
    request.filterIndex = 2;
    request.initialFolder = localStartFolder("C:\\");
    request.cancelError = true;
    return request;
}

} // namespace tolvex
