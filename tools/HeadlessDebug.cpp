// The debugging options of velk-headless.
#include "tools/HeadlessDebug.h"

#include "board/Emulator.h"

#include <cstdlib>

namespace {

// Strips spaces and tabs from both ends. Text made only of them gives an empty string.
std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Accepts plain decimal digits only, at most nine of them, so the value stays below 1000000000 and
// fits uint32_t. A sign, a blank or empty text fails and leaves value unchanged.
bool ParseCount(const std::string& text, uint32_t& value) {
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
    return true;
}

} // namespace

// These are the same nine names that ParseDebugOption handles, so a caller can tell that the next
// argument is the option's value.
bool IsDebugValueOption(const std::string& option) {
    static const char* const names[] = {"--load",    "--load-after", "--pc",
                                        "--symbols", "--break",      "--watch",
                                        "--gdb",     "--gdb-listen", "--trace"};
    for (const char* name : names)
        if (option == name) return true;
    return false;
}

std::optional<int> ParseDebugOption(const std::string& option, const char* value,
                                    TDebugOptions& options) {
    // value must point to a string, because it is copied into a std::string before any option is
    // compared.
    const std::string text = value;
    if (option == "--load") {
        // Only the presence of '@' is checked here. LoadPrograms reads the address later, once
        // symbols are loaded, so it may name a label.
        if (text.find('@') == std::string::npos) {
            std::fprintf(stderr, "velk-headless: --load takes FILE@ADDRESS\n");
            return 2;
        }
        options.loads.push_back(text);
    } else if (option == "--load-after") {
        char* end = nullptr;
        const double seconds = std::strtod(value, &end);
        // Rejects empty text, trailing characters, negatives, NaN (the negated comparison is false
        // for it) and anything above 1e6 seconds, infinity included.
        if (end == value || *end != '\0' || !(seconds >= 0) || seconds > 1e6) {
            std::fprintf(stderr, "velk-headless: --load-after takes a number of seconds\n");
            return 2;
        }
        options.loadAfter = seconds;
    } else if (option == "--pc") {
        options.pc = text;
    } else if (option == "--symbols") {
        options.symbols.emplace_back(text);
    } else if (option == "--break") {
        options.breaks.push_back(text);
    } else if (option == "--watch") {
        options.watches.push_back(text);
    } else if (option == "--gdb") {
        uint32_t port = 0;
        // The count parser allows up to nine digits, and the range check then refuses values above
        // 65535; for example, 70000 fails.
        if (!ParseCount(text, port) || port > 65535) {
            std::fprintf(stderr, "velk-headless: --gdb takes a port number\n");
            return 2;
        }
        options.gdbPort = static_cast<uint16_t>(port);
    } else if (option == "--trace") {
        options.traceFile = text;
    } else if (option == "--gdb-listen") {
        options.gdbListen = text;
    } else {
        // Options not handled here give nullopt, so the caller can try its own.
        return std::nullopt;
    }
    return 0;
}

bool LoadSymbols(TDebugger& debugger, const TDebugOptions& options, std::string& error) {
    for (const std::filesystem::path& file : options.symbols)
        if (!debugger.Symbols().LoadFile(file, error)) return false;
    return true;
}

bool LoadPrograms(TEmulator& emulator, TDebugger& debugger, const TDebugOptions& options,
                  std::string& error) {
    for (const std::string& load : options.loads) {
        const size_t at = load.rfind('@');
        std::string why;
        std::optional<uint16_t> address =
            ParseAddress(load.substr(at + 1), &debugger.Symbols(), &debugger, why);
        if (!address) {
            error = "--load " + load + ": " + why;
            return false;
        }
        // Programs load in the order given, and the first failure stops the rest.
        if (!emulator.LoadProgram(load.substr(0, at), *address, error)) return false;
    }
    if (!options.pc.empty()) {
        std::string why;
        std::optional<uint16_t> pc = ParseAddress(options.pc, &debugger.Symbols(), &debugger, why);
        if (!pc) {
            error = "--pc " + options.pc + ": " + why;
            return false;
        }
        // Only PC and Halted change; all other registers are written back as they were read.
        z80regs regs = emulator.GetBoard().Regs;
        regs.PC = *pc;
        regs.Halted = 0;
        emulator.SetRegisters(regs);
    }
    return true;
}

// Example: "0x100 if (a,b), 0x200" gives two items, because the comma inside parentheses stays in
// the first. A quote toggles quoting, and a ')' without an open '(' is ignored. An empty list or a
// trailing comma yields an empty item, which ParseBreakSpec rejects as having no address.
std::vector<std::string> SplitBreakList(const std::string& list) {
    std::vector<std::string> items;
    std::string item;
    int depth = 0;
    bool quoted = false;
    for (char c : list) {
        if (c == '\'') quoted = !quoted;
        if (!quoted && c == '(') ++depth;
        if (!quoted && c == ')' && depth > 0) --depth;
        if (c == ',' && depth == 0 && !quoted) {
            items.push_back(Trim(item));
            item.clear();
        } else {
            item += c;
        }
    }
    items.push_back(Trim(item));
    return items;
}

