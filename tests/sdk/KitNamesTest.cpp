// The software kit's headers against the emulator's own table of port and register names: each
// name the emulator decodes is in velk.inc and velk.h with the same value, each port or register
// they name (lower-case) is one the emulator decodes, every name has its comment, and the two
// headers define the same bits and sizes (upper-case) alike.
#include "base/HardwareMap.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

struct TKitName {
    long value = 0;
    bool commented = false;
};

std::map<std::string, TKitName> ReadAssemblerNames(const std::string& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    static const std::regex kEqu(
        R"(^\s*([A-Za-z_][A-Za-z0-9_]*):?\s+equ\s+(0x[0-9A-Fa-f]+|[0-9]+)\s*(;.*)?$)",
        std::regex::icase);
    std::map<std::string, TKitName> names;
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (!std::regex_match(line, m, kEqu)) continue;
        names[m[1]] = {std::stol(m[2], nullptr, 0), m[3].matched && m[3].length() > 2};
    }
    return names;
}

// "__sfr __at(0x20) sys_low_page; // ..." and "#define vreg_vidctrl (*(volatile uint8_t*)0x0201)
// // ...": the value is the last number before the comment. Lines without a number (the include
// guard) are not names.
std::map<std::string, TKitName> ReadCNames(const std::string& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    static const std::regex kPort(
        R"(^__sfr\s+(?:__banked\s+)?__at\s*\((0x[0-9A-Fa-f]+)\)\s+([A-Za-z_]\w*);\s*(//.*)?$)");
    static const std::regex kDefine(R"(^#define\s+([A-Za-z_]\w*)\s+([^/]*?)\s*(//.*)?$)");
    static const std::regex kLastNumber(R"((0x[0-9A-Fa-f]+|\b[0-9]+\b)[^0-9]*$)");
    std::map<std::string, TKitName> names;
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_match(line, m, kPort)) {
            names[m[2]] = {std::stol(m[1], nullptr, 0), m[3].matched && m[3].length() > 3};
            continue;
        }
        if (!std::regex_match(line, m, kDefine)) continue;
        const std::string definition = m[2];
        std::smatch number;
        if (!std::regex_search(definition, number, kLastNumber)) continue;
        names[m[1]] = {std::stol(number[1], nullptr, 0), m[3].matched && m[3].length() > 3};
    }
    return names;
}

bool IsRegisterName(const std::string& name) {
    return !name.empty() && std::islower(static_cast<unsigned char>(name[0]));
}

void ExpectSameNames(const std::map<std::string, TKitName>& kit, const std::string& file) {
    std::map<std::string, long> emulator;
    for (const THardwareName& entry : kHardwareNames)
        emulator[entry.name] = entry.value;
    for (const auto& [name, value] : emulator) {
        auto found = kit.find(name);
        if (found == kit.end()) {
            ADD_FAILURE() << file << " lacks " << name;
            continue;
        }
        EXPECT_EQ(found->second.value, value) << file << ": " << name;
    }
    for (const auto& [name, entry] : kit) {
        if (IsRegisterName(name)) {
            EXPECT_TRUE(emulator.count(name))
                << file << " names " << name << ", which the emulator does not decode";
        }
        EXPECT_TRUE(entry.commented) << file << ": " << name << " has no comment";
    }
}

TEST(KitNamesTest, AssemblerEquatesMatchTheEmulatorsPortsAndRegisters) {
    const auto names = ReadAssemblerNames(VELK_SDK_DIR "/velk.inc");
    ASSERT_FALSE(names.empty());
    ExpectSameNames(names, "velk.inc");
}

TEST(KitNamesTest, CNamesMatchTheEmulatorsPortsAndRegisters) {
    const auto names = ReadCNames(VELK_SDK_DIR "/velk.h");
    ASSERT_FALSE(names.empty());
    ExpectSameNames(names, "velk.h");
}

TEST(KitNamesTest, BothHeadersGiveTheBitsAndSizesAlike) {
    const auto assembler = ReadAssemblerNames(VELK_SDK_DIR "/velk.inc");
    const auto c = ReadCNames(VELK_SDK_DIR "/velk.h");
    for (const auto& [name, entry] : assembler) {
        auto found = c.find(name);
        if (found == c.end()) {
            ADD_FAILURE() << "velk.h lacks " << name;
            continue;
        }
        EXPECT_EQ(found->second.value, entry.value) << name;
    }
    for (const auto& [name, entry] : c) {
        // The C helpers' own names (VELK_...) have no assembler form.
        if (name.rfind("VELK_", 0) != 0) {
            EXPECT_TRUE(assembler.count(name)) << "velk.inc lacks " << name;
        }
    }
}

// The glyph bytes of a file, in order: "db %00111000" lines of the monitor's font.asm, or the
// "0x38," bytes before the comments of the kit's velk_font.c.
std::vector<int> FontBytes(const std::string& path, const std::regex& byte, int base) {
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    std::vector<int> bytes;
    std::string line;
    while (std::getline(in, line)) {
        const std::string data = line.substr(0, line.find(base == 2 ? ";" : "/*"));
        for (std::sregex_iterator m(data.begin(), data.end(), byte), end; m != end; ++m)
            bytes.push_back(std::stoi((*m)[1], nullptr, base));
    }
    return bytes;
}

TEST(KitNamesTest, TheKitsFontIsTheMonitorsFont) {
    const auto monitor = FontBytes(VELK_SOURCE_DIR "/firmware/monitor/font.asm",
                                   std::regex(R"(db\s+%([01]{8}))"), 2);
    const auto kit = FontBytes(VELK_SDK_DIR "/velk_font.c", std::regex(R"(0x([0-9A-F]{2}),)"), 16);
    EXPECT_EQ(monitor.size(), 95u * 8);
    EXPECT_EQ(kit, monitor);
}

} // namespace
