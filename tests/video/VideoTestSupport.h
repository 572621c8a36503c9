// Test support for the video chip: a fake video bus (512 KB main RAM, recorded register writes
// dispatched as the board dispatches them), a diagnostics capture, and a fixture that writes
// registers and memory as the CPU does and runs the raster line by line.
#pragma once

#include "board/Diagnostics.h"
#include "video/Velkvideo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace velk_video_test {

struct TCopWrite {
    int32_t line; // raster line whose end the write happened at
    uint16_t reg;
    uint8_t value;
    bool operator==(const TCopWrite&) const = default;
};

inline void PrintTo(const TCopWrite& w, std::ostream* os) {
    *os << "{line " << w.line << ", reg 0x" << std::hex << w.reg << ", value 0x"
        << static_cast<int>(w.value) << std::dec << "}";
}

// Records every register write and passes it on as the board does: palette below 0x200, the maths
// assist's 0x208-0x20A and table 0x600-0x7FF nowhere, sprites 0x400-0x5FF, video the rest.
struct TFakeVideoBus : TVideoBus {
    const uint8_t* MainRam() const override { return ram.data(); }
    void HardwareRegisterWrite(uint16_t reg, uint8_t value) override {
        writes.push_back({video ? video->State().currentLine : -1, reg, value});
        if (!video) return;
        if (reg < 0x200)
            video->WritePalette(reg, value);
        else if (reg >= 0x208 && reg <= 0x20A)
            return;
        else if (reg < 0x400)
            video->WriteRegister(reg, value);
        else if (reg < 0x600)
            video->WriteSpriteRegister(reg, value);
    }

    std::vector<uint8_t> ram = std::vector<uint8_t>(524288, 0);
    TVELKVideo* video = nullptr;
    std::vector<TCopWrite> writes;
};

// Installs its own diagnostics monitor with Video and Palette enabled for its lifetime.
class TDiagCapture {
public:
    TDiagCapture() : previous(DiagMonitor) {
        monitor.SetCategoryEnabled(DiagVideo, true);
        monitor.SetCategoryEnabled(DiagPalette, true);
        DiagMonitor = &monitor;
    }
    ~TDiagCapture() { DiagMonitor = previous; }
    TDiagCapture(const TDiagCapture&) = delete;
    TDiagCapture& operator=(const TDiagCapture&) = delete;

    std::vector<std::pair<DiagCategory, std::string>> Rows() const {
        std::vector<std::pair<DiagCategory, std::string>> rows;
        for (const TDiagRow& row : monitor.Rows())
            rows.push_back({row.category, row.text});
        return rows;
    }
    void Clear() { monitor.Clear(); }

private:
    TDiagMonitor monitor;
    TDiagSink* previous;
};

struct TRegWrite {
    uint16_t reg;
    uint8_t value;
};

struct TPoke {
    uint32_t address;
    std::vector<uint8_t> bytes;
};

// Left 0, right 496, top 0, bottom 280: every visible column and line inside the window.
inline const std::vector<TRegWrite> kWideWindow = {
    {0x204, 0x04}, {0x202, 0x0F}, {0x204, 0x00}, {0x202, 0x0F}};

