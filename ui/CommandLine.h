// The desktop program's command line: velk [--gdb PORT] [--gdb-listen ADDRESS] [FOLDER], or
// --help or --version alone. FOLDER is where the program starts: "config.txt", the diagnostics
// log and everything else the emulator reads and writes are taken from it instead of the current
// folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct TCommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    std::optional<uint16_t> gdbPort;
    std::string gdbListen = "127.0.0.1";
    // Empty: the current folder.
    std::filesystem::path folder;
    // What is wrong with the line, for Action::Error; unknownOption when it is an option this
    // program does not take (the toolkit may take it for itself).
    std::string error;
    bool unknownOption = false;
};

// arguments: without the program's name. A FOLDER that is not an existing folder is an error.
TCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The --help text: the usage line and every option, one a line.
std::string CommandLineHelp();
