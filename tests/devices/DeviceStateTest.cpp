// The devices' states carried through bytes into fresh devices (tests/base/StateRoundTrip.h):
// each device is driven into the middle of its work, restored into a fresh one, and both go on
// alike. And the states that a device could not run on, refused when read.
#include "devices/Velkkeyboard.h"
#include "devices/Velkmathsassist.h"
#include "devices/Velkmouse.h"
#include "devices/Velkpic.h"
#include "devices/Velksdmmccard.h"
#include "devices/Velkserial.h"
#include "devices/Velktimer.h"
#include "tests/base/EditState.h"
#include "tests/base/MemoryFiles.h"
#include "tests/base/StateRoundTrip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Pattern(size_t size, unsigned seed) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(1 + (i * 13 + seed + i / 251) % 255);
    return bytes;
}

// A rig whose state is its one unit's.
template <class TUnit> struct TUnitRig {
    using TState = std::remove_cvref_t<decltype(std::declval<const TUnit&>().State())>;
    TState State() const { return unit.State(); }
    void RestoreState(const TState& s) { unit.RestoreState(s); }
    TUnit unit;
};

// ---- Timer and maths assist -------------------------------------------------------------------

struct TTimerRig : TUnitRig<TVELKTimer> {
    static constexpr const char* kName = "Timer";
    // Counting from the seed 0xF0 after one overflow, whose flag is still up.
    void Busy() {
        unit.SetSeed(0xF0);
        unit.Advance(4096 + 1000);
    }
    void Run(TStateRecord& record) {
        for (uint32_t i = 1; i <= 40; ++i) {
            record.Add(unit.Advance(97 * i));
            record.Add(unit.CyclesToOverflow());
            if (i % 7 == 0) unit.ClearIrq();
        }
    }
};

struct TMathsRig : TUnitRig<TVELKMathsAssist> {
    static constexpr const char* kName = "MathsAssist";
    void WriteEntry(int entry, uint16_t value) {
        unit.WriteTable(static_cast<uint16_t>(2 * entry), static_cast<uint8_t>(value));
        unit.WriteTable(static_cast<uint16_t>(2 * entry + 1), static_cast<uint8_t>(value >> 8));
    }
    // A table and a multiplier, a result formed from entry 3, then entry 5 selected: the next
    // read forms a new result.
    void Busy() {
        for (int entry = 0; entry < 16; ++entry)
            WriteEntry(entry, static_cast<uint16_t>(0x0400 * entry - 0x2000));
        unit.SelectIndex(3);
        unit.WriteMultiplierLow(0x34);
        unit.WriteMultiplierHigh(0x12);
        unit.ReadResultLow();
        unit.SelectIndex(5);
    }
    void Run(TStateRecord& record) {
        for (int i = 0; i < 16; ++i) {
            record.Add(unit.ReadResultLow());
            record.Add(unit.ReadResultHigh());
            unit.SelectIndex(static_cast<uint8_t>((i * 7) & 15));
            if (i % 4 == 0) unit.WriteMultiplierLow(static_cast<uint8_t>(i * 11));
        }
    }
};

// ---- PIC ----------------------------------------------------------------------------------------

