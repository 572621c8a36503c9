/*
 * Reads or writes a whole file as raw binary bytes, and each function reports only success or
 * failure.
 */
#include "firmware/host/ImageFile.h"

#include <fstream>
#include <iterator>

bool ReadImageFile(const char* path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Only a bad stream counts as failure, so an empty file gives an empty vector and true.
    return !in.bad();
}

bool WriteImageFile(const char* path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed open or write leaves the stream failed, so flush then converts to false.
    return static_cast<bool>(out.flush());
}
