#pragma once

namespace tolvex::signin {

// Registers frmLogin and MainForm with the form registry under their class names.
void registerSignInForms();

} // namespace tolvex::signin
