// Tests of the board's I/O ports: what every port reads and what every write reaches, the
// six-bit decode, the status ports, the interrupt acknowledge port, the log messages of the
// system registers and of unassigned ports, and the CP/M disk trap.
#include "board/FakeHost.h"
#include "tests/base/EditState.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Checks the board's port decode by sending each port access to two boards given the same state.
// One board takes a real IN or OUT. The other gets the expected effect applied directly through
// its fields and devices. The tests then compare return values, monitor logs and a Describe dump
// of every register, flag and checksummed memory. Prepare gives both boards the same state before
// each access, and the monitor is cleared between the two halves so each log holds only one
// access's messages. Table-driven suites pin the bits of status ports 0x01 and 0x09, the flags the
// acknowledge port clears, the exact text and category of the board's own log messages, and the
// CP/M trap's registers and log lines.
struct TBoardRig : TRomBoardRig {
    using TRomBoardRig::TRomBoardRig;
    // Runs one instruction.
    void StepOne() const {
        board->SetRunState(RunSingleStep);
        board->Step();
    }
};

// Formats one unsigned value with a printf format into a 96-byte buffer; snprintf would cut longer
// output, which the short formats used here stay well under.
std::string Hex(const char* format, unsigned a) {
    char text[96];
    std::snprintf(text, sizeof text, format, a);
    return text;
}

// Keeps only the text of each monitor row, in order, so logs compare as plain string vectors;
// categories are checked separately where they matter.
std::vector<std::string> Texts(const TDiagMonitor& monitor) {
    std::vector<std::string> out;
    for (const TDiagRow& row : monitor.Rows())
        out.push_back(row.text);
    return out;
}

// 32-bit FNV-1a: start from the offset basis, then for each byte XOR it in and multiply by the FNV
// prime, wrapping mod 2^32. An empty range returns 2166136261. This lets Describe compare whole
// memories as one number.
uint32_t Checksum(const uint8_t* data, size_t size) {
    uint32_t sum = 2166136261u;
    for (size_t i = 0; i < size; ++i)
        sum = (sum ^ data[i]) * 16777619u;
    return sum;
}

// A line per register, flag and memory of the board and its devices, to compare two boards.
std::string Describe(const TVELKBoard& b) {
    // Each value goes out on its own name=value line, so a failing EXPECT_EQ on two descriptions
    // points straight at the differing line.
    std::ostringstream s;
    auto flag = [&](const char* name, unsigned value) { s << name << '=' << value << '\n'; };
    flag("sys_mem_select", b.State().sys_mem_select);
    flag("sys_alt_write_page", b.State().sys_alt_write_page);
    flag("sys_low_page", b.State().sys_low_page);
    flag("sys_vram_location", b.State().sys_vram_location);
    flag("sys_irq_enable", b.State().sys_irq_enable);
    flag("irqPending", b.State().irqPending);
    flag("nmiPending", b.State().nmiPending);
    flag("ram", Checksum(b.MainRam(), TVELKBoard::kRamSize));
    const TVideoState& v = b.video->State();
    flag("video.videoRam", Checksum(v.videoRam.data(), v.videoRam.size()));
    flag("video.spriteRam", Checksum(v.spriteRam.data(), v.spriteRam.size()));
    flag("video.paletteRam", Checksum(v.paletteRam.data(), v.paletteRam.size()));
    flag("video.videoPage", v.videoPage);
    flag("video.spritePage", v.spritePage);
    flag("video.rasterFlag", v.rasterFlag);
    flag("video.rasterEnable", v.rasterEnable);
    flag("audio.status", b.audio->State().status);
    flag("timer.irqFlag", b.timer->State().irqFlag);
    flag("timer.seed", b.timer->State().seed);
    flag("timer.counter", b.timer->State().counter);
    flag("timer.prescaler", b.timer->State().prescaler);
    // The mouse is viewed through its TVELKPS2Device base so both devices print the same link
    // fields; the pointer comparison below picks the label.
    for (const TVELKPS2Device* device : {static_cast<const TVELKPS2Device*>(b.keyboard.get()),
                                         static_cast<const TVELKPS2Device*>(b.mouse.get())}) {
        const TVELKPS2Device::TState& d = device->State();
        s << (device == b.keyboard.get() ? "keyboard" : "mouse") << ": ";
        // The four line flags print run together as digits; the indices are cast to int so uint8_t
        // values are not written as characters.
        s << d.hostClock << d.hostData << d.clockOut << d.dataOut << ' ' << d.rxState << ' '
          << int(d.readIndex) << ' ' << int(d.writeIndex) << '\n';
    }
    const TVELKMathsAssist::TState& maths = b.maths->State();
    // Printed as its 16-bit pattern through the unsigned helper.
    flag("maths.multiplier", uint16_t(maths.multiplier));
    flag("maths.tableIndex", maths.tableIndex);
    // The table is hashed as raw bytes, whatever its element type.
    flag("maths.table",
         Checksum(reinterpret_cast<const uint8_t*>(maths.table), sizeof maths.table));
    flag("sd.latch", b.sdCard->ReadLatch());
    flag("sd.controlBits", b.sdCard->State().controlBits);
    flag("sd.dirty", b.sdCard->State().dirty);
    // Serial queues print byte by byte, so contents and order must both match, not just sizes.
    s << "serial.tx:";
    for (uint8_t x : b.serial->State().txQueue)
        s << ' ' << int(x);
    s << "\nserial.rx:";
    for (uint8_t x : b.serial->State().rxQueue)
        s << ' ' << int(x);
    s << '\n';
    flag("serial.timeout", uint32_t(b.serial->State().timeout));
    const TVELKPIC::TState& p = b.pic->State();
    s << "pic: " << p.prevClock << ' ' << p.bitCount << ' ' << int(p.shiftIn) << ' ' << p.state
      << ' ' << p.byteReady << ' ' << int(p.dataOut) << '\n';
    return s.str();
}

