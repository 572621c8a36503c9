/*
 * Runs the kit's commands and headless boots through RunProgram, keeping each run's combined
 * output in a file in the rig's folder, and reads screenshots back from PNG files.
 */
#include "tests/sdk/KitRig.h"

#include "tests/base/RunProgram.h"
#include "tools/PngFile.h"

namespace {
constexpr const char* kOutputFile = "command.out";
} // namespace

int TKitRig::Command(const std::vector<std::string>& words) {
    const int status = RunProgram(words, Path(kOutputFile));
    // Each command replaces the previous output, so read Output() before the next Command or Boot.
    output = Read(kOutputFile);
    return status;
}

int TKitRig::Boot(const std::string& folder, const std::vector<std::string>& args) {
    std::vector<std::string> words = {VELK_HEADLESS, "--dir", Path(folder)};
    words.insert(words.end(), args.begin(), args.end());
    return Command(words);
}

TScreen TKitRig::Screenshot(const std::string& name) const {
    TScreen screen;
    std::string error;
    // A failed read also clears any partly filled width, height or pixels.
    if (!ReadPng(dir.path / name, screen.pixels, screen.width, screen.height, error)) screen = {};
    return screen;
}
