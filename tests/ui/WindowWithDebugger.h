// A test fixture: the main window and its debugger window, wired as the program wires them, on a
// boot ROM of NOPs, shown (which presses Run); the pacing thread's steps run while a test waits
// in the event loop. Closing at the end stops the GDB server and both threads.
#pragma once

#include "board/Emulator.h"
#include "board/Velkboard.h"
#include "tests/board/FakeHost.h"
#include "ui/Formdebug.h"
#include "ui/Formmain.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class TWindowWithDebugger : public ::testing::Test {
public:
    TWindowWithDebugger() {
        dir.Write("rom.bin", std::string(512, '\0')); // NOPs
        dir.Write("config.txt", "bootrom rom.bin\n");
        form = std::make_unique<TMainForm>(dir.path, nullptr);
        debug = std::make_unique<TDebugForm>(form.get(), form.get());
        debug->SetEmulator(form->EmulatorObject());
        debug->SetEngine(form->DebuggerEngine());
        form->SetDebugger(debug.get());
        form->SetWindows(debug.get(), nullptr, nullptr, nullptr);
        form->show(); // presses Run
    }
    ~TWindowWithDebugger() override {
        form->StopGdbServer();
        form->SetDebugger(nullptr);
        debug.reset();
        if (form->EmulatorObject()) form->close();
        form.reset();
    }
    TVELKBoard& Board() { return form->EmulatorObject()->GetBoard(); }

    TTempDir dir;
    std::unique_ptr<TMainForm> form;
    std::unique_ptr<TDebugForm> debug;
};
