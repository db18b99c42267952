// bat-make's main flow.
#include "launcher.h"
#include "platform.h"
#include "runtime.h"

// Edits bat.kvt, then asks. Yes compiles and runs, No only runs, and Cancel does neither; every
// answer then copies bat.* and exits.
void BatMake() {
    RunCommand("c:\\wind\\notepad.exe bat.kvt");
    int32_t answer = MsgYesNoCancel("TRANSLATE?", "bat.kvt");
    if (answer == IDYES) {
        RunCommand("sarpenol.com bat.kvt bat.exe import.clb");
        MsgOk("Compilation finished !!!", "bat.kvt");
        RunCommand("bat.exe");
    }
    if (answer == IDNO) RunCommand("bat.exe");
    RunCommand("copy bat.* pelmar ");
    ExitProgram();
}
