// End-to-end boot: the boot ROM of the default run folder reads the EEPROM image through the PIC
// databurst, checks its header and sum, copies the body to its load address and runs it; a
// missing or bad image shows its colour over the whole screen instead. The test body
// (roms/boot_body.asm) records how it was entered.
#include "firmware/host/EepromImage.h"
#include "firmware/host/SdCardImage.h"
#include "tests/firmware/FirmwareRig.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kNoImageColour = 0xFF0000F0;  // blue
constexpr uint32_t kBadImageColour = 0xFFF00000; // red
// Must match roms/boot_body.asm.
constexpr uint32_t kResult = 0x0C00;
const std::string kMarker = "BODY RAN";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string AsString(const std::vector<uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// The test body, padded to size bytes (if it is shorter) with bytes that are never run.
std::vector<uint8_t> BootBody(size_t size) {
    const std::string code = ReadFile(std::string(VELK_TEST_ROM_DIR) + "/boot_body.bin");
    EXPECT_FALSE(code.empty());
    std::vector<uint8_t> body(code.begin(), code.end());
    for (size_t i = body.size(); i < size; ++i)
        body.push_back(static_cast<uint8_t>(i * 7 + 3));
    return body;
}

std::string PackedImage(const std::vector<uint8_t>& body, uint32_t loadAddress) {
    std::string error;
    std::vector<uint8_t> image = PackEepromImage(body, loadAddress, error);
    EXPECT_FALSE(image.empty()) << error;
    return AsString(image);
}

uint32_t Word(const std::string& bytes, size_t at) {
    return static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8;
}

void SetWord(std::string& bytes, size_t at, uint32_t value) {
    bytes[at] = static_cast<char>(value);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

// Boots the rig's folder and keeps a screenshot.
int Boot(TFirmwareRig& rig, int frames) {
    return rig.Run({"--frames", std::to_string(frames), "--screenshot", rig.Path("screen.png")});
}

struct TGoodImage {
    const char* name;
    uint32_t loadAddress;
    size_t bodySize; // the test body padded to this size
};

class FirmwareBootGood : public testing::TestWithParam<TGoodImage> {};

TEST_P(FirmwareBootGood, CopiesTheBodyAndEntersIt) {
    const TGoodImage& c = GetParam();
    const std::vector<uint8_t> body = BootBody(c.bodySize);
    TFirmwareRig rig;
    rig.Write("monitor.eeprom", PackedImage(body, c.loadAddress));
    ASSERT_EQ(Boot(rig, 20), 0) << rig.Output();

    EXPECT_TRUE(rig.Ram(c.loadAddress, body.size()) == AsString(body)) << "the body was not copied";
    if (c.loadAddress + body.size() < kEepromBodyLimit) {
        EXPECT_EQ(rig.Ram(c.loadAddress + body.size(), 1), std::string(1, '\0'))
            << "more than the body was copied";
    }
    const std::string result = rig.Ram(kResult, 15);
    ASSERT_EQ(result.size(), 15u);
    EXPECT_EQ(result.substr(0, 8), kMarker) << "the body did not run";
    EXPECT_EQ(Word(result, 8), 0x1000u) << "SP at entry";
    EXPECT_EQ(result[10] & 0x04, 0) << "interrupts were enabled at entry";
    EXPECT_EQ(result.substr(12, 3), std::string(3, '\0')) << "paging registers at entry";
    EXPECT_FALSE(rig.Screenshot("screen.png").IsSolid(kBadImageColour));
}

INSTANTIATE_TEST_SUITE_P(Images, FirmwareBootGood,
                         testing::Values(TGoodImage{"ShortBodyAt2000", 0x2000, 0},
                                         TGoodImage{"LowestLoadAddress", 0x1000, 0x300},
                                         TGoodImage{"LongestBody", 0x2000, 0x6000},
                                         TGoodImage{"BodyEndingAt7FFF", 0x7000, 0x1000}),
                         [](const auto& info) { return std::string(info.param.name); });

// Damage done to a good image of a 0x100-byte body at 0x2000.
struct TBadImage {
    const char* name;
    void (*damage)(std::string& image);
};

class FirmwareBootBad : public testing::TestWithParam<TBadImage> {};

TEST_P(FirmwareBootBad, ShowsTheBadImageColour) {
    std::string image = PackedImage(BootBody(0x100), 0x2000);
    GetParam().damage(image);
    TFirmwareRig rig;
    rig.Write("monitor.eeprom", image);
    ASSERT_EQ(Boot(rig, 5), 0) << rig.Output();

    const TScreen screen = rig.Screenshot("screen.png");
    EXPECT_TRUE(screen.IsSolid(kBadImageColour)) << screen.Describe();
    EXPECT_NE(rig.Ram(kResult, 8), kMarker) << "the body ran";
}

INSTANTIATE_TEST_SUITE_P(
    Images, FirmwareBootBad,
    testing::Values(
        TBadImage{"FlippedBodyByte", [](std::string& i) { i[kEepromHeaderSize + 0x80] ^= 0x01; }},
        TBadImage{"FlippedLastBodyByte", [](std::string& i) { i.back() ^= 0x80; }},
        TBadImage{"ChecksumOffByOne", [](std::string& i) { SetWord(i, 8, Word(i, 8) + 1); }},
        TBadImage{"BadMagicFirstByte", [](std::string& i) { i[0] = 'W'; }},
        TBadImage{"BadMagicLastByte", [](std::string& i) { i[3] = 'k'; }},
        TBadImage{"LengthZero", [](std::string& i) { SetWord(i, 6, 0); }},
        TBadImage{"LengthOverLimit",
                  [](std::string& i) {
                      SetWord(i, 4, 0x1000); // the end, 0x7001, would still be in low RAM
                      SetWord(i, 6, 0x6001);
                  }},
        TBadImage{"LoadBelow1000", [](std::string& i) { SetWord(i, 4, 0x0FFF); }},
        TBadImage{"BodyPast7FFF", [](std::string& i) { SetWord(i, 4, 0x7F01); }},
        TBadImage{"BodyPastFFFF", [](std::string& i) { SetWord(i, 4, 0xFF80); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Ways of having no image at EEPROM offset 0.
struct TNoImage {
    const char* name;
    const char* config;
    size_t zeroHeaderBytes; // when not 0, monitor.eeprom becomes this many zero bytes + a body
};

class FirmwareBootNoImage : public testing::TestWithParam<TNoImage> {};

TEST_P(FirmwareBootNoImage, ShowsTheNoImageColour) {
    const TNoImage& c = GetParam();
    TFirmwareRig rig;
    rig.Write("config.txt", c.config);
    if (c.zeroHeaderBytes)
        rig.Write("monitor.eeprom",
                  std::string(c.zeroHeaderBytes, '\0') + AsString(BootBody(0x100)));
    ASSERT_EQ(Boot(rig, 5), 0) << rig.Output();

    const TScreen screen = rig.Screenshot("screen.png");
    EXPECT_TRUE(screen.IsSolid(kNoImageColour)) << screen.Describe();
}

INSTANTIATE_TEST_SUITE_P(
    Configs, FirmwareBootNoImage,
    testing::Values(
        TNoImage{"NoEepromLine", "bootrom boot.rom\nsdcard 0 card.img\n", 0},
        TNoImage{"ImageAtAnotherOffset", "bootrom boot.rom\neeprom 100 monitor.eeprom\n", 0},
        TNoImage{"ZeroHeader", "bootrom boot.rom\neeprom 0 monitor.eeprom\n", kEepromHeaderSize}),
    [](const auto& info) { return std::string(info.param.name); });

// The run folder as built: its boot ROM accepts the packed monitor and enters it.
TEST(FirmwareRunFolder, BootsTheMonitorImage) {
    const std::string monitor = ReadFile(VELK_MONITOR_BODY);
    ASSERT_FALSE(monitor.empty());
    TFirmwareRig rig;
    ASSERT_EQ(rig.Run({"--frames", "30", "--break", "2000"}), 0) << rig.Output();
    EXPECT_NE(rig.Output().find("Breakpoint reached at 0x2000"), std::string::npos) << rig.Output();
    EXPECT_TRUE(rig.Ram(0x2000, monitor.size()) == monitor);
}

// The log is created once the board is built, as in the window: the devices' own resets at
// construction are not in it, the firmware's keyboard reset command is.
TEST(FirmwareRunFolder, LogBeginsAfterTheBoardIsBuilt) {
    TFirmwareRig rig;
    ASSERT_EQ(rig.Run({"--seconds", "1", "--log", "kbmouse"}), 0) << rig.Output();
    const std::string log = rig.Read("vurarad.log");
    for (const char* reset : {"KB Reset", "PS2 Reset", "Mouse Reset"})
        EXPECT_EQ(log.find(reset), std::string::npos) << reset;
    EXPECT_NE(log.find("Keyboard Command: RESET"), std::string::npos) << log.substr(0, 200);
}

TEST(FirmwareRunFolder, CardImageHasNumberedBlocks) {
    TFirmwareRig rig;
    const std::string card = rig.Read("card.img");
    ASSERT_EQ(card.size(), kSdDefaultBlocks * kSdBlockSize);
    for (uint32_t block : {0u, 7u, 511u}) {
        const std::string text = "VELK BLOCK " + std::to_string(block);
        const size_t start = block * kSdBlockSize;
        EXPECT_EQ(card.substr(start, text.size()), text);
        EXPECT_EQ(static_cast<uint8_t>(card[start + 100]), static_cast<uint8_t>(block + 100));
    }
}

// The packer refuses bodies that the boot ROM would refuse, and writes the header in order.
TEST(FirmwareImagePacker, RefusesBodiesOutsideTheLimits) {
    const struct {
        size_t size;
        uint32_t loadAddress;
    } refused[] = {{0, 0x2000}, {0x6001, 0x1000}, {0x100, 0x0FFF}, {0x100, 0x7F01}};
    for (const auto& c : refused) {
        std::string error;
        EXPECT_TRUE(PackEepromImage(std::vector<uint8_t>(c.size, 1), c.loadAddress, error).empty())
            << c.size << " bytes at " << c.loadAddress;
        EXPECT_FALSE(error.empty());
    }
}

TEST(FirmwareImagePacker, WritesMagicLoadAddressLengthAndSum) {
    std::vector<uint8_t> body(0x6000, 0xFF);
    std::string error;
    const std::string image = AsString(PackEepromImage(body, 0x2000, error));
    ASSERT_EQ(image.size(), kEepromHeaderSize + body.size()) << error;
    EXPECT_EQ(image.substr(0, 4), "VELK");
    EXPECT_EQ(Word(image, 4), 0x2000u);
    EXPECT_EQ(Word(image, 6), 0x6000u);
    EXPECT_EQ(Word(image, 8), (0x6000u * 0xFF) & 0xFFFF);
}

} // namespace
