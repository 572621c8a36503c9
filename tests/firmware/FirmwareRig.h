// End-to-end rig for the firmware tests: a fresh copy of the default run folder ("boot.rom",
// "monitor.eeprom", "card.img", "config.txt") in a temporary folder, the built velk-headless run
// on it, and what the run leaves read back: exit status and messages, the main RAM dump and a
// screenshot.
//
//   TFirmwareRig rig;                          // copies the run folder
//   rig.Write("monitor.eeprom", myImage);      // optional: replace or add files
//   ASSERT_EQ(rig.Run({"--frames", "10", "--screenshot", rig.Path("screen.png")}), 0);
//   std::string text = rig.Ram(0x2000, 8);     // from "main.ram"
//   TScreen screen = rig.Screenshot("screen.png");
#pragma once

#include "tests/board/FakeHost.h"

#include <cstdint>
#include <string>
#include <vector>

// A picture read back from a PNG file: 0xAARRGGBB pixels, row after row.
struct TScreen {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    // True when the picture has pixels and all of them are this colour.
    bool IsSolid(uint32_t colour) const;
    // "400x240, first pixel 0xFF0000F0", or "no picture": for failure messages.
    std::string Describe() const;
};

class TFirmwareRig {
public:
    TFirmwareRig(); // copies the default run folder

    const std::filesystem::path& Dir() const { return dir.path; }
    void Write(const std::string& name, const std::string& bytes) const { dir.Write(name, bytes); }
    std::string Read(const std::string& name) const { return dir.Read(name); }
    // The full path of a file in the folder, for options such as --screenshot and --wav, whose
    // relative paths velk-headless takes from its working folder, not from --dir.
    std::string Path(const std::string& name) const { return (dir.path / name).string(); }

    // Runs velk-headless --dir <the folder> with the arguments and returns its exit status
    // (-1 if it could not be started or did not exit normally). Its stdout and stderr together
    // are in Output() afterwards.
    int Run(const std::vector<std::string>& args);
    // The same, started without waiting: Start returns the process (-1 when it could not be
    // started), Finish waits for it and gives the exit status, with Output() filled. The output
    // so far is in Read(OutputFile()).
    int Start(const std::vector<std::string>& args);
    int Finish(int pid);
    static const char* OutputFile();
    const std::string& Output() const { return output; }

    // count bytes of main RAM from the physical address, out of the "main.ram" dump of the last
    // run; shorter when the dump is missing or ends first.
    std::string Ram(uint32_t address, size_t count) const;
    // The PNG file in the folder that --screenshot wrote; empty when it cannot be read.
    TScreen Screenshot(const std::string& name) const;

private:
    TTempDir dir;
    std::string output;
};
