// RIFF WAVE output: a 44-byte header (RIFF, fmt with PCM format 1, data) and little-endian
// 16-bit samples.
#include "audio/WavWriter.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// The RIFF size at offset 4 holds 36 plus the data size in 32 bits, so the data is capped to keep
// that sum within 0xFFFFFFFF.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;

void Put16(uint8_t* out, uint32_t value) {
    // Low byte first (little-endian); only the low 16 bits of value are stored.
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
}

void Put32(uint8_t* out, uint32_t value) {
    // 0x12345678 is stored as 78 56 34 12.
    Put16(out, value & 0xFFFF);
    Put16(out + 2, value >> 16);
}

// The header for `dataBytes` bytes of samples.
void MakeHeader(uint8_t* header, int channels, int sampleRate, uint32_t dataBytes) {
    // Bytes per frame: stereo gives 4, so the byte rate at 48000 Hz is 192000.
    uint32_t blockAlign = static_cast<uint32_t>(channels) * 2;
    std::memcpy(header, "RIFF", 4);
    Put32(header + 4, 36 + dataBytes);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    Put32(header + 16, 16);
    Put16(header + 20, 1); // PCM
    Put16(header + 22, static_cast<uint32_t>(channels));
    Put32(header + 24, static_cast<uint32_t>(sampleRate));
    Put32(header + 28, static_cast<uint32_t>(sampleRate) * blockAlign);
    Put16(header + 32, blockAlign);
    Put16(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    Put32(header + 40, dataBytes);
}

} // namespace

TWavWriter::~TWavWriter() {
    std::string ignored;
    Close(ignored);
}

bool TWavWriter::Open(const std::filesystem::path& path, int channels, int sampleRate,
                      std::string& error) {
    std::string ignored;
    // Reopening first completes and closes any file still open.
    Close(ignored);
    file = std::fopen(path.string().c_str(), "wb");
    if (!file) {
        error = "cannot create " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    filePath = path;
    blockAlign = static_cast<uint32_t>(channels) * 2;
    dataBytes = 0;
    failed = false;
    uint8_t header[44];
    MakeHeader(header, channels, sampleRate, 0);
    // A failed header write does not fail Open; it is kept in failed and reported by Close.
    if (std::fwrite(header, 1, sizeof header, file) != sizeof header) failed = true;
    // Kept so that Close rebuilds the header with the same format.
    headerChannels = channels;
    headerRate = sampleRate;
    return true;
}

void TWavWriter::Write(const int16_t* samples, size_t frames) {
    if (!file || failed) return;
    // Computed in 64 bits so frames times blockAlign cannot overflow.
    uint64_t bytes = static_cast<uint64_t>(frames) * blockAlign;
    if (dataBytes + bytes > kMaxDataBytes)
        bytes = (kMaxDataBytes - dataBytes) / blockAlign * blockAlign;
    size_t count = static_cast<size_t>(bytes / 2);
    std::vector<uint8_t> out(count * 2);
    for (size_t i = 0; i < count; ++i)
        Put16(&out[2 * i], static_cast<uint16_t>(samples[i]));
    if (std::fwrite(out.data(), 1, out.size(), file) != out.size()) failed = true;
    dataBytes += bytes;
}

bool TWavWriter::Close(std::string& error) {
    // A writer that is not open reports success and leaves error untouched.
    if (!file) return true;
    uint8_t header[44];
    // dataBytes never exceeds kMaxDataBytes, so the 32-bit cast loses nothing.
    MakeHeader(header, headerChannels, headerRate, static_cast<uint32_t>(dataBytes));
    if (std::fseek(file, 0, SEEK_SET) != 0 ||
        std::fwrite(header, 1, sizeof header, file) != sizeof header)
        failed = true;
    // The file is closed and reset even after a failure, so a second Close does nothing.
    if (std::fclose(file) != 0) failed = true;
    file = nullptr;
    if (failed) {
        error = "cannot write " + filePath.string();
        return false;
    }
    return true;
}
