// A board whose PS/2 lines a test drives the way firmware does: line writes through port 0x03,
// flag reads through port 0x01, queue reads through the data ports 0x02 (keyboard) and 0x03
// (mouse), with CPU cycles passing through the board's per-instruction Tick.
#pragma once

#include "board/FakeHost.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

enum class TPs2Port { Keyboard, Mouse };

inline const char* PortName(TPs2Port port) {
    return port == TPs2Port::Keyboard ? "Keyboard" : "Mouse";
}

struct TPs2Rig {
    static constexpr int32_t kInstructionCycles = 4;

    explicit TPs2Rig(const std::vector<uint8_t>& romImage = {0x00}) {
        TBoardImages images;
        images.bootRom = romImage;
        TBoardServices services;
        // The mouse takes its reset origin from the host pointer.
        services.pointerReader = [this](int32_t& x, int32_t& y) {
            x = window.pointerX;
            y = window.pointerY;
        };
        board = std::make_unique<TVELKBoard>(std::move(images), services);
    }

    // ---- Port bits of each device ----------------------------------------------------------
    static uint8_t ClockPullBit(TPs2Port p) { return p == TPs2Port::Keyboard ? 0x10 : 0x40; }
    static uint8_t DataPullBit(TPs2Port p) { return p == TPs2Port::Keyboard ? 0x20 : 0x80; }
    static uint8_t ClockFlagBit(TPs2Port p) { return p == TPs2Port::Keyboard ? 0x10 : 0x40; }
    static uint8_t DataFlagBit(TPs2Port p) { return p == TPs2Port::Keyboard ? 0x20 : 0x80; }
    static uint8_t HasDataBit(TPs2Port p) { return p == TPs2Port::Keyboard ? 0x01 : 0x02; }
    static uint16_t DataPort(TPs2Port p) { return p == TPs2Port::Keyboard ? 0x02 : 0x03; }
    TVELKPS2Device& Device(TPs2Port p) const {
        if (p == TPs2Port::Keyboard) return *board->keyboard;
        return *board->mouse;
    }

    // ---- Firmware-level operations ----------------------------------------------------------
    // Writes the line-control port with this device's lines as given and the other's released.
    void Lines(TPs2Port p, bool clockPulled, bool dataPulled) const {
        board->OutPort(0x03, static_cast<uint8_t>((clockPulled ? ClockPullBit(p) : 0) |
                                                  (dataPulled ? DataPullBit(p) : 0)));
    }
    uint8_t Status() const { return board->InPort(0x01); }
    bool ClockHigh(TPs2Port p) const { return Status() & ClockFlagBit(p); }
    bool DataHigh(TPs2Port p) const { return Status() & DataFlagBit(p); }
    bool HasData(TPs2Port p) const { return Status() & HasDataBit(p); }
    uint8_t Read(TPs2Port p) const { return board->InPort(DataPort(p)); }

    // One instruction's worth of cycles.
    void Cycle(int32_t cycles = kInstructionCycles) {
        board->Tick(cycles);
        elapsed += cycles;
    }
    void Run(int32_t cycles) {
        for (; cycles >= kInstructionCycles; cycles -= kInstructionCycles)
            Cycle();
        if (cycles > 0) Cycle(cycles);
    }
    // Polls as firmware does, one instruction between reads; false when it never happens.
    bool WaitFor(const std::function<bool()>& condition, int32_t limitCycles = 10000) {
        for (int32_t spent = 0; !condition(); spent += kInstructionCycles) {
            if (spent > limitCycles) return false;
            Cycle();
        }
        return true;
    }

    // Inhibit, then pull data and release the clock: a request to send.
    void RequestToSend(TPs2Port p) {
        Lines(p, true, false);
        Run(400);
        Lines(p, true, true);
        Cycle();
        Lines(p, false, true);
    }

    // Data bits low first, odd parity, stop bit 1.
    static uint16_t FrameBits(uint8_t value) {
        int ones = 0;
        for (int i = 0; i < 8; ++i)
            ones += value >> i & 1;
        return static_cast<uint16_t>(value | (ones % 2 == 0) << 8 | 1 << 9);
    }

    // Presents bits (low first), one per device clock: waits for the clock low, sets the data
    // line, waits for the rising edge that samples it. From bit holdClockFrom on, the host
    // keeps the clock pulled low (inhibit) while it goes on presenting the bits.
    bool ClockOut(TPs2Port p, uint16_t bits, int count, int holdClockFrom = 99) {
        for (int i = 0; i < count; ++i) {
            if (!WaitFor([&] { return !ClockHigh(p); })) return false;
            Lines(p, i >= holdClockFrom, !(bits >> i & 1));
            if (!WaitFor([&] { return ClockHigh(p); })) return false;
        }
        return true;
    }

    // A whole host-to-device frame, then both lines released.
    void Send(TPs2Port p, uint8_t value) {
        RequestToSend(p);
        ASSERT_TRUE(ClockOut(p, FrameBits(value), 10)) << "no device clock";
        Lines(p, false, false);
    }

    // Everything queued, read through the data port while the status shows a byte.
    std::vector<uint8_t> Drain(TPs2Port p) const {
        std::vector<uint8_t> bytes;
        while (HasData(p) && bytes.size() < 64)
            bytes.push_back(Read(p));
        return bytes;
    }

    std::vector<std::string> Log() const {
        std::vector<std::string> texts;
        for (const TDiagRow& row : monitor.monitor.Rows())
            texts.push_back(row.text);
        return texts;
    }
    void ClearLog() { monitor.monitor.Clear(); }

    TScopedMonitor monitor;
    TFakeMainWindow window;
    std::unique_ptr<TVELKBoard> board;
    int64_t elapsed = 0;
};

inline std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    return {values.begin(), values.end()};
}
