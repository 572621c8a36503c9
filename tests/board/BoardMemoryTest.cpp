// Tests of the board's CPU memory map: what every address reads and where every write lands for
// each setting of the paging registers, the video and sprite windows, the direct video write,
// the register area, the line coprocessor's register writes, and the agreement of the fast
// page table with the full map.
#include "board/FakeHost.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Keeps the constructors of TRomBoardRig, so a test can hand over the first bytes of the boot ROM,
// as in {0xC3, 0x00, 0x01}, and reach the board through its board member.
struct TBoardRig : TRomBoardRig {
    using TRomBoardRig::TRomBoardRig;

    // Paging registers as firmware sets them: memory select, alternate write page, low page and
    // the video window location (the value written to port 0x21).
    void Page(uint8_t m, uint8_t a, uint8_t l, uint8_t v) const {
        // The four ports are written through their base numbers and always in this order; the
        // aliases that differ in the upper bits are exercised by
        // PagingPortsTakeEffectThroughAliases and TPaging::Apply. Every case passes all four
        // values, so no case depends on the register values a board starts with.
        board->OutPort(0x00, m);
        board->OutPort(0x0B, a);
        board->OutPort(0x20, l);
        board->OutPort(0x21, v);
    }
};

// Video and sprite pages used by every case, chosen so that the three video destinations land
// in different places: window base 0x0D * 0x2000 = 0x1A000, direct write bank (0x0D & 0x38) *
// 0x2000 = 0x10000, sprite window base 3 * 0x1000 = 0x3000.
constexpr uint8_t kVideoPage = 0x0D;
// A write to 0x1234 with the sprite window on lands at sprite offset 0x3000 + (0x1234 - 0x1000) =
// 0x3234, which is what SpriteWindowAt1234 expects.
constexpr uint8_t kSpritePage = 0x03;

// The video chip's video and sprite pages, through its page register.
void SelectPages(TVELKBoard& b, uint8_t videoPage, uint8_t spritePage) {
    // Both pages go through the one register at 0x206: the video page with bit 7 clear, then the
    // sprite page with bit 7 set. Page values must stay below bit 7, as RandomPagings keeps them
    // to 0x3F and 0x1F.
    b.video->WriteRegister(0x206, videoPage);
    b.video->WriteRegister(0x206, static_cast<uint8_t>(0x80 | spritePage));
}

// A byte into video RAM through the chip's 64 KB bank window, the video page put back.
void PokeVideo(TVELKBoard& b, uint32_t address, uint8_t value) {
    // The current video page is saved first, so the window base the cases rely on, 0x0D * 0x2000,
    // is back in place after the poke.
    const uint8_t page = b.video->State().videoPage;
    // The page register counts 0x2000-byte steps, so the 64 KB bank number shifted left by 3 is
    // the page whose base is that bank: 0x1A155 gives bank 1, page 0x08, base 0x10000, and the
    // bank write then takes the low 16 bits, 0xA155.
    b.video->WriteRegister(0x206, static_cast<uint8_t>(address >> 16 << 3));
    b.video->WriteVideoBank(static_cast<uint16_t>(address), value);
    b.video->WriteRegister(0x206, page);
}

