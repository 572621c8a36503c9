// End-to-end tests of the monitor's device commands: sd on the SD card image of the run folder,
// recv and send over the serial file transfer with velk-headless --send and the folder
// "incoming", and beep in the --wav recording of the run and in the channels' own recordings
// (--wav-channels).
#include "firmware/host/SdCardImage.h"
#include "tests/firmware/MonitorScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kBuffer = 0x08000; // the commands' buffer at CPU 0x8000: physical, bank 1
constexpr size_t kTransferMax = 0x8000;

std::string Hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
    return text;
}

// CRC-16/CCITT: polynomial 0x1021, first value 0xFFFF, no reflection, no final XOR.
uint16_t Crc16(const std::string& bytes) {
    uint16_t crc = 0xFFFF;
    for (char c : bytes) {
        crc ^= static_cast<uint16_t>(static_cast<uint8_t>(c) << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

// Bytes that are neither text nor a repeating pattern.
std::string Noise(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 16);
    }
    return bytes;
}

// The bytes of lines in mem's form ("8000: 56 45 4C ...  VELK..."), which must follow each
// other from the address on; empty when a line is not in that form.
std::string DumpBytes(const std::vector<std::string>& lines, unsigned address) {
    std::string bytes;
    for (const std::string& line : lines) {
        if (line.rfind(Hex4(address + static_cast<unsigned>(bytes.size())) + ": ", 0) != 0)
            return {};
        for (size_t at = 6; at + 2 <= line.size() && line[at] != ' '; at += 3)
            bytes += static_cast<char>(std::stoi(line.substr(at, 2), nullptr, 16));
    }
    return bytes;
}

std::string Block(const std::string& image, size_t block) {
    return image.substr(block * kSdBlockSize, kSdBlockSize);
}

TEST(MonitorSd, InitReportsTheCardAndReadShowsTheBlock) {
    TFirmwareRig rig;
    const std::string image = rig.Read("card.img");
    ASSERT_EQ(image.size(), kSdDefaultBlocks * kSdBlockSize);
    ASSERT_EQ(Block(image, 5).rfind(SdBlockText(5), 0), 0u);
    ASSERT_EQ(rig.Run(TypedRun("sd init\nsd read 5\nsd\nsd read\nsd read 10000\nsd write x\n")), 0)
        << rig.Output();
    const std::vector<std::string> rows = MonitorRows(rig);
    SCOPED_TRACE(ScreenText(rows));
    // The card's CSD counts one 256 KiB unit more than the 256 KiB image: 0x400 blocks.
    EXPECT_EQ(CommandOutput(rows, "sd init"),
              std::vector<std::string>({"SD card ready, 000400 blocks of 512 bytes."}));
    std::vector<std::string> shown = CommandOutput(rows, "sd read 5");
    ASSERT_EQ(shown.size(), 17u);
    EXPECT_EQ(shown[0], "Block 0005 read into 8000-81FF:");
    shown.erase(shown.begin());
    EXPECT_EQ(DumpBytes(shown, 0x8000), Block(image, 5).substr(0, 0x80));
    EXPECT_EQ(rig.Ram(kBuffer, kSdBlockSize), Block(image, 5)) << "the whole block in RAM";
    for (const char* wrong : {"sd", "sd read", "sd read 10000", "sd write x"})
        EXPECT_EQ(CommandOutput(rows, wrong),
                  std::vector<std::string>({"Usage: sd init, sd read BLOCK, sd write BLOCK"}))
            << wrong;
}

TEST(MonitorSd, ReadWithoutInitStartsTheCardAndNamesAFailingStep) {
    // The last block, read without sd init; then, with no image, the card answers a read
    // with 0x60.
    TFirmwareRig rig;
    const std::string image = rig.Read("card.img");
    ASSERT_EQ(rig.Run(TypedRun("sd read 1ff\n")), 0) << rig.Output();
    EXPECT_EQ(rig.Ram(kBuffer, kSdBlockSize), Block(image, kSdDefaultBlocks - 1));

    rig.Write("config.txt", "bootrom boot.rom\neeprom 0 monitor.eeprom\n");
    ASSERT_EQ(rig.Run(TypedRun("sd read 1\n")), 0) << rig.Output();
    const std::vector<std::string> rows = MonitorRows(rig);
    SCOPED_TRACE(ScreenText(rows));
    EXPECT_EQ(CommandOutput(rows, "sd read 1"),
              std::vector<std::string>({"SD card: read (CMD17) failed, answer 60."}));
}

TEST(MonitorSd, WriteChangesExactlyThatBlockOfTheImage) {
    // Block 3 read into the buffer is written to block 7; the run ends with a commit.
    TFirmwareRig rig;
    const std::string before = rig.Read("card.img");
    ASSERT_EQ(rig.Run(TypedRun("sd read 3\nsd write 7\n", {"--sd-commit", "yes"})), 0)
        << rig.Output();
    const std::vector<std::string> rows = MonitorRows(rig);
    SCOPED_TRACE(ScreenText(rows));
    EXPECT_EQ(CommandOutput(rows, "sd write 7"),
              std::vector<std::string>({"Block 0007 written from 8000-81FF."}));
    std::string expected = before;
    expected.replace(7 * kSdBlockSize, kSdBlockSize, Block(before, 3));
    ASSERT_NE(expected, before);
    const std::string after = rig.Read("card.img");
    ASSERT_EQ(after.size(), before.size());
    for (size_t block = 0; block < kSdDefaultBlocks; ++block)
        EXPECT_EQ(Block(after, block), Block(expected, block)) << "block " << block;
}

TEST(MonitorSerial, RecvTakesAFileIntoMemory) {
    // recv waits from about 0.5 s; the largest file, 32 KiB, has come by about 1.4 s.
    ASSERT_EQ(Crc16("123456789"), 0x29B1);
    const struct {
        const char* name;
        size_t size;
    } cases[] = {{"data.bin", 600}, {"FULL.BIN", 512}, {"EMPTY", 0}, {"max.dat", kTransferMax}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFirmwareRig rig;
        const std::string file = Noise(c.size, static_cast<uint32_t>(c.size));
        rig.Write(c.name, file);
        ASSERT_EQ(rig.Run(TypedRun("recv\n", {"--seconds", "1.7", "--transfer-report", "--send",
                                              rig.Path(c.name)})),
                  0)
            << rig.Output();
        const std::vector<std::string> rows = MonitorRows(rig);
        SCOPED_TRACE(ScreenText(rows));
        EXPECT_EQ(CommandOutput(rows, "recv"),
                  std::vector<std::string>({"Waiting for a file; Escape stops.",
                                            std::string(c.name) + ": " +
                                                Hex4(static_cast<unsigned>(c.size)) +
                                                " bytes at 8000, CRC " + Hex4(Crc16(file))}));
        EXPECT_EQ(rig.Ram(kBuffer, c.size), file);
        EXPECT_NE(rig.Output().find("transfer send ok"), std::string::npos);
    }
}

TEST(MonitorSerial, RecvRefusesAFileLargerThanTheBuffer) {
    TFirmwareRig rig;
    rig.Write("big.bin", Noise(kTransferMax + 1, 1));
    ASSERT_EQ(rig.Run(TypedRun("recv\n", {"--transfer-report", "--send", rig.Path("big.bin")})), 0)
        << rig.Output();
    const std::vector<std::string> rows = MonitorRows(rig);
    SCOPED_TRACE(ScreenText(rows));
    EXPECT_EQ(CommandOutput(rows, "recv"),
              std::vector<std::string>({"Waiting for a file; Escape stops.",
                                        "big.bin is too large: at most 8000 bytes."}));
    EXPECT_NE(rig.Output().find("transfer send failed \"big.bin\" 0 of 32769 bytes"),
              std::string::npos);
}

TEST(MonitorSerial, RecvStopsOnEscape) {
    // recv waits from about 0.5 s; no file comes.
    TFirmwareRig rig;
    ASSERT_EQ(rig.Run(TypedRun("recv\n", {"--keys", KeySteps({"escape"}, 0.6)})), 0)
        << rig.Output();
    const std::vector<std::string> rows = MonitorRows(rig);
    SCOPED_TRACE(ScreenText(rows));
    EXPECT_EQ(CommandOutput(rows, "recv"),
              std::vector<std::string>({"Waiting for a file; Escape stops.", "Stopped."}));
}

TEST(MonitorSerial, SendWritesTheFileIntoIncoming) {
    struct TCase {
        std::string typed;
        std::string name;     // of the file in "incoming"; empty: none is written
        std::string address;  // of its first byte, as the command shows it
        std::string expected; // its bytes, or the screen's answer
    };
    TFirmwareRig rig;
    // The boot ROM's 512 bytes: the file, zeros after it.
    const std::string rom = (rig.Read("boot.rom") + std::string(0x200, '\0')).substr(0, 0x200);
    const std::string image = rig.Read("monitor.eeprom");
    ASSERT_GT(image.size(), 10u + 0x25A);
    const std::string body = image.substr(10); // behind the header; it runs at 0x2000
    // Two runs, to keep each short: files sent, then commands refused.
    const std::vector<std::vector<TCase>> runs = {
        {
            {"send h.txt 2003 10", "h.txt", "2003", "VELK monitor 1.0"},
            {"send b 0 200", "b", "0000", rom},
            {"send m 2000 25a", "m", "2000", body.substr(0, 0x25A)},
            {"send e 8000 0", "e", "8000", ""},
        },
        {
            {"send a/b 0 1", "", "", "Refused by the other end."},
            {"send x ffff 2", "", "", "A + LEN goes past FFFF."},
            {"send 0123456789abcdef 0 1", "", "", "The name is longer than 15 characters."},
            {"send", "", "", "Usage: send NAME A LEN"},
        }};
    for (const std::vector<TCase>& cases : runs) {
        std::string typed;
        for (const TCase& c : cases)
            typed += c.typed + "\n";
        ASSERT_EQ(rig.Run(TypedRun(typed)), 0) << rig.Output();
        const std::vector<std::string> rows = MonitorRows(rig);
        SCOPED_TRACE(ScreenText(rows));
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.typed);
            if (c.name.empty()) {
                EXPECT_EQ(CommandOutput(rows, c.typed), std::vector<std::string>({c.expected}));
                continue;
            }
            EXPECT_TRUE(std::filesystem::exists(rig.Dir() / "incoming" / c.name));
            EXPECT_EQ(rig.Read("incoming/" + c.name), c.expected);
            EXPECT_EQ(
                CommandOutput(rows, c.typed),
                std::vector<std::string>(
                    {"Sent " + c.name + ": " + Hex4(static_cast<unsigned>(c.expected.size())) +
                     " bytes from " + c.address + ", CRC " + Hex4(Crc16(c.expected))}));
        }
    }
}