// The raster flag up as the chip raises it: target line 1, one line ended.
void RaiseRasterFlag(TVELKBoard& b) {
    // Only register 0x205 is written and never 0x204, so the RasterFlagWithoutEnable status case
    // shows the flag reaching port 0x01 with the enable left off.
    b.video->WriteRegister(0x205, 0x01);
    b.video->Advance(TVELKVideo::kCyclesPerLine);
}

// The sound unit's status as if its channels had played that far.
void SetSoundStatus(TVELKBoard& b, uint8_t status) {
    // Edits the status byte directly; no channel is played.
    EditState(*b.audio, [status](TVELKAudioSystem::TState& s) { s.status = status; });
}

// The PS/2 devices' clock and data flags up.
void KeyboardClockHigh(TVELKPS2Device::TState& s) {
    s.clockOut = true;
}
void KeyboardDataHigh(TVELKPS2Device::TState& s) {
    s.dataOut = true;
}
void MouseClockHigh(TVELKMouse::TState& s) {
    s.link.clockOut = true;
}
void MouseDataHigh(TVELKMouse::TState& s) {
    s.link.dataOut = true;
}

// The timer's interrupt flag up.
void TimerFlagUp(TVELKTimer::TState& s) {
    s.irqFlag = true;
}

// A byte waits in the PIC's data register.
void PicByteReady(TVELKPIC::TState& s) {
    s.byteReady = true;
}

// The same state on every board of a comparison: bytes queued in both PS/2 devices and the
// serial port, the timer and raster flags up, sound end flags set, a PIC byte waiting.
void Prepare(TVELKBoard& b) {
    // Real port writes rather than state edits. The board's own decode stores 0x4A in
    // sys_mem_select, 0x3C in the alternate write page and 7 in the low page. It also stores 3 *
    // 0x2000 = 0x6000 in sys_vram_location.
    b.OutPort(0x00, 0x4A);
    b.OutPort(0x0B, 0x3C);
    b.OutPort(0x20, 0x07);
    b.OutPort(0x21, 0x03);
    // Two keyboard bytes and one mouse byte, so reads of ports 0x02 and 0x03 can show a first
    // byte, a second byte and then an empty queue.
    b.keyboard->PutByte(0x5C);
    b.keyboard->PutByte(0x1C);
    b.mouse->PutByte(0xA3);
    EditState(*b.keyboard, KeyboardClockHigh);
    EditState(*b.mouse, MouseDataHigh);
    // Two received bytes, so serial reads can show order and then the empty case.
    EditState(*b.serial, [](TVELKSerial::TState& s) { s.rxQueue = {0x77, 0x78}; });
    EditState(*b.timer, TimerFlagUp);
    RaiseRasterFlag(b);
    // 0xF3 comes back unchanged from port 0x08 in the prepared-state test.
    SetSoundStatus(b, 0xF3);
    // With byteReady set and 0x42 waiting, port 0x0D reads 0x42 and port 0x09 shows bit 4.
    EditState(*b.pic, [](TVELKPIC::TState& s) {
        s.byteReady = true;
        s.dataOut = 0x42;
    });
    b.sdCard->WriteLatch(0x04);
}

// Every device category, so that device calls show in the comparison; the board's own
// register and unassigned-port messages are in categories of their own and left out.
void EnableDeviceCategories(TDiagMonitor& monitor) {
    // DiagMisc and DiagCPU are absent from this list. The direct half edits TBoardState without
    // logging, so its log can only match the port half's if the board's own register messages stay
    // out.
    for (DiagCategory c : {DiagPIC, DiagTimer, DiagAudio, DiagPalette, DiagVideo, DiagKBMouse,
                           DiagMaths, DiagSD, DiagRS232})
        monitor.SetCategoryEnabled(c, true);
}

// Three accesses per port: different upper address bytes, aliases in bits 6 and 7, values.
struct TAccess {
    // Bits 0-5 are always clear, so OR with a port number 0x00-0x3F cannot clash; e.g. 0xC340 |
    // 0x10 = 0xC350, decoded as port 0x10 with upper byte 0xC3.
    uint16_t high; // bits 6-15 added to the port number
    uint8_t value;
};
// The first access is the plain port, the second sets bit 6 and a nonzero upper byte, and the
// third sets bits 6 and 7. 0xFF gives an all-ones value against every mask in the write actions.
const TAccess kAccesses[] = {{0x0000, 0xA5}, {0xC340, 0x5A}, {0x7EC0, 0xFF}};

// ---- Port writes ----------------------------------------------------------------------------

using TWriteAction = void (*)(TVELKBoard&, uint16_t port, uint8_t value);

// One row per run of ports, first to last inclusive; the rows together cover 0x00-0x3F with no
// gap, which WriteRow relies on.
struct TPortWrite {
    uint8_t first, last;
    const char* what;
    TWriteAction action; // what the write does, said through the board's fields and devices
};

