// lib's binding and character sink, compiled into the lib fuzz target, so that
// each input can start where a freshly loaded lib starts: no window, no block,
// no descriptor. The product keeps these fields private and offers no way to
// unbind, so the reset reaches them here rather than through a hook in lib.
#include "sink.cpp"

void ResetLibState() {
    boundWindow = nullptr;
    libBlock = MemBlock{};
    boundDesc = nullptr;
}