// The samples of one side of a 48000 Hz 16-bit stereo WAV file as velk-headless writes it.
std::vector<int16_t> WavSide(const std::string& wav, int side) {
    constexpr size_t kHeader = 44;
    std::vector<int16_t> samples;
    if (wav.size() < kHeader || wav.compare(0, 4, "RIFF") != 0 || wav.compare(36, 4, "data") != 0)
        return samples;
    for (size_t at = kHeader + 2 * side; at + 2 <= wav.size(); at += 4)
        samples.push_back(static_cast<int16_t>(static_cast<uint8_t>(wav[at]) |
                                               static_cast<uint8_t>(wav[at + 1]) << 8));
    return samples;
}

TEST(MonitorSound, BeepPlaysAThousandHertzForAQuarterSecondAndEnds) {
    // Channels 0 and 1 play on the right, 2 and 3 on the left.
    const struct {
        const char* typed;
        int side; // 0 left, 1 right
    } cases[] = {{"beep", 1}, {"beep 3", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        TFirmwareRig rig;
        ASSERT_EQ(rig.Run(TypedRun(std::string(c.typed) + "\n",
                                   {"--seconds", "1.3", "--wav", rig.Path("beep.wav")})),
                  0)
            << rig.Output();
        const std::vector<std::string> rows = MonitorRows(rig);
        SCOPED_TRACE(ScreenText(rows));
        const std::string channel = c.side == 1 ? "0" : "3";
        EXPECT_EQ(CommandOutput(rows, c.typed),
                  std::vector<std::string>({"Beep on channel " + channel + "... done"}));

        const std::string wav = rig.Read("beep.wav");
        const std::vector<int16_t> tone = WavSide(wav, c.side);
        const std::vector<int16_t> other = WavSide(wav, 1 - c.side);
        ASSERT_NEAR(static_cast<double>(tone.size()), 48000 * 1.3, 48.0) << "1.3 s of sound";
        size_t first = 0, last = tone.size();
        while (first < tone.size() && tone[first] == 0)
            ++first;
        while (last > first && tone[last - 1] == 0)
            --last;
        ASSERT_LT(first, last) << "no sound";
        EXPECT_LT(last, tone.size() - 4800) << "the tone has ended 0.1 s before the run";
        // 4000 samples at 16000 Hz, each held for three of the 48000 Hz output.
        EXPECT_NEAR(static_cast<double>(last - first), 12000.0, 3.0);
        const double seconds = (last - first) / 48000.0;
        int crossings = 0, gaps = 0;
        for (size_t i = first + 1; i < last; ++i) {
            gaps += tone[i] == 0;
            crossings += (tone[i] < 0) != (tone[i - 1] < 0);
        }
        EXPECT_EQ(gaps, 0) << "silent samples within the tone";
        EXPECT_NEAR(crossings / 2.0 / seconds, 1000.0, 10.0);
        for (int16_t sample : other)
            ASSERT_EQ(sample, 0) << "the other side is silent";
    }
}

// Channel 2 plays on the left. Its file holds the tone there, the other channels' files are
// silent, and the four files add up to the mix, sample for sample, where the mix does not clip.
TEST(MonitorSound, EachChannelsRecordingHoldsItsShareOfTheMix) {
    TFirmwareRig rig;
    ASSERT_EQ(rig.Run(TypedRun("beep 2\n", {"--seconds", "1.3", "--wav", rig.Path("mix.wav"),
                                            "--wav-channels", rig.Path("channel")})),
              0)
        << rig.Output();
    const std::string mix = rig.Read("mix.wav");
    for (int side = 0; side < 2; ++side) {
        SCOPED_TRACE(side == 0 ? "left" : "right");
        const std::vector<int16_t> mixed = WavSide(mix, side);
        ASSERT_NEAR(static_cast<double>(mixed.size()), 48000 * 1.3, 48.0) << "1.3 s of sound";
        std::vector<int32_t> sum(mixed.size());
        for (int channel = 0; channel < 4; ++channel) {
            SCOPED_TRACE(channel);
            const std::vector<int16_t> share =
                WavSide(rig.Read("channel" + std::to_string(channel) + ".wav"), side);
            ASSERT_EQ(share.size(), mixed.size());
            const bool sounds =
                std::any_of(share.begin(), share.end(), [](int16_t sample) { return sample != 0; });
            EXPECT_EQ(sounds, channel == 2 && side == 0);
            for (size_t i = 0; i < share.size(); ++i)
                sum[i] += share[i];
        }
        for (size_t i = 0; i < mixed.size(); ++i) {
            const int32_t clipped = std::clamp<int32_t>(sum[i], INT16_MIN, INT16_MAX);
            ASSERT_EQ(mixed[i], clipped) << "sample " << i;
        }
    }
    // The tone: 1000 Hz by its zero crossings.
    const std::vector<int16_t> tone = WavSide(rig.Read("channel2.wav"), 0);
    const auto first = std::find_if(tone.begin(), tone.end(), [](int16_t s) { return s != 0; });
    const auto last = std::find_if(tone.rbegin(), tone.rend(), [](int16_t s) { return s != 0; });
    ASSERT_NE(first, tone.end());
    int crossings = 0;
    for (auto at = first + 1; at != last.base(); ++at)
        crossings += (*at < 0) != (*(at - 1) < 0);
    EXPECT_NEAR(crossings / 2.0 / ((last.base() - first) / 48000.0), 1000.0, 10.0);
}

// A channel's file that cannot be created stops velk-headless before the run, and the files it
// had created go again.
TEST(MonitorSound, AChannelRecordingThatCannotBeCreatedStopsTheRun) {
    TFirmwareRig rig;
    std::filesystem::create_directory(rig.Dir() / "channel1.wav"); // a folder in the way
    EXPECT_EQ(rig.Run({"--seconds", "0.1", "--wav-channels", rig.Path("channel")}), 2);
    EXPECT_NE(rig.Output().find("--wav-channels: cannot create " + rig.Path("channel1.wav")),
              std::string::npos)
        << rig.Output();
    EXPECT_FALSE(std::filesystem::exists(rig.Dir() / "channel0.wav"));
    EXPECT_FALSE(std::filesystem::exists(rig.Dir() / "main.ram")) << "the run has not begun";
}

} // namespace
