/*
 * Runs the shipped file on the emulated machine so its steps can be checked against the host
 * build. Load reads the PE file, places it away from its preferred base, snapshots its writable
 * sections and makes each fresh block get the host's fill. At the start of each input, BeginInput
 * restores that snapshot, refills the block bytes the host recorded as stored, and clears the
 * recorded calls. Each Call then runs an export, copies the machine's service calls into
 * `platform` through Sync, and closes block access again. Open and CompareBlock let a step reach
 * and check a byte range of one block.
 */
#include "shipped.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace shipped {

fz::Platform platform;

namespace {

// Away from any preferred base that the linker picks for a DLL.
constexpr uint32_t kRelocatedBase = 0x5A3B0000;
// A Text ends at kTextEnd; kTextRoom keeps it out of the first page of the data region, where
// kRecords begins.
constexpr uint32_t kTextEnd = emu::kDataBase + emu::kDataSize;
constexpr uint32_t kTextRoom = emu::kDataSize - emu::kPage;

emu::Machine* machine;
emu::Image image;
std::string name;
// The writable sections as loading left them: (address, bytes).
std::vector<std::pair<uint32_t, std::vector<uint8_t>>> pristine;
// Index into machine->calls; BeginInput resets it together with clearing those calls.
size_t synced;  // machine calls already copied into platform
// Bytes of a block out of the machine, read for a comparison or made to be
// written into it, at their offsets in the block.
std::vector<uint8_t> blockCopy;

// Counts of inputs and steps, written as one line "inputs steps" to `path`.
struct Tallies {
    std::string path;
    uint64_t inputs = 0;
    uint64_t steps = 0;
    std::chrono::steady_clock::time_point written;
    void Write() {
        if (path.empty()) return;
        std::string line = std::to_string(inputs) + " " + std::to_string(steps) + "\n";
        int fd = open((path + ".tmp").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) return;
        bool ok = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        close(fd);
        // The line goes to path.tmp and is renamed over `path` only after a full write, so a
        // reader never sees half a line.
        if (ok) rename((path + ".tmp").c_str(), path.c_str());
        written = std::chrono::steady_clock::now();
    }
};
// Never destroyed, so it stays usable by the atexit handler whatever the order of exit-time
// destruction.
Tallies& tallies = *new Tallies;

// Copies every call recorded since the last Sync into `platform`, in the form the host build
// records them; any service other than these three fails the input.
void Sync() {
    for (; synced < machine->calls.size(); synced++) {
        const emu::ServiceCall& c = machine->calls[synced];
        switch (c.service) {
            case emu::Service::GlobalAlloc: {
                // Stays -1 when the allocation gave 0 or no block has that address; with several
                // matches the last one wins.
                long slot = -1;
                for (size_t k = 0; k < machine->blocks.size(); k++)
                    if (c.result != 0 && machine->blocks[k].address == c.result) slot = static_cast<long>(k);
                platform.allocs.push_back({c.args[0], c.args[1], c.result, slot});
                break;
            }
            case emu::Service::InvalidateRect:
                platform.repaints.push_back({c.args[0], c.args[1], static_cast<int32_t>(c.args[2])});
                break;
            case emu::Service::MessageBoxA:
                platform.boxes.push_back({c.args[0], c.args[1], c.text, c.text_ended, c.caption, c.args[3]});
                break;
            default:
                fz::Fail("%s called %s", name.c_str(), emu::ServiceName(c.service));
        }
    }
}

}  // namespace

bool Load(const char* file, int* argc, char*** argv) {
    const char* folder = getenv("KV_SHIPPED");
    if (folder == nullptr || *folder == 0) return false;
    // libFuzzer reads its flags once this returns; a later one wins.
    static std::vector<char*>& args = *new std::vector<char*>(*argv, *argv + *argc);
    static char noLeakCheck[] = "-detect_leaks=0";
    args.push_back(noLeakCheck);
    args.push_back(nullptr);
    *argc = static_cast<int>(args.size() - 1);
    *argv = args.data();
    std::string path = std::string(folder) + "/" + file;
    name = file;
    try {
        machine = new emu::Machine;
        machine->timeout_us = 0;  // a hang is libFuzzer's -timeout to catch
        emu::PeImage pe = emu::ReadPe(path);
        // The load address always differs from the preferred base: a file that prefers 0x5A3B0000
        // goes to 0x4A3B0000 instead.
        uint32_t base = pe.image_base == kRelocatedBase ? kRelocatedBase - 0x10000000 : kRelocatedBase;
        image = machine->Load(std::move(pe), base);
        // Taken before any export runs, so that BeginInput can undo every write to these sections.
        for (const emu::Section& s : image.pe.sections)
            if (s.characteristics & emu::kSectionWrite)
                pristine.emplace_back(image.base + s.rva, machine->Read(image.base + s.rva, s.extent));
    } catch (const emu::Fault& e) {
        fz::Fail("loading %s: %s", path.c_str(), e.what());
    }
    // A fresh block gets the host's fill; one handed out again keeps what
    // BeginInput refilled.
    machine->on_block = [](size_t slot, const emu::Block& b, bool fresh) {
        if (!fresh) return;
        std::vector<uint8_t> fill(b.size);
        fz::Fill(slot, fill.data(), 0, b.size);
        machine->Write(b.address, fill.data(), b.size);
    };
    machine->GuardBlocks(true);
    if (const char* dir = getenv("KV_SHIPPED_TALLY")) {
        // For example, folder /t, file lib.dll and process 42 give /t/lib.dll.42.
        tallies.path = std::string(dir) + "/" + file + "." + std::to_string(getpid());
        atexit([] { tallies.Write(); });
    }
    return true;
}

