#include "ui/CommandLine.h"

#include <charconv>
#include <system_error>

namespace {

TCommandLine Fail(std::string error) {
    TCommandLine line;
    line.action = TCommandLine::Action::Error;
    line.error = std::move(error);
    return line;
}

} // namespace

TCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    TCommandLine line;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (arg == "--help" || arg == "-h") {
            line.action = TCommandLine::Action::Help;
            return line;
        }
        if (arg == "--version") {
            line.action = TCommandLine::Action::Version;
            return line;
        }
        if (arg == "--gdb" || arg == "--gdb-listen") {
            if (!hasValue) return Fail(arg + " needs a value");
            const std::string& value = arguments[++i];
            if (arg == "--gdb-listen") {
                line.gdbListen = value;
                continue;
            }
            unsigned port = 0;
            const char* end = value.data() + value.size();
            const auto [stop, status] = std::from_chars(value.data(), end, port);
            if (value.empty() || status != std::errc() || stop != end || port > 65535)
                return Fail("--gdb takes a port number, not \"" + value + "\"");
            line.gdbPort = static_cast<uint16_t>(port);
        } else if (arg.size() > 1 && arg[0] == '-') {
            TCommandLine unknown = Fail("unknown option " + arg);
            unknown.unknownOption = true;
            return unknown;
        } else if (!line.folder.empty()) {
            return Fail("one folder only: \"" + line.folder.string() + "\" and \"" + arg + "\"");
        } else {
            line.folder = arg;
        }
    }
    std::error_code error;
    if (!line.folder.empty() && !std::filesystem::is_directory(line.folder, error))
        return Fail("no such folder: " + line.folder.string());
    return line;
}

std::string CommandLineHelp() {
    return "usage: velk [options] [FOLDER]\n"
           "Runs the VELK board in a window, with \"config.txt\" and every file it reads and\n"
           "writes in FOLDER (by default the current folder).\n"
           "  --gdb PORT            serve GDB remote protocol clients on PORT from the start\n"
           "  --gdb-listen ADDRESS  the address --gdb listens on (default 127.0.0.1)\n"
           "  --help, -h            print this help and exit\n"
           "  --version             print the version and exit\n";
}