// The reference port map for writes. Each action must change exactly what OutPort changes and make
// the same device calls, since both dumps and device logs are compared. The SD latch keeps only
// its low nibble and sound start/stop gets the low nibble too.
const TPortWrite kPortWrites[] = {
    {0x00, 0x00, "sys_mem_select",
     [](TVELKBoard& b, uint16_t, uint8_t v) {
         EditState(b, [&](TBoardState& s) { s.sys_mem_select = v; });
     }},
    {0x01, 0x01, "sys_irq_enable",
     [](TVELKBoard& b, uint16_t, uint8_t v) {
         EditState(b, [&](TBoardState& s) { s.sys_irq_enable = v; });
     }},
    {0x02, 0x02, "interrupt acknowledge",
     [](TVELKBoard& b, uint16_t, uint8_t v) {
         // Bit 2 clears the timer flag, and each of bits 4-7 clears the sound end flag of channel
         // bit - 4; bits 0, 1 and 3 do nothing. For example, 0xA4 clears the timer and channels 1
         // and 3.
         if (v & 0x04) b.timer->ClearIrq();
         for (int i = 4; i < 8; ++i)
             if (v & (1 << i)) b.audio->ClearEnd(uint8_t(i - 4));
     }},
    {0x03, 0x03, "PS/2 lines",
     [](TVELKBoard& b, uint16_t, uint8_t v) {
         // Bits 6 and 7 go to the mouse and bits 4 and 5 to the keyboard, lower bit first in each
         // call.
         b.mouse->SetHostLines(v & 0x40, v & 0x80);
         b.keyboard->SetHostLines(v & 0x10, v & 0x20);
     }},
    {0x04, 0x04, "serial transmit",
     [](TVELKBoard& b, uint16_t, uint8_t v) { b.serial->TransmitByte(v); }},
    {0x05, 0x05, "SD control bits",
     [](TVELKBoard& b, uint16_t, uint8_t v) { b.sdCard->WriteControl(v); }},
    {0x06, 0x06, "SD latch",
     [](TVELKBoard& b, uint16_t, uint8_t v) { b.sdCard->WriteLatch(v & 0x0F); }},
    {0x07, 0x07, "timer seed", [](TVELKBoard& b, uint16_t, uint8_t v) { b.timer->SetSeed(v); }},
    {0x08, 0x08, "sound start/stop",
     [](TVELKBoard& b, uint16_t, uint8_t v) { b.audio->StartStop(v & 0x0F); }},
    {0x09, 0x09, "nothing", [](TVELKBoard&, uint16_t, uint8_t) {}},
    {0x0A, 0x0A, "SPI write", [](TVELKBoard& b, uint16_t, uint8_t v) { b.sdCard->SpiWrite(v); }},
    {0x0B, 0x0B, "sys_alt_write_page",
     [](TVELKBoard& b, uint16_t, uint8_t v) {
         EditState(b, [&](TBoardState& s) { s.sys_alt_write_page = v; });
     }},
    {0x0C, 0x0C, "nothing", [](TVELKBoard&, uint16_t, uint8_t) {}},
    {0x0D, 0x0D, "PIC lines",
     [](TVELKBoard& b, uint16_t, uint8_t v) { b.pic->WriteLines(v & 0x02, v & 0x01); }},
    {0x0E, 0x0F, "nothing", [](TVELKBoard&, uint16_t, uint8_t) {}},
    {0x10, 0x1F, "sound channel register",
     [](TVELKBoard& b, uint16_t p, uint8_t v) {
         // The register is the six-bit port number; the value puts the upper address byte above
         // the data byte. An OUT to 0xC350 with 0x5A writes 0xC35A to register 0x10.
         b.audio->WriteChannelRegister(uint8_t(p & 0x3F), uint16_t((p & 0xFF00) | v));
     }},
    {0x20, 0x20, "sys_low_page",
     [](TVELKBoard& b, uint16_t, uint8_t v) {
         // Only the low nibble is stored, though the log message shows the byte as written.
         EditState(b, [&](TBoardState& s) { s.sys_low_page = v & 0x0F; });
     }},
    {0x21, 0x21, "sys_vram_location",
     [](TVELKBoard& b, uint16_t, uint8_t v) {
         EditState(b, [&](TBoardState& s) {
             // The low three bits pick a multiple of 0x2000, with 0 taken as 1: 5 gives 0xA000, 0
             // gives 0x2000, and 0x0F gives 7 * 0x2000 = 0xE000.
             s.sys_vram_location = uint16_t((v & 7) ? (v & 7) * 0x2000 : 0x2000);
         });
     }},
    {0x22, 0x27, "sound register",
     [](TVELKBoard& b, uint16_t p, uint8_t v) {
         // Same encoding as 0x10-0x1F; the system registers 0x20 and 0x21 sit between the two
         // ranges.
         b.audio->WriteChannelRegister(uint8_t(p & 0x3F), uint16_t((p & 0xFF00) | v));
     }},
    {0x28, 0x3F, "nothing", [](TVELKBoard&, uint16_t, uint8_t) {}},
};

// Linear search for the row holding port n; throws if the table leaves n out, which turns a gap
// into a test failure.
const TPortWrite& WriteRow(uint8_t n) {
    for (const TPortWrite& row : kPortWrites)
        if (n >= row.first && n <= row.last) return row;
    throw std::logic_error("port without a row");
}

class BoardPortWrite : public ::testing::TestWithParam<int> {};

TEST_P(BoardPortWrite, ReachesWhatThePortMapSays) {
    const uint8_t n = uint8_t(GetParam());
    const TPortWrite& row = WriteRow(n);
    SCOPED_TRACE(row.what);
    TScopedMonitor scoped;
    EnableDeviceCategories(scoped.monitor);
    for (const TAccess& access : kAccesses) {
        const uint16_t port = uint16_t(access.high | n);
        SCOPED_TRACE(Hex("OUT to port 0x%04X", port) + Hex(" value 0x%02X", access.value));
        // Fresh boards for each access, so one access's effects never carry into the next.
        TBoardRig viaPort, direct;
        Prepare(*viaPort.board);
        Prepare(*direct.board);
        // Drops Prepare's and the devices' earlier messages, so the log holds only this access.
        scoped.monitor.Clear();
        viaPort.board->OutPort(port, access.value);
        std::vector<std::string> portLog = Texts(scoped.monitor);
        scoped.monitor.Clear();
        // The full port word is passed, so actions that use the upper byte, like the sound
        // registers, see it.
        row.action(*direct.board, port, access.value);
        EXPECT_EQ(portLog, Texts(scoped.monitor));
        // The whole-board dump catches a write that also reaches some register or device besides
        // the intended one.
        EXPECT_EQ(Describe(*viaPort.board), Describe(*direct.board));
    }
}

