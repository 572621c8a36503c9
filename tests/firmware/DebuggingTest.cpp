// Debugging a program of one's own with velk-headless on the project's firmware: the program,
// assembled with z80asm, is loaded at 0x8000 after the boot ROM has run, with its label file;
// breakpoints with conditions on labels, a watchpoint on main RAM behind a paged window, the
// trace, and a GDB remote protocol client attached over TCP.
#include "base/Utils.h"
#include "debug/Symbols.h"
#include "tests/debug/Assemble.h"
#include "tests/debug/GdbClient.h"
#include "tests/firmware/FirmwareRig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace {

// Assembles kDebugProgram into the temporary folder source and loads its label file into symbols,
// so the tests can turn label names into addresses.
struct TDebuggingRig : TFirmwareRig {
    TDebuggingRig() {
        program = Assemble(source, "prog", kDebugProgram);
        std::string error;
        EXPECT_TRUE(symbols.LoadFile(program.labels, error)) << error;
    }
    // Four lower-case hex digits of the label's address, as the trace and the breakpoint list show
    // them; a label at 0x8012 gives "8012", and an unknown label gives "0000".
    std::string Label(const char* name) const {
        return FormatText("%04x", symbols.Find(name).value_or(0));
    }
    // The options that load the program one second into the run, with its labels.
    std::vector<std::string> LoadOptions() const {
        // The program binary is placed at CPU address 0x8000, and --pc takes the label name
        // "start" instead of a number.
        return {"--load-after", "1",     "--load",    program.binary.string() + "@8000",
                "--pc",         "start", "--symbols", program.labels.string()};
    }
    // a is taken by value, so the caller's vector is left unchanged; b's options follow a's.
    static std::vector<std::string> With(std::vector<std::string> a,
                                         const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }

    TTempDir source;
    TAssembled program;
    TSymbols symbols;
};

TEST(Debugging, ConditionalBreakpointOnALabelStopsOnTheRightPass) {
    TDebuggingRig rig;
    ASSERT_EQ(rig.Run(rig.With(rig.LoadOptions(), {"--seconds", "3", "--break", "count if B == 2",
                                                   "--trace", rig.Path("trace.txt")})),
              0)
        << rig.Output();
    const std::string count = rig.Label("count");
    // The stop message prints the address in upper-case hex, so it is formatted here instead of
    // taken from Label.
    EXPECT_NE(rig.Output().find(FormatText("Breakpoint reached at 0x%04X",
                                           rig.symbols.Find("count").value_or(0))),
              std::string::npos)
        << rig.Output();
    EXPECT_NE(rig.Output().find("Breakpoint 1 at $" + count + " (count)"), std::string::npos)
        << rig.Output();
    // The trace ends with the fourth call, the loop around it named by its labels.
    const std::string trace = rig.Read("trace.txt");
    // Searching from size() - 2 skips the newline that ends the last line and finds the one before
    // it. With a single line, rfind gives npos, and npos + 1 wraps to 0, so the whole trace is
    // taken.
    const size_t last = trace.rfind('\n', trace.size() - 2);
    const std::string lastLine = trace.substr(last + 1);
    // The call stands at the label outer. BC=02 shows that B was 2 when the trace stopped.
    EXPECT_EQ(lastLine.substr(0, 4), rig.Label("outer")) << lastLine;
    EXPECT_NE(lastLine.find("outer"), std::string::npos) << lastLine;
    EXPECT_NE(lastLine.find("call   $" + count), std::string::npos) << lastLine;
    EXPECT_NE(lastLine.find("BC=02"), std::string::npos) << lastLine;
    EXPECT_NE(trace.find(rig.Label("back") + "  back"), std::string::npos);
}

