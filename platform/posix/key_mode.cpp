// While a program waits for single keys, a signal that ends it first gives
// the terminal its modes back, then ends it as it would have been ended. A
// stop (Ctrl-Z) gives the modes back while the program is stopped, and on
// continuing it takes single keys again. Signals that the program ignores
// stay ignored, and the program's own dispositions are restored afterwards.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include "key_mode.h"

// The signals whose default action ends a program and that come from
// outside it: the terminal's keys, a hang-up, kill, timers and limits.
static const int endingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE,   SIGALRM,
                                    SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};

static struct {
    struct termios found;  // as the terminal was before
    struct termios keys;   // single keys
    struct sigaction before[NSIG];
} terminal;

static void Catch(int signal, void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

// Takes `signal` over while keys are read, unless the program ignores it.
static void TakeOver(int signal, void (*handler)(int)) {
    sigaction(signal, nullptr, &terminal.before[signal]);
    if (terminal.before[signal].sa_handler != SIG_IGN) Catch(signal, handler);
}

static void GiveBack(int signal) {
    sigaction(signal, &terminal.before[signal], nullptr);
}

// The signal stays blocked while this runs; raised again, it arrives with
// the program's own disposition as soon as this returns.
static void End(int signal) {
    tcsetattr(0, TCSANOW, &terminal.found);
    GiveBack(signal);
    raise(signal);
}

// Stops here, with the terminal as it was found, until continued. Where the
// system discards the stop (a process group that no shell controls), the
// program simply goes on.
static void Stop(int) {
    tcsetattr(0, TCSANOW, &terminal.found);
    Catch(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(SIGTSTP);
    Catch(SIGTSTP, Stop);
    tcsetattr(0, TCSANOW, &terminal.keys);
}

// Also after a stop that could not be caught: the shell has set the
// terminal's modes for itself meanwhile.
static void Continue(int) {
    tcsetattr(0, TCSANOW, &terminal.keys);
}

bool EnterKeyMode() {
    if (tcgetattr(0, &terminal.found) != 0) return false;
    terminal.keys = terminal.found;
    terminal.keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    terminal.keys.c_cc[VMIN] = 1;
    terminal.keys.c_cc[VTIME] = 0;
    for (int signal : endingSignals) TakeOver(signal, End);
    TakeOver(SIGTSTP, Stop);
    TakeOver(SIGCONT, Continue);
    tcsetattr(0, TCSANOW, &terminal.keys);
    return true;
}

void LeaveKeyMode() {
    tcsetattr(0, TCSANOW, &terminal.found);
    for (int signal : endingSignals) GiveBack(signal);
    GiveBack(SIGTSTP);
    GiveBack(SIGCONT);
}
