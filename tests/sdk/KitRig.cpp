#include "tests/sdk/KitRig.h"

#include "tools/PngFile.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {
constexpr const char* kOutputFile = "command.out";
} // namespace

int TKitRig::Command(const std::vector<std::string>& words) {
    std::vector<std::string> copy = words;
    std::vector<char*> argv;
    for (std::string& word : copy)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string outputPath = Path(kOutputFile);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid) return -1;
    output = Read(kOutputFile);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int TKitRig::Boot(const std::string& folder, const std::vector<std::string>& args) {
    std::vector<std::string> words = {VELK_HEADLESS, "--dir", Path(folder)};
    words.insert(words.end(), args.begin(), args.end());
    return Command(words);
}

TScreen TKitRig::Screenshot(const std::string& name) const {
    TScreen screen;
    std::string error;
    if (!ReadPng(dir.path / name, screen.pixels, screen.width, screen.height, error)) screen = {};
    return screen;
}
