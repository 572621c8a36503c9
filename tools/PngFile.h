// Writes 32-bit ARGB pixels to a PNG file (8-bit RGB, no alpha) with libpng.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// pixels: width * height values, row after row, 0xAARRGGBB. False, with the reason in error,
// when the file cannot be written.
bool WritePng(const std::filesystem::path& path, const uint32_t* pixels, int width, int height,
              std::string& error);
