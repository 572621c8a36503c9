// Speed of the Z80 core against Debian's libz80ex on the ZEXDOC exerciser, in one process.
//
// Both cores run the program on the flat CP/M machine (tools/CpmMachine): ours through the
// direct host binding, as the board runs it; libz80ex through its memory callbacks, which call
// the machine's BDOS when it fetches the opcode at the BDOS entry and end the run when it
// fetches the one at 0x0000. Each run is timed in thread CPU time; the rounds alternate which
// core runs first. Prints both times and the ratio ours/libz80ex of each round and their median.
// With --whole each core runs the whole exerciser and the two printed texts must be the same.
#include "tools/CpmMachine.h"

#include <z80ex/z80ex.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kDefaultTStates = 2000000000; // about 4% of the whole exerciser
constexpr uint64_t kWholeTStates = 200000000000; // more than the whole exerciser takes

void Usage(std::FILE* out) {
    std::fprintf(out,
                 "usage: velk_bench_cpu_peer [--tstates N] [--rounds N] [--whole] [ZEXDOC.COM]\n"
                 "Runs ZEXDOC on this core and on libz80ex in turn and prints the CPU time of\n"
                 "each and the ratio ours/libz80ex.\n"
                 "  --tstates N  stop each run after N T-states (default %llu)\n"
                 "  --rounds N   rounds, alternating which core runs first (default 4)\n"
                 "  --whole      run the whole exerciser; fail unless both print the same text\n",
                 static_cast<unsigned long long>(kDefaultTStates));
}

// Text that does not start with a digit is rejected, so signs, spaces and empty text never reach
// strtod. A fraction is cut off: "2.7" gives 2.
bool ParseCount(const char* text, uint64_t& value) {
    if (!std::isdigit(static_cast<unsigned char>(text[0]))) return false;
    char* end = nullptr;
    errno = 0;
    double parsed = std::strtod(text, &end); // takes 2e9 as well as 2000000000
    // The 1e15 ceiling keeps the conversion to uint64_t in range; errno catches strtod's overflow.
    if (*end != '\0' || errno != 0 || parsed < 1 || parsed > 1e15) return false;
    value = static_cast<uint64_t>(parsed);
    return true;
}

// Counts only this thread's CPU time, so other threads and time spent waiting do not count against
// either core.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct TRunResult {
    double seconds = 0;
    uint64_t tstates = 0;
    bool finished = false;
    std::string output;
};

// A new machine for each run, so every run starts from the freshly loaded program.
TRunResult RunOurs(const std::vector<uint8_t>& program, uint64_t limit) {
    auto machine = std::make_unique<TCpmMachine>();
    machine->LoadProgram(program);
    double start = ThreadSeconds();
    machine->Run(limit, false);
    double seconds = ThreadSeconds() - start;
    return {seconds, machine->cyclesRun, machine->finished, machine->output};
}

// libz80ex on the CP/M machine's memory and console.
struct TPeerMachine {
    TCpmMachine cpm;
    Z80EX_CONTEXT* cpu = nullptr;
    bool finished = false;

    static Z80EX_BYTE ReadMem(Z80EX_CONTEXT* cpu, Z80EX_WORD address, int m1, void* data) {
        auto& peer = *static_cast<TPeerMachine*>(data);
        // m1 marks an opcode fetch. Comparing against kBdosEntry first leaves one comparison for
        // most fetches. The BDOS call takes its function from C, the low byte of BC, and its
        // parameter from DE.
        if (m1 && address <= TCpmMachine::kBdosEntry) [[unlikely]] {
            if (address == TCpmMachine::kBdosEntry)
                peer.cpm.Bdos(static_cast<uint8_t>(z80ex_get_reg(cpu, regBC)),
                              z80ex_get_reg(cpu, regDE));
            else if (address == 0)
                peer.finished = true;
        }
        // The byte is returned after the BDOS call, so the instruction at the entry then runs on
        // the core as well.
        return peer.cpm.memory[address];
    }
    static void WriteMem(Z80EX_CONTEXT*, Z80EX_WORD address, Z80EX_BYTE value, void* data) {
        static_cast<TPeerMachine*>(data)->cpm.memory[address] = value;
    }
    // Ports read as 0xFF; writes to them are dropped.
    static Z80EX_BYTE ReadPort(Z80EX_CONTEXT*, Z80EX_WORD, void*) { return 0xFF; }
    static void WritePort(Z80EX_CONTEXT*, Z80EX_WORD, Z80EX_BYTE, void*) {}
    static Z80EX_BYTE ReadInterruptVector(Z80EX_CONTEXT*, void*) { return 0xFF; }

