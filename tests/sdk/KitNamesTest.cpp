// The software kit's headers against the emulator's own table of port and register names: each
// name the emulator decodes is in the kit with the same value, and each port or register the kit
// names (lower-case) is one the emulator decodes.
#include "base/HardwareMap.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <regex>
#include <string>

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

} // namespace
