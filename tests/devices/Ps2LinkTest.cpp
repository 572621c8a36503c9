// Tests of the PS/2 link, driven through the board's ports as firmware drives it: when a line
// write starts a frame, the device clock's timing from both clock levels, the bits of a frame,
// inhibit and restart during a frame, the byte queue with its interrupt request, reset, and the
// line-level log.
#include "devices/Ps2Rig.h"

#include <algorithm>

namespace {

class Ps2Link : public testing::TestWithParam<TPs2Port> {
protected:
    TPs2Port port = GetParam();
    TPs2Rig rig;
    // The board logs an unknown command with the byte, so the log shows what arrived.
    std::string Arrived(uint8_t value) const {
        return FormatText("%s Command (Unknown): %2.2X", PortName(port), value);
    }
    std::vector<std::string> CommandLog() const {
        std::vector<std::string> out;
        for (const std::string& text : rig.Log())
            if (text.find("Command") != std::string::npos) out.push_back(text);
        return out;
    }
};

INSTANTIATE_TEST_SUITE_P(Ps2, Ps2Link, testing::Values(TPs2Port::Keyboard, TPs2Port::Mouse),
                         [](const auto& info) { return std::string(PortName(info.param)); });

// Line writes as (clock pulled, data pulled) pairs, starting from both lines released; only a
// clock released while data is held low starts the device clock.
TEST_P(Ps2Link, OnlyClockReleasedWithDataLowRequestsToSend) {
    struct Case {
        const char* name;
        std::vector<std::pair<bool, bool>> writes;
        bool starts;
    };
    const Case cases[] = {
        {"inhibit, then pull data, then release clock", {{1, 0}, {1, 1}, {0, 1}}, true},
        {"inhibit, then release clock and pull data at once", {{1, 0}, {0, 1}}, true},
        {"inhibit, then release clock with data high", {{1, 0}, {0, 0}}, false},
        {"pull data with the clock already released", {{0, 1}}, false},
        {"inhibit with data, then release data only", {{1, 1}, {1, 0}}, false},
        {"stay inhibited", {{1, 0}, {1, 1}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.board->ColdReset();
        for (auto [clockPulled, dataPulled] : c.writes)
            rig.Lines(port, clockPulled, dataPulled);
        rig.Run(1152);
        EXPECT_EQ(rig.ClockHigh(port), c.starts);
    }
}

// The device clock toggles when more than 1150 cycles have gathered: the first rising edge
// comes one half period after the request to send from a low clock (after reset), two from a
// high clock (after a frame); the tenth edge, which delivers the byte, after 19 or 20. The
// device clock stops at the stop edge, even inside one long call.
TEST_P(Ps2Link, DeviceClockTiming) {
    struct Case {
        const char* name;
        bool afterFrame;
        int32_t step;
        int64_t firstRise;
        int64_t delivered;
    };
    const Case cases[] = {
        {"from low, 1-cycle steps", false, 1, 1151, 1151 + 18 * 1150},
        {"from low, 4-cycle steps", false, 4, 1152, -1},
        {"from high, 1-cycle steps", true, 1, 2301, 1151 + 19 * 1150},
        {"from high, 4-cycle steps", true, 4, 2304, -1},
        {"from low, whole frame in one call", false, 30000, 30000, 30000},
        {"from high, whole frame in one call", true, 30000, -1, 30000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.board->ColdReset();
        if (c.afterFrame) rig.Send(port, 0x00);
        ASSERT_EQ(rig.ClockHigh(port), c.afterFrame);
        // A request to send, then the data line left high: the device clocks in 0xFF, the
        // reset command of both devices, which answers at once.
        rig.Lines(port, true, false);
        rig.Lines(port, false, true);
        rig.Lines(port, false, false);
        rig.elapsed = 0;
        int64_t firstRise = -1;
        bool wasHigh = c.afterFrame;
        while (rig.elapsed < 30000 && !rig.HasData(port)) {
            rig.Cycle(c.step);
            bool high = rig.ClockHigh(port);
            if (high && !wasHigh && firstRise < 0) firstRise = rig.elapsed;
            wasHigh = high;
        }
        EXPECT_EQ(firstRise, c.firstRise);
        if (c.delivered >= 0) {
            EXPECT_EQ(rig.elapsed, c.delivered);
        }
        EXPECT_TRUE(rig.ClockHigh(port)) << "the clock rests high after the stop edge";
    }
}

// Edges 1 to 8 sample the data bits low bit first, edge 9 the parity (not checked), edge 10
// the stop bit (not examined); the data flag drops at the parity edge and rises at the stop.
TEST_P(Ps2Link, FrameDeliversTheSampledByte) {
    struct Case {
        uint8_t value;
        int bits;
    };
    const Case cases[] = {
        {0x00, TPs2Rig::FrameBits(0x00)},
        {0x01, TPs2Rig::FrameBits(0x01)},
        {0x80, TPs2Rig::FrameBits(0x80)},
        {0x5A, TPs2Rig::FrameBits(0x5A)},
        {0xA5, TPs2Rig::FrameBits(0xA5)},
        {0xE6, TPs2Rig::FrameBits(0xE6) ^ 0x100}, // wrong parity
        {0x3C, TPs2Rig::FrameBits(0x3C) & 0x1FF}, // stop bit low
    };
    rig.monitor.monitor.SetCategoryEnabled(DiagKBMouse, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << int(c.value));
        rig.ClearLog();
        rig.RequestToSend(port);
        ASSERT_TRUE(rig.ClockOut(port, static_cast<uint16_t>(c.bits), 9));
        EXPECT_FALSE(rig.DataHigh(port)) << "after the parity edge";
        EXPECT_TRUE(CommandLog().empty()) << "nothing before the stop edge";
        ASSERT_TRUE(rig.ClockOut(port, static_cast<uint16_t>(c.bits >> 9), 1));
        EXPECT_TRUE(rig.DataHigh(port)) << "after the stop edge";
        EXPECT_EQ(CommandLog(), std::vector<std::string>{Arrived(c.value)});
        EXPECT_FALSE(rig.HasData(port)) << "an unknown command has no answer";
        rig.Lines(port, false, false);
    }
}

// Pulling the clock low during a frame is logged as an inhibit but does not stop the frame;
// a new request to send restarts it from its first bit.
TEST_P(Ps2Link, InhibitAndRestartDuringAFrame) {
    rig.monitor.monitor.SetCategoryEnabled(DiagKBMouse, true);
    rig.Device(port).logLines = true;
    struct Case {
        const char* name;
        int partialBits; // bits of 0x12 sent before the restart, 0 for none
        int holdClockFrom;
    };
    // Each case logs two inhibits: one before each request to send, or one before the request
    // and one during the frame.
    const Case cases[] = {
        {"inhibit from bit 3 to the end", 0, 3},
        {"inhibit at the stop bit", 0, 9},
        {"restart after 4 bits", 4, 99},
        {"restart after the parity", 9, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.board->ColdReset();
        rig.ClearLog();
        if (c.partialBits) {
            rig.RequestToSend(port);
            ASSERT_TRUE(rig.ClockOut(port, TPs2Rig::FrameBits(0x12), c.partialBits));
        }
        rig.RequestToSend(port);
        ASSERT_TRUE(rig.ClockOut(port, TPs2Rig::FrameBits(0x5A), 10, c.holdClockFrom));
        rig.Lines(port, false, false);
        rig.Run(5000);
        EXPECT_EQ(CommandLog(), std::vector<std::string>{Arrived(0x5A)});
        const auto log = rig.Log();
        const auto inhibits = std::count(log.begin(), log.end(), "Comms Inhibited by host");
        EXPECT_EQ(inhibits, 2);
    }
}

// The queue holds 31 bytes; the 32nd is dropped; reads return them in order, then 0x00
// without changing anything; the indices wrap around the 32 slots.
TEST_P(Ps2Link, QueueFullAndEmptyRules) {
    TVELKPS2Device& device = rig.Device(port);
    EXPECT_EQ(rig.Read(port), 0x00);
    EXPECT_FALSE(rig.HasData(port)) << "reading an empty queue changes nothing";

    for (int round = 0; round < 3; ++round) { // starts at slots 0, 0+31, 0+62 mod 32
        SCOPED_TRACE(round);
        std::vector<uint8_t> sent;
        for (int i = 0; i < 32; ++i) {
            device.PutByte(static_cast<uint8_t>(0x40 + round * 32 + i));
            sent.push_back(static_cast<uint8_t>(0x40 + round * 32 + i));
        }
        sent.pop_back();
        EXPECT_EQ(rig.Drain(port), sent);
        EXPECT_EQ(rig.Read(port), 0x00);
        EXPECT_EQ(rig.Read(port), 0x00);
    }
    device.PutByte(0x99);
    EXPECT_EQ(rig.Drain(port), Bytes({0x99}));
}

// The device's interrupt request lasts while its queue holds bytes, whatever is acknowledged;
// it needs the master enable and the device's own enable bit.
TEST_P(Ps2Link, InterruptRequestLastsUntilTheQueueIsEmpty) {
    const uint8_t own = port == TPs2Port::Keyboard ? 0x01 : 0x02;
    struct Case {
        const char* name;
        uint8_t enable;
        bool requests;
    };
    const Case cases[] = {
        {"master and own bit", static_cast<uint8_t>(0x80 | own), true},
        {"master and every source", 0x8F, true},
        {"own bit without master", own, false},
        {"master and the other device's bit", static_cast<uint8_t>(0x80 | (own ^ 0x03)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.board->ColdReset();
        rig.board->OutPort(0x01, c.enable);
        rig.Cycle();
        EXPECT_FALSE(rig.board->State().irqPending);
        for (uint8_t value : {0x11, 0x22, 0x33})
            rig.Device(port).PutByte(value);
        for (uint8_t expected : {0x11, 0x22, 0x33}) {
            rig.board->OutPort(0x02, 0xFF); // acknowledge everything
            rig.Cycle();
            EXPECT_EQ(rig.board->State().irqPending, c.requests)
                << "before reading " << int(expected);
            EXPECT_EQ(rig.Read(port), expected);
        }
        rig.Cycle();
        EXPECT_FALSE(rig.board->State().irqPending);
    }
}

// A reset empties the queue, stops a frame being received and lowers both flags.
TEST_P(Ps2Link, ResetStopsAFrameAndClearsTheFlags) {
    rig.Send(port, 0x00);
    rig.Device(port).PutByte(0x77);
    rig.RequestToSend(port);
    ASSERT_TRUE(rig.ClockOut(port, 0x3FF, 3));
    rig.board->ColdReset();
    EXPECT_FALSE(rig.ClockHigh(port));
    EXPECT_FALSE(rig.DataHigh(port));
    EXPECT_FALSE(rig.HasData(port));
    EXPECT_EQ(rig.Read(port), 0x00);
    rig.Run(30000);
    EXPECT_FALSE(rig.ClockHigh(port)) << "no device clock after the reset";
}

// Line-level messages, for the device whose logLines is set (the mouse on the board).
TEST(Ps2LinkLog, LineMessagesOfAFrame) {
    TPs2Rig rig;
    rig.monitor.monitor.SetCategoryEnabled(DiagKBMouse, true);
    rig.RequestToSend(TPs2Port::Mouse);
    ASSERT_TRUE(rig.ClockOut(TPs2Port::Mouse, TPs2Rig::FrameBits(0xF2), 10));
    const std::vector<std::string> log = rig.Log();
    ASSERT_GE(log.size(), 12u);
    const std::vector<std::string> start(log.begin(), log.begin() + 12);
    EXPECT_EQ(start, (std::vector<std::string>{
                         "Write: --- DTA", "Comms Inhibited by host", "Write: --- ---",
                         "Write: CLK ---", "Host is RTS",
                         "Write: CLK ---", // bit 0 of 0xF2 presented: 0
                         "Output Clock: CLK for bit 0 (---)", "Output Clock: --- for bit 1 (---)",
                         "Write: CLK DTA", // bit 1: 1
                         "Output Clock: CLK for bit 1 (DTA)", "Output Clock: --- for bit 2 (DTA)",
                         "Write: CLK ---", // bit 2: 0
                     }));
    const auto clocks = std::count_if(log.begin(), log.end(), [](const std::string& t) {
        return t.rfind("Output Clock: ", 0) == 0;
    });
    EXPECT_EQ(clocks, 19);
    // 0xF2 has five 1 bits: odd parity is 0.
    const auto parity = std::find(log.begin(), log.end(), "Received Data: 0xF2 with parity CLR");
    ASSERT_NE(parity, log.end());
    EXPECT_EQ(*(parity - 1), "Output Clock: CLK for bit 8 (---)");
    EXPECT_EQ(log.back(), "Mouse Command: GET DEVICE ID");
}

// The keyboard's lines are not logged; its commands are. Nothing is logged while the category
// is off.
TEST(Ps2LinkLog, KeyboardLogsCommandsOnly) {
    TPs2Rig rig;
    rig.board->mouse->logLines = false;
    rig.Send(TPs2Port::Keyboard, 0xFF);
    EXPECT_TRUE(rig.Log().empty());
    rig.monitor.monitor.SetCategoryEnabled(DiagKBMouse, true);
    rig.Send(TPs2Port::Keyboard, 0xED);
    rig.Send(TPs2Port::Keyboard, 0xFF);
    EXPECT_EQ(rig.Log(), (std::vector<std::string>{"Keyboard Command (Unknown): ED",
                                                   "Keyboard Command: RESET"}));
}

} // namespace
