/* The runtime DLL's entry point: it has nothing to set up. */
int __attribute__((stdcall)) DllEntry(void* instance, unsigned reason, void* reserved) {
    (void)instance;
    (void)reason;
    (void)reserved;
    return 1;
}
