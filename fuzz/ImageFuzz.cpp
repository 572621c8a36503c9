// libFuzzer target for loading the boot ROM, EEPROM and SD card images: files of any size and
// content, named by a fixed "config.txt", loaded by the board's cold reset.
//
// Input: a size byte for each image, then the EEPROM offset text (a length byte and the text),
// then the image bytes, ROM first. A size byte picks the file's length: its low bits as a
// length taken from the input, or one of the sizes around the image's limit (empty, exact, one
// over, far over); a length beyond the bytes left repeats them. A size of 0xFF leaves that file
// out. After loading, the ROM, the EEPROM and the card must hold exactly the file's bytes that
// fit, and the firmware's ways of reading them back (ROM fetches, a PIC databurst at the end of
// the loaded part, SD block reads and the CSD at the image's end) run over them.
#include "fuzz/FuzzCommon.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fuzz::Check;
using fuzz::TReader;

constexpr uint8_t kMissing = 0xFF;

// Length of an image file from its size byte: 0..63 from the input, or a size near the limit.
size_t ImageSize(uint8_t code, size_t limit) {
    switch (code >> 6) {
    case 0: return code & 0x3F;
    case 1: return (code & 0x3F) * 37u;    // up to a couple of KiB, filled from the input
    case 2: return limit - 1 + (code & 3); // one short, exact, one over, two over
    default: return limit + (code & 0x3F) * 512u;
    }
}

// size bytes from the input, its bytes repeated (or a pattern) when it runs short.
std::string Fill(TReader& in, size_t size) {
    std::string bytes = in.Bytes(size);
    if (bytes.empty()) bytes = "VELK";
    bytes.reserve(size);
    while (bytes.size() < size)
        bytes.append(bytes, 0, std::min(bytes.size(), size - bytes.size()));
    bytes.resize(size);
    return bytes;
}

bool AllZero(const uint8_t* bytes, size_t size) {
    static const std::vector<uint8_t> zeros(TVELKPIC::kEepromSize, 0);
    return size == 0 || std::memcmp(bytes, zeros.data(), size) == 0;
}

const fs::path& Folder() {
    static const fs::path folder = fuzz::MakeFolder("images", {});
    return folder;
}

void Place(const std::string& name, uint8_t code, const std::string& bytes) {
    std::error_code ec;
    fs::remove(Folder() / name, ec);
    if (code != kMissing) fuzz::WriteFile(Folder() / name, bytes);
}

// Clocks a PIC command frame in as the boot ROM does: preamble, command, 24-bit argument.
void PicByte(TVELKBoard& board, uint8_t value) {
    for (int bit = 7; bit >= 0; --bit) {
        const uint8_t data = (value >> bit) & 1;
        board.OutPort(0x0D, data);
        board.OutPort(0x0D, static_cast<uint8_t>(0x02 | data));
    }
}

void PicCommand(TVELKBoard& board, uint8_t command, uint32_t argument) {
    PicByte(board, 0x88);
    PicByte(board, command);
    for (int i = 0; i < 3; ++i)
        PicByte(board, static_cast<uint8_t>(argument >> (8 * i)));
}

void SdCommand(TVELKBoard& board, uint8_t command, uint32_t argument) {
    board.OutPort(0x0A, static_cast<uint8_t>(0x40 | command));
    for (int i = 3; i >= 0; --i)
        board.OutPort(0x0A, static_cast<uint8_t>(argument >> (8 * i)));
    board.OutPort(0x0A, 0x95);
}

void Drain(TVELKBoard& board) {
    while (board.sdCard->PendingResponseBytes())
        board.InPort(0x0A);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TReader in(data, size);
    const uint8_t romCode = in.Byte(), eepromCode = in.Byte(), cardCode = in.Byte();
    std::string offsetText = in.Bytes(in.Byte() & 0x0F);
    for (char& c : offsetText)
        if (c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f') c = '_';
    if (offsetText.empty()) offsetText = "0";

    const std::string rom = Fill(in, ImageSize(romCode, TVELKBoard::kRomSize));
    const std::string eeprom = Fill(in, ImageSize(eepromCode, TVELKPIC::kEepromSize));
    const std::string card = Fill(in, std::min<size_t>(ImageSize(cardCode, 4096), 8192));
    Place("rom.bin", romCode, rom);
    Place("ee.bin", eepromCode, eeprom);
    Place("card.img", cardCode, card);
    fuzz::WriteFile(Folder() / "config.txt",
                    "bootrom rom.bin\neeprom " + offsetText + " ee.bin\nsdcard 0 card.img\n");

    static fuzz::TFuzzBoard rig(Folder());
    rig.Renew();
    TVELKBoard& board = *rig.board;
    if (romCode == kMissing) {
        Check(rig.dialogs.terminateRequested, "a missing boot ROM ends the program");
        return 0;
    }
    // The ROM holds the file's first 512 bytes, zeros after a shorter file.
    for (uint32_t i = 0; i < TVELKBoard::kRomSize; ++i) {
        const uint8_t expected = i < rom.size() ? static_cast<uint8_t>(rom[i]) : 0;
        Check(board.ReadMem(static_cast<uint16_t>(i)) == expected, "the ROM holds the file");
    }
    // The EEPROM holds what fits at the offset; nothing else moved.
    const int32_t offset = HexToInt(offsetText);
    const auto& ee = board.pic->State().eeprom;
    Check(ee.size() == TVELKPIC::kEepromSize, "the EEPROM keeps its size");
    size_t loaded = 0;
    if (eepromCode != kMissing && offset >= 0 &&
        static_cast<uint32_t>(offset) < TVELKPIC::kEepromSize) {
        loaded = std::min<size_t>(eeprom.size(), TVELKPIC::kEepromSize - offset);
        Check(std::memcmp(eeprom.data(), ee.data() + offset, loaded) == 0,
              "the EEPROM holds the file at its offset");
    }
    const size_t start = loaded ? static_cast<size_t>(offset) : 0;
    Check(AllZero(ee.data(), start) &&
              AllZero(ee.data() + start + loaded, ee.size() - start - loaded),
          "no byte outside the loaded part");
    // The card holds the whole file.
    Check(board.sdCard->State().hasImage == (cardCode != kMissing),
          "a card image when there is a file");
    if (cardCode != kMissing)
        Check(card.size() == board.sdCard->State().image.size() &&
                  (card.empty() ||
                   std::memcmp(card.data(), board.sdCard->State().image.data(), card.size()) == 0),
              "the card holds the file");

    // Read them back as firmware would: a burst over the end of the loaded EEPROM part, the
    // CSD, and blocks at the start and across the end of the card image.
    const uint32_t burstStart = static_cast<uint32_t>(std::max(offset, 0)) + loaded - 8;
    PicCommand(board, 0xD4, burstStart);
    PicCommand(board, 0xE2, 16);
    PicByte(board, 0x88);
    PicByte(board, 0xC9);
    for (int i = 0; i < 16; ++i) {
        board.OutPort(0x0D, 0);
        board.OutPort(0x0D, 2);
        board.InPort(0x0D);
    }
    const uint32_t cardSize = static_cast<uint32_t>(board.sdCard->State().image.size());
    for (uint32_t address : {0u, cardSize - 256, cardSize, 0xFFFFFE00u}) {
        SdCommand(board, 17, address);
        Drain(board);
    }
    SdCommand(board, 9, 0);
    Drain(board);
    rig.Run(2000);
    return 0;
}
