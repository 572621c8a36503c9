// libFuzzer target for the two-wire line protocols behind the board's ports: the PS/2 keyboard
// and mouse (line control port 0x03, status port 0x01, data ports 0x02 and 0x03) and the PIC
// (line port 0x0D, data port 0x0D, status in port 0x09), with CPU cycles passing through the
// board's per-instruction Tick and the host's key and mouse events.
//
// The input is a program of operations (op & 7):
//   0  (op >> 3) + 1 raw writes of the PS/2 line port
//   1  reads: status, keyboard data, mouse data, SysHW status, PIC data, by op bits 3-5
//   2  cycles pass: (op >> 3) * 64 + a byte, in instruction-sized ticks
//   3  (op >> 3) + 1 raw writes of the PIC line port
//   4  a whole PS/2 host frame (request to send, ten bits on the device clock) to the keyboard
//      (op bit 3 clear) or the mouse; op bit 4 gives it a wrong parity, op bit 5 cuts it short
//   5  a PIC command frame: preamble (or a raw byte), command byte, 24-bit argument, or a
//      databurst of up to 255 edges with reads
//   6  host keys: press or release a virtual-key code with modifiers
//   7  host mouse: button down or up, or a move to a position from the input
// The EEPROM holds a pattern. Invariants on the queues and parser states hold after each op.
#include "fuzz/FuzzCommon.h"

#include <string>

namespace {

namespace fs = std::filesystem;
using fuzz::Check;
using fuzz::TReader;

constexpr int32_t kInstructionCycles = 4;

const fs::path& Folder() {
    static const fs::path folder =
        fuzz::MakeFolder("ps2pic", {{"config.txt", "bootrom rom.bin\neeprom 0 ee.bin\n"},
                                    {"rom.bin", std::string(1, '\0')},
                                    {"ee.bin", fuzz::Pattern(4096, 1)}});
    return folder;
}

void Pass(TVELKBoard& board, int32_t cycles) {
    for (; cycles > 0; cycles -= kInstructionCycles)
        board.Tick(kInstructionCycles);
}

// Waits, one instruction at a time, for the device clock to reach a level; false after a
// frame's worth of cycles.
bool WaitClock(TVELKBoard& board, uint8_t clockBit, bool high) {
    for (int32_t spent = 0; spent < 4000; spent += kInstructionCycles) {
        if (static_cast<bool>(board.InPort(0x01) & clockBit) == high) return true;
        board.Tick(kInstructionCycles);
    }
    return false;
}

void Ps2Frame(TVELKBoard& board, uint8_t op, uint8_t value) {
    const bool mouse = op & 0x08;
    const uint8_t clockPull = mouse ? 0x40 : 0x10, dataPull = mouse ? 0x80 : 0x20;
    const uint8_t clockBit = mouse ? 0x40 : 0x10;
    int ones = 0;
    for (int i = 0; i < 8; ++i)
        ones += value >> i & 1;
    const bool parity = ((ones % 2 == 0) != static_cast<bool>(op & 0x10));
    const uint16_t bits = static_cast<uint16_t>(value | parity << 8 | 1 << 9);
    const int count = (op & 0x20) ? (op >> 6) + 1 : 10;
    board.OutPort(0x03, clockPull); // inhibit
    Pass(board, 400);
    board.OutPort(0x03, clockPull | dataPull);
    board.OutPort(0x03, dataPull); // release the clock, data low: request to send
    for (int i = 0; i < count; ++i) {
        if (!WaitClock(board, clockBit, false)) return;
        board.OutPort(0x03, (bits >> i & 1) ? 0 : dataPull);
        if (!WaitClock(board, clockBit, true)) return;
    }
    board.OutPort(0x03, 0);
}

void PicByte(TVELKBoard& board, uint8_t value) {
    for (int bit = 7; bit >= 0; --bit) {
        const uint8_t data = (value >> bit) & 1;
        board.OutPort(0x0D, data);
        board.OutPort(0x0D, static_cast<uint8_t>(0x02 | data));
    }
}

void PicFrame(TVELKBoard& board, uint8_t op, TReader& in) {
    if (op & 0x08) {
        // Databurst edges, each followed by a read of the data port.
        for (unsigned n = in.Byte(); n > 0; --n) {
            board.OutPort(0x0D, 0);
            board.OutPort(0x0D, 2);
            board.InPort(0x09);
            board.InPort(0x0D);
        }
        return;
    }
    PicByte(board, (op & 0x10) ? in.Byte() : 0x88);
    PicByte(board, in.Byte());
    if (op & 0x20) return;
    for (int i = 0; i < 3; ++i)
        PicByte(board, in.Byte());
}

void Read(TVELKBoard& board, uint8_t which) {
    static constexpr uint16_t kPorts[] = {0x01, 0x02, 0x03, 0x09, 0x0D, 0x0901, 0x0A09, 0x02};
    board.InPort(kPorts[which & 7]);
}

void HostMouse(TVELKBoard& board, uint8_t op, TReader& in) {
    switch ((op >> 3) & 3) {
    case 0: board.MouseButtonDown(in.Byte()); break;
    case 1: board.MouseButtonUp(in.Byte()); break;
    default: {
        const auto x = static_cast<int32_t>(in.Long()), y = static_cast<int32_t>(in.Long());
        board.MouseMove(x, y, static_cast<int16_t>(in.Word()));
        break;
    }
    }
}

void CheckInvariants(const TVELKBoard& board) {
    for (const TVELKPS2Device* device : {static_cast<const TVELKPS2Device*>(board.keyboard.get()),
                                         static_cast<const TVELKPS2Device*>(board.mouse.get())}) {
        const TVELKPS2Device::TState& link = device->State();
        Check(link.readIndex < TVELKPS2Device::kQueueSize &&
                  link.writeIndex < TVELKPS2Device::kQueueSize,
              "the PS/2 queue indexes");
        Check(link.bitCount <= 10, "a PS/2 frame has ten clocked bits");
        Check(link.rxState == 0 || link.rxState == 1, "the PS/2 receive state");
    }
    const TVELKPIC::TState& pic = board.pic->State();
    Check(pic.state >= 0 && pic.state <= 7, "the PIC parser state");
    Check(pic.bitCount >= 0 && pic.bitCount < 8, "the PIC bit count");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TReader in(data, size);
    static fuzz::TFuzzBoard rig(Folder());
    TVELKBoard& board = *rig.board;
    // The mouse takes its reset origin from the host pointer.
    board.mouse->SetPointerReader([](int32_t& x, int32_t& y) { x = y = 100; });
    rig.Renew();
    while (!in.Empty()) {
        const uint8_t op = in.Byte();
        const unsigned count = (op >> 3) + 1u;
        switch (op & 7) {
        case 0:
            for (unsigned i = 0; i < count; ++i)
                board.OutPort(0x03, in.Byte());
            break;
        case 1: Read(board, op >> 3); break;
        case 2: Pass(board, (op >> 3) * 64 + in.Byte()); break;
        case 3:
            for (unsigned i = 0; i < count; ++i)
                board.OutPort(0x0D, in.Byte());
            break;
        case 4: Ps2Frame(board, op, in.Byte()); break;
        case 5: PicFrame(board, op, in); break;
        case 6: {
            const uint16_t key = static_cast<uint16_t>(in.Word());
            const int32_t modifiers = in.Byte();
            if (op & 0x08)
                board.KeyRelease(key, modifiers);
            else
                board.KeyPress(key, modifiers);
            break;
        }
        default: HostMouse(board, op, in); break;
        }
        CheckInvariants(board);
    }
    return 0;
}
