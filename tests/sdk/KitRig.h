// End-to-end rig for the software kit: a temporary folder where the kit's commands (velk-asm,
// velk-new-board) run as a user runs them, and velk-headless boots the run folder they make.
//
//   TKitRig rig;
//   rig.Write("red.asm", source);
//   ASSERT_EQ(rig.Command({VELK_ASM, rig.Path("red.asm"), "-o", rig.Path("red.eeprom")}), 0);
//   ASSERT_EQ(rig.Command({VELK_NEW_BOARD, rig.Path("board"), rig.Path("red.eeprom")}), 0);
//   ASSERT_EQ(rig.Boot("board", {"--frames", "30", "--screenshot", rig.Path("s.png")}), 0);
#pragma once

#include "tests/board/FakeHost.h"
#include "tests/firmware/FirmwareRig.h"

#include <string>
#include <vector>

class TKitRig {
public:
    const std::filesystem::path& Dir() const { return dir.path; }
    void Write(const std::string& name, const std::string& bytes) const { dir.Write(name, bytes); }
    std::string Read(const std::string& name) const { return dir.Read(name); }
    std::string Path(const std::string& name) const { return (dir.path / name).string(); }

    // Runs the program (a full path) with the arguments in the rig's folder and returns its exit
    // status (-1 when it could not be started or did not exit normally); its stdout and stderr
    // together are in Output() afterwards.
    int Command(const std::vector<std::string>& words);
    // velk-headless --dir <folder in the rig> with the arguments.
    int Boot(const std::string& folder, const std::vector<std::string>& args);
    const std::string& Output() const { return output; }

    // The PNG file that --screenshot wrote; empty when it cannot be read.
    TScreen Screenshot(const std::string& name) const;

private:
    TTempDir dir;
    std::string output;
};
