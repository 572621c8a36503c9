#include "tests/firmware/FirmwareRig.h"

#include "tools/PngFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>

extern char** environ;

namespace {

constexpr const char* kOutputFile = "velk-headless.out";
// The files of the default run folder; anything else there is left from earlier runs.
constexpr const char* kRunFiles[] = {"config.txt", "boot.rom", "monitor.eeprom", "card.img"};

} // namespace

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
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    const std::string outputPath = (dir.path / kOutputFile).string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

int TFirmwareRig::Finish(int pid) {
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
    output = dir.Read(kOutputFile);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string TFirmwareRig::Ram(uint32_t address, size_t count) const {
    const std::string ram = dir.Read("main.ram");
    if (address >= ram.size()) return {};
    return ram.substr(address, count);
}

TScreen TFirmwareRig::Screenshot(const std::string& name) const {
    TScreen screen;
    std::string error;
    if (!ReadPng(dir.path / name, screen.pixels, screen.width, screen.height, error)) screen = {};
    return screen;
}
