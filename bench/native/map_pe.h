// A shipped PE32 file mapped into this 32-bit process as the system's loader
// maps it, its code called directly on the CPU: sections at their places
// with their protections, relocated where the preferred base is taken, each
// import bound to one of this program's stand-ins, the entry point called.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "pe_image.h"

struct MappedPe {
    emu::PeImage pe;
    uint8_t* base;

    // The address of an export, or a fault naming it.
    void* Export(const std::string& name) const;
};

// Stand-ins by imported name (GlobalAlloc, ...); an import without one is a fault.
using StandIns = std::map<std::string, void*>;

MappedPe MapPe(const std::string& path, const StandIns& stand_ins);