std::optional<TBreakSpec> ParseBreakSpec(const std::string& text, std::string& error) {
    TBreakSpec spec;
    std::string rest = Trim(text);
    // The condition is split off first, so in "ADDR hits N if COND" the hits part stays in rest. "
    // if " matches only with a space on each side.
    const size_t condition = rest.find(" if ");
    if (condition != std::string::npos) {
        spec.condition = Trim(rest.substr(condition + 4));
        rest = Trim(rest.substr(0, condition));
        if (spec.condition.empty()) {
            error = "'" + text + "': nothing after 'if'";
            return std::nullopt;
        }
    }
    // Example: "main hits 3" gives address "main" and hitCount 3. Without a hits part, hitCount
    // stays 0.
    const size_t hits = rest.find(" hits ");
    if (hits != std::string::npos) {
        if (!ParseCount(Trim(rest.substr(hits + 6)), spec.hitCount)) {
            error = "'" + text + "': 'hits' takes a count";
            return std::nullopt;
        }
        rest = Trim(rest.substr(0, hits));
    }
    if (rest.empty()) {
        error = "'" + text + "': no address";
        return std::nullopt;
    }
    spec.address = rest;
    return spec;
}

std::optional<TWatchSpec> ParseWatchSpec(const std::string& text, std::string& error) {
    TWatchSpec spec;
    std::string rest = Trim(text);
    // Without a prefix the space stays Cpu.
    if (rest.starts_with("ram:")) {
        spec.space = TWatchSpace::Ram;
        rest.erase(0, 4);
    } else if (rest.starts_with("port:")) {
        spec.space = TWatchSpace::Port;
        rest.erase(0, 5);
    }
    // rfind takes the last '/', so the kind is read from the end of the item.
    const size_t slash = rest.rfind('/');
    if (slash != std::string::npos) {
        const std::string kind = rest.substr(slash + 1);
        spec.read = kind == "r" || kind == "rw";
        spec.write = kind == "w" || kind == "rw";
        if (!spec.read && !spec.write) {
            error = "'" + text + "': the kind is r, w or rw";
            return std::nullopt;
        }
        rest.erase(slash);
    }
    // Example: "ram:0x10000-0x10FFF/rw" gives space Ram, read and write set, first "0x10000" and
    // last "0x10FFF". Without a '-', last equals first.
    const size_t dash = rest.find('-');
    spec.first = Trim(rest.substr(0, dash));
    spec.last = dash == std::string::npos ? spec.first : Trim(rest.substr(dash + 1));
    if (spec.first.empty() || spec.last.empty()) {
        error = "'" + text + "': no address";
        return std::nullopt;
    }
    return spec;
}

bool SetBreakpoints(TDebugger& debugger, const TDebugOptions& options, std::string& error) {
    for (const std::string& list : options.breaks) {
        for (const std::string& item : SplitBreakList(list)) {
            std::string why;
            std::optional<TBreakSpec> spec = ParseBreakSpec(item, why);
            std::optional<uint16_t> address;
            // Breakpoint addresses resolve through the symbols only, with no debugger passed.
            if (spec) address = ParseAddress(spec->address, &debugger.Symbols(), nullptr, why);
            // When parsing fails, spec is empty and address stays unset, so the short-circuit
            // never reaches spec; why then holds the parser's message.
            if (!address ||
                !debugger.AddBreakpoint(*address, spec->condition, spec->hitCount, why)) {
                error = "--break " + item + ": " + why;
                return false;
            }
        }
    }
    for (const std::string& item : options.watches) {
        std::string why;
        std::optional<TWatchSpec> spec = ParseWatchSpec(item, why);
        std::optional<uint32_t> first, last;
        // Main RAM addresses go past 0xFFFF; the space's own limit is checked when it is added.
        if (spec)
            first = ParseRamAddress(spec->first, &debugger.Symbols(), TVELKBoard::kRamSize, why);
        // last is parsed only when first was, so an empty last means some earlier step failed and
        // why says which.
        if (first)
            last = ParseRamAddress(spec->last, &debugger.Symbols(), TVELKBoard::kRamSize, why);
        if (!last ||
            !debugger.AddWatchpoint(spec->space, *first, *last, spec->read, spec->write, why)) {
            error = "--watch " + item + ": " + why;
            return false;
        }
    }
    return true;
}