inline std::vector<TRegWrite> Join(std::vector<TRegWrite> a, const std::vector<TRegWrite>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// LineCop instruction words.
constexpr uint16_t Wait(uint16_t line) {
    return 0xC000 | line;
}
constexpr uint16_t Select(uint16_t reg) {
    return 0x8000 | reg;
}
constexpr uint16_t WriteValue(uint8_t value) {
    return value;
}
constexpr uint16_t kStep = 0x4000, kNextLine = 0x2000, kRestart = 0x1000;

class TVideoFixture {
public:
    TVideoFixture() { bus.video = &video; }

    // A register write as the CPU makes it, by address range.
    void Write(uint16_t reg, uint8_t value) {
        if (reg < 0x200)
            video.WritePalette(reg, value);
        else if (reg < 0x400)
            video.WriteRegister(reg, value);
        else
            video.WriteSpriteRegister(reg, value);
    }
    void Write(const std::vector<TRegWrite>& writes) {
        for (const TRegWrite& w : writes)
            Write(w.reg, w.value);
    }
    // Sprite n's four register bytes.
    void PlaceSprite(int n, int x, int y, int image, uint8_t heightByte) {
        const uint16_t reg = static_cast<uint16_t>(0x400 + n * 4);
        Write(reg, static_cast<uint8_t>(x));
        Write(reg + 1, static_cast<uint8_t>(heightByte | (x >> 8 & 1) | (y >> 8 & 1) << 1 |
                                            (image >> 8 & 1) << 2));
        Write(reg + 2, static_cast<uint8_t>(y));
        Write(reg + 3, static_cast<uint8_t>(image));
    }
    // Bytes into video RAM through the 64 KB bank window, as the CPU writes them; the video page
    // is put back afterwards.
    void PokeVideo(const std::vector<TPoke>& pokes) {
        const uint8_t page = video.State().videoPage;
        for (const TPoke& p : pokes)
            for (size_t i = 0; i < p.bytes.size(); ++i) {
                const uint32_t address = (p.address + static_cast<uint32_t>(i)) & 0x7FFFF;
                Write(0x206, static_cast<uint8_t>(address >> 16 << 3));
                video.WriteVideoBank(static_cast<uint16_t>(address), p.bytes[i]);
            }
        Write(0x206, page);
    }
    // Bytes into sprite RAM through the sprite window, which restarts the sprite refresh
    // countdown; the sprite page is put back afterwards.
    void PokeSprite(uint32_t address, const std::vector<uint8_t>& bytes) {
        const uint8_t page = video.State().spritePage;
        for (size_t i = 0; i < bytes.size(); ++i) {
            const uint32_t at = (address + static_cast<uint32_t>(i)) & 0x1FFFF;
            Write(0x206, static_cast<uint8_t>(0x80 | at >> 12));
            video.WriteSpriteWindow(static_cast<uint16_t>(at), bytes[i]);
        }
        Write(0x206, static_cast<uint8_t>(0x80 | page));
    }
    // Changes the chip's state behind its registers: for what no register reaches (the line
    // buffers and their palettes) and for changes the chip must not notice.
    void EditState(const std::function<void(TVideoState&)>& edit) {
        TVideoState state = video.State();
        edit(state);
        video.RestoreState(state);
    }
    // Ends `count` raster lines, one line per call as instructions would.
    void EndLines(int count) {
        for (int i = 0; i < count; ++i)
            video.Advance(TVELKVideo::kCyclesPerLine);
    }
    // Runs the raster until line `line` of the current frame has ended.
    void RunThroughLine(int line) { EndLines(line - video.State().currentLine + 1); }

    // LineCop instruction words, little-endian, into main RAM from list address `at`.
    void PutList(uint16_t at, const std::vector<uint16_t>& words) {
        for (uint16_t w : words) {
            bus.ram[TVELKVideo::kLineCopBase + at] = static_cast<uint8_t>(w);
            bus.ram[TVELKVideo::kLineCopBase + static_cast<uint16_t>(at + 1)] =
                static_cast<uint8_t>(w >> 8);
            at = static_cast<uint16_t>(at + 2);
        }
    }
    // Starts the LineCop's list at `at`: the high byte first, then the low byte with the run bit.
    void StartLineCop(uint16_t at) {
        Write(0x20E, static_cast<uint8_t>(at >> 8));
        Write(0x20D, static_cast<uint8_t>(at | 1));
    }

    uint8_t Pixel(int line, int x) const { return video.LineRow(line)[x]; }
    uint16_t SpritePixel(int line, int x) const { return video.SpriteRow(line)[x]; }
    // A 12-bit colour into palette entry `entry` of the target palette.
    void SetColour(int entry, uint16_t rgb) {
        Write(static_cast<uint16_t>(entry * 2), static_cast<uint8_t>(rgb & 0xFF));
        Write(static_cast<uint16_t>(entry * 2 + 1), static_cast<uint8_t>(rgb >> 8));
    }

    TFakeVideoBus bus;
    TVELKVideo video{bus};
};

} // namespace velk_video_test
