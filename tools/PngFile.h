// Writes 32-bit ARGB pixels to a PNG file (8-bit RGB, no alpha) and reads them back, with libpng.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// pixels: width * height values, row after row, 0xAARRGGBB. False, with the reason in error,
// when the file cannot be written.
bool WritePng(const std::filesystem::path& path, const uint32_t* pixels, int width, int height,
              std::string& error);

// Reads a PNG file into 0xAARRGGBB pixels, row after row. False, with the reason in error, when
// the file cannot be read or is not a PNG image.
bool ReadPng(const std::filesystem::path& path, std::vector<uint32_t>& pixels, int& width,
             int& height, std::string& error);