struct TPicRig : TUnitRig<TVELKPIC> {
    void Edge(bool data) {
        unit.WriteLines(false, data);
        unit.WriteLines(true, data);
    }
    void Send(std::initializer_list<uint8_t> bytes) {
        for (uint8_t value : bytes)
            for (int bit = 7; bit >= 0; --bit)
                Edge(value >> bit & 1);
    }
    void FillEeprom() {
        EditState(unit, [](TVELKPIC::TState& s) {
            for (uint32_t i = 0; i < TVELKPIC::kEepromSize; ++i)
                s.eeprom[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
        });
    }
};

struct TPicBurstRig : TPicRig {
    static constexpr const char* kName = "PicBurst";
    // An EEPROM of known contents and a databurst of 40 bytes over its end, five bytes in, the
    // last one unread and the clock left high.
    void Busy() {
        FillEeprom();
        Send({0x88, 0xB8, 0x56, 0x34, 0x12});
        Send({0x88, 0xD4, 0xF0, 0xFF, 0x07});
        Send({0x88, 0xE2, 40, 0, 0});
        Send({0x88, 0xC9});
        for (int i = 0; i < 5; ++i) {
            Edge(true);
            if (i < 4) unit.ReadData();
        }
    }
    // The rest of the burst, then a second one from the same address and length.
    void Run(TStateRecord& record) {
        unit.WriteLines(true, false);
        for (int i = 0; i < 35; ++i) {
            record.Add(unit.IsByteReady());
            record.Add(unit.ReadData());
            Edge(i % 3 == 0);
        }
        Send({0x88, 0xC9});
        for (int i = 0; i < 10; ++i) {
            Edge(true);
            record.Add(unit.ReadData());
        }
    }
};

struct TPicCommandRig : TPicRig {
    static constexpr const char* kName = "PicCommand";
    // The burst address being set: its first argument byte in, the second three bits in.
    void Busy() {
        FillEeprom();
        Send({0x88, 0xD4, 0x20});
        for (int bit = 7; bit > 4; --bit)
            Edge(0xB3 >> bit & 1);
    }
    // The rest of the address, a length, and the burst from there.
    void Run(TStateRecord& record) {
        for (int bit = 4; bit >= 0; --bit)
            Edge(0xB3 >> bit & 1);
        Send({0x00, 0x88, 0xE2, 6, 0, 0, 0x88, 0xC9});
        for (int i = 0; i < 6; ++i) {
            Edge(true);
            record.Add(unit.ReadData());
        }
    }
};

// ---- PS/2 ---------------------------------------------------------------------------------------

// Data bits low first, odd parity, stop bit.
uint16_t FrameBits(uint8_t value) {
    int ones = 0;
    for (int i = 0; i < 8; ++i)
        ones += value >> i & 1;
    return static_cast<uint16_t>(value | (ones % 2 == 0) << 8 | 1 << 9);
}

// The host's side of the link, with its line changes logged.
template <class TDevice> struct TPs2Rig : TUnitRig<TDevice> {
    TPs2Rig() { this->unit.logLines = true; }
    void RequestToSend() {
        this->unit.SetHostLines(true, false);
        this->unit.SetHostLines(false, true);
    }
    // Each bit on the data line for one period of the device clock, with the flags after each
    // half period.
    void Present(uint16_t bits, int count, TStateRecord& record) {
        for (int i = 0; i < count; ++i) {
            this->unit.SetHostLines(false, !(bits >> i & 1));
            for (int half = 0; half < 2; ++half) {
                record.Add(this->unit.Advance(TVELKPS2Device::kHalfPeriodCycles));
                record.Add(this->unit.ClockFlag());
                record.Add(this->unit.DataFlag());
                record.Add(this->unit.CyclesToClockEdge());
            }
        }
    }
    void Drain(TStateRecord& record) {
        while (this->unit.HasData())
            record.Add(this->unit.ReadByte());
        record.Add(this->unit.ReadByte());
    }
    TStateRecord busyRecord; // what the busy frames show, not compared
};

struct TKeyboardRig : TPs2Rig<TVELKKeyboard> {
    static constexpr const char* kName = "Keyboard";
    // Four bytes queued, and after a whole frame (which leaves both flags up), the host's reset
    // command four bits in, half a period gone.
    void Busy() {
        for (uint8_t value : {0x10, 0x11, 0x12, 0x13, 0x14, 0x15})
            unit.PutByte(value);
        unit.ReadByte();
        unit.ReadByte();
        RequestToSend();
        Present(FrameBits(0xED), 10, busyRecord);
        RequestToSend();
        Present(FrameBits(0xFF), 4, busyRecord);
        unit.Advance(500);
    }
    void Run(TStateRecord& record) {
        record.Add(unit.ReadByte());
        record.Add(unit.ReadByte());
        Present(FrameBits(0xFF) >> 4, 6, record);
        Drain(record);
        RequestToSend();
        Present(FrameBits(0xED), 10, record);
        Drain(record);
    }
};

struct TMouseRig : TPs2Rig<TVELKMouse> {
    static constexpr const char* kName = "Mouse";
    TMouseRig() {
        unit.SetPointerReader([](int32_t& x, int32_t& y) {
            x = 100;
            y = 50;
        });
    }
    // The origin taken at a reset, a button and a position taken while reporting was off,
    // reporting on, its answer half read, and a frame five bits in when the host pulled both
    // lines low.
    void Busy() {
        unit.Reset();
        unit.ButtonDown(TVELKMouse::kButtonLeft);
        unit.MoveTo(510, 390, 0);
        unit.OnHostByte(TVELKMouse::kCmdEnableReporting);
        unit.ReadByte();
        RequestToSend();
        Present(FrameBits(0xF5), 5, busyRecord);
        unit.Advance(700);
        unit.SetHostLines(true, true);
    }
    // Releasing the clock with data low starts the frame afresh: the get-ID command.
    void Run(TStateRecord& record) {
        unit.SetHostLines(false, true);
        Present(FrameBits(TVELKMouse::kCmdGetDeviceId), 10, record);
        unit.ButtonDown(TVELKMouse::kButtonMiddle);
        unit.MoveTo(400, 500, 0);
        unit.ButtonUp(TVELKMouse::kButtonLeft);
        Drain(record);
    }
};

// ---- SD card ------------------------------------------------------------------------------------

Bytes Frame(uint8_t index, uint32_t argument = 0) {
    return {static_cast<uint8_t>(0x40 | index),   static_cast<uint8_t>(argument >> 24),
            static_cast<uint8_t>(argument >> 16), static_cast<uint8_t>(argument >> 8),
            static_cast<uint8_t>(argument),       0x95};
}

// A card whose image may grow by 64 bytes.
struct TSdCardRig {
    using TState = TVELKSDCard::TState;
    TSdCardRig() {
        files.files["card.img"] = Pattern(8192, 1);
        card.maxImageSize = 8192 + 64;
    }
    TState State() const { return card.State(); }
    void RestoreState(const TState& s) { card.RestoreState(s); }

