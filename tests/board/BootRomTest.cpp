// End-to-end boot: a boot ROM (roms/eeprom_boot.asm, assembled at build time) asks the PIC for a
// databurst, copies a 256-byte block of the EEPROM to 0x8000 and runs it; the block
// (roms/eeprom_payload.asm) leaves a pattern in RAM. The test checks the RAM dump that Shutdown
// writes.
#include "board/Velkboard.h"
#include "tests/board/FakeHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Must match eeprom_boot.asm.
constexpr uint32_t kBlockAddr = 0x012345;
constexpr uint32_t kBlockLen = 0x100;
constexpr uint32_t kLoadAddr = 0x08000; // CPU 0x8000 after a cold reset
// Must match eeprom_payload.asm.
constexpr uint32_t kPatternAddr = 0x09000;
constexpr uint32_t kSignatureAddr = 0x09100;
const std::string kSignature = "EEPROM BOOT OK";

// The EEPROM image file is loaded at this offset; the block sits inside it.
constexpr uint32_t kImageOffset = 0x10000; // "eeprom 10000 eeprom.img"

std::string RomPath(const char* name) {
    return std::string(VELK_TEST_ROM_DIR) + "/" + name;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(BootRomTest, LoadsAnEepromBlockThroughThePicAndRunsIt) {
    const std::string rom = ReadFile(RomPath("eeprom_boot.bin"));
    const std::string payload = ReadFile(RomPath("eeprom_payload.bin"));
    ASSERT_FALSE(rom.empty());
    ASSERT_LE(rom.size(), TVELKBoard::kRomSize);
    ASSERT_FALSE(payload.empty());
    ASSERT_LE(payload.size(), kBlockLen);

    // The block: the payload, then filler bytes that the ROM must copy as well. Around it, bytes
    // that must not be copied.
    std::string block = payload;
    for (uint32_t i = static_cast<uint32_t>(payload.size()); i < kBlockLen; ++i)
        block += static_cast<char>(i * 3 + 1);
    std::string image(kBlockAddr - kImageOffset, '\xEE');
    image += block;
    image += std::string(64, '\xDD');

    std::ifstream romFile(RomPath("eeprom_boot.bin"), std::ios::binary);
    TBoardImages images;
    images.bootRom.assign(std::istreambuf_iterator<char>(romFile), {});
    ASSERT_FALSE(images.bootRom.empty());
    images.eepromLoads.push_back(
        {0x10000, std::vector<uint8_t>(image.begin(), image.end()), "", 0});
    TScopedMonitor scoped;
    TVELKBoard board(std::move(images));

    scoped.monitor.SetCategoryEnabled(DiagPIC, true);
    for (int step = 0; step < 3; ++step)
        board.Step();

    const std::string ram(reinterpret_cast<const char*>(board.MainRam()), TVELKBoard::kRamSize);
    EXPECT_TRUE(ram.substr(kLoadAddr, kBlockLen) == block) << "the block was not copied to 0x8000";
    EXPECT_EQ(ram[kLoadAddr + kBlockLen], 0) << "more than the block was copied";
    std::string pattern;
    for (uint32_t i = 0; i < 256; ++i)
        pattern += static_cast<char>(i ^ 0xA5);
    EXPECT_TRUE(ram.substr(kPatternAddr, 256) == pattern) << "the loaded code did not run";
    EXPECT_EQ(ram.substr(kSignatureAddr, kSignature.size()), kSignature);

    const auto& rows = scoped.monitor.Rows();
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(),
                            [](const TDiagRow& row) { return row.text == "Databurst Complete"; }));
}

} // namespace
