// What the monitor's console shows, read back from a run of the firmware rig, and input for it.
//
// The monitor keeps its screen text in main RAM at kMonitorTextBuffer: kMonitorTextRows rows of
// kMonitorTextColumns characters, row 0 the status line. The tile map in video RAM shows the
// same characters (bit 7 set where the cursor inverts one).
//
//   TFirmwareRig rig;
//   ASSERT_EQ(rig.Run(TypedRun("mem 2003 8\n")), 0);
//   std::vector<std::string> rows = MonitorRows(rig);
//   EXPECT_EQ(CommandOutput(rows, "mem 2003 8"), ...);
#pragma once

#include "tests/firmware/FirmwareRig.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kMonitorTextBuffer = 0x7000; // physical address in "main.ram"
constexpr int kMonitorTextColumns = 50;
constexpr int kMonitorTextRows = 30;
constexpr uint32_t kMonitorTileMap = 0x70000; // video RAM: row r, column c at + r * 64 + c
constexpr int kMonitorTileMapPitch = 64;
constexpr double kMonitorTypeDelay = 0.3; // seconds: the monitor is at its prompt by then

// The screen's rows from the last run's "main.ram", trailing spaces removed.
std::vector<std::string> MonitorRows(const TFirmwareRig& rig);
// The rows as one text for failure messages.
std::string ScreenText(const std::vector<std::string>& rows);
// The lines that a command printed: the rows after the last one that reads "> " and the
// command, up to the next prompt, or up to the last row that is not empty when the command
// still runs. Empty when the command is not on the screen.
std::vector<std::string> CommandOutput(const std::vector<std::string>& rows,
                                       const std::string& command);

// velk-headless arguments that type the text from kMonitorTypeDelay and run long enough for
// the monitor to answer, plus any extra arguments.
std::vector<std::string> TypedRun(const std::string& text,
                                  const std::vector<std::string>& extra = {});

// A key script for velk-headless --keys: each step taps a key (its name as the script names
// keys), "+NAME" presses a key and "-NAME" releases it; 20 ms apart, starting at start seconds.
std::string KeySteps(const std::vector<std::string>& steps, double start);
// Seconds that the steps of KeySteps take.
double KeyStepsSeconds(const std::vector<std::string>& steps);
