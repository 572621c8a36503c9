/*
 * Runs the built velk-headless on a fresh copy of the default run folder and reads back what it
 * leaves. The constructor fills the temporary folder from VELK_RUN_DIR. Start launches the runner
 * with --dir pointing at that folder and sends its messages to velk-headless.out there. Finish
 * waits for the process and reads that file into output, so Output() holds a run's text only after
 * Finish has been called with the pid that Start returned. Ram and Screenshot read the "main.ram"
 * dump and a PNG file from the same folder.
 */
#include "tests/firmware/FirmwareRig.h"

#include "tests/base/RunProgram.h"
#include "tools/PngFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace {

// The file lives in the run folder itself, so a test can read it through Read(OutputFile()) while
// the process is still running.
constexpr const char* kOutputFile = "velk-headless.out";
// The files of the default run folder; anything else there is left from earlier runs.
constexpr const char* kRunFiles[] = {"config.txt", "boot.rom", "monitor.eeprom", "card.img"};

} // namespace

// An empty picture is never solid, so a screenshot that could not be read fails any IsSolid check.
bool TScreen::IsSolid(uint32_t colour) const {
    return !pixels.empty() &&
           std::all_of(pixels.begin(), pixels.end(), [colour](uint32_t p) { return p == colour; });
}

std::string TScreen::Describe() const {
    if (pixels.empty()) return "no picture";
    char text[64];
    std::snprintf(text, sizeof text, "%dx%d, first pixel 0x%08X", width, height, pixels[0]);
    return text;
}

TFirmwareRig::TFirmwareRig() {
    for (const char* name : kRunFiles) {
        std::error_code error;
        // This is the error_code overload, so a missing file is reported through EXPECT_FALSE
        // instead of throwing, and the remaining files are still copied.
        std::filesystem::copy_file(std::filesystem::path(VELK_RUN_DIR) / name, dir.path / name,
                                   error);
        EXPECT_FALSE(error) << "cannot copy " << name << " from " << VELK_RUN_DIR << ": "
                            << error.message();
    }
}

int TFirmwareRig::Run(const std::vector<std::string>& args) {
    return Finish(Start(args));
}

const char* TFirmwareRig::OutputFile() {
    return kOutputFile;
}

int TFirmwareRig::Start(const std::vector<std::string>& args) {
    std::vector<std::string> words = {VELK_HEADLESS, "--dir", dir.path.string()};
    words.insert(words.end(), args.begin(), args.end());
    return StartProgram(words, (dir.path / kOutputFile).string());
}

int TFirmwareRig::Finish(int pid) {
    const int status = FinishProgram(pid);
    // When the process was never started (pid of 0 or less), output keeps the text of the previous
    // run.
    if (pid > 0) output = dir.Read(kOutputFile);
    return status;
}

std::string TFirmwareRig::Ram(uint32_t address, size_t count) const {
    const std::string ram = dir.Read("main.ram");
    // An address past the end of the dump, or a missing dump, gives empty text; substr clamps
    // count, so a short dump gives fewer bytes.
    if (address >= ram.size()) return {};
    return ram.substr(address, count);
}

TScreen TFirmwareRig::Screenshot(const std::string& name) const {
    TScreen screen;
    std::string error;
    // On failure the screen is reset to empty, so Describe() reports "no picture"; the error text
    // is dropped.
    if (!ReadPng(dir.path / name, screen.pixels, screen.width, screen.height, error)) screen = {};
    return screen;
}
