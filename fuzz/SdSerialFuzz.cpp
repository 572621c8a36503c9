// libFuzzer target for the SD card's SPI command parser and the serial port's packet transfer.
//
// The input is read as a small program of operations, so that the fuzzer reaches the deep
// states (a block write in progress, a receive after a valid header, a send waiting for its
// acknowledgement) and not only the parsers' first bytes:
//
//   op & 7 == 0   one byte to the SPI data port
//   op & 7 == 1   (op >> 3) + 1 bytes to the SPI data port
//   op & 7 == 2   (op >> 3) + 1 reads of the SPI data port
//   op & 7 == 3   (op >> 3) + 1 bytes to the serial data port, one instruction each
//   op & 7 == 4   (op >> 3) + 1 reads of the serial data port, one instruction each
//   op & 7 == 5   a packet with a valid checksum to the serial data port: a header (op bit 3;
//                 16 name bytes, a 2-byte length, the magic) or a data packet of up to 256 bytes
//   op & 7 == 6   an acknowledgement: "OK", "WW" or two raw bytes
//   op & 7 == 7   control: let many cycles pass, start a send, reset the card or the link,
//                 write the SD latch
//
// The first byte chooses the card image (none, or a multiple of 4 KiB). Invariants that must
// hold whatever the firmware does are checked after each input; a violation aborts. Received
// files go into a private temporary folder, emptied after each input.
#include "devices/Velksdmmccard.h"
#include "devices/Velkserial.h"
#include "fuzz/FuzzCommon.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

using fuzz::Check;
using fuzz::TReader;
using fuzz::WorkDir;

void Transmit(TVELKSerial& serial, uint8_t value) {
    serial.TransmitByte(value);
    serial.Advance(11);
}

void TransmitPacket(TVELKSerial& serial, std::array<uint8_t, 256>& payload) {
    uint16_t crc = TVELKSerial::Checksum(payload.data());
    for (uint8_t b : payload)
        Transmit(serial, b);
    Transmit(serial, static_cast<uint8_t>(crc));
    Transmit(serial, static_cast<uint8_t>(crc >> 8));
}

constexpr uint64_t kFuzzImageLimit = 1 << 20; // keeps every input cheap

void Control(uint8_t op, TReader& in, TVELKSDCard& card, TVELKSerial& serial) {
    switch ((op >> 3) & 7) {
    case 0: serial.Advance(static_cast<int32_t>(in.Long() & 0x7FFFFFFF)); break;
    case 1: serial.Advance(TVELKSerial::kTimeoutCycles); break;
    case 2: {
        std::vector<uint8_t> data(in.Word() & 0x7FF);
        for (uint8_t& b : data)
            b = in.Byte();
        serial.SendData(std::move(data), "FUZZ.BIN");
        break;
    }
    case 3: card.Reset(); break;
    case 4: serial.ResetLink(); break;
    case 5: card.WriteLatch(in.Byte()); break;
    case 6:
        card.TakeReadActivity();
        card.TakeWriteActivity();
        break;
    default: serial.Advance(1); break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TReader in(data, size);
    TVELKSDCard card;
    card.maxImageSize = kFuzzImageLimit;
    if (uint8_t blocks = in.Byte() & 0x0F) {
        std::vector<uint8_t> image(blocks * 4096u);
        for (size_t i = 0; i < image.size(); ++i)
            image[i] = static_cast<uint8_t>(i * 7 + 3);
        card.LoadImage(std::move(image));
    }
    const size_t initialImage = card.State().image.size();

    bool received = false;
    TVELKSerial serial(WorkDir());
    serial.SetOutcomeObserver([&](const TVELKSerial::TOutcome& outcome) {
        if (!outcome.receiving || !outcome.success) return;
        received = true;
        const std::string& name = outcome.name;
        Check(!name.empty() && name != "." && name != ".." &&
                  name.find_first_of("/\\:") == std::string::npos,
              "a received name is a plain file name");
        Check(fs::is_regular_file(WorkDir() / TVELKSerial::kIncomingFolder / outcome.name),
              "a received file lies in incoming");
    });

    while (!in.Empty()) {
        uint8_t op = in.Byte();
        unsigned count = (op >> 3) + 1u;
        switch (op & 7) {
        case 0: card.SpiWrite(in.Byte()); break;
        case 1:
            for (unsigned i = 0; i < count; ++i)
                card.SpiWrite(in.Byte());
            break;
        case 2:
            for (unsigned i = 0; i < count; ++i)
                card.SpiRead();
            break;
        case 3:
            for (unsigned i = 0; i < count; ++i)
                Transmit(serial, in.Byte());
            break;
        case 4:
            for (unsigned i = 0; i < count; ++i) {
                serial.ReceiveByte();
                serial.Advance(11);
            }
            break;
        case 5: {
            std::array<uint8_t, 256> payload{};
            if (op & 0x08) {
                for (size_t i = 0; i < 16; ++i)
                    payload[i] = in.Byte();
                uint32_t length = in.Word();
                payload[16] = static_cast<uint8_t>(length);
                payload[17] = static_cast<uint8_t>(length >> 8);
                std::memcpy(&payload[20], TVELKSerial::kMagic, 12);
            } else {
                size_t n = std::min<size_t>(in.Byte() + 1u, 256);
                for (size_t i = 0; i < n; ++i)
                    payload[i] = in.Byte();
            }
            TransmitPacket(serial, payload);
            break;
        }
        case 6: {
            uint8_t kind = (op >> 3) & 3;
            uint8_t a = kind == 0 ? 'O' : kind == 1 ? 'W' : in.Byte();
            uint8_t b = kind == 0 ? 'K' : kind == 1 ? 'W' : in.Byte();
            Transmit(serial, a);
            Transmit(serial, b);
            break;
        }
        default: Control(op, in, card, serial); break;
        }
        const TVELKSDCard::TState& sd = card.State();
        Check(sd.state >= 0 && sd.state <= 7, "the SD parser state is one of its eight");
        Check(sd.respRead < 1024 && sd.respWrite < 1024, "the response ring indices");
        Check(sd.image.size() <= std::max<uint64_t>(initialImage, kFuzzImageLimit),
              "the image grows no further than the limit");
        Check(sd.writeCount <= 512, "a block holds 512 bytes");
        Check(serial.State().Valid(), "an active transfer has its data");
        Check(serial.State().txQueue.size() <= 258, "the transmit queue is consumed");
    }

    if (received) {
        // Nothing but "incoming" may appear in the work folder.
        for (const auto& entry : fs::directory_iterator(WorkDir()))
            Check(entry.path().filename() == TVELKSerial::kIncomingFolder,
                  "nothing is written beside incoming");
        std::error_code ec;
        fs::remove_all(WorkDir() / TVELKSerial::kIncomingFolder, ec);
    }
    return 0;
}
