// Opens bat's source, asks whether to translate it, translates, runs the demo,
// and always ends by copying the demo's files to the archive folder.
#include "launcher.h"
#include "platform.h"
#include "runtime.h"

void BatMake() {
    RunCommand("c:\\wind\\notepad.exe bat.kvt");
    int32_t answer = MsgYesNoCancel("TRANSLATE?", "bat.kvt");
    if (answer == IDYES) {
        RunCommand("sarpenol.com bat.kvt bat.exe import.clb");
        MsgOk("Compilation finished !!!", "bat.kvt");
        RunCommand("bat.exe");
    }
    // After Yes the answer is still IDYES, so the demo is not started twice.
    if (answer == IDNO) RunCommand("bat.exe");
    RunCommand("copy bat.* pelmar ");
    ExitProgram();
}
