#pragma once

namespace tolvex {

// The loading splash of an upload: on starts the program folder's splash program, off ends
// every running copy of it. Never fails towards the caller; errors go to the log.
void ObjPrgBar(bool on);

// The splash program's file name in the program folder.
inline constexpr const char* kSplashProgram = "qarin_LoadingEx.exe";

} // namespace tolvex