    void Send(const Bytes& bytes) {
        for (uint8_t value : bytes)
            card.SpiWrite(value);
    }
    void Read(TStateRecord& record, size_t count) {
        for (size_t i = 0; i < count; ++i)
            record.Add(card.SpiRead());
    }
    // The lamps and the flag of uncommitted writes as they were; the answers; a block written
    // and read back; the CSD; the latch; the commit.
    void Run(TStateRecord& record) {
        record.Add(card.TakeReadActivity());
        record.Add(card.TakeWriteActivity());
        record.Add(card.HasUncommittedWrites());
        record.Add(card.PendingResponseBytes());
        Read(record, card.PendingResponseBytes() + 1);
        Send(Frame(24, 0x200));
        Send({0xFF, 0xFE});
        Send(Pattern(512, 9));
        Send({0xFF, 0xFF});
        Read(record, 5);
        for (uint32_t address : {0x200u, 0x1F38u}) {
            Send(Frame(17, address));
            Read(record, 516);
        }
        Send(Frame(9));
        Read(record, 22);
        record.Add(card.ReadLatch());
        record.Add(card.CommitImage("card.img"));
        record.AddAll(files.files["card.img"]);
    }

    TMemoryFiles files;
    TVELKSDCard card{files};
};

struct TSdCardWriteRig : TSdCardRig {
    static constexpr const char* kName = "SdCardWrite";
    // The image loaded from its file, the latch and control bits written, answers queued and
    // partly read, and a block write 300 bytes in, across the end of the image and the limit.
    void Busy() {
        card.LoadImage("card.img");
        card.WriteLatch(0x04);
        card.WriteControl(0x80);
        Send(Frame(55));
        Send(Frame(41));
        card.SpiRead();
        Send(Frame(24, 0x1F38));
        Send({0xFF, 0xFE});
        Send(Pattern(300, 7));
    }
    void Run(TStateRecord& record) {
        Send(Pattern(212, 8));
        Send({0xFF, 0xFF});
        TSdCardRig::Run(record);
    }
};

struct TSdCardCommandRig : TSdCardRig {
    static constexpr const char* kName = "SdCardCommand";
    // An application command announced, and the next command two argument bytes in.
    void Busy() {
        card.LoadImage("card.img");
        Send(Frame(55));
        Send({0x40 | 41, 0x12, 0x34});
    }
    void Run(TStateRecord& record) {
        Send({0x56, 0x78, 0x95});
        TSdCardRig::Run(record);
    }
};

// ---- Serial port --------------------------------------------------------------------------------

// A 258-byte packet: the payload zero padded to 256 bytes and its checksum, low byte first.
Bytes Packet(Bytes payload) {
    payload.resize(TVELKSerial::kPayloadSize, 0x00);
    const uint16_t crc = TVELKSerial::Checksum(payload.data());
    payload.push_back(static_cast<uint8_t>(crc));
    payload.push_back(static_cast<uint8_t>(crc >> 8));
    return payload;
}

Bytes HeaderPacket(const std::string& name, uint32_t size) {
    Bytes payload(TVELKSerial::kPayloadSize, 0x00);
    std::copy(name.begin(), name.end(), payload.begin());
    for (int i = 0; i < 4; ++i)
        payload[16 + i] = static_cast<uint8_t>(size >> (8 * i));
    std::memcpy(&payload[20], TVELKSerial::kMagic, 12);
    return Packet(payload);
}

// The port with its far end's files in memory; what it tells its owner is noted.
struct TSerialRig {
    using TState = TVELKSerial::TState;
    TSerialRig() {
        serial.SetOutcomeObserver([this](const TVELKSerial::TOutcome& o) {
            notes.push_back(FormatText("outcome %d %d %s %u of %u %s", o.receiving, o.success,
                                       o.name.c_str(), o.bytes, o.fileSize, o.reason.c_str()));
        });
    }
    TState State() const { return serial.State(); }
    void RestoreState(const TState& s) { serial.RestoreState(s); }

