// The board's RS232 port and the packet file transfer spoken over it.
//
// Register side: the firmware writes bytes to the data port (TransmitByte, into txQueue) and
// reads them from it (ReceiveByte, out of rxQueue; 0x00 when empty); the status port shows
// "a whole packet is waiting" (bit 7) and "bytes to read" (bit 6). There is no baud rate: a byte
// written is at the far end at once. Every data-port access reloads the transfer timeout.
//
// The far end of the cable is the emulator itself (VelkserialTransfer.cpp). Advance, called by
// the board after every instruction while NeedsTime, plays a remote computer that sends a file to
// the board (SendFile) or receives one from it, in 258-byte packets: 256 payload bytes and a
// CRC-16/ CCITT-FALSE, low byte first. The first packet of a transfer is a header: the file name
// (16 bytes, zero padded), its length (4 bytes, little-endian) and the magic "MXQ7.FHEADER". The
// receiving side answers each packet with "OK", "XX" (rejected) or, from the firmware only,
// "WW" (wait). Received files are written into the folder "incoming" under the folder given at
// construction. A transfer with no data-port access for 200000000 cycles is abandoned.
//
// Names from the board are taken as plain file names only: a name that is empty, ".", "..",
// holds a path separator, a drive prefix or a control character is refused with "XX" and a
// failure notice, so nothing is ever written outside "incoming".
//
// The port can instead be bound to a host device (BindHost): then each byte the firmware writes
// goes at once to the host's sink, bytes from the host join rxQueue while it holds fewer than
// kHostReceiveRoom bytes, and the file transfer is off (no packet is taken, SendFile refuses)
// until UnbindHost. The binding is wiring, not machine state.
//
// The port's queues and the transfer in progress are one state struct (State, RestoreState).
// The work folder, the file access through which files are read and written (the disk unless
// another is given), the event callbacks and the outcome observer are wiring and stay outside it.
#pragma once

