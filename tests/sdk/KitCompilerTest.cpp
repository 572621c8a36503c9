// velk-sdcc end to end: a C program of a few lines that writes palette entry 0 through a raw
// pointer is compiled with the kit, given a run folder by velk-new-board and booted; the
// screen shows the colour. The kit's own start-up (crt0: initialised variables) and helpers
// are checked the same way, through what the program leaves in memory and on the screen. A
// program that cannot be built stops velk-sdcc with the reason.
#include "tests/sdk/KitRig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(KitCompilerTest, ACProgramWritingThePaletteBootsInItsOwnRunFolder) {
    TKitRig rig;
    rig.Write("colour.c", "void main(void) {\n"
                          "    volatile unsigned char* palette = (volatile unsigned char*)0;\n"
                          "    palette[0] = 0xA5; /* green << 4 | blue */\n"
                          "    palette[1] = 0x03; /* red */\n"
                          "}\n");
    ASSERT_EQ(rig.Command({VELK_SDCC, rig.Path("colour.c"), "-o", rig.Path("colour.eeprom")}), 0)
        << rig.Output();
    EXPECT_FALSE(rig.Read("colour.bin").empty());
    EXPECT_NE(rig.Read("colour.labels").find("_main = 0x"), std::string::npos);

    ASSERT_EQ(rig.Command({VELK_NEW_BOARD, rig.Path("board"), rig.Path("colour.eeprom")}), 0)
        << rig.Output();
    ASSERT_EQ(rig.Boot("board", {"--frames", "20", "--screenshot", rig.Path("screen.png")}), 0)
        << rig.Output();
    const TScreen screen = rig.Screenshot("screen.png");
    EXPECT_TRUE(screen.IsSolid(0xFF30A050)) << screen.Describe();
}

// The variables live at 0x8000 (physical 0x08000 as crt0 pages it) and hold their initial
// values; the kit's palette helper and port names reach the hardware.
TEST(KitCompilerTest, TheStartUpCodePreparesTheVariablesAndTheHelpersReachTheHardware) {
    TKitRig rig;
    rig.Write("vars.c", "#include <velk.h>\n"
                        "unsigned char given[4] = {'V', 'E', 'L', 'K'};\n"
                        "__at(0x9000) unsigned char seen[4];\n"
                        "void main(void) {\n"
                        "    unsigned char i;\n"
                        "    for (i = 0; i < 4; ++i) seen[i] = given[i];\n"
                        "    sys_low_page = 0;\n"
                        "    velk_set_palette(0, 0x0F80);\n"
                        "}\n");
    ASSERT_EQ(rig.Command({VELK_SDCC, rig.Path("vars.c"), "-o", rig.Path("vars.eeprom")}), 0)
        << rig.Output();
    ASSERT_EQ(rig.Command({VELK_NEW_BOARD, rig.Path("board"), rig.Path("vars.eeprom")}), 0);
    ASSERT_EQ(rig.Boot("board", {"--frames", "20", "--screenshot", rig.Path("screen.png")}), 0)
        << rig.Output();
    const std::string ram = rig.Read("board/main.ram");
    ASSERT_GE(ram.size(), 0x9004u);
    EXPECT_EQ(ram.substr(0x9000, 4), "VELK");
    EXPECT_TRUE(rig.Screenshot("screen.png").IsSolid(0xFFF08000));
}

// Programs that cannot become an image: velk-sdcc fails with the reason and writes no image.
TEST(KitCompilerTest, AProgramThatCannotBeBuiltStopsWithTheReason) {
    struct TCase {
        const char* what;
        const char* source;
        std::vector<std::string> message; // parts of the output
    };
    const TCase cases[] = {
        {"a compile error, in sdcc's own words",
         "#include <velk.h>\nvoid main(void) { vreg_no_such_register = 1; }\n",
         {"broken.c", "vreg_no_such_register"}},
        {"variables beyond 0xBFFF, where the video window goes",
         "#include <velk.h>\nunsigned char big[0x4000];\nvoid main(void) { big[0] = 1; }\n",
         {"beyond 0xbfff"}},
    };
    for (const TCase& c : cases) {
        TKitRig rig;
        rig.Write("broken.c", c.source);
        EXPECT_NE(rig.Command({VELK_SDCC, rig.Path("broken.c"), "-o", rig.Path("broken.eeprom")}),
                  0)
            << c.what;
        for (const std::string& part : c.message)
            EXPECT_NE(rig.Output().find(part), std::string::npos) << c.what << ": " << rig.Output();
        EXPECT_TRUE(rig.Read("broken.eeprom").empty()) << c.what;
    }
}

} // namespace
