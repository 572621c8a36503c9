// Whole-file reading and writing of the images that the firmware host programs make.
#pragma once

#include <cstdint>
#include <vector>

// False when the file cannot be read.
bool ReadImageFile(const char* path, std::vector<uint8_t>& bytes);
// Creates or replaces the file; false when it cannot be written.
bool WriteImageFile(const char* path, const std::vector<uint8_t>& bytes);
