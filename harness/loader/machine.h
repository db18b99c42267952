// An i386 machine for the shipped PE32 files, over the unicorn CPU emulator:
// a loader that maps a file at its preferred base or relocated, the five
// platform services as stdcall routines of the machine that record their
// calls, blocks from GlobalAlloc that end where mapped memory ends, and calls
// into the code that check the stack and the callee-saved registers and can
// count the instructions executed.
//
// The files need no more than this: they use no fs: segment, no TLS, no stack
// probes and no system calls, so a loader maps the sections, applies the base
// relocations and binds the imports, and the code runs from there.
#pragma once
#include <unicorn/unicorn.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "pe_image.h"

namespace emu {

constexpr uint32_t kServicesBase = 0x00010000;  // one small routine a service, then the return sentinel
constexpr uint32_t kStackBase = 0x00100000;
constexpr uint32_t kStackSize = 0x10000;
constexpr uint32_t kDataBase = 0x00200000;  // what a caller owns: records and texts
constexpr uint32_t kDataSize = 0x100000;
constexpr uint32_t kHeapBase = 0x20000000;  // blocks from GlobalAlloc
constexpr uint32_t kHeapSize = 0x10000000;
constexpr uint8_t kGuardByte = 0xA5;
constexpr uint8_t kBlockMarker = 0xAA;  // how a fresh block is filled unless on_block says otherwise

// What a run of a program with no file to start gets from WinExec, and what
// a started one gets.
constexpr uint32_t kFileNotFound = 2;
constexpr uint32_t kStarted = 33;

enum class Service { WinExec, GlobalAlloc, ExitProcess, MessageBoxA, InvalidateRect };
const char* ServiceName(Service s);

// One call of a service: its arguments as they came, and the texts it read
// (WinExec's line; MessageBoxA's text and caption).
struct ServiceCall {
    Service service;
    uint32_t args[4];
    uint32_t result;
    std::string text;
    std::string caption;
    bool text_ended;  // the text's zero byte lay in mapped memory
    bool caption_ended;
};

// The call as a caller would write it: GlobalAlloc(0x0, 0x10000),
// MessageBoxA(0x0, 'text', 'caption', 0x3).
std::string Describe(const ServiceCall& call);

// A mapped file.
struct Image {
    PeImage pe;
    uint32_t base = 0;
    uint32_t size = 0;
    uint32_t entry = 0;
    // An export's address by name, or 0.
    uint32_t Export(const std::string& name) const;
    uint32_t ExportByOrdinal(uint32_t ordinal) const;
};

struct Block {
    uint32_t address;
    uint32_t size;
};

enum class Convention { Stdcall, Cdecl };

class Machine {
public:
    Machine();
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // Maps the file at `base` (0: its preferred base), relocated and bound.
    Image Load(const std::string& path, uint32_t base = 0);
    Image Load(PeImage pe, uint32_t base);
    void Unload(const Image& image);

    // Memory; a range outside mapped memory is a Fault.
    void Read(uint32_t at, void* out, uint32_t size);
    std::vector<uint8_t> Read(uint32_t at, uint32_t size);
    void Write(uint32_t at, const void* data, uint32_t size);
    uint32_t Dword(uint32_t at);
    void PutDword(uint32_t at, uint32_t value);
    // The text at `at` up to its zero byte, read no further than `limit`
    // bytes nor past mapped memory; `ended` says whether the zero byte came.
    std::string Text(uint32_t at, uint32_t limit, bool* ended);

    // Calls the routine at `address` with 32-bit arguments and gives its
    // result. It must return to its caller having removed its arguments from
    // the stack (stdcall) or none (cdecl), with ebx, esi, edi and ebp as they
    // were. Any access outside mapped memory, or against its protection, any
    // access to a block outside the open range while blocks are guarded, or a
    // fault of a service is a Fault naming `name`.
    uint32_t Call(uint32_t address, const uint32_t* args, size_t count, const char* name,
                  Convention convention = Convention::Stdcall);
    uint32_t Call(uint32_t address, std::initializer_list<uint32_t> args, const char* name,
                  Convention convention = Convention::Stdcall) {
        return Call(address, args.begin(), args.size(), name, convention);
    }
    // Runs from `address` until the process ends through ExitProcess.
    void RunToExit(uint32_t address, const char* name);
    uint64_t calls_made = 0;  // through Call and RunToExit

