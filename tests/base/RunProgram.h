// Starting a program from a test without a shell, its standard output and error going to a file.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

// Starts words[0] with words[1..] as its arguments, standard output and error written to
// outputPath. Returns the process, or -1 when it could not be started.
inline pid_t StartProgram(std::vector<std::string> words, const std::string& outputPath) {
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

// Waits for a started program: its exit status, or -1 when it was not started or did not exit.
inline int FinishProgram(pid_t pid) {
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts a program and waits for it.
inline int RunProgram(const std::vector<std::string>& words, const std::string& outputPath) {
    return FinishProgram(StartProgram(words, outputPath));
}
