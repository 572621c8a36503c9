// Save state files: the whole machine through a file and back, the SD card's image as its
// written blocks over the image it started from, and files that must be refused (each with its
// message, the running machine left exactly as it was).
#include "board/SaveState.h"
#include "base/Crc32.h"
#include "tests/base/MemoryFiles.h"
#include "tests/board/FakeHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Writes one 512-byte block to the card over SPI, as the firmware does.
void WriteBlock(TVELKSDCard& card, uint32_t block, uint8_t fill) {
    // A byte address for command 24, a single-block write: block 2 gives 1024, and block 9 gives
    // 4608, past the 4096-byte image.
    const uint32_t address = block * TVELKSDCard::kBlockSize;
    // The command byte, four address bytes from high to low and a fixed CRC byte, then a filler
    // byte and the 0xFE start token before the data.
    Bytes bytes = {0x40 | 24,
                   static_cast<uint8_t>(address >> 24),
                   static_cast<uint8_t>(address >> 16),
                   static_cast<uint8_t>(address >> 8),
                   static_cast<uint8_t>(address),
                   0x95,
                   0xFF,
                   0xFE};
    // Each data byte is fill + i, cut to 8 bits, so blocks written with different fills differ.
    // Fill 0x10 at byte 300 gives 316 - 256 = 60 = 0x3C.
    for (uint32_t i = 0; i < TVELKSDCard::kBlockSize; ++i)
        bytes.push_back(static_cast<uint8_t>(fill + i));
    // Two bytes in the place of the data CRC, which end the block.
    bytes.insert(bytes.end(), {0xFF, 0xFF});
    for (uint8_t b : bytes)
        card.SpiWrite(b);
}

// A repeatable image whose content depends on the seed at every byte. Seeds 'a' and 'b' of the
// same size differ everywhere, so the only difference between them is content, not length.
std::string ImageText(size_t size, char seed) {
    std::string image(size, '\0');
    for (size_t i = 0; i < size; ++i)
        image[i] = static_cast<char>(seed + i * 31 + i / 509);
    return image;
}

// An emulator on the counting ROM with a 4 KiB SD card image that may be committed; the commit
// question is answered No unless a test says otherwise.
struct TStateRig : TEmulatorRig {
    // The card's config text names card.img and allows writes to it, so block writes reach the
    // card and a reset can ask whether to commit them.
    TStateRig() : TEmulatorRig(kCountingRom, "sdcard 0 card.img\nwriteenable\n") {
        // Written before Start, so the card begins from these 4096 bytes, which is 8 blocks of
        // 512.
        dir.Write("card.img", ImageText(4096, 'a'));
        Start();
    }
    // Whole emulator steps, each one slice as the emulator runs it.
    void Run(int steps) {
        for (int i = 0; i < steps; ++i)
            emulator->Step();
    }
    // State files live in the rig's own directory, next to card.img.
    std::filesystem::path State(const char* name) const { return dir.path / name; }
    Bytes Read(const char* name) const {
        const std::string text = dir.Read(name);
        return Bytes(text.begin(), text.end());
    }
    void Write(const char* name, const Bytes& bytes) const {
        dir.Write(name, std::string(bytes.begin(), bytes.end()));
    }
    // The last message box's text, or "" when none was shown since the last call.
    std::string TakeMessage() {
        // Only the newest box counts. Clearing all of them means the next call sees only boxes
        // shown after this one.
        std::string text = dialogs.boxes.empty() ? "" : dialogs.boxes.back().text;
        dialogs.boxes.clear();
        return text;
    }
};