// Formats at most two unsigned values into a 64-byte buffer, so longer texts are cut short; a
// format with one conversion ignores b, which defaults to 0.
std::string Hex(const char* format, unsigned a, unsigned b = 0) {
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// Everything a CPU write may change.
struct TMemorySnapshot {
    // Copies every memory a CPU write can reach and the three fields of the maths unit, so
    // comparing two snapshots shows each byte a write changed. The video chip's registers are not
    // copied, which is why a write to them shows no change at all.
    explicit TMemorySnapshot(const TVELKBoard& b)
        : ram(b.MainRam(), b.MainRam() + TVELKBoard::kRamSize), video(b.video->State().videoRam),
          sprite(b.video->State().spriteRam), palette(b.video->State().paletteRam),
          tableIndex(b.maths->State().tableIndex), multiplier(b.maths->State().multiplier) {
        // All 256 entries are copied one by one into the fixed array.
        for (int i = 0; i < 256; ++i)
            table[i] = b.maths->State().table[i];
    }
    std::vector<uint8_t> ram, video, sprite, palette;
    std::array<int16_t, 256> table{};
    uint8_t tableIndex;
    int16_t multiplier;
};

// The differences between two snapshots, one text per changed byte or field.
std::vector<std::string> Changes(const TMemorySnapshot& before, const TMemorySnapshot& after) {
    std::vector<std::string> out;
    auto bytes = [&](const char* name, const std::vector<uint8_t>& x,
                     const std::vector<uint8_t>& y) {
        for (size_t i = 0; i < x.size(); ++i)
            if (x[i] != y[i])
                out.push_back(std::string(name) + Hex("[0x%05X]=0x%02X", unsigned(i), y[i]));
    };
    bytes("ram", before.ram, after.ram);
    bytes("video", before.video, after.video);
    bytes("sprite", before.sprite, after.sprite);
    bytes("palette", before.palette, after.palette);
    for (int e = 0; e < 256; ++e)
        if (before.table[e] != after.table[e])
            out.push_back(Hex("table[%d]=0x%04X", unsigned(e), uint16_t(after.table[e])));
    if (before.tableIndex != after.tableIndex)
        out.push_back(Hex("tableIndex=0x%02X", after.tableIndex));
    if (before.multiplier != after.multiplier)
        out.push_back(Hex("multiplier=0x%04X", uint16_t(after.multiplier)));
    return out;
}

// ---- Write destinations -------------------------------------------------------------------

enum class TWrite { Ram, Video, Sprite, Palette, MulLow, MulHigh, Index, Table, Register };

// A destination kind with an offset whose meaning depends on the kind; the kinds without an offset
// leave it 0.
struct TDest {
    TWrite kind;
    uint32_t index = 0; // physical RAM address, video/sprite RAM offset, palette byte, table byte
};

// A nonzero pattern, so a write shows up against memory that held zero; if a destination already
// held 0xA5, Changes would see nothing and the case would fail.
constexpr uint8_t kWritten = 0xA5;

// The change a write of kWritten to the destination makes, starting from zeroed memories.
std::vector<std::string> Expected(TDest d) {
    // Each kind but Register gives exactly one text, so a write that also touched a second place
    // fails against it.
    switch (d.kind) {
    case TWrite::Ram: return {Hex("ram[0x%05X]=0x%02X", d.index, kWritten)};
    case TWrite::Video: return {Hex("video[0x%05X]=0x%02X", d.index, kWritten)};
    case TWrite::Sprite: return {Hex("sprite[0x%05X]=0x%02X", d.index, kWritten)};
    case TWrite::Palette: return {Hex("palette[0x%05X]=0x%02X", d.index, kWritten)};
    case TWrite::MulLow: return {Hex("multiplier=0x%04X", kWritten)};
    // The high byte alone gives 0xA500 only because the multiplier's low byte starts at zero.
    case TWrite::MulHigh: return {Hex("multiplier=0x%04X", kWritten << 8)};
    case TWrite::Index: return {Hex("tableIndex=0x%02X", kWritten)};
    case TWrite::Table:
        // Table bytes pair into 16-bit entries low byte first: byte 0x1FF is the high byte of
        // entry 255, giving table[255]=0xA500, and byte 0x100 the low byte of entry 128, giving
        // table[128]=0x00A5.
        return {Hex("table[%d]=0x%04X", d.index / 2, (d.index & 1) ? kWritten << 8 : kWritten)};
    case TWrite::Register: return {}; // the video chip's registers: no memory changes
    }
    // Reached only for a value outside the enumeration, and then no change is expected.
    return {};
}

// One CPU write: the four paging values handed to Page, the CPU address written and where the byte
// must land.
struct TWriteCase {
    const char* name;
    uint8_t m, a, l, v; // ports 0x00, 0x0B, 0x20, 0x21
    uint16_t address;
    TDest dest;
};

// Shorthands that keep the case table to one line per case.
constexpr TDest Ram(uint32_t p) {
    return {TWrite::Ram, p};
}
constexpr TDest Video(uint32_t o) {
    return {TWrite::Video, o};
}
constexpr TDest Sprite(uint32_t o) {
    return {TWrite::Sprite, o};
}
constexpr TDest Palette(uint32_t o) {
    return {TWrite::Palette, o};
}
constexpr TDest Table(uint32_t o) {
    return {TWrite::Table, o};
}
// Destinations with a single place, so their offset stays 0.
constexpr TDest kMulLow{TWrite::MulLow};
constexpr TDest kMulHigh{TWrite::MulHigh};
constexpr TDest kIndex{TWrite::Index};
constexpr TDest kRegister{TWrite::Register};

// Low page 3 throughout unless the case says otherwise, so low RAM of a is 0x18000 + a.
const TWriteCase kWriteCases[] = {
    // 0x0000-0x01FF
    {"PaletteAt0000AfterReset", 0x00, 0x00, 3, 1, 0x0000, Palette(0x000)},
    {"PaletteAt01FF", 0x00, 0x00, 3, 1, 0x01FF, Palette(0x1FF)},
    {"AltBit6RamAt0000", 0x00, 0x40, 3, 1, 0x0000, Ram(0x18000)},
    {"AltBit6RamAt01FF", 0x00, 0x40, 3, 1, 0x01FF, Ram(0x181FF)},
    {"AltBit4AloneStillPalette", 0x00, 0x10, 3, 1, 0x0100, Palette(0x100)},
    {"AltBits4And6Palette", 0x00, 0x50, 3, 1, 0x0100, Palette(0x100)},
    {"AltBit7LeavesPalette", 0x00, 0x80, 3, 1, 0x0000, Palette(0x000)},
    {"DirectVideoAt0100", 0x20, 0x00, 3, 1, 0x0100, Video(0x10100)},
    {"DirectVideoBeforeAltRam", 0x20, 0x40, 3, 1, 0x0000, Video(0x10000)},
    {"DirectVideoWithWindowBitPalette", 0x60, 0x00, 3, 1, 0x0100, Palette(0x100)},
    // 0x0200-0x07FF register area
    {"DirectVideoAt0208", 0x20, 0x00, 3, 1, 0x0208, Video(0x10208)},
    {"DirectVideoAt07FF", 0x20, 0x80, 3, 1, 0x07FF, Video(0x107FF)},
    {"AltBit7RamAt0200", 0x00, 0x80, 3, 1, 0x0200, Ram(0x18200)},
    {"AltBit7RamAt0208", 0x00, 0x80, 3, 1, 0x0208, Ram(0x18208)},
    {"AltBit7RamAt0700", 0x00, 0x80, 3, 1, 0x0700, Ram(0x18700)},
    {"AltBit7RamAt07FF", 0x00, 0x80, 3, 1, 0x07FF, Ram(0x187FF)},
    {"MultiplierLow0208", 0x00, 0x00, 3, 1, 0x0208, kMulLow},
    {"MultiplierLowWithWindowBit", 0x40, 0x7F, 3, 1, 0x0208, kMulLow},
    {"MultiplierHigh0209", 0x00, 0x00, 3, 1, 0x0209, kMulHigh},
    {"SelectIndex020A", 0x00, 0x00, 3, 1, 0x020A, kIndex},
    {"VideoRegister0200", 0x00, 0x00, 3, 1, 0x0200, kRegister},
    {"VideoRegister0280", 0x00, 0x00, 3, 1, 0x0280, kRegister},
    {"VideoRegister0308NotMaths", 0x00, 0x00, 3, 1, 0x0308, kRegister},
    {"VideoRegister03FF", 0x00, 0x00, 3, 1, 0x03FF, kRegister},
    {"SpriteRegister0400", 0x00, 0x00, 3, 1, 0x0400, kRegister},
    {"SpriteRegister05FF", 0x00, 0x00, 3, 1, 0x05FF, kRegister},
    {"MathsTable0600", 0x00, 0x00, 3, 1, 0x0600, Table(0x000)},
    {"MathsTable0601", 0x00, 0x00, 3, 1, 0x0601, Table(0x001)},
    {"MathsTableAtStatusAddress0700", 0x00, 0x00, 3, 1, 0x0700, Table(0x100)},
    {"MathsTable07FF", 0x00, 0x00, 3, 1, 0x07FF, Table(0x1FF)},
    // 0x0800-0x0FFF
    {"RamAt0800", 0x00, 0x00, 3, 1, 0x0800, Ram(0x18800)},
    {"RamAt0FFF", 0x00, 0x00, 3, 1, 0x0FFF, Ram(0x18FFF)},
    {"RamAt0800WithAltBit7", 0x00, 0x80, 3, 1, 0x0800, Ram(0x18800)},
    {"RamAt0C00WithSpriteWindow", 0x80, 0x00, 3, 1, 0x0C00, Ram(0x18C00)},
    {"DirectVideoAt0800", 0x20, 0x00, 3, 1, 0x0800, Video(0x10800)},
    // 0x1000-0x1FFF
    {"SpriteWindowAt1000", 0x80, 0x00, 3, 1, 0x1000, Sprite(0x3000)},
    {"SpriteWindowAt1234", 0x80, 0x00, 3, 1, 0x1234, Sprite(0x3234)},
    {"SpriteWindowWithWindowBit", 0xC0, 0x00, 3, 1, 0x1FFF, Sprite(0x3FFF)},
    {"DirectVideoBeatsSpriteWindow", 0xA0, 0x00, 3, 1, 0x1234, Video(0x11234)},
    {"DirectVideoAt1000", 0x20, 0x00, 3, 1, 0x1000, Video(0x11000)},
    {"RamAt1000", 0x00, 0x00, 3, 1, 0x1000, Ram(0x19000)},
    {"RamAt1FFFWithWindowBit", 0x40, 0x00, 3, 1, 0x1FFF, Ram(0x19FFF)},
    // 0x2000-0x7FFF
    {"DirectVideoAt4000", 0x20, 0x00, 3, 2, 0x4000, Video(0x14000)},
    {"DirectVideoBeatsWindowAt4000", 0x60, 0x00, 3, 2, 0x4000, Video(0x14000)},
    {"WindowAt4000", 0x40, 0x00, 3, 2, 0x5FFF, Video(0x1BFFF)},
    {"OutsideWindowAt6000", 0x40, 0x00, 3, 2, 0x6000, Ram(0x1E000)},
    {"NoWindowWithoutBit6", 0x00, 0x00, 3, 1, 0x2000, Ram(0x1A000)},
    {"LowRamAt7FFF", 0x00, 0x00, 3, 1, 0x7FFF, Ram(0x1FFFF)},
    {"LowPage0", 0x00, 0x00, 0, 1, 0x4321, Ram(0x04321)},
    {"LowPage15", 0x00, 0x00, 15, 1, 0x7FFF, Ram(0x7FFFF)},
    {"LowPageTakesBits0To3", 0x00, 0x00, 0xF5, 1, 0x3000, Ram(0x2B000)},
    // 0x8000-0xFFFF
    {"DirectVideoAtC000", 0x20, 0x00, 3, 1, 0xC000, Video(0x1C000)},
    {"DirectVideoAtFFFFWithBank", 0x35, 0x07, 3, 1, 0xFFFF, Video(0x1FFFF)},
    {"WindowAtE000", 0x40, 0x00, 3, 7, 0xE123, Video(0x1A123)},
    {"WindowBeatsAltBank", 0x52, 0x03, 3, 4, 0x8001, Video(0x1A001)},
    {"AltBank1IsPhysical08000", 0x15, 0x01, 3, 1, 0x9000, Ram(0x09000)},
    {"AltBank0IsPhysical08000", 0x15, 0x00, 3, 1, 0x9000, Ram(0x09000)},
    {"AltBank7", 0x13, 0x07, 3, 1, 0x9000, Ram(0x39000)},
    {"AltBank0WithBit5IsPhysical00000", 0x10, 0x20, 3, 1, 0x8000, Ram(0x00000)},
    {"AltBank1WithBit5", 0x10, 0x21, 3, 1, 0x8000, Ram(0x08000)},
    {"AltBank15", 0x10, 0x0F, 3, 1, 0xFFFF, Ram(0x7FFFF)},
    {"OwnBank0IgnoresAltBit5", 0x00, 0x20, 3, 1, 0x8000, Ram(0x08000)},
    {"OwnBank1", 0x01, 0x00, 3, 1, 0xABCD, Ram(0x0ABCD)},
    {"OwnBank5", 0x05, 0x00, 3, 1, 0x8000, Ram(0x28000)},
    {"OwnBank15", 0x0F, 0x00, 3, 1, 0xFFFF, Ram(0x7FFFF)},
    {"AltBankIgnoredWithoutBit4", 0x05, 0x07, 3, 1, 0x8000, Ram(0x28000)},
};

class BoardMemoryWrite : public ::testing::TestWithParam<TWriteCase> {};

// Pages are selected and paging set before the snapshot is taken, so the set-up's register writes
// never count as changes and only the write of kWritten does. LowPageTakesBits0To3 writes 0xF5 to
// port 0x20, of which only 5 counts, so 0x3000 lands at 5 * 0x8000 + 0x3000 = 0x2B000; AltBank7,
// with select 0x13 and alternate page 7, sends 0x9000 to 7 * 0x8000 + 0x1000 = 0x39000.
TEST_P(BoardMemoryWrite, LandsInItsDestination) {
    const TWriteCase& c = GetParam();
    TBoardRig rig;
    TVELKBoard& b = *rig.board;
    SelectPages(b, kVideoPage, kSpritePage);
    rig.Page(c.m, c.a, c.l, c.v);
    TMemorySnapshot before(b);
    b.WriteMem(c.address, kWritten);
    EXPECT_EQ(Changes(before, TMemorySnapshot(b)), Expected(c.dest));
}

// Each parameter name must be unique and made of letters, digits and underscores, so a new case
// needs such a name.
INSTANTIATE_TEST_SUITE_P(BoardMap, BoardMemoryWrite, ::testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Read sources -------------------------------------------------------------------------

enum class TRead { Rom, Ram, Window, Status, ResultLow, ResultHigh };

// The status and result kinds ignore index and keep it 0.
struct TReadCase {
    const char* name;
    uint8_t m, a, l, v;
    uint16_t address;
    TRead kind;
    uint32_t index = 0; // ROM byte, physical RAM address or video RAM offset
};

// Low page 3 throughout unless the case says otherwise, so low RAM of a is 0x18000 + a.
const TReadCase kReadCases[] = {
    // 0x0000-0x01FF
    {"RomAt0000", 0x00, 0x00, 3, 1, 0x0000, TRead::Rom, 0x000},
    {"RomAt01FF", 0x00, 0x00, 3, 1, 0x01FF, TRead::Rom, 0x1FF},
    {"RomWithOtherAltBits", 0x00, 0xAF, 3, 1, 0x0100, TRead::Rom, 0x100},
    {"RomWithDirectVideoWrite", 0x20, 0x00, 3, 1, 0x0100, TRead::Rom, 0x100},
    {"AltBit6Ram", 0x00, 0x40, 3, 1, 0x0000, TRead::Ram, 0x18000},
    {"AltBit4AloneRam", 0x00, 0x10, 3, 1, 0x01FF, TRead::Ram, 0x181FF},
    {"AltBits4And6Ram", 0x00, 0x50, 3, 1, 0x0080, TRead::Ram, 0x18080},
    // 0x0200-0x0FFF
    {"StatusAt0700", 0x00, 0x00, 3, 1, 0x0700, TRead::Status},
    {"StatusAt0700OtherAltBits", 0x00, 0x7F, 3, 1, 0x0700, TRead::Status},
    {"ResultLowAt0704", 0x00, 0x00, 3, 1, 0x0704, TRead::ResultLow},
    {"ResultHighAt0705", 0x00, 0x00, 3, 1, 0x0705, TRead::ResultHigh},
    {"AltBit7RamAt0700", 0x00, 0x80, 3, 1, 0x0700, TRead::Ram, 0x18700},
    {"AltBit7RamAt0704", 0x00, 0x80, 3, 1, 0x0704, TRead::Ram, 0x18704},
    {"AltBit7RamAt0705", 0x00, 0x80, 3, 1, 0x0705, TRead::Ram, 0x18705},
    {"RamAt0701", 0x00, 0x00, 3, 1, 0x0701, TRead::Ram, 0x18701},
    {"RamAt0701WithAltBit7", 0x00, 0x80, 3, 1, 0x0701, TRead::Ram, 0x18701},
    {"RamAt0703", 0x00, 0x00, 3, 1, 0x0703, TRead::Ram, 0x18703},
    {"RamAt0706", 0x00, 0x00, 3, 1, 0x0706, TRead::Ram, 0x18706},
    {"RamUnderMultiplier0208", 0x00, 0x00, 3, 1, 0x0208, TRead::Ram, 0x18208},
    {"RamAt0200", 0x00, 0x00, 3, 1, 0x0200, TRead::Ram, 0x18200},
    {"RamAt0600", 0x00, 0x00, 3, 1, 0x0600, TRead::Ram, 0x18600},
    {"RamAt0FFF", 0x00, 0x00, 3, 1, 0x0FFF, TRead::Ram, 0x18FFF},
    {"RamAt0800DirectVideo", 0x20, 0x00, 3, 1, 0x0800, TRead::Ram, 0x18800},
    // 0x1000-0x1FFF
    {"RamAt1234WithSpriteWindow", 0x80, 0x00, 3, 1, 0x1234, TRead::Ram, 0x19234},
    {"RamAt1000WithDirectVideo", 0x20, 0x00, 3, 1, 0x1000, TRead::Ram, 0x19000},
    {"RamAt1FFFWithWindowBit", 0x40, 0x00, 3, 1, 0x1FFF, TRead::Ram, 0x19FFF},
    // 0x2000-0x7FFF
    {"WindowAt2000", 0x40, 0x00, 3, 1, 0x2000, TRead::Window, 0x1A000},
    {"WindowAt2000FromPortValue0", 0x40, 0x00, 3, 0, 0x3FFF, TRead::Window, 0x1BFFF},
    {"WindowAt6000", 0x40, 0x00, 3, 3, 0x6ABC, TRead::Window, 0x1AABC},
    {"NoWindowWithoutBit6", 0x00, 0x00, 3, 1, 0x2000, TRead::Ram, 0x1A000},
    {"DirectVideoReadsRam", 0x20, 0x00, 3, 2, 0x4000, TRead::Ram, 0x1C000},
    {"OutsideWindow", 0x40, 0x00, 3, 2, 0x2000, TRead::Ram, 0x1A000},
    {"LowPage0", 0x00, 0x00, 0, 1, 0x4321, TRead::Ram, 0x04321},
    {"LowPage15", 0x00, 0x00, 15, 1, 0x7FFF, TRead::Ram, 0x7FFFF},
    {"LowPageTakesBits0To3", 0x00, 0x00, 0xF5, 1, 0x3000, TRead::Ram, 0x2B000},
    // 0x8000-0xFFFF
    {"WindowAt8000", 0x45, 0x20, 3, 4, 0x8000, TRead::Window, 0x1A000},
    {"WindowAtFFFF", 0x40, 0x00, 3, 7, 0xFFFF, TRead::Window, 0x1BFFF},
    {"Bank0IsPhysical08000", 0x00, 0x00, 3, 1, 0x8000, TRead::Ram, 0x08000},
    {"Bank1IsPhysical08000", 0x01, 0x00, 3, 1, 0xFFFF, TRead::Ram, 0x0FFFF},
    {"Bit4DoesNotAffectReads", 0x11, 0x07, 3, 1, 0x8000, TRead::Ram, 0x08000},
    {"Bank0WithAltBit5IsPhysical00000", 0x00, 0x20, 3, 1, 0x8000, TRead::Ram, 0x00000},
    {"Bank1WithAltBit5", 0x01, 0x20, 3, 1, 0x8123, TRead::Ram, 0x08123},
    {"Bank5", 0x05, 0x00, 3, 1, 0x8000, TRead::Ram, 0x28000},
    {"Bank3WithAltBank7", 0x13, 0x07, 3, 1, 0x9000, TRead::Ram, 0x19000},
    {"Bank15", 0x0F, 0x00, 3, 1, 0xFFFF, TRead::Ram, 0x7FFFF},
    {"DirectVideoReadsBank", 0x25, 0x00, 3, 1, 0xC000, TRead::Ram, 0x2C000},
};

class BoardMemoryRead : public ::testing::TestWithParam<TReadCase> {};

TEST_P(BoardMemoryRead, ComesFromItsSource) {
    const TReadCase& c = GetParam();
    TBoardRig rig;
    TVELKBoard& b = *rig.board;
    // Sprite page 0 is enough here, as no read comes from the sprite window.
    SelectPages(b, kVideoPage, 0);
    rig.Page(c.m, c.a, c.l, c.v);
    // The RAM byte that low RAM would give at this address.
    uint8_t& under = b.MainRam()[(c.l & 0x0F) * 0x8000u + (c.address & 0x7FFF)];
    // Set to place a value where the read must come from; the status and result kinds check once
    // and return instead.
    std::function<void(uint8_t)> putSource;
    switch (c.kind) {
    case TRead::Rom:
        putSource = [&](uint8_t value) {
            // The ROM byte is changed through EditState on the board's state.
            EditState(b, [&](TBoardState& s) { s.rom[c.index] = value; });
        };
        break;
    case TRead::Ram: putSource = [&](uint8_t value) { b.MainRam()[c.index] = value; }; break;
    case TRead::Window: putSource = [&](uint8_t value) { PokeVideo(b, c.index, value); }; break;
    case TRead::Status: {
        // The byte under the address gets the complement of the status, so a read that fell
        // through to RAM could never match it.
        uint8_t status = b.video->ReadStatus();
        under = status ^ 0xFF;
        EXPECT_EQ(b.ReadMem(c.address), status);
        return;
    }
    case TRead::ResultLow:
    case TRead::ResultHigh:
        // Entry 0x4000 stands for 1.0: the result is the multiplier.
        b.maths->WriteTable(14, 0x00);
        b.maths->WriteTable(15, 0x40);
        b.maths->SelectIndex(7);
        b.maths->WriteMultiplierLow(0x34);
        b.maths->WriteMultiplierHigh(0x12);
        under = 0xEE;
        EXPECT_EQ(b.ReadMem(c.address), c.kind == TRead::ResultLow ? 0x34 : 0x12);
        return;
    }
    // The read follows its source whatever the source holds.
    for (uint8_t value : {0x3C, 0xC3, 0x00, 0xFF}) {
        putSource(value);
        EXPECT_EQ(b.ReadMem(c.address), value) << "source holding " << int(value);
    }
}

// Named by the case names, under the same naming rule as the write cases.
INSTANTIATE_TEST_SUITE_P(BoardMap, BoardMemoryRead, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Video window at each location --------------------------------------------------------

struct TWindowCase {
    uint8_t portValue;
    uint16_t location;
};

// Only the low three bits of the port value count, and 0 gives the same 0x2000 as 1: 0x08 has low
// bits 0 and gives 0x2000, 0xFB has low bits 3 and gives 0x6000; otherwise the window starts at
// value * 0x2000.
const TWindowCase kWindowCases[] = {
    {0x00, 0x2000}, {0x01, 0x2000}, {0x02, 0x4000}, {0x03, 0x6000}, {0x04, 0x8000},
    {0x05, 0xA000}, {0x06, 0xC000}, {0x07, 0xE000}, {0x08, 0x2000}, {0xFB, 0x6000},
};

class BoardVideoWindow : public ::testing::TestWithParam<TWindowCase> {};

TEST_P(BoardVideoWindow, CoversOnlyItsLocation) {
    const TWindowCase& c = GetParam();
    TBoardRig rig;
    TVELKBoard& b = *rig.board;
    SelectPages(b, kVideoPage, 0);
    // Memory select 0x40 turns the window on with bank 0 in the upper half, alternate page 0 and
    // low page 3, so RAM outside the window is where physical puts it.
    rig.Page(0x40, 0x00, 3, c.portValue);
    EXPECT_EQ(b.State().sys_vram_location, c.location);
    // Seven 8 KB blocks from 0x2000 to 0xE000 are tried; only the one at the location may show
    // video RAM, for reads and for writes.
    for (uint32_t base = 0x2000; base <= 0xE000; base += 0x2000) {
        SCOPED_TRACE(Hex("block 0x%04X", base));
        bool hit = base == c.location;
        // Bank 0 shows physical 0x08000-0x0FFFF at 0x8000, so RAM there is at the address.
        auto physical = [](uint32_t a) { return a < 0x8000 ? 0x18000 + a : a; };

        // Offset 0x155 in the block reads video byte 0x1A155 through the window, whose base is
        // 0x0D * 0x2000; 0x5A there and 0xA5 in RAM tell the two sources apart.
        uint16_t readAt = static_cast<uint16_t>(base + 0x0155);
        PokeVideo(b, 0x1A155, 0x5A);
        b.MainRam()[physical(readAt)] = 0xA5;
        EXPECT_EQ(b.ReadMem(readAt), hit ? 0x5A : 0xA5);

        // The write uses offset 0x1ABC, not the read's 0x155, so the bytes placed for the read
        // never meet it; a miss at block 0x8000, for instance, lands in RAM at 0x09ABC.
        uint16_t writeAt = static_cast<uint16_t>(base + 0x1ABC);
        TMemorySnapshot before(b);
        b.WriteMem(writeAt, kWritten);
        EXPECT_EQ(Changes(before, TMemorySnapshot(b)),
                  Expected(hit ? Video(0x1A000 + 0x1ABC) : Ram(physical(writeAt))));
    }
}

// Names such as Port21ValueFB, two upper-case digits each, unique because every port value appears
// once.
INSTANTIATE_TEST_SUITE_P(BoardMap, BoardVideoWindow, ::testing::ValuesIn(kWindowCases),
                         [](const auto& info) {
                             return Hex("Port21Value%02X", info.param.portValue);
                         });

// ---- Edge cases over several accesses ----------------------------------------------------

TEST(BoardMemory, AfterResetReadsBootRomAndWritesPalette) {
    // Only the first three ROM bytes are given; a write at 0x0000 after reset goes to the palette
    // and leaves both the read and the ROM byte as they were.
    TBoardRig rig({0xC3, 0x00, 0x01});
    TVELKBoard& b = *rig.board;
    EXPECT_EQ(b.ReadMem(0x0000), 0xC3);
    EXPECT_EQ(b.ReadMem(0x0002), 0x01);
    b.WriteMem(0x0000, 0x55);
    EXPECT_EQ(b.video->State().paletteRam[0], 0x55);
    EXPECT_EQ(b.ReadMem(0x0000), 0xC3);
    EXPECT_EQ(b.State().rom[0], 0xC3);
}

// After reset the low half reads low page 0 and the upper half physical 0x08000 to 0x0FFFF, so
// every address from 0x0800 up reads its own physical byte; 0x0800 is the first address above the
// ROM and the register area.
TEST(BoardMemory, AfterResetUpperHalfIsPhysical08000) {
    TBoardRig rig;
    TVELKBoard& b = *rig.board;
    b.MainRam()[0x00800] = 0x11;
    b.MainRam()[0x07FFF] = 0x22;
    b.MainRam()[0x08000] = 0x33;
    b.MainRam()[0x0FFFF] = 0x44;
    EXPECT_EQ(b.ReadMem(0x0800), 0x11);
    EXPECT_EQ(b.ReadMem(0x7FFF), 0x22);
    EXPECT_EQ(b.ReadMem(0x8000), 0x33);
    EXPECT_EQ(b.ReadMem(0xFFFF), 0x44);
}

// Alternate bit 6 takes 0x0000 off ROM and palette and maps it, for reads and writes alike, to low
// page 3: 3 * 0x8000 = 0x18000.
TEST(BoardMemory, AltBit6AndLowPage3ReadAndWritePhysical18000) {
    TBoardRig rig;
    TVELKBoard& b = *rig.board;
    rig.Page(0x00, 0x40, 3, 1);
    b.WriteMem(0x0000, 0x77);
    EXPECT_EQ(b.MainRam()[0x18000], 0x77);
    EXPECT_EQ(b.ReadMem(0x0000), 0x77);
}

// With alternate bit 4 alone, reads go to RAM at low page 0 while writes still go to the palette,
// so the three checks see three different places.
TEST(BoardMemory, AltBit4AloneReadsRamButWritesPalette) {
    TBoardRig rig({0x12});
    TVELKBoard& b = *rig.board;
    rig.Page(0x00, 0x10, 0, 1);
    b.MainRam()[0x00000] = 0x34;
    b.WriteMem(0x0000, 0x56);
    EXPECT_EQ(b.ReadMem(0x0000), 0x34);
    EXPECT_EQ(b.video->State().paletteRam[0], 0x56);
    EXPECT_EQ(b.State().rom[0], 0x12);
}

// 0x0208 is a multiplier register for writes only: the write sets the multiplier's low byte, and
// the RAM byte, still read back, stays 0x99.
TEST(BoardMemory, WriteAt0208ReachesMathsAndLeavesRam) {
    TBoardRig rig;
    TVELKBoard& b = *rig.board;
    b.MainRam()[0x00208] = 0x99;
    b.WriteMem(0x0208, 0x42);
    EXPECT_EQ(b.maths->State().multiplier, 0x0042);
    EXPECT_EQ(b.MainRam()[0x00208], 0x99);
    EXPECT_EQ(b.ReadMem(0x0208), 0x99);
}

// Alternate bit 5 moves only the read side of bank 0 to physical 0x00000; the write goes to
// 0x08000 and later reads still see 0x10.
TEST(BoardMemory, Bank0ReadsPhysical00000ButWritesPhysical08000) {
    TBoardRig rig;
    TVELKBoard& b = *rig.board;
    rig.Page(0x00, 0x20, 0, 1);
    b.MainRam()[0x00000] = 0x10;
    b.MainRam()[0x08000] = 0x80;
    EXPECT_EQ(b.ReadMem(0x8000), 0x10);
    b.WriteMem(0x8000, 0x66);
    EXPECT_EQ(b.MainRam()[0x08000], 0x66);
    EXPECT_EQ(b.MainRam()[0x00000], 0x10);
    EXPECT_EQ(b.ReadMem(0x8000), 0x10);
}

// Select 0x13 reads bank 3, 3 * 0x8000 + 0x1000 = 0x19000, and its bit 4 sends writes to alternate
// page 7, 7 * 0x8000 + 0x1000 = 0x39000.
TEST(BoardMemory, AltWritePageSplitsReadsAndWrites) {
    TBoardRig rig;
    TVELKBoard& b = *rig.board;
    rig.Page(0x13, 0x07, 0, 1);
    b.MainRam()[0x19000] = 0x19;
    b.MainRam()[0x39000] = 0x39;
    EXPECT_EQ(b.ReadMem(0x9000), 0x19);
    b.WriteMem(0x9000, 0xEE);
    EXPECT_EQ(b.MainRam()[0x39000], 0xEE);
    EXPECT_EQ(b.MainRam()[0x19000], 0x19);
    EXPECT_EQ(b.ReadMem(0x9000), 0x19);
}

// No sprite page is selected here, so the write to 0x1234 lands at sprite offset 0x234, while the
// read still gives RAM at low page 0.
TEST(BoardMemory, SpriteWindowIsForWritesOnly) {
    TBoardRig rig;
    TVELKBoard& b = *rig.board;
    rig.Page(0x80, 0x00, 0, 1);
    b.MainRam()[0x01234] = 0x4D;
    b.WriteMem(0x1234, 0x21);
    EXPECT_EQ(b.video->State().spriteRam[0x234], 0x21);
    EXPECT_EQ(b.MainRam()[0x01234], 0x4D);
    EXPECT_EQ(b.ReadMem(0x1234), 0x4D);
}

// A change of the paging registers takes effect on the very next access, through every alias of
// the paging ports.
TEST(BoardMemory, PagingPortsTakeEffectThroughAliases) {
    TBoardRig rig;
    TVELKBoard& b = *rig.board;
    b.MainRam()[0x08000] = 0x01;
    b.MainRam()[0x28000] = 0x05;
    b.MainRam()[0x38000] = 0x07;
    EXPECT_EQ(b.ReadMem(0x8000), 0x01);
    // Only the low six bits of a port number select the port: 0x1040 and 0xFFC0 both end in 0x00,
    // 0x12A0 in 0x20, 0x344B in 0x0B and 0x7761 in 0x21.
    b.OutPort(0x1040, 0x05); // port 0x00
    EXPECT_EQ(b.State().sys_mem_select, 0x05);
    EXPECT_EQ(b.ReadMem(0x8000), 0x05);
    b.OutPort(0xFFC0, 0x07); // port 0x00
    EXPECT_EQ(b.ReadMem(0x8000), 0x07);
    b.MainRam()[0x30000] = 0x66;
    // Low page 6 puts 0x0000 to 0x7FFF at 0x30000; the byte for 0x1000, 0x31000, is filled only
    // after the port write, and 0x30000 is read back at 0x0000 once alternate bit 6 takes it off
    // ROM.
    b.OutPort(0x12A0, 0x06); // port 0x20
    b.MainRam()[0x31000] = 0x61;
    EXPECT_EQ(b.ReadMem(0x1000), 0x61);
    b.OutPort(0x344B, 0x40); // port 0x0B
    EXPECT_EQ(b.ReadMem(0x0000), 0x66);
    // Select 0x40 also puts bank 0 back; with the window at 0x6000 from port 0x21 value 3 and no
    // video page selected, 0x6000 shows video RAM from offset 0, where PokeVideo put 0xAB.
    b.OutPort(0x0000, 0x40); // window on
    b.OutPort(0x7761, 0x03); // port 0x21
    PokeVideo(b, 0x0000, 0xAB);
    EXPECT_EQ(b.ReadMem(0x6000), 0xAB);
}

// ---- Line coprocessor register writes ------------------------------------------------------

struct TRegisterCase {
    // Register numbers run 0x000 to 0x7FF with the destinations the CPU addresses 0x0000 to 0x07FF
    // have under reset paging, 0x700 going to the table though a CPU read there gives the status.
    const char* name;
    uint16_t reg;
    TDest dest;
};

const TRegisterCase kRegisterCases[] = {
    {"Palette000", 0x000, Palette(0x000)},   {"Palette100", 0x100, Palette(0x100)},
    {"Palette1FF", 0x1FF, Palette(0x1FF)},   {"VideoRegister200", 0x200, kRegister},
    {"MultiplierLow208", 0x208, kMulLow},    {"MultiplierHigh209", 0x209, kMulHigh},
    {"SelectIndex20A", 0x20A, kIndex},       {"VideoRegister308", 0x308, kRegister},
    {"VideoRegister3FF", 0x3FF, kRegister},  {"SpriteRegister400", 0x400, kRegister},
    {"SpriteRegister5FF", 0x5FF, kRegister}, {"Table600", 0x600, Table(0x000)},
    {"Table700", 0x700, Table(0x100)},       {"Table7FF", 0x7FF, Table(0x1FF)},
};

class BoardRegisterWrite : public ::testing::TestWithParam<TRegisterCase> {};

TEST_P(BoardRegisterWrite, IgnoresPaging) {
    const TRegisterCase& c = GetParam();
    // The six pagings cover reset values, alternate bits 6 and 7, the direct video write, the
    // window with alternate bits, and every bit set with low page 15; the destination must be the
    // same under each.
    struct {
        uint8_t m, a, l;
    } const pagings[] = {
        {0x00, 0x00, 0}, {0x00, 0x40, 3}, {0x00, 0x80, 3},
        {0x20, 0x00, 3}, {0x60, 0x50, 3}, {0xF5, 0xFF, 15},
    };
    for (const auto& p : pagings) {
        SCOPED_TRACE(Hex("M=0x%02X A=0x%02X", p.m, p.a));
        // A fresh rig per paging, so each write starts from zeroed memories and Expected holds.
        TBoardRig rig;
        TVELKBoard& b = *rig.board;
        SelectPages(b, kVideoPage, kSpritePage);
        rig.Page(p.m, p.a, p.l, 1);
        TMemorySnapshot before(b);
        b.HardwareRegisterWrite(c.reg, kWritten);
        EXPECT_EQ(Changes(before, TMemorySnapshot(b)), Expected(c.dest));
    }
}

INSTANTIATE_TEST_SUITE_P(BoardMap, BoardRegisterWrite, ::testing::ValuesIn(kRegisterCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The page table against the full map ---------------------------------------------------

void FillPattern(TVELKBoard& b, uint32_t seed) {
    // One generator fills RAM, ROM and video RAM in a fixed order, so two boards filled from the
    // same seed hold the same bytes; video RAM goes through a copy of the chip state that is then
    // restored.
    std::mt19937 random(seed);
    for (uint32_t i = 0; i < TVELKBoard::kRamSize; ++i)
        b.MainRam()[i] = uint8_t(random());
    EditState(b, [&](TBoardState& s) {
        for (auto& x : s.rom)
            x = uint8_t(random());
    });
    TVideoState video = b.video->State();
    for (auto& x : video.videoRam)
        x = uint8_t(random());
    b.video->RestoreState(video);
}

// The paging registers written through random aliases of their ports.
struct TPaging {
    uint8_t m, a, l, v, videoPage, spritePage;
    void Apply(TVELKBoard& b, std::mt19937& random) const {
        // random() & 0xFFC0 keeps the upper ten bits random while the low six give the port, so
        // each write picks another alias of the same port; two boards get the same aliases only
        // from generators with the same seed.
        auto alias = [&](uint16_t port) { return uint16_t((random() & 0xFFC0) | port); };
        b.OutPort(alias(0x00), m);
        b.OutPort(alias(0x0B), a);
        b.OutPort(alias(0x20), l);
        b.OutPort(alias(0x21), v);
        SelectPages(b, videoPage, spritePage);
    }
};

// Returns count random pagings followed by 256 more, one per memory select value, so
// RandomPagings(3, 64) gives 320; video pages stay within 0x3F and sprite pages within 0x1F.
std::vector<TPaging> RandomPagings(uint32_t seed, int count) {
    std::mt19937 random(seed);
    std::vector<TPaging> out;
    for (int i = 0; i < count; ++i)
        out.push_back({uint8_t(random()), uint8_t(random()), uint8_t(random()), uint8_t(random()),
                       uint8_t(random() & 0x3F), uint8_t(random() & 0x1F)});
    // Every memory select value at least once, with bits of the other registers.
    for (int m = 0; m < 256; ++m)
        out.push_back({uint8_t(m), uint8_t(random()), uint8_t(random()), uint8_t(random()),
                       uint8_t(random() & 0x3F), uint8_t(random() & 0x1F)});
    return out;
}

TEST(BoardPageTable, ReadsAgreeWithTheFullMap) {
    TBoardRig rig;
    TVELKBoard& b = *rig.board;
    FillPattern(b, 1);
    std::mt19937 random(2);
    for (const TPaging& p : RandomPagings(3, 64)) {
        p.Apply(b, random);
        // At most three failures are reported per paging, and the test ends after the first paging
        // with any, so one fault does not flood the output.
        int mismatches = 0;
        for (uint32_t a = 0; a < 0x10000; ++a) {
            // The addresses holding the status and result reads are left out of the comparison.
            if (a >= 0x0700 && a <= 0x0705) continue;
            uint16_t address = uint16_t(a);
            if (b.ReadMem(address) != b.ReadMapped(address) && ++mismatches <= 3)
                ADD_FAILURE() << Hex("M=0x%02X A=0x%02X", p.m, p.a)
                              << Hex(" L=0x%02X V=0x%02X", p.l, p.v)
                              << Hex(": ReadMem(0x%04X) differs from the map", a);
        }
        if (mismatches) return;
    }
}

TEST(BoardPageTable, WritesLandWhereTheFullMapPutsThem) {
    // Two boards filled from the same seed and given the same aliases, both generators seeded with
    // 5, take the same writes, one through WriteMem and one through WriteMapped; any byte where
    // they then differ is a place where the two paths disagree.
    TBoardRig fastRig, mapRig;
    TVELKBoard& fast = *fastRig.board;
    TVELKBoard& mapped = *mapRig.board;
    FillPattern(fast, 4);
    FillPattern(mapped, 4);
    std::mt19937 aliasFast(5), aliasMapped(5), values(6);
    for (const TPaging& p : RandomPagings(7, 64)) {
        SCOPED_TRACE(Hex("M=0x%02X A=0x%02X", p.m, p.a) + Hex(" L=0x%02X V=0x%02X", p.l, p.v));
        p.Apply(fast, aliasFast);
        p.Apply(mapped, aliasMapped);
        // A few writes in every 256-byte stretch of the address space.
        for (uint32_t a = 0; a < 0x10000; a += 1 + values() % 97) {
            uint8_t v = uint8_t(values());
            fast.WriteMem(uint16_t(a), v);
            mapped.WriteMapped(uint16_t(a), v);
        }
        // Writes pile up across pagings; both boards take each of them, so they must still agree
        // after every paging. The diff lists fast's bytes where they differ from mapped's, cut to
        // five texts, and the assertion stops at the first paging that leaves any.
        std::vector<std::string> diff = Changes(TMemorySnapshot(mapped), TMemorySnapshot(fast));
        if (diff.size() > 5) diff.resize(5);
        ASSERT_TRUE(diff.empty()) << ::testing::PrintToString(diff);
    }
}

} // namespace
