// The sound unit's state and its paced output's, carried through bytes into a fresh unit and
// output (tests/base/StateRoundTrip.h): channels playing with samples queued in the output, then
// both go on alike, sample for sample.
#include "audio/PacedAudioOutput.h"
#include "audio/Velkaudio.h"
#include "tests/base/StateRoundTrip.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// The unit with its RAM and its output, which plays 1999 frames every 10000 cycles: fast enough
// for the top-up to run often, and an odd pace, so that the remainder shows.
struct TSoundRig {
    static constexpr const char* kName = "Sound";
    struct TState {
        TVELKAudioSystem::TState sound;
        TPacedAudioOutput::TState output;

        template <class S, class V> static void Fields(S& s, V& v) { v(s.sound, s.output); }
        bool operator==(const TState&) const = default;
    };

    TSoundRig() {
        for (uint32_t i = 0; i <= TVELKAudioSystem::kRamMask; ++i)
            ram[i] = static_cast<uint8_t>(i * 37 + (i >> 9) * 3 + (i >> 17) * 91);
    }
    TState State() const { return {unit.State(), output.State()}; }
    void RestoreState(const TState& s) {
        unit.RestoreState(s.sound);
        output.RestoreState(s.output);
    }

    void Program(int c, uint32_t address, uint16_t duration, uint16_t period, uint8_t volume) {
        unit.WriteChannelRegister(static_cast<uint8_t>(0x24 + c), address >> 17);
        unit.WriteChannelRegister(static_cast<uint8_t>(0x10 + 4 * c), (address & 0x1FFFF) / 2);
        unit.WriteChannelRegister(static_cast<uint8_t>(0x11 + 4 * c), duration);
        unit.WriteChannelRegister(static_cast<uint8_t>(0x12 + 4 * c), period);
        unit.WriteChannelRegister(static_cast<uint8_t>(0x13 + 4 * c), volume);
    }
    // Three channels playing at three rates, one of them round a short run, one over the end of
    // the RAM; the sides swapped; a top-up queued and partly played.
    void Busy() {
        Program(0, 0x01000, 100, 0x03E8, 64);
        Program(1, 0x20000, 3, 0x0201, 40);
        Program(2, 0x7FFF0, 20, 0x0FA0, 20);
        Program(3, 0x30000, 50, 0x0800, 30);
        unit.WriteChannelRegister(0x22, 0x5A);
        unit.StartStop(0x07);
        unit.Advance(10000);
        output.AdvanceCycles(31234);
    }
    void Run(TStateRecord& record) {
        played.clear();
        for (int block = 0; block < 40; ++block) {
            output.AdvanceCycles(3333 + 1111 * (block % 5));
            unit.Advance(10000);
            record.Add(unit.ReadStatus());
            if (block % 10 == 9) unit.ClearEnd(1);
            if (block == 20) {
                unit.WriteChannelRegister(0x22, 0xA5);
                unit.StartStop(0x0B);
                unit.WriteChannelRegister(0x12, 0x0300);
            }
        }
        for (uint8_t reg = 0x10; reg <= 0x27; ++reg)
            record.Add(unit.ReadChannelRegister(reg));
        record.AddAll(played);
    }

    std::vector<uint8_t> ram = std::vector<uint8_t>(TVELKAudioSystem::kRamMask + 1);
    std::vector<int16_t> played;
    TPacedAudioOutput output{10000, 1999, [this](const int16_t* frames, size_t count) {
                                 played.insert(played.end(), frames, frames + 2 * count);
                             }};
    TVELKAudioSystem unit{ram.data(), &output};
};

INSTANTIATE_TYPED_TEST_SUITE_P(Audio, StateRoundTrip, ::testing::Types<TSoundRig>, TRigNames);

} // namespace
