#include "core/ObjPrgBar.h"

#include "core/basEnvironment.h"
#include "platform/DoEvents.h"
#include "platform/Process.h"
#include "platform/ProgramFolder.h"

namespace tolvex {

void ObjPrgBar(bool on) {
    const std::string splash = joinPath(programFolder(), kSplashProgram);
    if (on) {
        // The splash window itself never takes the focus, so the upload window keeps it.
        if (startDetached(splash) < 0)
            Error_Log(53, "ObjPrgBar", "", "파일을 찾을 수 없습니다. (" + splash + ")");
        return;
    }
    if (!fileExists(splash))
        return;
    endRunningCopies(splash);
    DoEvents();
}

} // namespace tolvex
