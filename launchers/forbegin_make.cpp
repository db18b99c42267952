// forbegin-make's main flow.
#include "launcher.h"
#include "platform.h"
#include "runtime.h"

// Edits ForBegin.kvt, then asks. Yes compiles and runs, No only runs, and Cancel does neither;
// then the program exits.
void ForBeginMake() {
    RunCommand("notepad.exe ForBegin.kvt");
    int32_t answer = MsgYesNoCancel("???", "ForBegin.kvt - COMPILE ?");
    if (answer == IDYES) {
        RunCommand("tolvanik.exe ForBegin.kvt ForBegin.exe");
        MsgOk("!!!", "ForBegin.kvt - COMPILE FINISHED !");
        RunCommand("ForBegin.exe");
    }
    if (answer == IDNO) RunCommand("ForBegin.exe");
    ExitProgram();
}
