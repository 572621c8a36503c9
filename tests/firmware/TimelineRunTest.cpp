// velk-headless --timeline on the project's firmware: the demo's last whole frame written as
// text, each event at a cycle that belongs to its line, the CPU's writes with their PCs and the
// line coprocessor's with their list addresses; a file that cannot be written fails the run.
#include "tests/firmware/FirmwareRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>

namespace {

TEST(TimelineRunTest, WritesTheDemosLastWholeFrame) {
    TFirmwareRig rig;
    ASSERT_EQ(rig.Run({"--seconds", "5", "--seed", "1", "--type", "demo\\n", "--timeline",
                       rig.Path("frame.txt")}),
              0)
        << rig.Output();
    std::istringstream text(rig.Read("frame.txt"));
    std::string heading;
    std::getline(text, heading);
    size_t count = 0, dropped = 1;
    ASSERT_EQ(std::sscanf(heading.c_str(), "frame of 319488 cycles: %zu events, %zu dropped",
                          &count, &dropped),
              2)
        << heading;
    EXPECT_EQ(dropped, 0u);
    size_t lines = 0, cpuWrites = 0, lineCopWrites = 0;
    for (std::string line; std::getline(text, line); ++lines) {
        int rasterLine = -1, cycle = -1, agent = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "line %d cycle %d %n", &rasterLine, &cycle, &agent), 2)
            << line;
        const std::string rest = line.substr(static_cast<size_t>(agent));
        const bool lineCop = rest.rfind("LineCop $7", 0) == 0;
        EXPECT_TRUE(lineCop || rest.rfind("CPU ", 0) == 0 || rest.rfind("board ", 0) == 0 ||
                    rest.rfind("video ", 0) == 0)
            << line;
        // The coprocessor writes as its line ends.
        EXPECT_EQ(rasterLine, lineCop ? cycle / 1024 - 1 : std::min(cycle / 1024, 311)) << line;
        if (rest.find(" write ") == std::string::npos) continue;
        ++(lineCop ? lineCopWrites : cpuWrites);
    }
    EXPECT_EQ(lines, count);
    EXPECT_GT(cpuWrites, 0u);
    EXPECT_GT(lineCopWrites, 0u);
}

TEST(TimelineRunTest, AFileThatCannotBeWrittenFailsTheRun) {
    TFirmwareRig rig;
    EXPECT_EQ(rig.Run({"--frames", "2", "--timeline", rig.Path("no/such/folder/frame.txt")}), 1);
    EXPECT_NE(rig.Output().find("--timeline: cannot write"), std::string::npos) << rig.Output();
}

} // namespace
