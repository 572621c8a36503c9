// The debugging options of velk-headless: programs to load, symbols, the PC, breakpoints with
// conditions, watchpoints and the GDB remote server. Parsed before the machine exists and set
// up once it does, so that addresses may name labels of the symbol files.
#pragma once

#include "debug/Debugger.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class TEmulator;

struct TDebugOptions {
    // FILE@ADDR
    std::vector<std::string> loads;
    // Seconds of emulated time to run before loading (the boot ROM's start), or none.
    std::optional<double> loadAfter;
    std::string pc;
    std::vector<std::filesystem::path> symbols;
    std::vector<std::string> breaks;
    std::vector<std::string> watches;
    // Keep a trace and write it there at the end.
    std::filesystem::path traceFile;
    std::optional<uint16_t> gdbPort;
    std::string gdbListen = "127.0.0.1";

    bool Any() const {
        return !loads.empty() || !pc.empty() || !symbols.empty() || !breaks.empty() ||
               !watches.empty() || gdbPort || !traceFile.empty();
    }
};

// Takes one of the options above with its value. nullopt: not one of them; otherwise 0 when
// good, else the exit status (the message printed).
std::optional<int> ParseDebugOption(const std::string& option, const char* value,
                                    TDebugOptions& options);
bool IsDebugValueOption(const std::string& option);

// Reads the symbol files into the debugger. False with a message.
bool LoadSymbols(TDebugger& debugger, const TDebugOptions& options, std::string& error);
// Loads the programs and sets the PC. False with a message.
bool LoadPrograms(TEmulator& emulator, TDebugger& debugger, const TDebugOptions& options,
                  std::string& error);
// Sets the breakpoints and watchpoints. False with a message.
bool SetBreakpoints(TDebugger& debugger, const TDebugOptions& options, std::string& error);

// One --break item: "ADDR", "ADDR if CONDITION", "ADDR hits N", "ADDR hits N if CONDITION".
struct TBreakSpec {
    std::string address;
    std::string condition;
    uint32_t hitCount = 0;
};
std::optional<TBreakSpec> ParseBreakSpec(const std::string& text, std::string& error);
// Splits a --break value at commas outside parentheses and quotes.
std::vector<std::string> SplitBreakList(const std::string& list);

// One --watch item: "[ram:|port:]FIRST[-LAST][/r|/w|/rw]" (writes by default).
struct TWatchSpec {
    TWatchSpace space = TWatchSpace::Cpu;
    std::string first;
    std::string last;
    bool read = false;
    bool write = true;
};
std::optional<TWatchSpec> ParseWatchSpec(const std::string& text, std::string& error);