#include "base/FileAccess.h"

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class TVELKSerial {
public:
    static constexpr uint32_t kTimeoutCycles = 200000000;
    static constexpr size_t kPayloadSize = 256;
    static constexpr size_t kPacketSize = 258;
    static constexpr size_t kNameField = 16;
    static constexpr const char* kMagic = "MXQ7.FHEADER";
    static constexpr const char* kIncomingFolder = "incoming";
    // While bound, the host's bytes wait in rxQueue up to this many.
    static constexpr size_t kHostReceiveRoom = 4096;

    using TPacket = std::array<uint8_t, kPacketSize>;
    using TPayload = std::array<uint8_t, kPayloadSize>;

    // What the transfer tells its owner (the board turns these into window titles).
    struct TEvents {
        std::function<void(const std::string& name)> receiving;
        std::function<void(bool success, bool receiving)> ended;
    };

    // How one transfer ended, for automation (once per transfer, success or not).
    struct TOutcome {
        bool receiving = false;
        bool success = false;
        std::string name;      // the received name as the board sent it, or the sent file's name
        uint32_t bytes = 0;    // bytes transferred
        uint32_t fileSize = 0; // bytes announced
        std::string reason;    // why it failed; empty on success
    };

    // The queues and the transfer, at their power-on values.
    struct TState {
        std::deque<uint8_t> txQueue; // written by the board, not yet taken by the far end
        std::deque<uint8_t> rxQueue; // sent by the far end, not yet read by the board
        bool active = false;
        bool receiving = false;
        uint32_t fileSize = 0;
        uint32_t timeout = 0; // cycles left until the transfer is abandoned
        std::string fileName;
        std::optional<std::vector<uint8_t>> fileData; // the file being sent or received
        uint64_t readPosition = 0;                    // bytes of fileData already sent
        std::string failure;         // why the transfer in progress is being abandoned
        bool rejectedPacket = false; // the "XX" for a bad data packet waits for the board

        template <class S, class V> static void Fields(S& s, V& v) {
            v(s.txQueue, s.rxQueue, s.active, s.receiving, s.fileSize, s.timeout, s.fileName,
              s.fileData, s.readPosition, s.failure, s.rejectedPacket);
        }
        // A transfer in progress has its file.
        bool Valid() const { return !active || fileData.has_value(); }
        bool operator==(const TState&) const = default;
    };

    // workDir: the folder under which "incoming" is created. files: where the files sent are
    // read from and the files received are written to.
    explicit TVELKSerial(std::filesystem::path workDir = ".", TEvents events = {},
                         TFileAccess& files = DiskFiles());

    // ---- Ports ----------------------------------------------------------------------------
    void TransmitByte(uint8_t value) {
        state.timeout = kTimeoutCycles;
        if (hostSink)
            hostSink(value);
        else
            state.txQueue.push_back(value);
    }
    uint8_t ReceiveByte();
    bool HasReceivedData() const { return !state.rxQueue.empty(); }
    bool IsPacketPending() const { return state.txQueue.size() == kPacketSize; }

    // ---- Host binding ---------------------------------------------------------------------
    // Binds the port to the host: sink takes every byte the firmware writes from now on. A
    // transfer in progress is abandoned, with its failure notice, and both queues are emptied.
    void BindHost(std::function<void(uint8_t)> sink);
    // Gives the port back to the file transfer, with both queues empty.
    void UnbindHost();
    bool HostBound() const { return static_cast<bool>(hostSink); }
    // The sink as it is, and a new one (null: unbound) without touching the queues or the
    // transfer: for putting a machine state back under the present binding.
    const std::function<void(uint8_t)>& HostSink() const { return hostSink; }
    void SetHostSink(std::function<void(uint8_t)> sink) { hostSink = std::move(sink); }
    // How many more bytes from the host the receive queue takes now (0 while not bound).
    size_t HostReceiveRoom() const {
        return HostBound() && state.rxQueue.size() < kHostReceiveRoom
                   ? kHostReceiveRoom - state.rxQueue.size()
                   : 0;
    }
    // Bytes from the host, for the firmware to read; those beyond HostReceiveRoom are refused.
    // Returns how many were taken.
    size_t ReceiveFromHost(const uint8_t* bytes, size_t count);

    // ---- Transfer -------------------------------------------------------------------------
    bool IsTransferActive() const { return state.active; }
    // Starts sending a file to the board. False, with the reason, when the file cannot be read
    // or is too large for the header's length field; nothing changes then.
    bool SendFile(const std::filesystem::path& path, std::string* reason = nullptr);
    // Starts sending bytes under the given header name (already in the form to be sent).
    // False while another transfer is active or the port is bound to the host.
    bool SendData(std::vector<uint8_t> data, const std::string& headerName);
    // With the cycles gone by. Idle with no whole packet waiting, it returns at once.
    void Advance(int32_t cycles) {
        if (NeedsTime()) AdvanceTransfer(cycles);
    }
    // A transfer runs or a whole packet waits: Advance has work after every instruction.
    bool NeedsTime() const {
        return !hostSink && (state.active || state.txQueue.size() == kPacketSize);
    }
    // Empties both queues and ends any transfer without notice.
    void ResetLink();
    void SetOutcomeObserver(std::function<void(const TOutcome&)> observer) {
        outcomeObserver = std::move(observer);
    }

    // ---- Helpers shared with the tests and the fuzzer -------------------------------------
    static uint16_t Checksum(const uint8_t* payload);
    // The short 8.3 form of a file name (without folder), as sent in the header. A name that is
    // already a valid 8.3 name is kept as it is; any other becomes upper case, loses the
    // characters that 8.3 names cannot hold ('_' in their place, spaces and extra dots
    // dropped), and is cut to 6 characters and "~1" with an extension of at most 3 characters.
    static std::string ShortName(const std::string& name);
    // Checks a name sent by the board (bytes as received, zero bytes already skipped) and turns
    // it into the host file name (8-bit characters as Latin-1, written as UTF-8). Empty, with
    // the reason in why, when the name cannot be a plain file name.
    static std::string PlainFileName(const std::string& raw, std::string& why);

    const TState& State() const { return state; }
    // s is a state that State gave or that ReadState accepted (a transfer has its file).
    void RestoreState(const TState& s) { state = s; }

private:
    void AdvanceTransfer(int32_t cycles);
    void AdvanceIdle();
    bool AdvanceSending();
    bool AdvanceReceiving();
    void TimeoutStep(int32_t cycles);
    void SendPacket(const TPayload& payload);
    void SendAck(const char* ack);
    TPacket TakePacket();
    void FinishReceive();
    // Tells the owner (and the outcome observer) that the transfer has ended.
    void Ended(bool success, bool inbound, const std::string& reason);

    TState state;
    std::filesystem::path workDir;
    TEvents events;
    TFileAccess* files;
    std::function<void(const TOutcome&)> outcomeObserver;
    std::function<void(uint8_t)> hostSink; // set while bound to the host
};
