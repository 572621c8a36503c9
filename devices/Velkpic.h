// The board's PIC microcontroller and the 512 KB configuration EEPROM behind it.
//
// The CPU drives a two-wire link (clock and data) through a board port. Bytes are clocked in
// most significant bit first on rising clock edges and parsed as framed commands (preamble
// 0x88, a command byte, arguments of 24 bits least significant byte first). A databurst then
// delivers EEPROM bytes, one per rising edge, which the CPU reads through the PIC data port.
// Commands that would reprogram the board or the EEPROM are logged and change nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class TVELKPIC {
public:
    static constexpr uint32_t kEepromSize = 524288;

    // Everything the PIC and the EEPROM hold, at their power-on values.
    struct TState {
        std::vector<uint8_t> eeprom = std::vector<uint8_t>(kEepromSize, 0);
        bool prevClock = false;
        int32_t bitCount = 0; // bits of the byte being shifted in, 0..7
        uint8_t shiftIn = 0;
        int32_t state = 0; // the frame parser's state; 7 while a databurst runs
        uint8_t command = 0;
        uint32_t pointer = 0; // the argument being received, or the next burst address
        bool byteReady = false;
        uint32_t configAddr = 0;
        uint32_t burstAddr = 0;
        uint32_t burstLen = 0;
        int32_t remaining = 0; // bytes left in the databurst
        uint8_t dataOut = 0;

        template <class S, class V> static void Fields(S& s, V& v) {
            v(s.eeprom, s.prevClock, s.bitCount, s.shiftIn, s.state, s.command, s.pointer,
              s.byteReady, s.configAddr, s.burstAddr, s.burstLen, s.remaining, s.dataOut);
        }
        bool Valid() const { return eeprom.size() == kEepromSize; }
        bool operator==(const TState&) const = default;
    };

    void WriteLines(bool clock, bool data);
    uint8_t ReadData();
    bool IsByteReady() const { return state.byteReady; }
    // Copies the whole file into the EEPROM from offset on. What would fall outside the EEPROM
    // is not written, and is logged. False, with the reason in error, when the file cannot be
    // read.
    bool LoadEEPROM(const std::filesystem::path& path, uint32_t offset, std::string& error);
    // The same for bytes in memory, named in the log by name. size: the whole image's size when
    // bytes holds only its start (0: bytes is the whole image).
    void LoadEEPROM(const std::vector<uint8_t>& bytes, uint32_t offset, const std::string& name,
                    uint64_t size = 0);
    void Reset();

    const TState& State() const { return state; }
    // s is a state that State gave or that ReadState accepted (its EEPROM is whole).
    void RestoreState(const TState& s) { state = s; }

private:
    void ReceiveByte(uint8_t value);
    void StartCommand(uint8_t value);
    void ExecuteCommand();
    void DeliverBurstByte();

    TState state;
};
