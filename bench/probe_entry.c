/* The entry point of the runtime's probe DLL (tools/bench.sh): it sets up
   nothing, so that the routines run as a program of the runtime runs them. */
int __stdcall ProbeEntry(void* instance, unsigned reason, void* reserved) {
    (void)instance;
    (void)reason;
    (void)reserved;
    return 1;
}