    // The board's side: bytes written to the data port, each followed by an instruction's time.
    void Transmit(const Bytes& bytes) {
        for (uint8_t value : bytes) {
            serial.TransmitByte(value);
            serial.Advance(11);
        }
    }
    void ReadAll(TStateRecord& record) {
        while (serial.HasReceivedData())
            record.Add(serial.ReceiveByte());
        record.Add(serial.IsTransferActive());
    }
    // The notes since the run began and every file the far end holds.
    void RecordEnd(TStateRecord& record) {
        record.log.insert(record.log.end(), notes.begin(), notes.end());
        for (const auto& [path, bytes] : files.files) {
            record.log.push_back(path.string());
            record.AddAll(bytes);
        }
        for (const auto& folder : files.folders)
            record.log.push_back(folder.string());
    }

    TMemoryFiles files;
    std::vector<std::string> notes;
    TVELKSerial serial{
        ".",
        TVELKSerial::TEvents{
            [this](const std::string& name) { notes.push_back("receiving " + name); },
            [this](bool success, bool receiving) {
                notes.push_back(FormatText("ended %d %d", success, receiving));
            }},
        files};
};

struct TSerialSendRig : TSerialRig {
    static constexpr const char* kName = "SerialSend";
    TSerialSendRig() { files.files["send.bin"] = Pattern(600, 3); }
    // A file going out: its header read and answered, the first packet partly read, some time
    // gone by.
    void Busy() {
        serial.SendFile("send.bin");
        while (serial.HasReceivedData())
            serial.ReceiveByte();
        Transmit({'O', 'K'});
        for (int i = 0; i < 100; ++i)
            serial.ReceiveByte();
        serial.Advance(5000);
    }
    // The timeout runs on from where it was; then the packets, answered, and the end.
    void Run(TStateRecord& record) {
        notes.clear();
        serial.Advance(7000);
        for (const char* ack : {"OK", "WW", "OK", "OK"}) {
            ReadAll(record);
            Transmit({static_cast<uint8_t>(ack[0]), static_cast<uint8_t>(ack[1])});
            record.Add(serial.NeedsTime());
        }
        ReadAll(record);
        RecordEnd(record);
    }
};

struct TSerialReceiveRig : TSerialRig {
    static constexpr const char* kName = "SerialReceive";
    // A file coming in: its header and first packet taken, their answers unread, the second
    // packet 100 bytes in.
    void Busy() {
        Transmit(HeaderPacket("FILE.BIN", 600));
        Transmit(Packet(Pattern(256, 4)));
        const Bytes second = Packet(Pattern(256, 5));
        Transmit(Bytes(second.begin(), second.begin() + 100));
    }
    // The second packet spoilt: refused, and the receive abandoned; then a whole file.
    void Run(TStateRecord& record) {
        notes.clear();
        serial.Advance(3000);
        ReadAll(record);
        Bytes rest = Packet(Pattern(256, 5));
        rest[120] ^= 0x01;
        Transmit(Bytes(rest.begin() + 100, rest.end()));
        ReadAll(record);
        Transmit(HeaderPacket("NEXT.BIN", 300));
        ReadAll(record);
        Transmit(Packet(Pattern(256, 6)));
        ReadAll(record);
        Transmit(Packet(Pattern(44, 7)));
        ReadAll(record);
        RecordEnd(record);
    }
};

using TDeviceRigs =
    ::testing::Types<TTimerRig, TMathsRig, TPicBurstRig, TPicCommandRig, TKeyboardRig, TMouseRig,
                     TSdCardWriteRig, TSdCardCommandRig, TSerialSendRig, TSerialReceiveRig>;
INSTANTIATE_TYPED_TEST_SUITE_P(Devices, StateRoundTrip, TDeviceRigs, TRigNames);

// ---- States the devices cannot run on -----------------------------------------------------------

template <class TState> bool Accepted(const TState& state) {
    TState loaded;
    return ReadState(WriteState(state), loaded);
}

struct TOutOfRangeCase {
    const char* name;
    std::function<bool()> accepted;
};

TEST(DeviceState, ValuesTheDevicesCannotRunOnAreRefused) {
    const TOutOfRangeCase cases[] = {
        {"EEPROM short of 512 KB",
         [] {
             TVELKPIC::TState pic;
             pic.eeprom.pop_back();
             return Accepted(pic);
         }},
        {"SD read index past the ring",
         [] {
             TVELKSDCard::TState card;
             card.respRead = TVELKSDCard::kRingSize;
             return Accepted(card);
         }},
        {"SD write index past the ring",
         [] {
             TVELKSDCard::TState card;
             card.respWrite = TVELKSDCard::kRingSize;
             return Accepted(card);
         }},
        {"transfer without its file",
         [] {
             TVELKSerial::TState serial;
             serial.active = true;
             return Accepted(serial);
         }},
    };
    for (const TOutOfRangeCase& c : cases)
        EXPECT_FALSE(c.accepted()) << c.name;
    // The same states with their values in range are taken.
    EXPECT_TRUE(Accepted(TVELKPIC::TState{}));
    TVELKSDCard::TState card;
    card.respRead = card.respWrite = TVELKSDCard::kRingSize - 1;
    EXPECT_TRUE(Accepted(card));
    TVELKSerial::TState serial;
    serial.active = true;
    serial.fileData.emplace();
    EXPECT_TRUE(Accepted(serial));
}

} // namespace