TEST(Debugging, ListOfBreakpointsAndAHitCount) {
    TDebuggingRig rig;
    ASSERT_EQ(rig.Run(rig.With(rig.LoadOptions(),
                               {"--seconds", "3", "--break", "store, count hits 2 if B < 5"})),
              0)
        << rig.Output();
    // Both breakpoints come from one option, separated by a comma; count is listed second, so it
    // is numbered 2.
    EXPECT_NE(rig.Output().find("Breakpoint 2 at $" + rig.Label("count") + " (count)"),
              std::string::npos)
        << rig.Output();
}

TEST(Debugging, WatchpointOnMainRamStopsOnTheWriteThroughThePagedWindow) {
    TDebuggingRig rig;
    ASSERT_EQ(rig.Run(rig.With(rig.LoadOptions(), {"--seconds", "3", "--watch", "ram:29123"})), 0)
        << rig.Output();
    // The watch is set on a physical RAM address, but the message must name the CPU address $9123
    // that the write went through, the value $5a, and the instruction at the label store.
    EXPECT_NE(rig.Output().find("Watchpoint 1: write of $5a to $9123 (RAM $29123) by the "
                                "instruction at $" +
                                rig.Label("store") + " (store)"),
              std::string::npos)
        << rig.Output();
}

TEST(Debugging, BadDebuggingOptionsAreRefused) {
    // Each entry is refused on its own; --gdb 70000 is beyond the 16-bit range of TCP ports.
    const std::vector<std::string> bad[] = {{"--break", "nosuchlabel"},
                                            {"--break", "8000 if A =="},
                                            {"--watch", "ram:80000"},
                                            {"--watch", "8000/x"},
                                            {"--load", "missing.bin@8000"},
                                            {"--load", "nowhere"},
                                            {"--pc", "1+"},
                                            {"--gdb", "70000"},
                                            {"--symbols", "none.lbl"},
                                            {"--gdb-listen", "example.com", "--gdb", "0"}};
    for (const std::vector<std::string>& args : bad) {
        SCOPED_TRACE(args[1]);
        // A new rig for each case gives every run a fresh copy of the run folder.
        TDebuggingRig rig;
        // Exit status 2 with a message prefixed "velk-headless: " is how a refused option must
        // end.
        EXPECT_EQ(rig.Run(rig.With(args, {"--seconds", "0.1"})), 2) << rig.Output();
        EXPECT_NE(rig.Output().find("velk-headless: "), std::string::npos) << rig.Output();
    }
}

