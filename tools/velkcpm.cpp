// velk-cpm: runs a CP/M .COM program on the Z80 core with console output, for instruction
// exercisers. Exits 0 when the program ran to its end and no output line reports "ERROR".
#include "base/Version.h"
#include "tools/CpmMachine.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

// Goes to stdout for --help. For any argument that cannot be used it goes to stderr, and the
// caller exits with status 2.
void Usage(std::FILE* out) {
    std::fprintf(out, "usage: velk-cpm [--virtual] [--quiet] [--max-cycles N] PROGRAM.COM\n"
                      "Runs a CP/M program with the console BDOS calls 2 and 9 until it jumps to\n"
                      "0x0000; exits 0 when no output line reports ERROR.\n"
                      "  --virtual       reach the machine through the core's virtual host calls\n"
                      "  --quiet         do not echo the program's output\n"
                      "  --max-cycles N  stop after N T-states (default 200000000000)\n"
                      "  -h, --help      print this help and exit\n"
                      "  --version       print the version and exit\n");
}

// The first character must be a digit, which rejects the sign and leading spaces that strtoull
// would accept. The whole text must be used, and errno catches overflow, so "12x" and
// "99999999999999999999" both fail; an empty text fails at its terminating zero.
bool ParseCount(const char* text, uint64_t& value) {
    if (!std::isdigit(static_cast<unsigned char>(text[0]))) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(text, &end, 10);
    return *end == '\0' && errno == 0;
}

// The whole file as bytes; an empty file gives an empty vector and still succeeds.
bool ReadFile(const char* path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Counts lines, not occurrences: a line holding ERROR twice counts once.
int CountLines(const std::string& text, const char* word) {
    int count = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.find(word) != std::string::npos) ++count;
    return count;
}

} // namespace

int main(int argc, char** argv) {
    bool viaVirtualHost = false, quiet = false;
    uint64_t maxCycles = 200000000000ULL;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            Usage(stdout);
            return 0;
        } else if (!std::strcmp(argv[i], "--version")) {
            std::printf("velk-cpm %s\n", kVelkVersion);
            return 0;
        } else if (!std::strcmp(argv[i], "--virtual")) {
            viaVirtualHost = true;
        } else if (!std::strcmp(argv[i], "--quiet")) {
            quiet = true;
        } else if (!std::strcmp(argv[i], "--max-cycles") && i + 1 < argc) {
            if (!ParseCount(argv[++i], maxCycles)) {
                std::fprintf(stderr, "velk-cpm: --max-cycles takes a whole number\n");
                return 2;
            }
        } else if (argv[i][0] != '-' && !path) {
            path = argv[i];
        } else {
            Usage(stderr);
            return 2;
        }
    }
    if (!path) {
        Usage(stderr);
        return 2;
    }

    std::vector<uint8_t> program;
    if (!ReadFile(path, program)) {
        std::fprintf(stderr, "velk-cpm: cannot read %s\n", path);
        return 2;
    }
    // Kept in static storage rather than on main's stack.
    static TCpmMachine machine;
    if (!machine.LoadProgram(program)) {
        std::fprintf(stderr, "velk-cpm: %s is too large for CP/M memory\n", path);
        return 2;
    }
    // A null echo stream turns the echoing of the program's output off.
    machine.echo = quiet ? nullptr : stdout;

    auto start = std::chrono::steady_clock::now();
    machine.Run(maxCycles, viaVirtualHost);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    int errors = CountLines(machine.output, "ERROR");
    // The speed is printed as 0 when the run took no measurable host time, so there is no division
    // by zero.
    std::fprintf(stderr,
                 "\nvelk-cpm: %s host, %llu T-states in %.2f s (%.0f million T-states/s), %s, "
                 "%d ERROR line(s)\n",
                 viaVirtualHost ? "virtual" : "direct",
                 static_cast<unsigned long long>(machine.cyclesRun), seconds,
                 seconds > 0 ? machine.cyclesRun / seconds / 1e6 : 0.0,
                 machine.finished ? "program ended" : "cycle limit reached", errors);
    // Exits 1 both when the cycle limit stopped the program before its end and when any output
    // line reports ERROR.
    return machine.finished && errors == 0 ? 0 : 1;
}
