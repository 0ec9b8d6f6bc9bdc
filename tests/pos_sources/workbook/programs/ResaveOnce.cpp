// A program of ours that runs one re-save, as the program does, so that tests can run two at
// once or kill one in the middle:  tolvex_resave_once PROFILE_FOLDER SOURCE TARGET
// Exit status: 0 saved, 1 not a workbook, 2 the spreadsheet program failed.
#include "pos_sources/workbook/LibreOfficeResave.h"

int main(int argc, char** argv) {
    using namespace tolvex::workbook;
    if (argc != 4)
        return 3;
    setResaveProfileFolderForTesting(argv[1]);
    switch (resaveAsExcel97(argv[2], argv[3], "회원")) {
    case ResaveOutcome::Saved:
        return 0;
    case ResaveOutcome::NotAWorkbook:
        return 1;
    case ResaveOutcome::ProgramFailed:
        break;
    }
    return 2;
}
