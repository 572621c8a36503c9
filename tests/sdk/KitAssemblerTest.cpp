// velk-asm and velk-new-board end to end: an assembly program that sets palette entry 0 through
// the kit's names is assembled, given a run folder of its own and booted; the screen, all of it
// palette entry 0 on a board that has drawn nothing, shows the colour. A source that does not
// assemble stops velk-asm with the assembler's own message.
#include "tests/sdk/KitRig.h"

#include <gtest/gtest.h>

namespace {

// Palette entry 0 = red 3, green 0xA, blue 5, shown as 0xFF30A050.
constexpr const char* kPaletteProgram = R"(        include "velk.inc"
        ld hl, palette
        ld (hl), 0xA5           ; green << 4 | blue
        inc hl
        ld (hl), 0x03           ; red
stay:   jr stay
)";
constexpr uint32_t kPaletteColour = 0xFF30A050;

TEST(KitAssemblerTest, AProgramSettingThePaletteBootsInItsOwnRunFolder) {
    TKitRig rig;
    rig.Write("colour.asm", kPaletteProgram);
    ASSERT_EQ(rig.Command({VELK_ASM, rig.Path("colour.asm"), "-o", rig.Path("colour.eeprom")}), 0)
        << rig.Output();
    EXPECT_FALSE(rig.Read("colour.bin").empty());
    EXPECT_NE(rig.Read("colour.labels").find("stay:"), std::string::npos);

    ASSERT_EQ(rig.Command({VELK_NEW_BOARD, rig.Path("board"), rig.Path("colour.eeprom")}), 0)
        << rig.Output();
    ASSERT_EQ(rig.Boot("board", {"--frames", "20", "--screenshot", rig.Path("screen.png")}), 0)
        << rig.Output();
    const TScreen screen = rig.Screenshot("screen.png");
    EXPECT_TRUE(screen.IsSolid(kPaletteColour)) << screen.Describe();

    // A second board in the same place is refused rather than written over.
    EXPECT_NE(rig.Command({VELK_NEW_BOARD, rig.Path("board"), rig.Path("colour.eeprom")}), 0);
    EXPECT_NE(rig.Output().find("not empty"), std::string::npos) << rig.Output();
}

TEST(KitAssemblerTest, AnErrorStopsWithTheAssemblersMessage) {
    TKitRig rig;
    rig.Write("broken.asm", "        include \"velk.inc\"\n        ld a, (no_such_label)\n");
    EXPECT_NE(rig.Command({VELK_ASM, rig.Path("broken.asm"), "-o", rig.Path("broken.eeprom")}), 0);
    EXPECT_NE(rig.Output().find("no_such_label"), std::string::npos) << rig.Output();
    EXPECT_TRUE(rig.Read("broken.eeprom").empty());
}

} // namespace