// Range is half-open: parameters 0x00-0x3F, all 64 six-bit ports, named Port00 to Port3F.
INSTANTIATE_TEST_SUITE_P(BoardPorts, BoardPortWrite, ::testing::Range(0x00, 0x40),
                         [](const auto& info) { return Hex("Port%02X", unsigned(info.param)); });

// ---- Port reads -----------------------------------------------------------------------------

// What a read of port p returns, said through the board's fields and devices.
uint8_t ExpectedRead(TVELKBoard& b, uint16_t p) {
    // Only bits 0-5 select the port, so 0x0042 and 0xFF04 read as 0x02 and 0x04. The upper byte
    // matters only for port 0x09.
    const uint8_t n = p & 0x3F;
    if (n >= 0x10 && n <= 0x1F) return b.audio->ReadChannelRegister(n);
    if (n >= 0x22 && n <= 0x27) return b.audio->ReadChannelRegister(n);
    switch (n) {
    case 0x00: return b.State().sys_mem_select;
    case 0x01:
        // From high bit to low: mouse data, mouse clock, keyboard data, keyboard clock, raster,
        // timer, mouse queue, keyboard queue. The prepared state gives 0x80 + 0x10 + 0x08 + 0x04 +
        // 0x02 + 0x01 = 0x9F.
        return uint8_t(b.mouse->DataFlag() << 7 | b.mouse->ClockFlag() << 6 |
                       b.keyboard->DataFlag() << 5 | b.keyboard->ClockFlag() << 4 |
                       b.video->RasterPending() << 3 | b.timer->IrqPending() << 2 |
                       b.mouse->HasData() << 1 | b.keyboard->HasData());
    case 0x02: return b.keyboard->ReadByte();
    case 0x03: return b.mouse->ReadByte();
    case 0x04: return b.serial->ReceiveByte();
    case 0x05: return uint8_t(b.serial->IsPacketPending() << 7 | b.serial->HasReceivedData() << 6);
    case 0x06: return uint8_t(b.sdCard->ReadLatch() << 2);
    case 0x07: return b.video->ReadStatus();
    case 0x08: return b.audio->ReadStatus();
    case 0x09:
        // Bit 7 is bit k of 0x0672, where k is the low nibble of the upper address byte; k = 1
        // gives (0x0672 >> 1) & 1 = 1. Then come SD busy, a constant bit 5, the PIC byte, timer
        // and both queues. Unlike port 0x01, raster and PS/2 lines are absent.
        return uint8_t(((0x0672 >> ((p >> 8) & 0x0F)) & 1) << 7 | b.sdCard->IsBusy() << 6 | 0x20 |
                       b.pic->IsByteReady() << 4 | b.timer->IrqPending() << 2 |
                       b.mouse->HasData() << 1 | b.keyboard->HasData());
    case 0x0A: return b.sdCard->SpiRead();
    case 0x0B: return b.State().sys_alt_write_page;
    case 0x0D: return b.pic->ReadData();
    case 0x20: return b.State().sys_low_page;
    default: return 0x00; // 0x0C, 0x0E, 0x0F, 0x21 and 0x28-0x3F
    }
}

class BoardPortRead : public ::testing::TestWithParam<int> {};

TEST_P(BoardPortRead, ReturnsWhatThePortMapSays) {
    const uint8_t n = uint8_t(GetParam());
    TScopedMonitor scoped;
    EnableDeviceCategories(scoped.monitor);
    for (const TAccess& access : kAccesses) {
        const uint16_t port = uint16_t(access.high | n);
        SCOPED_TRACE(Hex("IN from port 0x%04X", port));
        TBoardRig viaPort, direct;
        Prepare(*viaPort.board);
        Prepare(*direct.board);
        scoped.monitor.Clear();
        uint8_t value = viaPort.board->InPort(port);
        std::vector<std::string> portLog = Texts(scoped.monitor);
        scoped.monitor.Clear();
        // ExpectedRead runs on the direct board after the monitor is cleared. Reads with side
        // effects, like popping a queue, must therefore log and change the same things as InPort.
        EXPECT_EQ(int(value), int(ExpectedRead(*direct.board, port)));
        EXPECT_EQ(portLog, Texts(scoped.monitor));
        EXPECT_EQ(Describe(*viaPort.board), Describe(*direct.board));
    }
}

INSTANTIATE_TEST_SUITE_P(BoardPorts, BoardPortRead, ::testing::Range(0x00, 0x40),
                         [](const auto& info) { return Hex("Port%02X", unsigned(info.param)); });

// Values that the prepared state gives, written out.
TEST(BoardPorts, PreparedStateReadsAsExpected) {
    TBoardRig rig;
    TVELKBoard& b = *rig.board;
    Prepare(b);
    EXPECT_EQ(b.InPort(0x0000), 0x4A);
    EXPECT_EQ(b.InPort(0x0001), 0x9F); // mouse data, keyboard clock, raster, timer, both queues
    EXPECT_EQ(b.InPort(0x0005), 0x40);
    EXPECT_EQ(b.InPort(0x0006), 0x04);
    EXPECT_EQ(b.InPort(0x0008), 0xF3);
    EXPECT_EQ(b.InPort(0x0109), 0xB7); // bit 7 for k = 1, bit 5, PIC, timer, both queues
    EXPECT_EQ(b.InPort(0x000B), 0x3C);
    EXPECT_EQ(b.InPort(0x0020), 0x07);
    EXPECT_EQ(b.InPort(0x0021), 0x00);
    // The keyboard queue drains in order, the second byte through alias 0x42, and an empty queue
    // reads 0x00; the serial reads below do the same with 0x77 and 0x78.
    EXPECT_EQ(b.InPort(0x0002), 0x5C);
    EXPECT_EQ(b.InPort(0x0042), 0x1C);
    EXPECT_EQ(b.InPort(0x0002), 0x00);
    EXPECT_EQ(b.InPort(0x0003), 0xA3);
    EXPECT_EQ(b.InPort(0x0004), 0x77);
    EXPECT_EQ(b.InPort(0xFF04), 0x78);
    EXPECT_EQ(b.InPort(0x0004), 0x00);
    EXPECT_EQ(b.InPort(0x000D), 0x42);
}