    // Counting: while on, every instruction executed from a call to its
    // return is counted, each repeat of a rep string instruction once; a
    // call of a service costs its return.
    void CountInstructions(bool on);
    uint64_t instructions = 0;  // in the last call

    // 0 for no limit: a call then runs until it returns or faults.
    uint64_t timeout_us = 10'000'000;

    // The platform's side.
    std::vector<ServiceCall> calls;
    std::vector<uint32_t> answers;  // MessageBoxA's, in turn; 0 once none are left
    bool fail_alloc = false;        // every GlobalAlloc gives 0
    bool fail_next_alloc = false;   // the next GlobalAlloc gives 0
    bool nothing_found = false;     // WinExec finds no program at all
    std::vector<std::string> missing_programs{"copy"};  // by the first word of a line

    // Blocks that GlobalAlloc handed out since the last ReleaseBlocks. Each
    // ends where mapped memory ends (but for up to 7 bytes that round it to
    // 8), with guard bytes below it in a page of its own. The mapping is
    // kept: after ReleaseBlocks, a GlobalAlloc of the same size hands out
    // the same address again. A block handed out gets guard bytes all round
    // and the marker inside, unless on_block is set: then on_block fills it,
    // told whether it is freshly mapped (else it holds what it held).
    std::vector<Block> blocks;
    void ReleaseBlocks();
    std::function<void(size_t slot, const Block& block, bool fresh)> on_block;
    // Where a guard byte of a block has changed, as text; empty if none.
    std::string SpoiledGuards();

    // While guarded, any read or write of a block or its guard bytes outside
    // [from, to) is a Fault, stopped at that very access.
    void GuardBlocks(bool on);
    void Open(uint32_t from, uint32_t to);

private:
    uint32_t Run(uint32_t address, uint32_t esp, const char* name);
    void Relocate(Image& image, uint32_t delta);
    void Bind(Image& image);
    uint32_t Serve(Service s, const uint32_t* args);
    uint32_t Allocate(uint32_t flags, uint32_t size);

    static void OnService(uc_engine* uc, uint32_t interrupt, void* self);
    static bool OnBadAccess(uc_engine* uc, uc_mem_type type, uint64_t address, int size, int64_t value, void* self);
    static uint64_t OnHostRead(uc_engine* uc, uint64_t offset, unsigned size, void* region);
    static void OnHostWrite(uc_engine* uc, uint64_t offset, unsigned size, uint64_t value, void* region);
    void CheckBlockAccess(uc_engine* uc, uc_mem_type type, uint32_t address, unsigned size);
    static void OnInstruction(uc_engine* uc, uint64_t address, uint32_t size, void* self);

    // Memory of this program mapped for the CPU; `block` for a block of
    // GlobalAlloc's with its guard bytes.
    void MapHost(uint32_t at, uint32_t size, bool block);
    void UnmapHost(uint32_t at);
    uint8_t* Host(uint32_t at, uint32_t size);  // null unless [at, at+size) lies in one such region

    struct HostRegion {
        Machine* machine;
        uint32_t address;
        uint32_t size;
        bool block;
        uint8_t* bytes;
    };
    std::vector<std::unique_ptr<HostRegion>> host_;
    uc_engine* uc_ = nullptr;
    uc_hook count_hook_ = 0;
    bool guarded_ = false;
    uint32_t open_from_ = 0;
    uint32_t open_to_ = 0;
    std::string problem_;
    bool exited_ = false;
    bool returned_ = false;  // the run reached the sentinel
    // Every block mapped so far, in the order handed out; blocks.size() of
    // them are in use.
    std::vector<Block> mapped_;
    uint32_t heap_top_ = kHeapBase;
};

// "0x0000abcd"
std::string Hex8(uint32_t v);

}  // namespace emu
