// Files held in memory for the devices under test: a map from path to contents and the set of
// folders created. With writesFail set, every write and every folder creation fails, as on a disk
// that refuses them, and leaves the files as they were.
#pragma once

#include "base/FileAccess.h"

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

class TMemoryFiles final : public TFileAccess {
public:
    bool ReadFile(const std::filesystem::path& path, std::vector<uint8_t>& bytes,
                  std::string& reason) override {
        auto found = files.find(path);
        if (found == files.end()) {
            reason = "no such file";
            return false;
        }
        bytes = found->second;
        return true;
    }
    bool ReplaceFile(const std::filesystem::path& path, const uint8_t* data, size_t size,
                     std::string& reason) override {
        if (writesFail) {
            reason = "the files refuse writes";
            return false;
        }
        files[path].assign(data, data + size);
        return true;
    }
    bool CreateFolder(const std::filesystem::path& path, std::string& reason) override {
        if (writesFail) {
            reason = "the files refuse writes";
            return false;
        }
        folders.insert(path);
        return true;
    }
    std::filesystem::path FollowLink(const std::filesystem::path& path) override { return path; }

    std::map<std::filesystem::path, std::vector<uint8_t>> files;
    std::set<std::filesystem::path> folders;
    bool writesFail = false;
};
