// Opens ForBegin's source, asks whether to compile it, compiles, runs the demo.
#include "launcher.h"
#include "platform.h"
#include "runtime.h"

void ForBeginMake() {
    RunCommand("notepad.exe ForBegin.kvt");
    int32_t answer = MsgYesNoCancel("???", "ForBegin.kvt - COMPILE ?");
    if (answer == IDYES) {
        RunCommand("tolvanik.exe ForBegin.kvt ForBegin.exe");
        MsgOk("!!!", "ForBegin.kvt - COMPILE FINISHED !");
        RunCommand("ForBegin.exe");
    }
    // After Yes the answer is still IDYES, so the demo is not started twice.
    if (answer == IDNO) RunCommand("ForBegin.exe");
    ExitProgram();
}
