// Replacing a file's whole contents so that it is never left half-written: the bytes go to a new
// temporary file in the same folder, which is flushed to the disk and then renamed over the old
// file. Rename within one folder replaces the name in one step, so the file holds either the old
// contents or the new ones, whatever happens on the way (full disk, crash, power loss). A
// symbolic link at the path is replaced by the new file; it is not followed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

// True when path now holds the bytes. Otherwise path is as it was, no temporary file is left
// behind, and reason tells what failed.
bool ReplaceFileContents(const std::filesystem::path& path, const uint8_t* data, size_t size,
                         std::string& reason);
