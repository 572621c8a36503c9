// How the devices reach files: reading a whole file, replacing a whole file in one step,
// creating a folder, and finding the file that a symbolic link names. The SD card keeps its image
// through it and the serial port reads the files it sends and writes those it receives.
//
// TDiskFiles works on the disk. A device given no other file access uses the shared one that
// DiskFiles() returns; tests give a device files held in memory instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class TFileAccess {
public:
    virtual ~TFileAccess() = default;

    // The whole file. False, with the reason, when it cannot be read; bytes are then untouched.
    virtual bool ReadFile(const std::filesystem::path& path, std::vector<uint8_t>& bytes,
                          std::string& reason) = 0;
    // Replaces the whole file with the bytes, in one step: the file holds either its old
    // contents or the new ones, whatever happens on the way. A symbolic link at path is replaced,
    // not followed. False, with the reason, when path could not be replaced; it is then as it
    // was.
    virtual bool ReplaceFile(const std::filesystem::path& path, const uint8_t* data, size_t size,
                             std::string& reason) = 0;
    // Creates the folder unless there is one already. False, with the reason, when there is no
    // folder at path afterwards.
    virtual bool CreateFolder(const std::filesystem::path& path, std::string& reason) = 0;
    // The file that a symbolic link at path names; path itself when it is no link, or a link to
    // nothing.
    virtual std::filesystem::path FollowLink(const std::filesystem::path& path) = 0;
};

// The files on the disk. Replacing goes through a temporary file in the same folder, flushed to
// the disk and renamed over the old file (base/AtomicFile.h).
class TDiskFiles final : public TFileAccess {
public:
    bool ReadFile(const std::filesystem::path& path, std::vector<uint8_t>& bytes,
                  std::string& reason) override;
    bool ReplaceFile(const std::filesystem::path& path, const uint8_t* data, size_t size,
                     std::string& reason) override;
    bool CreateFolder(const std::filesystem::path& path, std::string& reason) override;
    std::filesystem::path FollowLink(const std::filesystem::path& path) override;
};

// The disk files shared by every device that is given no other file access.
TFileAccess& DiskFiles();
