// One client's conversation in the GDB remote serial protocol, over a TGdbTarget. Platform-free:
// the owner hands it the bytes the client sent (Receive) and sends back what it returns; while
// the client waits for the machine to stop (after c or s), the owner calls Poll regularly and
// sends what it returns. Nothing here blocks or runs a thread.
//
// Framing: packets "$data#cs" with a two-hex-digit checksum (the sum of the data bytes modulo
// 256). A good packet is acknowledged with '+', a bad checksum with '-' (the client resends);
// after "QStartNoAckMode" neither side acknowledges. A '-' from the client asks for the last
// packet again. Incoming data may carry escapes ('}' then the byte XOR 0x20) and run-length
// encoding ('*' then a count character, count - 29 repeats of the previous byte); replies are
// never run-length encoded, and binary reply data (qXfer) escapes '#', '$', '}' and '*'.
// The byte 0x03 between packets is the client's interrupt; it reaches the target only while the
// machine runs for the client (a stopped machine has nothing to interrupt).
//
// Limits: a packet's data (between '$' and '#') is at most kPacketLimit bytes, as it is once
// decoded; a longer packet is dropped with one "E01" reply and the session waits for the next
// '$'. A '$' inside a packet drops what came before it and starts the packet afresh. Nothing
// else is buffered. Addresses wrap within 64 KB; m reads at most kPacketLimit / 2 bytes. An X
// of length 0 (the client's probe for binary writes) answers "OK". Breakpoint types 0 and 1 are
// the same; watchpoint lengths run from 1 to 0x10000.
//
// Error replies: "E01" a packet that does not parse (bad hex, missing fields, a length of 0 or
// over the limit, a register out of range) or that the target refuses (a breakpoint or
// watchpoint it cannot set or find); "E00" a qXfer annex that does not exist. Packets it does
// not know get the empty reply "$#00". Stop replies: "S05" until the first stop, then "T" and
// the signal in hex, with "watch:", "rwatch:" or "awatch:" and the address for a watchpoint.
#pragma once

#include "debug/GdbTarget.h"

#include <cstddef>
#include <string>
#include <string_view>

class TGdbSession {
public:
    // The most data bytes in a packet either way; qSupported announces it (in hex).
    static constexpr size_t kPacketLimit = 0x4000;

    explicit TGdbSession(TGdbTarget& target);

    // Bytes from the client; returns the bytes to send back.
    std::string Receive(std::string_view bytes);
    // The stop reply once the machine has stopped after c or s, else "".
    std::string Poll();
    // After D or k: the owner drops the connection (target.Detach() has been called).
    bool Closed() const { return closed; }
    // True while the client waits for the machine to stop.
    bool Running() const { return running; }

private:
    enum class TState { Idle, Data, Checksum, Skip };

    void ReceiveByte(char byte, std::string& out);
    void EndPacket(std::string& out);
    std::string Send(const std::string& data);
    // The reply to one packet's decoded data; reply is cleared when there is none (c, s, k).
    std::string Execute(std::string_view packet, bool& reply);
    std::string Query(std::string_view packet);
    std::string ReadFeatures(std::string_view annex);
    std::string ReadMemory(std::string_view args);
    std::string WriteMemory(std::string_view args, bool binary);
    std::string ReadRegister(std::string_view args);
    std::string WriteRegister(std::string_view args);
    std::string WriteAllRegisters(std::string_view args);
    std::string Breakpoint(std::string_view args, bool add);
    bool Resume(std::string_view args, bool step);
    std::string StopReply(const TGdbStop& stop) const;

    TGdbTarget& target;
    TState state = TState::Idle;
    std::string packet;   // the raw data of the packet being received
    std::string checksum; // its checksum digits
    std::string lastSent; // the last packet sent, for a '-'
    std::string lastStop = "S05";
    bool acks = true;
    bool running = false;
    bool closed = false;
};