TEST(Crc32, KnownValues) {
    const std::string check = "123456789";
    // The standard CRC-32 check value for these nine digits.
    EXPECT_EQ(Crc32(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0xCBF43926u);
    // An empty input with no earlier CRC gives 0, even with a null pointer.
    EXPECT_EQ(Crc32(nullptr, 0), 0u);
    // In pieces, across the eight-byte steps, as in one go.
    const std::string text = "The quick brown fox jumps over the lazy dog";
    const auto* data = reinterpret_cast<const uint8_t*>(text.data());
    EXPECT_EQ(Crc32(data, text.size()), 0x414FA339u);
    // The third argument continues from an earlier CRC. Splitting at byte 13 starts the second
    // part off an eight-byte boundary, which tests the carry across the split.
    EXPECT_EQ(Crc32(data + 13, text.size() - 13, Crc32(data, 13)), 0x414FA339u);
}

// The saved moment includes block 2's write. The later state shows where four more steps lead from
// it.
TEST(SaveStateFile, LoadGoesOnExactlyAsTheSavedRun) {
    TStateRig rig;
    rig.Run(3);
    WriteBlock(*rig.board->sdCard, 2, 0x10);
    ASSERT_TRUE(rig.emulator->SaveStateFile(rig.State("a.vstate"))) << rig.TakeMessage();
    const TMachineState saved = CaptureMachineState(*rig.board);
    rig.Run(4);
    const TMachineState later = CaptureMachineState(*rig.board);

    // Elsewhere: another run, another block written, a cold reset; then the load.
    WriteBlock(*rig.board->sdCard, 5, 0x77);
    // The rig answers No at the commit question, so block 5's write is not committed and the
    // card's base image stays the one the save was made over.
    rig.emulator->ColdReset();
    rig.Run(2);
    ASSERT_TRUE(rig.emulator->LoadStateFile(rig.State("a.vstate"))) << rig.TakeMessage();
    // The load undoes the reset, the two steps and block 5's write.
    EXPECT_TRUE(CaptureMachineState(*rig.board) == saved);
    rig.Run(4);
    // Running the same four steps from the loaded state reaches the very same machine, so the load
    // kept nothing from the detour.
    EXPECT_TRUE(CaptureMachineState(*rig.board) == later);
}

// A machine put in place shows at once, also while it is stopped: the screen, the status bar
// and an open debugger.
TEST(SaveStateFile, LoadAndRewindShowTheMachine) {
    const struct {
        const char* name;
        std::function<bool(TStateRig&)> put;
    } cases[] = {
        {"load", [](TStateRig& rig) { return rig.emulator->LoadStateFile(rig.State("a.vstate")); }},
        {"rewind", [](TStateRig& rig) { return rig.emulator->Rewind(0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TStateRig rig;
        // Recording is turned on before the step, so Rewind(0) has a snapshot to go back to.
        rig.emulator->SetRewindRecording(true);
        rig.Run(1);
        ASSERT_TRUE(rig.emulator->SaveStateFile(rig.State("a.vstate")));
        // The debugger counts as open, so its refresh is expected.
        rig.debugger.visible = true;
        // Counters are taken after the save, so only the load or rewind can raise them.
        const int repaints = rig.window.screenRepaints, redraws = rig.window.statusRedraws;
        const int refreshes = rig.debugger.refreshes;
        ASSERT_TRUE(c.put(rig)) << rig.TakeMessage();
        EXPECT_GT(rig.window.screenRepaints, repaints);
        EXPECT_GT(rig.window.statusRedraws, redraws);
        EXPECT_GT(rig.debugger.refreshes, refreshes);
    }
}

TEST(SaveStateFile, HoldsOnlyTheWrittenBlocksOfTheImage) {
    TStateRig rig;
    // Block 9 is the tenth block, so the card grows from 8 to 10 blocks.
    for (uint32_t block : {0u, 7u, 9u}) // 9 lies past the 4 KiB image: the card grows
        WriteBlock(*rig.board->sdCard, block, static_cast<uint8_t>(block));
    const Bytes image = rig.board->sdCard->State().image;
    // 10 blocks of 512 bytes give 5120 bytes.
    ASSERT_EQ(image.size(), 10u * TVELKSDCard::kBlockSize);

    // The machine section leaves the image out. The SD part holds the image size and only the
    // written blocks, which here come in block order.
    const TSaveState state = CaptureSaveState(*rig.board, nullptr);
    EXPECT_TRUE(state.machine.sdCard.image.empty());
    EXPECT_EQ(state.sdImage.imageSize, image.size());
    ASSERT_EQ(state.sdImage.blocks.size(), 3u);
    EXPECT_EQ(state.sdImage.blocks[1].number, 7u);

    TSaveState decoded;
    std::string error;
    ASSERT_TRUE(DecodeSaveState(EncodeSaveState(state), decoded, error)) << error;
    // Encoding and decoding give back an equal state, blocks and size included.
    EXPECT_TRUE(decoded == state);

    // Block 7 changes after the capture, so applying the state has to rebuild it.
    WriteBlock(*rig.board->sdCard, 7, 0xEE);
    ASSERT_NE(rig.board->sdCard->State().image, image);
    ASSERT_TRUE(
        ApplySaveState(*rig.board, nullptr, decoded, rig.board->Images().sdImage.get(), error))
        << error;
    EXPECT_EQ(rig.board->sdCard->State().image, image);
    // Blocks restored from a state still count as writes not yet committed.
    EXPECT_TRUE(rig.board->sdCard->HasUncommittedWrites());
}

// Snapshots write their payload straight from the board: the same bytes, section for section.
TEST(SaveStateFile, PayloadFromTheRunningBoardIsTheCapturedOne) {
    TStateRig rig;
    rig.Run(2);
    WriteBlock(*rig.board->sdCard, 1, 0x31);
    // Block 12 lies past the end, so the card grows to 13 blocks and the payload holds its size
    // too.
    WriteBlock(*rig.board->sdCard, 12, 0x32); // past the image's end
    TPacedAudioOutput output(TVELKBoard::kSliceCycles, 720);
    // Checked once with no audio output and once with one, since the payload carries an output
    // section only when one is given.
    for (const TPacedAudioOutput* out : {static_cast<const TPacedAudioOutput*>(nullptr),
                                         static_cast<const TPacedAudioOutput*>(&output)}) {
        Bytes direct;
        AppendBoardPayload(*rig.board, out, direct);
        EXPECT_TRUE(direct == SaveStatePayload(CaptureSaveState(*rig.board, out)));
    }
}

TEST(SaveStateFile, PacedOutputQueuesTravelInTheState) {
    TStateRig rig;
    TPacedAudioOutput output(TVELKBoard::kSliceCycles, 720);
    // An open stream with five queued samples and an advanced clock, so the output state is not
    // empty.
    output.OpenStream(0, TSpeaker::Both);
    const int16_t samples[] = {1, 2, 3, 4, 5};
    output.Push(0, samples, 5);
    output.AdvanceCycles(1000);
    TSaveState decoded;
    std::string error;
    ASSERT_TRUE(
        DecodeSaveState(EncodeSaveState(CaptureSaveState(*rig.board, &output)), decoded, error));
    // The output section is present because an output was given to CaptureSaveState.
    ASSERT_TRUE(decoded.output.has_value());

    TPacedAudioOutput other(TVELKBoard::kSliceCycles, 720);
    ASSERT_TRUE(
        ApplySaveState(*rig.board, &other, decoded, rig.board->Images().sdImage.get(), error));
    // A fresh output takes on the saved one's queues and timing.
    EXPECT_TRUE(other.State() == output.State());
}

// A state is loaded only over the image that it was made with.
TEST(SaveStateFile, RefusesAnotherSdImage) {
    const struct {
        const char* name;
        std::function<void(TStateRig&)> change;
    } cases[] = {
        {"another image file, after a reset",
         [](TStateRig& rig) {
             // The same size, but different bytes: size alone does not identify the image.
             rig.dir.Write("card.img", ImageText(4096, 'b'));
             rig.emulator->ColdReset();
         }},
        {"the image one byte longer",
         [](TStateRig& rig) {
             // The same content for the first 4096 bytes, plus one more byte.
             rig.dir.Write("card.img", ImageText(4097, 'a'));
             rig.emulator->ColdReset();
         }},
        {"a commit since the save",
         [](TStateRig& rig) {
             WriteBlock(*rig.board->sdCard, 1, 0x55);
             rig.dialogs.answer = THostDialogs::Answer::Yes;
             // With the answer Yes, the reset commits block 1 into card.img, so the file no longer
             // matches the image the state was made over.
             rig.emulator->ColdReset(); // commits
         }},
        {"a commit at the quit question, with no reset",
         [](TStateRig& rig) {
             WriteBlock(*rig.board->sdCard, 1, 0x55);
             rig.dialogs.answer = THostDialogs::Answer::Yes;
             // The quit question commits in the same way, with no reset.
             ASSERT_TRUE(rig.emulator->ConfirmQuit());
         }},
        {"no image at all",
         [](TStateRig& rig) {
             // A config with no card line, so after the reset no image is mounted. TakeMessage
             // drops any message the reset showed, so only the load's message is checked.
             rig.dir.Write("config.txt", "bootrom rom.bin\n");
             rig.emulator->ColdReset();
             rig.TakeMessage();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TStateRig rig;
        rig.Run(1);
        // The state holds a written block, so it names an image it depends on.
        WriteBlock(*rig.board->sdCard, 3, 0x20);
        ASSERT_TRUE(rig.emulator->SaveStateFile(rig.State("a.vstate")));
        c.change(rig);
        // One more step, so the machine differs from the saved one and any partial load would
        // show.
        rig.Run(1);
        const TMachineState before = CaptureMachineState(*rig.board);
        EXPECT_FALSE(rig.emulator->LoadStateFile(rig.State("a.vstate")));
        // Every case gets the same message.
        EXPECT_EQ(rig.TakeMessage(), kStateOtherImage);
        EXPECT_TRUE(CaptureMachineState(*rig.board) == before);
    }
}

TEST(SaveStateFile, LoadsOverTheImageAsCommitted) {
    TStateRig rig;
    WriteBlock(*rig.board->sdCard, 1, 0x55);
    rig.dialogs.answer = THostDialogs::Answer::Yes;
    // The file now differs from the image the first start read.
    rig.emulator->ColdReset(); // commits: the file now holds block 1's write
    // Back to No, so no later question commits block 2's write.
    rig.dialogs.answer = THostDialogs::Answer::No;
    WriteBlock(*rig.board->sdCard, 2, 0x66);
    ASSERT_TRUE(rig.emulator->SaveStateFile(rig.State("a.vstate")));
    // The image as it was saved: block 1 committed and block 2 written.
    const Bytes image = rig.board->sdCard->State().image;
    // Block 2 is overwritten, so only a correct load brings back the saved content.
    WriteBlock(*rig.board->sdCard, 2, 0x00);
    // The board's images still hold the file as the reset read it; the card's base is the
    // committed image, which the file holds.
    ASSERT_TRUE(rig.emulator->LoadStateFile(rig.State("a.vstate"))) << rig.TakeMessage();
    EXPECT_EQ(rig.board->sdCard->State().image, image);
}

// ---- Damaged files ------------------------------------------------------------------------

size_t HeaderSize(const Bytes& file) {
    uint32_t versionSize = 0;
    // The version string's length, in host byte order, at offset 12.
    std::memcpy(&versionSize, file.data() + 12, 4);
    // 28 fixed bytes plus the version string: a length of 3 gives 31.
    return 28 + versionSize;
}

// The payload of a file, and a whole, well-formed file around a payload, whatever it holds.
Bytes Payload(const Bytes& file) {
    Bytes payload;
    std::string version, error;
    // Empty when the file does not unpack, which the test checks.
    return UnpackSaveState(file, payload, version, error) ? payload : Bytes();
}

Bytes FileWithPayload(const Bytes& payload, uint32_t format = kSaveStateFormat) {
    return PackSaveState(payload, format);
}

// A section of a payload, found by name: where its version field is.
size_t SectionVersionAt(const Bytes& payload, const std::string& name) {
    // Each section is a 4-byte name length, the name, a 4-byte version, an 8-byte data length,
    // then the data. For "pic" at 0 the version is at 7, the data length at 11 and the data at 19.
    size_t at = 0;
    while (at < payload.size()) {
        uint32_t nameSize = 0;
        uint64_t dataSize = 0;
        std::memcpy(&nameSize, payload.data() + at, 4);
        const std::string found(payload.begin() + at + 4, payload.begin() + at + 4 + nameSize);
        const size_t versionAt = at + 4 + nameSize;
        if (found == name) return versionAt;
        std::memcpy(&dataSize, payload.data() + versionAt + 4, 8);
        // The next section starts past the version, the data length and the data.
        at = versionAt + 12 + dataSize;
    }
    // A name that is not found gives the payload's end.
    return payload.size();
}

TEST(SaveStateFile, RefusesDamagedFilesAndKeepsTheMachine) {
    TStateRig rig;
    rig.Run(2);
    WriteBlock(*rig.board->sdCard, 3, 0x20);
    ASSERT_TRUE(rig.emulator->SaveStateFile(rig.State("good.vstate")));
    const Bytes good = rig.Read("good.vstate");
    const Bytes payload = Payload(good);
    ASSERT_FALSE(payload.empty());
    // The header's size marks where the header ends and the payload begins.
    const size_t header = HeaderSize(good);

    auto flipped = [&](size_t at, uint8_t bit) {
        Bytes file = good;
        file[at] ^= bit;
        return file;
    };
    // The edited payload is packed into a well-formed file with a fresh checksum, so only the
    // payload's own fault can be reported.
    auto withPayload = [&](const std::function<void(Bytes&)>& edit) {
        Bytes changed = payload;
        edit(changed);
        return FileWithPayload(changed);
    };
    const std::string newer =
        "The save state was made by a newer version of the emulator (1.3), which this version "
        "cannot load.";
    const struct {
        const char* name;
        Bytes file;
        std::string message;
    } cases[] = {
        {"empty", {}, kStateNotAState},
        {"truncated in the magic", Bytes(good.begin(), good.begin() + 5), kStateTruncated},
        {"truncated in the header", Bytes(good.begin(), good.begin() + 14), kStateTruncated},
        {"truncated after the header", Bytes(good.begin(), good.begin() + header), kStateTruncated},
        {"truncated in the middle", Bytes(good.begin(), good.begin() + good.size() / 2),
         kStateTruncated},
        {"last byte missing", Bytes(good.begin(), good.end() - 1), kStateTruncated},
        {"a byte more",
         [&] {
             Bytes f = good;
             f.push_back(0);
             return f;
         }(),
         kStateDamaged},
        {"one bit flipped in the checksum", flipped(header - 12, 0x10), kStateBadChecksum},
        {"one bit flipped in the data", flipped(header + (good.size() - header) / 2, 0x04), ""},
        {"wrong magic", flipped(0, 0x20), kStateNotAState},
        {"a text file", Bytes({'b', 'o', 'o', 't', 'r', 'o', 'm', ' ', 'x', '\n'}),
         kStateNotAState},
        {"newer format", FileWithPayload(payload, kSaveStateFormat + 1), newer},
        {"newer section", withPayload([](Bytes& p) { p[SectionVersionAt(p, "timer")] = 2; }),
         newer},
        {"unknown section",
         withPayload([](Bytes& p) { p[SectionVersionAt(p, "maths") - 1] = 'z'; }),
         "The save state holds a part that this version of the emulator cannot load "
         "(\"mathz\")."},
        {"section missing",
         withPayload([](Bytes& p) { p.resize(SectionVersionAt(p, "serial") - 10); }),
         kStateDamaged},
        {"a section's data cut short", withPayload([](Bytes& p) {
             // The data length follows the 4-byte version. Shortening it by one makes the section
             // end a byte early, so the next section is read from the wrong place.
             size_t at = SectionVersionAt(p, "pic") + 4;
             uint64_t size = 0;
             std::memcpy(&size, p.data() + at, 8);
             --size;
             std::memcpy(p.data() + at, &size, 8);
         }),
         kStateDamaged},
    };
    // Another step, so the machine is not the saved one and any partial load would show.
    rig.Run(1);
    const TMachineState before = CaptureMachineState(*rig.board);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rig.Write("bad.vstate", c.file);
        EXPECT_FALSE(rig.emulator->LoadStateFile(rig.State("bad.vstate")));
        const std::string message = rig.TakeMessage();
        if (c.message.empty())
            EXPECT_TRUE(message == kStateDamaged || message == kStateBadChecksum) << message;
        else
            EXPECT_EQ(message, c.message);
        // A refused file must leave every part of the machine untouched.
        EXPECT_TRUE(CaptureMachineState(*rig.board) == before);
    }
    // The good file still loads.
    EXPECT_TRUE(rig.emulator->LoadStateFile(rig.State("good.vstate"))) << rig.TakeMessage();
}

TEST(SaveStateFile, MissingFileIsReported) {
    TStateRig rig;
    EXPECT_FALSE(rig.emulator->LoadStateFile(rig.State("none.vstate")));
    // The message names the file that could not be read.
    EXPECT_NE(rig.TakeMessage().find("none.vstate\" could not be read"), std::string::npos);
}

TEST(SaveStateFile, FailedSaveKeepsTheEarlierFile) {
    TMemoryFiles files;
    TEmulatorRig rig(kCountingRom);
    rig.files = &files;
    rig.Start();
    const std::filesystem::path path = rig.dir.path / "a.vstate";
    ASSERT_TRUE(rig.emulator->SaveStateFile(path));
    // In-memory files let the test read the saved bytes and make the next write fail.
    const Bytes first = files.files[path];
    ASSERT_FALSE(first.empty());
    // One step, so a successful second save would hold different bytes.
    rig.emulator->Step();
    files.writesFail = true;
    EXPECT_FALSE(rig.emulator->SaveStateFile(path));
    // The failure shows exactly one box.
    ASSERT_EQ(rig.dialogs.boxes.size(), 1u);
    EXPECT_EQ(rig.dialogs.boxes[0].title, "Save State Error");
    EXPECT_NE(rig.dialogs.boxes[0].text.find("could not be written"), std::string::npos);
    // The failed write leaves the earlier file's bytes in place.
    EXPECT_EQ(files.files[path], first);
}

// The generator of R at cold resets runs on from a loaded state as it would have.
TEST(SaveStateFile, ResetGeneratorGoesOnFromTheState) {
    TStateRig rig;
    ASSERT_TRUE(rig.emulator->SaveStateFile(rig.State("a.vstate")));
    std::vector<uint32_t> expected;
    for (int i = 0; i < 4; ++i) {
        rig.emulator->ColdReset();
        // Each cold reset draws R from the board's generator.
        expected.push_back(rig.board->Regs.R);
    }
    // The load brings back the generator's position as of the save, so the same four resets
    // follow.
    ASSERT_TRUE(rig.emulator->LoadStateFile(rig.State("a.vstate")));
    for (int i = 0; i < 4; ++i) {
        rig.emulator->ColdReset();
        EXPECT_EQ(rig.board->Regs.R, expected[i]) << "reset " << i;
    }
    // Different values each time: the generator moves.
    EXPECT_NE(expected[0], expected[1]);
}

TEST(SaveStateFile, SameSeedSameResets) {
    auto resets = [](uint32_t seed) {
        TBoardServices services;
        services.seed = seed;
        // A board with no images, so R comes only from the seed.
        TVELKBoard board(TBoardImages{}, services);
        // The R the constructor sets counts as the first value.
        std::vector<uint32_t> values = {board.Regs.R};
        for (int i = 0; i < 3; ++i) {
            board.ColdReset();
            values.push_back(board.Regs.R);
        }
        return values;
    };
    EXPECT_EQ(resets(7), resets(7));
    EXPECT_NE(resets(7), resets(8));
    // Even for seed 0, every value fits in 15 bits.
    for (uint32_t r : resets(0))
        EXPECT_LE(r, 0x7FFFu);
}

} // namespace