const char* Name() {
    return name.c_str();
}

uint32_t Export(const char* export_name) {
    uint32_t address = image.Export(export_name);
    if (address == 0) fz::Fail("%s exports no %s", name.c_str(), export_name);
    return address;
}

void LookUp(Routine* routines, const char* const* names, int from, int to) {
    for (int k = from; k < to; k++) routines[k] = Routine(names[k]);
}

uint32_t Call(const Routine& routine, std::initializer_list<uint32_t> args, emu::Convention convention) {
    uint32_t result = 0;
    try {
        result = machine->Call(routine.address, args, routine.name, convention);
    } catch (const emu::Fault& e) {
        fz::Fail("%s: %s", name.c_str(), e.what());
    }
    // Sync runs before the window closes, and Open(0, 0) means the next step starts with no block
    // reachable.
    Sync();
    machine->Open(0, 0);
    return result;
}

void FailNextAlloc() {
    machine->fail_next_alloc = true;
}

uint32_t Dword(uint32_t at) {
    return machine->Dword(at);
}

void PutDword(uint32_t at, uint32_t value) {
    machine->PutDword(at, value);
}

Text::Text(const std::vector<uint8_t>& from) : bytes(from) {
    if (bytes.size() > kTextRoom) fz::Fail("a text of %zu bytes is more than the machine holds", bytes.size());
    // A 10-byte text, for example, starts at kTextEnd - 10.
    address = kTextEnd - static_cast<uint32_t>(bytes.size());
    machine->Write(address, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

Text::~Text() {
    // Any change to the text's bytes during its lifetime fails the input.
    if (machine->Read(address, static_cast<uint32_t>(bytes.size())) != bytes) fz::Fail("%s wrote to a text", name.c_str());
}

uint32_t BlockAddress(long slot) {
    // Gives 0 for a negative or unknown slot, which Open treats as no block.
    return slot >= 0 && static_cast<size_t>(slot) < machine->blocks.size() ? machine->blocks[slot].address : 0;
}

void BeginInput() {
    for (auto& [address, bytes] : pristine) machine->Write(address, bytes.data(), static_cast<uint32_t>(bytes.size()));
    for (size_t k = 0; k < machine->blocks.size(); k++) {
        // This has to run before fz::BeginInput, which clears `stored` for each held block.
        fz::Held* h = fz::HeldSlot(static_cast<long>(k));
        if (h == nullptr) continue;
        for (auto [from, to] : h->stored) {
            // blockCopy only grows, and each range lands at its block offset so that Fill and
            // Write use the same offsets.
            blockCopy.resize(std::max(blockCopy.size(), to));
            fz::Fill(k, blockCopy.data(), from, to);
            machine->Write(machine->blocks[k].address + static_cast<uint32_t>(from), blockCopy.data() + from,
                           static_cast<uint32_t>(to - from));
        }
    }
    machine->ReleaseBlocks();
    machine->calls.clear();
    machine->fail_next_alloc = false;
    synced = 0;
    platform.allocs.clear();
    platform.repaints.clear();
    platform.boxes.clear();
}

void Open(long slot, size_t from, size_t to) {
    uint32_t block = BlockAddress(slot);
    // An unknown slot or an empty range leaves every block closed.
    if (block == 0 || from >= to) {
        machine->Open(0, 0);
        return;
    }
    machine->Open(block + static_cast<uint32_t>(from), block + static_cast<uint32_t>(to));
}

void CompareBlock(const char* after, long slot, const uint8_t* model, size_t from, size_t to) {
    if (from >= to) return;
    blockCopy.resize(std::max(blockCopy.size(), to));
    // Only [from, to) is read, so CompareBytes can index both buffers by block offset.
    machine->Read(BlockAddress(slot) + static_cast<uint32_t>(from), blockCopy.data() + from,
                  static_cast<uint32_t>(to - from));
    fz::CompareBytes(after, blockCopy.data(), model, from, to);
}

void Tally(uint64_t steps) {
    tallies.inputs++;
    tallies.steps += steps;
    // The check runs once every 256 inputs and writes only if more than a second has passed;
    // `written` starts at the clock's epoch, so the first check writes.
    if (tallies.inputs % 256 == 0 &&
        std::chrono::steady_clock::now() - tallies.written > std::chrono::seconds(1))
        tallies.Write();
}

}  // namespace shipped
