#pragma once

namespace tolvex {

// The loading splash of an upload: on starts the program folder's splash program, off ends
// the copies this program started and any other copy of that very file (not of a program a
// link there points to). Never fails towards the caller; errors go to the log.
void ObjPrgBar(bool on);

// The splash program's file name in the program folder.
inline constexpr const char* kSplashProgram = "qarin_LoadingEx.exe";

} // namespace tolvex
