/* Loads lib.so as a program that binds every symbol at once, then binds
 * DllTest and OutInit and writes one character through Och. Exit code 0 when
 * all of it worked; the loader's complaint on standard error otherwise. */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>

#include "lib.h"

int main(int argc, char** argv) {
    void* lib = argc > 1 ? dlopen(argv[1], RTLD_NOW) : NULL;
    struct OutDesc desc = {NULL, 0, ByteMode};
    uint32_t (*test)(void);
    uint32_t (*init)(void*, struct OutDesc*);
    uint32_t (*och)(uint32_t);
    if (lib == NULL) {
        fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    *(void**)&test = dlsym(lib, "DllTest");
    *(void**)&init = dlsym(lib, "OutInit");
    *(void**)&och = dlsym(lib, "Och");
    if (test == NULL || init == NULL || och == NULL || test() != 12345678) return 2;
    init(NULL, &desc);
    och('k');
    return desc.length == 1 && desc.data[0] == 'k' ? 0 : 3;
}