    // this is the data pointer of every callback, so the object must stay where it is: copying is
    // deleted and it lives behind a unique_ptr.
    TPeerMachine() {
        cpu = z80ex_create(ReadMem, this, WriteMem, this, ReadPort, this, WritePort, this,
                           ReadInterruptVector, this);
    }
    ~TPeerMachine() { z80ex_destroy(cpu); }
    TPeerMachine(const TPeerMachine&) = delete;
    TPeerMachine& operator=(const TPeerMachine&) = delete;
};

TRunResult RunPeer(const std::vector<uint8_t>& program, uint64_t limit) {
    auto peer = std::make_unique<TPeerMachine>();
    peer->cpm.LoadProgram(program);
    // The reset comes first, then PC and SP are copied from the loaded CP/M machine, so both cores
    // start from the same registers.
    z80ex_reset(peer->cpu);
    z80ex_set_reg(peer->cpu, regPC, static_cast<Z80EX_WORD>(peer->cpm.Regs.PC));
    z80ex_set_reg(peer->cpu, regSP, static_cast<Z80EX_WORD>(peer->cpm.Regs.SP));
    uint64_t tstates = 0;
    double start = ThreadSeconds();
    // The limit is checked only between instructions, so tstates can pass it by one instruction's
    // count.
    while (!peer->finished && tstates < limit)
        tstates += static_cast<uint64_t>(z80ex_step(peer->cpu));
    double seconds = ThreadSeconds() - start;
    return {seconds, tstates, peer->finished, peer->cpm.output};
}

std::vector<uint8_t> ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

int main(int argc, char** argv) {
    uint64_t limit = kDefaultTStates, rounds = 4;
    bool whole = false;
    const char* path = VELK_TESTDATA_DIR "/zexdoc.com";
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            Usage(stdout);
            return 0;
        } else if (!std::strcmp(argv[i], "--tstates") && i + 1 < argc) {
            if (!ParseCount(argv[++i], limit)) {
                std::fprintf(stderr, "velk_bench_cpu_peer: --tstates takes a positive number\n");
                return 2;
            }
        } else if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc) {
            // ParseCount already rejects 0, so this leaves 1 to 100.
            if (!ParseCount(argv[++i], rounds) || rounds > 100) {
                std::fprintf(stderr, "velk_bench_cpu_peer: --rounds takes 1 to 100\n");
                return 2;
            }
        } else if (!std::strcmp(argv[i], "--whole")) {
            whole = true;
        } else if (argv[i][0] != '-') {
            path = argv[i];
        } else {
            Usage(stderr);
            return 2;
        }
    }
    // --whole wins over any --tstates, whichever comes first.
    if (whole) limit = kWholeTStates;

    const std::vector<uint8_t> program = ReadFile(path);
    // The program loads at 0x100, so it may take at most 0xFF00 bytes. A missing file reads as
    // empty and is caught here too.
    if (program.empty() || program.size() > 0x10000 - 0x100) {
        std::fprintf(stderr, "velk_bench_cpu_peer: no CP/M program at %s\n", path);
        return 2;
    }

    std::vector<double> ratios;
    int status = 0;
    for (uint64_t round = 0; round < rounds; ++round) {
        TRunResult ours, peer;
        // Even rounds run ours first and odd rounds run libz80ex first.
        if (round % 2 == 0) {
            ours = RunOurs(program, limit);
            peer = RunPeer(program, limit);
        } else {
            peer = RunPeer(program, limit);
            ours = RunOurs(program, limit);
        }
        // Below 1 means this core took less CPU time.
        double ratio = ours.seconds / peer.seconds;
        ratios.push_back(ratio);
        std::printf("round %llu (%s first): ours %.3f s for %llu T-states, libz80ex %.3f s for "
                    "%llu T-states, ratio %.3f\n",
                    static_cast<unsigned long long>(round + 1), round % 2 ? "libz80ex" : "ours",
                    ours.seconds, static_cast<unsigned long long>(ours.tstates), peer.seconds,
                    static_cast<unsigned long long>(peer.tstates), ratio);
        std::fflush(stdout);
        if (whole) {
            if (!ours.finished || !peer.finished) {
                // When neither ended, the message names this core.
                std::printf("the exerciser did not end on %s\n",
                            ours.finished ? "libz80ex" : "this core");
                status = 1;
            } else if (ours.output != peer.output) {
                std::printf("the two cores printed different texts:\n--- ours\n%s\n--- "
                            "libz80ex\n%s\n",
                            ours.output.c_str(), peer.output.c_str());
                status = 1;
            } else {
                std::printf("both printed the same %zu characters\n", ours.output.size());
            }
        }
    }
    std::sort(ratios.begin(), ratios.end());
    size_t n = ratios.size();
    // With 4 rounds, the median is the mean of sorted ratios[1] and ratios[2]. rounds is at least
    // 1, so front() and back() exist.
    double median = n % 2 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
    std::printf("median ratio ours/libz80ex: %.3f (min %.3f, max %.3f)\n", median, ratios.front(),
                ratios.back());
    return status;
}