TEST(BoardPorts, WriteTo1040ReachesMemorySelect) {
    TBoardRig rig;
    // 0x1040 has bit 6 set and upper byte 0x10, yet decodes to port 0x00; the reads show the
    // register at both 0x0000 and 0xABC0.
    rig.board->OutPort(0x1040, 0x37);
    EXPECT_EQ(rig.board->State().sys_mem_select, 0x37);
    EXPECT_EQ(rig.board->InPort(0x0000), 0x37);
    EXPECT_EQ(rig.board->InPort(0xABC0), 0x37);
}

TEST(BoardPorts, VramLocationCannotBeReadBack) {
    TBoardRig rig;
    // 5 & 7 = 5 stores 5 * 0x2000 = 0xA000, while port 0x21 still reads 0x00.
    rig.board->OutPort(0x0021, 0x05);
    EXPECT_EQ(rig.board->State().sys_vram_location, 0xA000);
    EXPECT_EQ(rig.board->InPort(0x0021), 0x00);
}

// ---- Status port 0x01 ---------------------------------------------------------------------

struct TStatusBit {
    const char* name;
    // Runs on a fresh board before both reads; expected is the whole port byte, so every other bit
    // must stay clear.
    void (*setup)(TVELKBoard&);
    uint8_t expected;
};

// Each row sets one source on an otherwise fresh board. The last rows pin what port 0x01 leaves
// out: the raster enable alone, sound end flags and a waiting PIC byte.
const TStatusBit kStatusBits[] = {
    {"Nothing", [](TVELKBoard&) {}, 0x00},
    {"KeyboardQueue", [](TVELKBoard& b) { b.keyboard->PutByte(0x12); }, 0x01},
    {"MouseQueue", [](TVELKBoard& b) { b.mouse->PutByte(0x12); }, 0x02},
    {"TimerFlag", [](TVELKBoard& b) { EditState(*b.timer, TimerFlagUp); }, 0x04},
    {"RasterFlag", RaiseRasterFlag, 0x08},
    {"RasterFlagWithoutEnable", RaiseRasterFlag, 0x08},
    {"RasterEnableAlone", [](TVELKBoard& b) { b.video->WriteRegister(0x204, 0x02); }, 0x00},
    {"KeyboardClock", [](TVELKBoard& b) { EditState(*b.keyboard, KeyboardClockHigh); }, 0x10},
    {"KeyboardData", [](TVELKBoard& b) { EditState(*b.keyboard, KeyboardDataHigh); }, 0x20},
    {"MouseClock", [](TVELKBoard& b) { EditState(*b.mouse, MouseClockHigh); }, 0x40},
    {"MouseData", [](TVELKBoard& b) { EditState(*b.mouse, MouseDataHigh); }, 0x80},
    {"SoundEndFlagsAreNotShown", [](TVELKBoard& b) { SetSoundStatus(b, 0xFF); }, 0x00},
    {"PicByteIsNotShown", [](TVELKBoard& b) { EditState(*b.pic, PicByteReady); }, 0x00},
};

class BoardStatusPort : public ::testing::TestWithParam<TStatusBit> {};

