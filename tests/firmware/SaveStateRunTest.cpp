// Save states across processes: a run split in two by --save-state and --load-state, at an odd
// cycle, against the same run in one piece. The memory dumps, the screen and the sound of the
// second half must be the same byte for byte. Each case checks that its split really falls
// where it means to (a transfer half done, a block half written, ...), so that a change of
// timing cannot turn it into an easy case. The SD card's writes are committed at the end, so
// that its image is compared as well.
#include "board/SaveState.h"
#include "tests/firmware/FirmwareRig.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kSecond = 20166666; // emulated cycles in a second

std::string ReadRom(const char* name) {
    std::ifstream in(std::string(VELK_TEST_ROM_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The folder's files after a run: the four dumps, the screenshot and the WAV file.
struct TRunOutput {
    std::vector<std::string> dumps;
    std::string screen;
    std::string wavData; // the samples, without the 44-byte header
};

TRunOutput Collect(const TFirmwareRig& rig) {
    TRunOutput out;
    for (const char* name : {"main.ram", "video.ram", "sprite.ram", "palette.ram", "card.img"})
        out.dumps.push_back(rig.Read(name));
    out.screen = rig.Read("screen.png");
    const std::string wav = rig.Read("sound.wav");
    out.wavData = wav.size() > 44 ? wav.substr(44) : "";
    return out;
}

struct TSplitCase {
    const char* name;
    // The board: the default firmware, or a test boot ROM in its place.
    const char* bootRom;
    // The input of the whole run, the same for every process (events already delivered are
    // skipped after a load); the file sent over the serial link is sent by the first process.
    std::vector<std::string> input;
    std::vector<std::string> firstOnly;
    uint64_t split;
    uint64_t total;
    // What the saved state must show at the split.
    std::function<bool(const TSaveState&)> atSplit;
};

void PrepareFolder(const TFirmwareRig& rig, const TSplitCase& c) {
    if (!c.bootRom) return;
    rig.Write("boot.rom", ReadRom(c.bootRom));
    rig.Write("config.txt", "bootrom boot.rom\n");
}

// The run's arguments: its length, the outputs, the case's input, and more. A process that
// loads a state gets another seed: the state's generator must win.
std::vector<std::string> Args(const TFirmwareRig& rig, const TSplitCase& c, uint64_t cycles,
                              const std::vector<std::string>& more, const char* seed = "11") {
    std::vector<std::string> args = {"--seed",       seed,
                                     "--cycles",     std::to_string(cycles),
                                     "--screenshot", rig.Path("screen.png"),
                                     "--wav",        rig.Path("sound.wav")};
    args.insert(args.end(), c.input.begin(), c.input.end());
    args.insert(args.end(), more.begin(), more.end());
    for (std::string& arg : args)
        if (arg == "@SEND") arg = rig.Path("send.bin");
    return args;
}

void PrintTo(const TSplitCase& c, std::ostream* out) {
    *out << c.name;
}

class SaveStateSplit : public testing::TestWithParam<TSplitCase> {};

TEST_P(SaveStateSplit, SecondHalfMatchesTheRunInOnePiece) {
    const TSplitCase& c = GetParam();
    TFirmwareRig whole, split;
    std::string sent(20000, '\0');
    for (size_t i = 0; i < sent.size(); ++i)
        sent[i] = static_cast<char>(i * 7 + i / 256);
    for (const TFirmwareRig* rig : {&whole, &split}) {
        PrepareFolder(*rig, c);
        rig->Write("send.bin", sent);
    }

    // The runs that end the case commit the SD card's writes, so that the image is compared
    // too; the first half must not, or its state would no longer fit the image.
    std::vector<std::string> wholeArgs = c.firstOnly;
    wholeArgs.insert(wholeArgs.end(), {"--sd-commit", "yes"});
    ASSERT_EQ(whole.Run(Args(whole, c, c.total, wholeArgs)), 0) << whole.Output();
    const TRunOutput reference = Collect(whole);

    const std::string state = split.Path("split.vstate");
    std::vector<std::string> first = c.firstOnly;
    first.insert(first.end(), {"--save-state", state});
    ASSERT_EQ(split.Run(Args(split, c, c.split, first)), 0) << split.Output();
    TSaveState saved;
    std::string error;
    const std::string bytes = split.Read("split.vstate");
    ASSERT_TRUE(DecodeSaveState(std::vector<uint8_t>(bytes.begin(), bytes.end()), saved, error))
        << error;
    EXPECT_TRUE(c.atSplit(saved)) << "the split does not fall where the case means it to";
    EXPECT_GE(saved.machine.board.cyclesRun, c.split);

    ASSERT_EQ(split.Run(Args(split, c, c.total - saved.machine.board.cyclesRun,
                             {"--load-state", state, "--sd-commit", "yes"}, "12345")),
              0)
        << split.Output();
    const TRunOutput second = Collect(split);

    const char* const dumps[] = {"main.ram", "video.ram", "sprite.ram", "palette.ram", "card.img"};
    for (size_t i = 0; i < reference.dumps.size(); ++i)
        EXPECT_TRUE(second.dumps[i] == reference.dumps[i]) << dumps[i] << " differs";
    EXPECT_TRUE(second.screen == reference.screen) << "the screenshot differs";
    ASSERT_LE(second.wavData.size(), reference.wavData.size());
    ASSERT_GT(second.wavData.size(), 0u);
    EXPECT_TRUE(second.wavData ==
                reference.wavData.substr(reference.wavData.size() - second.wavData.size()))
        << "the sound of the second half differs";
}

// R's value at power-on comes from the seed: the same seed gives the same run, another seed
// another run (the idle ROM logs R at every interrupt).
TEST(HeadlessSeed, SameSeedSameRun) {
    auto run = [](const char* seed) {
        TFirmwareRig rig;
        rig.Write("boot.rom", ReadRom("halt_idle.bin"));
        rig.Write("config.txt", "bootrom boot.rom\n");
        EXPECT_EQ(rig.Run({"--seed", seed, "--seconds", "0.5"}), 0) << rig.Output();
        return rig.Read("main.ram");
    };
    const std::string first = run("5");
    ASSERT_EQ(first.size(), 524288u);
    EXPECT_TRUE(run("5") == first);
    EXPECT_FALSE(run("6") == first);
}

// The interrupts that the idle ROM has taken.
unsigned InterruptsCounted(const TSaveState& s) {
    return s.machine.ram[0x3F00] | s.machine.ram[0x3F01] << 8;
}

const TVELKSDCard::TState& Card(const TSaveState& s) {
    return s.machine.sdCard;
}

INSTANTIATE_TEST_SUITE_P(
    Firmware, SaveStateSplit,
    testing::Values(
        TSplitCase{"SerialTransferHalfDone",
                   nullptr,
                   {"--type", "recv\n"},
                   {"--send", "@SEND"},
                   25000001,
                   50000000,
                   [](const TSaveState& s) {
                       return s.machine.serial.active && s.machine.serial.readPosition > 0 &&
                              s.machine.serial.readPosition < 20000;
                   }},
        TSplitCase{"SdBlockHalfWritten",
                   nullptr,
                   {"--type", "sd init\nsd write 7\n"},
                   {},
                   34700001,
                   45000000,
                   [](const TSaveState& s) {
                       return Card(s).state == TVELKSDCard::StateData && Card(s).writeCount > 0 &&
                              Card(s).writeCount < TVELKSDCard::kBlockSize;
                   }},
        TSplitCase{"BeepPlaying",
                   nullptr,
                   {"--type", "beep\n"},
                   {},
                   26000001,
                   36000000,
                   [](const TSaveState& s) { return (s.machine.audio.status & 0x0F) != 0; }},
        TSplitCase{"HaltIdleWithSound",
                   "halt_idle.bin",
                   {},
                   {},
                   3 * kSecond / 2 + 1,
                   3 * kSecond,
                   [](const TSaveState& s) {
                       return InterruptsCounted(s) > 10 && (s.machine.audio.status & 0x01);
                   }},
        TSplitCase{"ColdResetAfterTheSplit",
                   "halt_idle.bin",
                   {"--control", "2 reset"},
                   {},
                   3 * kSecond / 2 + 1,
                   3 * kSecond,
                   [](const TSaveState& s) {
                       return InterruptsCounted(s) > 10 && s.machine.board.cyclesRun < 2 * kSecond;
                   }}),
    [](const testing::TestParamInfo<TSplitCase>& info) { return std::string(info.param.name); });

} // namespace
