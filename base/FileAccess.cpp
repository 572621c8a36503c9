// The file access on the disk.
#include "base/FileAccess.h"

#include "base/AtomicFile.h"
#include "base/Utils.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace fs = std::filesystem;

bool TDiskFiles::ReadFile(const fs::path& path, std::vector<uint8_t>& bytes, std::string& reason) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        reason = FormatText("cannot read \"%s\": %s", path.c_str(), std::strerror(errno));
        return false;
    }
    std::vector<uint8_t> data;
    std::error_code ec;
    // The size only reserves room; if it cannot be found the file is still read in 64 KB blocks
    // until fread returns 0.
    const uintmax_t size = fs::file_size(path, ec);
    if (!ec) data.reserve(static_cast<size_t>(size));
    uint8_t block[65536];
    // errno is cleared so a value found after the loop comes from the read; if none is set the
    // message says "read error".
    errno = 0;
    for (size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;)
        data.insert(data.end(), block, block + got);
    // ferror tells a read error apart from the end of the file.
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    std::fclose(file);
    if (failed) {
        reason = FormatText("cannot read \"%s\": %s", path.c_str(),
                            error ? std::strerror(error) : "read error");
        return false;
    }
    // bytes is replaced only on success and keeps its contents on failure.
    bytes = std::move(data);
    return true;
}

bool TDiskFiles::ReplaceFile(const fs::path& path, const uint8_t* data, size_t size,
                             std::string& reason) {
    return ReplaceFileContents(path, data, size, reason);
}

bool TDiskFiles::CreateFolder(const fs::path& path, std::string& reason) {
    std::error_code ec;
    fs::create_directory(path, ec);
    // An existing folder is no failure; an error counts only when no folder is at path afterwards.
    if (!ec || fs::is_directory(path)) return true;
    reason = FormatText("cannot create \"%s\": %s", path.c_str(), ec.message().c_str());
    return false;
}

fs::path TDiskFiles::FollowLink(const fs::path& path) {
    std::error_code ec;
    // A path that is no link, or whose status cannot be read, comes back unchanged.
    if (!fs::is_symlink(path, ec)) return path;
    // canonical resolves the whole chain of links and fails for a link to nothing, which then
    // returns path.
    fs::path target = fs::canonical(path, ec);
    return ec ? path : target;
}

TFileAccess& DiskFiles() {
    // Created on the first call and shared by every caller afterwards.
    static TDiskFiles files;
    return files;
}
