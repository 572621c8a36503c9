// The PS/2 link between the board and one PS/2 device (keyboard or mouse).
//
// Host to device, the CPU drives the clock and data lines through the board's line-control port
// (SetHostLines). Releasing the clock while holding data low is a request to send: the device
// then clocks the host's frame in with its own clock, one half period every 1150 CPU cycles
// (Advance), samples the data line on each rising edge (edges 1-8 data bits, low bit first, edge
// 9 parity, edge 10 stop) and hands the byte to the concrete device (OnHostByte). The start bit
// is not clocked. Device to host, whole bytes wait in a 32-slot ring queue (at most 31 held)
// that the board reads through the device's data port; a non-empty queue is the device's
// interrupt request and status bit.
//
// The board calls Advance with the cycles gone by, at least at every clock edge while a frame is
// clocked (CyclesToClockEdge); its idle path is the single test of rxState, inline here.
// Line-level events are logged only when logLines is set.
//
// The link's state is one struct (State, RestoreState); logLines is a setting of the owner and
// stays outside it.
#pragma once

#include <cstdint>

class TVELKPS2Device {
public:
    static constexpr int kQueueSize = 32;
    static constexpr int32_t kHalfPeriodCycles = 1150;

    // The link's lines, the frame being received and the queue, at their power-on values.
    struct TState {
        bool hostClock = true; // 1 = released, 0 = pulled low by the host
        bool hostData = true;  // 1 = released, 0 = pulled low by the host
        bool clockOut = false; // the device's clock, toggled every half period of a frame
        bool dataOut = false;  // cleared at the parity edge, set when a frame completes
        int32_t cycleAcc = 0;  // cycles towards the next half period
        uint8_t bitCount = 0;  // rising edges of the current frame, 0..10
        uint8_t shiftReg = 0;  // data bits received, first bit ends in bit 0
        uint8_t parityBit = 0; // sampled at edge 9, logged only
        int32_t rxState = 0;   // 0 idle, 1 receiving a host frame
        uint8_t queue[kQueueSize] = {};
        uint8_t readIndex = 0;  // 0..31
        uint8_t writeIndex = 0; // 0..31

        template <class S, class V> static void Fields(S& s, V& v) {
            v(s.hostClock, s.hostData, s.clockOut, s.dataOut, s.cycleAcc, s.bitCount, s.shiftReg,
              s.parityBit, s.rxState, s.queue, s.readIndex, s.writeIndex);
        }
        bool operator==(const TState&) const = default;
    };

    virtual void OnHostByte(uint8_t value) = 0;
    virtual void Reset();
    virtual ~TVELKPS2Device() = default;

    // The host's line controls; true pulls that line low.
    void SetHostLines(bool clockPulled, bool dataPulled);
    // Spends the cycles gone by; returns whether the queue holds a byte.
    bool Advance(int32_t cycles) {
        if (state.rxState != 0) [[unlikely]]
            ClockFrame(cycles);
        return HasData();
    }
    // Queues a byte for the host; dropped when the queue is full.
    void PutByte(uint8_t value);
    // The oldest queued byte, or 0x00 when the queue is empty.
    uint8_t ReadByte();
    bool HasData() const { return state.readIndex != state.writeIndex; }
    // Cycles until Advance next moves the device clock; idle devices have no such moment.
    int32_t CyclesToClockEdge() const {
        return state.rxState != 0 ? kHalfPeriodCycles + 1 - state.cycleAcc : kNoClockEdge;
    }
    static constexpr int32_t kNoClockEdge = 0x7FFFFFFF;
    bool ClockFlag() const { return state.clockOut; }
    bool DataFlag() const { return state.dataOut; }

    const TState& State() const { return state; }
    void RestoreState(const TState& s) { state = s; }

    // A setting: log the line changes and the device clock's edges.
    bool logLines = false;

protected:
    // Empties the queue without touching its contents.
    void ClearQueue() { state.readIndex = state.writeIndex = 0; }

private:
    // Runs the device clock of a frame being received, up to its stop edge.
    void ClockFrame(int32_t cycles);

    TState state;
};