TEST_P(BoardStatusPort, ShowsItsSource) {
    TBoardRig rig;
    GetParam().setup(*rig.board);
    EXPECT_EQ(rig.board->InPort(0x0001), GetParam().expected);
    // 0x5541 decodes to port 0x01 with bit 6 set and upper byte 0x55.
    EXPECT_EQ(rig.board->InPort(0x5541), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(BoardPorts, BoardStatusPort, ::testing::ValuesIn(kStatusBits),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- SysHW port 0x09 ------------------------------------------------------------------------

struct TSysHW {
    const char* name;
    uint8_t high; // upper byte of the port address
    void (*setup)(TVELKBoard&);
    uint8_t expected;
};

void NoSetup(TVELKBoard&) {}

// The K rows sweep k through 0-15 on a fresh board, where only bit 5 and the bit-7 mask can be
// set: 0xA0 where 0x0672 has bit k, else 0x20. The HighNibble rows show that bits 4-7 of the upper
// byte are ignored.
const TSysHW kSysHW[] = {
    {"K0", 0x00, NoSetup, 0x20},
    {"K1", 0x01, NoSetup, 0xA0},
    {"K2", 0x02, NoSetup, 0x20},
    {"K3", 0x03, NoSetup, 0x20},
    {"K4", 0x04, NoSetup, 0xA0},
    {"K5", 0x05, NoSetup, 0xA0},
    {"K6", 0x06, NoSetup, 0xA0},
    {"K7", 0x07, NoSetup, 0x20},
    {"K8", 0x08, NoSetup, 0x20},
    {"K9", 0x09, NoSetup, 0xA0},
    {"K10", 0x0A, NoSetup, 0xA0},
    {"K11", 0x0B, NoSetup, 0x20},
    {"K12", 0x0C, NoSetup, 0x20},
    {"K13", 0x0D, NoSetup, 0x20},
    {"K14", 0x0E, NoSetup, 0x20},
    {"K15", 0x0F, NoSetup, 0x20},
    {"K1WithHighNibble", 0xF1, NoSetup, 0xA0},
    {"K2WithHighNibble", 0x92, NoSetup, 0x20},
    {"PicByteReady", 0x00, [](TVELKBoard& b) { EditState(*b.pic, PicByteReady); }, 0x30},
    {"TimerFlag", 0x00, [](TVELKBoard& b) { EditState(*b.timer, TimerFlagUp); }, 0x24},
    {"MouseQueue", 0x00, [](TVELKBoard& b) { b.mouse->PutByte(1); }, 0x22},
    {"KeyboardQueue", 0x00, [](TVELKBoard& b) { b.keyboard->PutByte(1); }, 0x21},
    {"RasterIsNotShown", 0x00, RaiseRasterFlag, 0x20},
    {"PS2LinesAreNotShown", 0x00,
     [](TVELKBoard& b) {
         EditState(*b.keyboard, KeyboardClockHigh);
         EditState(*b.keyboard, KeyboardDataHigh);
         EditState(*b.mouse, MouseClockHigh);
         EditState(*b.mouse, MouseDataHigh);
     },
     0x20},
};

class BoardSysHWPort : public ::testing::TestWithParam<TSysHW> {};

TEST_P(BoardSysHWPort, ComposesItsByte) {
    const TSysHW& c = GetParam();
    TBoardRig rig;
    c.setup(*rig.board);
    // Port 0xC9, port 9 with bits 6 and 7 set, must give the same byte for the same upper byte.
    EXPECT_EQ(rig.board->InPort(uint16_t(c.high << 8 | 0x09)), c.expected);
    EXPECT_EQ(rig.board->InPort(uint16_t(c.high << 8 | 0xC9)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(BoardPorts, BoardSysHWPort, ::testing::ValuesIn(kSysHW),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Interrupt acknowledge, port 0x02 -------------------------------------------------------

struct TAcknowledge {
    uint8_t value;
    // Expected sound status after the write, starting from 0xFF.
    uint8_t soundAfter; // sound status 0xFF before
    bool timerAfter;    // timer flag set before
};

// Bits 0, 1 and 3 clear nothing, and each of bits 4-7 clears its own sound bit. 0xA4 clears the
// timer and bits 5 and 7, leaving 0x5F.
const TAcknowledge kAcknowledges[] = {
    {0x00, 0xFF, true},  {0x01, 0xFF, true},  {0x02, 0xFF, true}, {0x04, 0xFF, false},
    {0x08, 0xFF, true},  {0x10, 0xEF, true},  {0x20, 0xDF, true}, {0x30, 0xCF, true},
    {0x40, 0xBF, true},  {0x80, 0x7F, true},  {0xF0, 0x0F, true}, {0xFF, 0x0F, false},
    {0x0F, 0xFF, false}, {0xA4, 0x5F, false},
};

class BoardAcknowledge : public ::testing::TestWithParam<TAcknowledge> {};

TEST_P(BoardAcknowledge, ClearsOnlyItsFlags) {
    const TAcknowledge& c = GetParam();
    TBoardRig rig;
    TVELKBoard& b = *rig.board;
    // Every flag set and both queues loaded before the write, so any bit that clears too much
    // shows up.
    SetSoundStatus(b, 0xFF);
    EditState(*b.timer, TimerFlagUp);
    b.keyboard->PutByte(0x11);
    b.mouse->PutByte(0x22);
    b.OutPort(0x0002, c.value);
    EXPECT_EQ(b.audio->State().status, c.soundAfter);
    EXPECT_EQ(b.timer->State().irqFlag, c.timerAfter);
    // The PS/2 bits are accepted with no effect: the queues keep their bytes.
    EXPECT_TRUE(b.keyboard->HasData());
    EXPECT_TRUE(b.mouse->HasData());
    EXPECT_EQ(b.InPort(0x0002), 0x11);
    EXPECT_EQ(b.InPort(0x0003), 0x22);
}

INSTANTIATE_TEST_SUITE_P(BoardPorts, BoardAcknowledge, ::testing::ValuesIn(kAcknowledges),
                         [](const auto& info) { return Hex("Value%02X", info.param.value); });

// ---- Log messages -------------------------------------------------------------------------

struct TPortMessage {
    const char* name;
    // Z80 code: 0x3E n loads A, 0xD3 n is OUT (n),A, 0xDB n is IN A,(n), and 0x01 loads BC. 0xED
    // 0x79 and 0xED 0x78 are OUT (C),A and IN A,(C).
    std::vector<uint8_t> code; // run from 0x0000, one instruction per byte group
    // How many times StepOne runs; the test then asserts the PC equals the code size.
    int instructions;
    DiagCategory category;
    // Exact log text; the address after @ is the PC once the port instruction has finished.
    const char* message;
};

// IN A,(n) and OUT (n),A put A on the upper address byte, so 0x3E 0x1A 0xD3 0x3F reaches port
// 0x1A3F; through C the upper byte is B. Unassigned-port messages show the full port, so 0xE8
// stays 0xE8 though it decodes to 0x28. Vram messages add the derived address.
const TPortMessage kPortMessages[] = {
    {"MemSelect", {0x3E, 0x1A, 0xD3, 0x00}, 2, DiagMisc, "sys_mem_select Write 0x1A @ 0x0004"},
    {"IrqEnable", {0x3E, 0x8F, 0xD3, 0x01}, 2, DiagMisc, "sys_irq_enable Write 0x8F @ 0x0004"},
    {"AltWritePage",
     {0x3E, 0x2C, 0xD3, 0x0B},
     2,
     DiagMisc,
     "sys_alt_write_page Write 0x2C @ 0x0004"},
    {"LowPageAsWritten", {0x3E, 0xF3, 0xD3, 0x20}, 2, DiagMisc, "sys_low_page Write 0xF3 @ 0x0004"},
    {"VramLocation0",
     {0x3E, 0x00, 0xD3, 0x21},
     2,
     DiagMisc,
     "sys_vram_location Write 0x00 (0x2000) @ 0x0004"},
    {"VramLocation6",
     {0x3E, 0x06, 0xD3, 0x21},
     2,
     DiagMisc,
     "sys_vram_location Write 0x06 (0xC000) @ 0x0004"},
    {"VramLocationF",
     {0x3E, 0x0F, 0xD3, 0x21},
     2,
     DiagMisc,
     "sys_vram_location Write 0x0F (0xE000) @ 0x0004"},
    {"MemSelectThroughC",
     {0x01, 0x40, 0x00, 0x3E, 0xB7, 0xED, 0x79},
     3,
     DiagMisc,
     "sys_mem_select Write 0xB7 @ 0x0007"},
    {"SysHWRead",
     {0x3E, 0x01, 0xDB, 0x09},
     2,
     DiagMisc,
     "Read from SysHW Port (0x0109): 0xA0 @ 0x0004"},
    {"SysHWReadUpper2",
     {0x3E, 0x02, 0xDB, 0x09},
     2,
     DiagMisc,
     "Read from SysHW Port (0x0209): 0x20 @ 0x0004"},
    {"SysHWReadThroughC",
     {0x01, 0x09, 0x00, 0xED, 0x78},
     2,
     DiagMisc,
     "Read from SysHW Port (0x0009): 0x20 @ 0x0005"},
    {"UnassignedRead", {0x3E, 0x00, 0xDB, 0x28}, 2, DiagCPU, "Read from Port 0x28 @ 0x0004"},
    {"UnassignedReadUpperByte",
     {0x3E, 0x12, 0xDB, 0x3F},
     2,
     DiagCPU,
     "Read from Port 0x123F @ 0x0004"},
    {"UnassignedWrite",
     {0x01, 0x28, 0x00, 0x3E, 0x1A, 0xED, 0x79},
     3,
     DiagCPU,
     "Wrote 0x1A to Port 0x28 @ 0x0007"},
    {"UnassignedWriteAlias",
     {0x01, 0xE8, 0x00, 0x3E, 0x0C, 0xED, 0x79},
     3,
     DiagCPU,
     "Wrote 0x0C to Port 0xE8 @ 0x0007"},
    {"UnassignedWriteUpperByte",
     {0x3E, 0x1A, 0xD3, 0x3F},
     2,
     DiagCPU,
     "Wrote 0x1A to Port 0x1A3F @ 0x0004"},
};

class BoardPortMessage : public ::testing::TestWithParam<TPortMessage> {};

// Only the message's own category makes it appear.
TEST_P(BoardPortMessage, IsLoggedInItsCategory) {
    const TPortMessage& c = GetParam();
    // Two passes. In the first, only the message's category is on and exactly that one row must
    // appear. In the second, every other category is on and nothing may appear.
    for (bool own : {true, false}) {
        SCOPED_TRACE(own ? "own category ticked" : "every other category ticked");
        TScopedMonitor scoped;
        for (int category = 0; category < kDiagCategoryCount; ++category)
            scoped.monitor.SetCategoryEnabled(DiagCategory(category),
                                              (category == c.category) == own);
        TBoardRig rig(c.code);
        scoped.monitor.Clear(); // the devices' reset messages
        for (int i = 0; i < c.instructions; ++i)
            rig.StepOne();
        // Guards against a message check that passes only because the program stopped early.
        ASSERT_EQ(rig.board->Regs.PC, c.code.size());
        if (own) {
            ASSERT_EQ(scoped.monitor.Rows().size(), 1u);
            EXPECT_EQ(scoped.monitor.Rows()[0].category, c.category);
            EXPECT_EQ(scoped.monitor.Rows()[0].text, c.message);
        } else {
            EXPECT_EQ(Texts(scoped.monitor), std::vector<std::string>{});
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BoardPorts, BoardPortMessage, ::testing::ValuesIn(kPortMessages),
                         [](const auto& info) { return std::string(info.param.name); });

// Every unassigned port, read and written, gives its CPU message; with the PC as it stands.
TEST(BoardPorts, UnassignedPortsLogInCategoryCPU) {
    TScopedMonitor scoped;
    scoped.monitor.SetCategoryEnabled(DiagCPU, true);
    TBoardRig rig;
    TVELKBoard& b = *rig.board;
    // The PC is set by hand and no instruction runs, so the messages must use the PC as it stands
    // at the call.
    b.Regs.PC = 0xBEEF;
    for (unsigned n = 0x28; n <= 0x3F; ++n) {
        scoped.monitor.Clear();
        EXPECT_EQ(b.InPort(uint16_t(n)), 0x00);
        // Upper byte 0x41 also sets bit 6; the write message shows 0x41nn, while the read with no
        // upper byte shows only two digits.
        b.OutPort(uint16_t(0x4100 | n), 0x9C);
        EXPECT_EQ(Texts(scoped.monitor),
                  (std::vector<std::string>{Hex("Read from Port 0x%02X @ 0xBEEF", n),
                                            Hex("Wrote 0x9C to Port 0x41%02X @ 0xBEEF", n)}));
    }
}

// Assigned ports never log in category CPU, and nothing is logged without a ticked category.
TEST(BoardPorts, AssignedPortsAndUntickedCategoriesLogNothing) {
    for (bool cpuOnly : {true, false}) {
        SCOPED_TRACE(cpuOnly ? "CPU ticked, unassigned ports left out" : "nothing ticked");
        TScopedMonitor scoped;
        scoped.monitor.SetCategoryEnabled(DiagCPU, cpuOnly);
        TBoardRig rig;
        TVELKBoard& b = *rig.board;
        Prepare(b);
        scoped.monitor.Clear(); // the devices' reset messages
        for (unsigned n = 0x00; n < 0x40; ++n) {
            // With CPU ticked, unassigned ports are skipped because they would log; with nothing
            // ticked every port runs and must still log nothing.
            if (cpuOnly && n >= 0x28) continue;
            // Upper byte 0x01 makes port 0x09 a k = 1 SysHW read, whose message is in DiagMisc and
            // so stays hidden.
            b.InPort(uint16_t(0x0100 | n));
            b.OutPort(uint16_t(0x0100 | n), 0x00);
        }
        EXPECT_EQ(Texts(scoped.monitor), std::vector<std::string>{});
    }
}

TEST(BoardPorts, NoMonitorNoMessage) {
    // No monitor is installed, so every logging path here must run with DiagMonitor null.
    ASSERT_EQ(DiagMonitor, nullptr);
    // ...; OUT (0),A; IN A,(0x28); IN A,(9); the CP/M trap; NOP
    TBoardRig rig({0x3E, 0x1A, 0xD3, 0x00, 0xDB, 0x28, 0xDB, 0x09, 0xED, 0xFE, 0x00});
    // Five steps: LD, OUT, IN, IN, then the trap together with its NOP; 2 + 2 + 2 + 2 + 3 bytes
    // bring the PC to 11.
    for (int i = 0; i < 5; ++i)
        rig.StepOne();
    EXPECT_EQ(rig.board->State().sys_mem_select, 0x1A);
    EXPECT_EQ(rig.board->Regs.PC, 11u);
}

// ---- CP/M disk trap -------------------------------------------------------------------------

struct TTrapCase {
    const char* name;
    uint16_t af, bc, de, hl;
    const char* line;
    const char* offset;
};

// Trap digits print in lower case, unlike the port messages. The logged PC 0x0102 is the address
// after the two trap bytes. OffsetIs32Bit shows all eight offset digits with every input at
// 0xFFFF.
const TTrapCase kTrapCases[] = {
    {"WorkedExample", 0x0201, 0x0003, 0x0004, 0x8000,
     "PC=0x0102: CPM WR DSK=0x02 TRK=0x0003 SEC=0x0004 BUF=0x8000", "Offset=0x00020600"},
    {"ReadWithLowerCaseDigits", 0xAB00, 0x1234, 0x00FF, 0xC0DE,
     "PC=0x0102: CPM RD DSK=0xab TRK=0x1234 SEC=0x00ff BUF=0xc0de", "Offset=0x00a3e800"},
    {"CarryAloneMeansWrite", 0x0001, 0x0000, 0x0000, 0x0000,
     "PC=0x0102: CPM WR DSK=0x00 TRK=0x0000 SEC=0x0000 BUF=0x0000", "Offset=0x00000000"},
    {"OtherFlagsMeanRead", 0x07FE, 0x0001, 0x0001, 0x0080,
     "PC=0x0102: CPM RD DSK=0x07 TRK=0x0001 SEC=0x0001 BUF=0x0080", "Offset=0x00008200"},
    {"OffsetIs32Bit", 0x00FF, 0xFFFF, 0xFFFF, 0xFFFF,
     "PC=0x0102: CPM WR DSK=0x00 TRK=0xffff SEC=0xffff BUF=0xffff", "Offset=0x81ff7e00"},
};

class BoardCpmTrap : public ::testing::TestWithParam<TTrapCase> {};

TEST_P(BoardCpmTrap, LogsTheRequestAndChangesNothing) {
    const TTrapCase& c = GetParam();
    for (bool ticked : {true, false}) {
        SCOPED_TRACE(ticked ? "category ticked" : "category not ticked");
        TScopedMonitor scoped;
        scoped.monitor.SetCategoryEnabled(DiagUnused, ticked);
        // Zero bytes are NOPs: the trap sits at 0x100-0x101 and a NOP at 0x102, so one step ends
        // at 0x103.
        std::vector<uint8_t> rom(0x104, 0x00);
        rom[0x100] = 0xED; // the trap
        rom[0x101] = 0xFE;
        TBoardRig rig(rom);
        scoped.monitor.Clear(); // the devices' reset messages
        TVELKBoard& b = *rig.board;
        // A is the disk, BC the track, DE the sector and HL the buffer. As the table rows show,
        // F's carry bit picks WR over RD.
        b.Regs.PC = 0x0100;
        b.Regs.AF = c.af;
        b.Regs.BC = c.bc;
        b.Regs.DE = c.de;
        b.Regs.HL = c.hl;
        // Snapshot for checking that the trap leaves every register pair it reads, and SP, as they
        // were.
        z80regs before = b.Regs;
        rig.StepOne(); // the trap costs nothing, so the NOP after it runs in the same step
        EXPECT_EQ(b.Regs.PC, 0x0103u);
        EXPECT_EQ(b.Regs.AF, before.AF);
        EXPECT_EQ(b.Regs.BC, before.BC);
        EXPECT_EQ(b.Regs.DE, before.DE);
        EXPECT_EQ(b.Regs.HL, before.HL);
        EXPECT_EQ(b.Regs.SP, before.SP);
        // Both lines must be in DiagUnused; with that category off, the trap still runs but logs
        // nothing.
        if (ticked) {
            EXPECT_EQ(Texts(scoped.monitor), (std::vector<std::string>{c.line, c.offset}));
            for (const TDiagRow& row : scoped.monitor.Rows())
                EXPECT_EQ(row.category, DiagUnused);
        } else {
            EXPECT_EQ(Texts(scoped.monitor), std::vector<std::string>{});
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BoardPorts, BoardCpmTrap, ::testing::ValuesIn(kTrapCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