// The port velk-headless announces, once it has.
int WaitForPort(const TFirmwareRig& rig) {
    const std::string marker = "port ";
    // Polls up to 1000 times, 10 ms apart, so it gives up after about ten seconds and returns 0;
    // the caller asserts that the port is above 0.
    for (int i = 0; i < 1000; ++i) {
        const std::string out = rig.Read(TFirmwareRig::OutputFile());
        const size_t at = out.find("Waiting for a GDB client on 127.0.0.1 " + marker);
        if (at != std::string::npos && out.find('\n', at) != std::string::npos)
            return std::atoi(out.c_str() + at + 38 + marker.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

// Register n of a 'g' reply: four hex digits, low byte first.
unsigned Register(const std::string& registers, int n) {
    const std::string field = registers.substr(static_cast<size_t>(n) * 4, 4);
    // The two bytes are swapped before parsing, so the field "3412" reads as 0x1234.
    return static_cast<unsigned>(std::stoul(field.substr(2, 2) + field.substr(0, 2), nullptr, 16));
}

TEST(Debugging, GdbClientAttachesToTheHeadlessRunner) {
    TDebuggingRig rig;
    // With --gdb 0 the test does not choose the port; it reads the announced one from the output
    // file.
    const int pid = rig.Start(rig.With(rig.LoadOptions(), {"--gdb", "0", "--seconds", "20"}));
    ASSERT_GT(pid, 0);
    const int port = WaitForPort(rig);
    ASSERT_GT(port, 0) << rig.Read(TFirmwareRig::OutputFile());
    const unsigned start = 0x8000, count = *rig.symbols.Find("count"),
                   after = *rig.symbols.Find("after"), done = *rig.symbols.Find("done");
    {
        TGdbClient client(static_cast<uint16_t>(port));
        ASSERT_TRUE(client.connected);
        int sent = 0;
        // Each packet acknowledges the reply before it, as a client does.
        auto ask = [&](const std::string& packet) {
            // sent counts the framed packets, so it can be compared with the server's
            // acknowledgements at the end.
            client.Send("+");
            client.Send(Frame(packet));
            ++sent;
            return client.Reply(4000).value_or("(no reply)");
        };
        EXPECT_EQ(ask("qSupported:multiprocess+;swbreak+;hwbreak+"),
                  "PacketSize=4000;qXfer:features:read+;QStartNoAckMode+");
        const std::string xml = ask("qXfer:features:read:target.xml:0,ffb");
        EXPECT_NE(xml.find("<architecture>z80</architecture>"), std::string::npos) << xml;
        EXPECT_NE(xml.find("name=\"af'\""), std::string::npos) << xml;
        // The machine is already stopped with signal 5 when the client asks why.
        EXPECT_EQ(ask("?"), "S05");
        std::string registers = ask("g");
        // Forty-eight hex digits are twelve 16-bit registers; register 11 is the PC, and the high
        // byte of register 0 is A.
        ASSERT_EQ(registers.size(), 48u) << registers;
        EXPECT_EQ(Register(registers, 11), start);
        EXPECT_EQ(ask("m8000,3"), "31007f"); // ld sp,$7f00
        EXPECT_EQ(ask(FormatText("Z0,%x,1", count)), "OK");
        EXPECT_EQ(ask("c"), "T05");
        EXPECT_EQ(Register(ask("g"), 11), count);
        EXPECT_EQ(ask(FormatText("z0,%x,1", count)), "OK");
        EXPECT_EQ(ask("Z2,9123,1"), "OK");
        // A write watchpoint's stop reply names the watched address; the PC is then at after, past
        // the storing instruction.
        EXPECT_EQ(ask("c"), "T05watch:9123;");
        registers = ask("g");
        EXPECT_EQ(Register(registers, 11), after);
        EXPECT_EQ(Register(registers, 0) >> 8, 0x5au); // A
        EXPECT_EQ(ask("s"), "T05");
        // One step moves the PC by one byte, so the instruction at after is one byte long.
        EXPECT_EQ(Register(ask("g"), 11), after + 1);
        EXPECT_EQ(ask("z2,9123,1"), "OK");
        // Malformed packets get error replies, and the machine goes on.
        for (const char* malformed : {"mzz,1", "m8000", "Z0", "P1f=0000", "G00", "M8000,2:zz"})
            EXPECT_EQ(ask(malformed), "E01") << malformed;
        client.Send("$?#00"); // a bad checksum is refused with '-'
        // sent is not incremented, because the server answers this packet with '-' instead of '+'.
        EXPECT_EQ(client.Reply(50), std::nullopt);
        EXPECT_EQ(client.naks, 1);
        EXPECT_EQ(ask("M7000,2:abcd"), "OK");
        EXPECT_EQ(ask("m7000,2"), "abcd");
        // Ctrl-C stops a running machine.
        client.Send("+");
        // This is sent by hand, since no reply is expected while the machine runs; the empty 30 ms
        // wait shows it is running.
        client.Send(Frame("c"));
        ++sent;
        EXPECT_EQ(client.Reply(30), std::nullopt);
        client.Send("\x03");
        // The 0x03 byte interrupts the machine, and the reply carries signal 2.
        EXPECT_EQ(client.Reply(4000), "T02");
        EXPECT_EQ(Register(ask("g"), 11), done);
        EXPECT_EQ(ask("D"), "OK");
        // Every framed packet, including the "c" that only stopped on Ctrl-C, was acknowledged
        // exactly once.
        EXPECT_EQ(client.acks, sent);
        EXPECT_TRUE(client.ClosedByServer());
    }
    // Detached, the machine runs on to the end of the run.
    EXPECT_EQ(rig.Finish(pid), 0) << rig.Output();
}

} // namespace
