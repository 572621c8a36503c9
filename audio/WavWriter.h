// Writes 16-bit PCM to a RIFF WAVE file as it comes: the header is written first with empty
// sizes and completed by Close. The data chunk stops growing at the format's 4 GB limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

class TWavWriter {
public:
    TWavWriter() = default;
    ~TWavWriter();
    TWavWriter(const TWavWriter&) = delete;
    TWavWriter& operator=(const TWavWriter&) = delete;

    // Creates the file. False, with the reason in error, when it cannot.
    bool Open(const std::filesystem::path& path, int channels, int sampleRate, std::string& error);
    // Appends frames of `channels` interleaved samples each.
    void Write(const int16_t* samples, size_t frames);
    // Completes the header and closes the file. False, with the reason, when writing failed.
    bool Close(std::string& error);

    uint64_t FramesWritten() const { return dataBytes / blockAlign; }

private:
    std::FILE* file = nullptr;
    std::filesystem::path filePath;
    int headerChannels = 1;
    int headerRate = 48000;
    uint32_t blockAlign = 2;
    uint64_t dataBytes = 0;
    bool failed = false;
};
