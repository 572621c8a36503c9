/*
 * ReplaceFileContents writes the bytes into a new hidden temporary file beside the target, flushes
 * it (and syncs it when unistd.h is available), gives it the permissions of the regular file it
 * replaces, and then renames it over the target. CreateTemporary picks the temporary's name and
 * creates it with exclusive mode, so an existing file is never opened. On any failure the
 * temporary is removed and reason names the step that failed.
 */
#include "base/AtomicFile.h"

#include "base/Utils.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <system_error>

#if __has_include(<unistd.h>)
#include <unistd.h>
// Without unistd.h there is no fsync, so the bytes are only flushed to the system, not forced to
// the disk.
#define VELK_HAVE_FSYNC 1
#endif

namespace fs = std::filesystem;

namespace {

// Creates a new temporary file beside target; it never opens a file that exists already.
std::FILE* CreateTemporary(const fs::path& target, fs::path& temporary, std::string& reason) {
    std::random_device random;
    // Up to 16 random names are tried; a retry happens only when the name exists already.
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[32];
        // A target "disk.img" gives a name such as ".disk.img.0000002a.tmp"; the leading dot hides
        // it on Unix-like systems.
        std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(random()));
        std::string leaf = ".";
        leaf += target.filename().string();
        leaf += suffix;
        temporary = target.parent_path() / leaf;
        // The "x" in "wbx" makes fopen fail with EEXIST instead of truncating an existing file.
        std::FILE* file = std::fopen(temporary.c_str(), "wbx");
        if (file) return file;
        if (errno != EEXIST) break;
    }
    reason = FormatText("cannot create a temporary file in \"%s\": %s",
                        target.parent_path().c_str(), std::strerror(errno));
    return nullptr;
}

} // namespace

bool ReplaceFileContents(const fs::path& path, const uint8_t* data, size_t size,
                         std::string& reason) {
    fs::path target = path;
    // A path such as "" or "dir/" has no filename to replace.
    if (target.filename().empty()) {
        reason = FormatText("\"%s\" names no file", path.c_str());
        return false;
    }
    // A bare name such as "img" becomes "./img", so the temporary and the messages have a folder.
    if (target.parent_path().empty()) target = fs::path(".") / target;
    fs::path temporary;
    std::FILE* file = CreateTemporary(target, temporary, reason);
    if (!file) return false;

    // With size 0 fwrite is skipped, so data may then be null.
    bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
    ok = ok && std::fflush(file) == 0;
#ifdef VELK_HAVE_FSYNC
    ok = ok && fsync(fileno(file)) == 0;
#endif
    // errno is taken before fclose can change it; fclose's errno is used only when every step
    // before it worked.
    int error = errno;
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        error = errno;
    }
    std::error_code ec;
    if (!ok) {
        reason = FormatText("cannot write \"%s\": %s", temporary.c_str(), std::strerror(error));
    } else {
        // Keep the permissions of the file being replaced.
        fs::file_status old = fs::symlink_status(target, ec);
        // symlink_status looks at a link itself, so a link or a missing target leaves the
        // temporary's own permissions; a failure to copy them is ignored.
        if (!ec && fs::is_regular_file(old)) fs::permissions(temporary, old.permissions(), ec);
        ec.clear();
        fs::rename(temporary, target, ec);
        if (ec) {
            ok = false;
            reason = FormatText("cannot replace \"%s\": %s", target.c_str(), ec.message().c_str());
        }
    }
    // After a successful rename the temporary no longer exists, so it is removed only on failure.
    if (!ok) fs::remove(temporary, ec);
    return ok;
}
