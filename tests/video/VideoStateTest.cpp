// The chip's whole state: a chip restored from the bytes of a busy chip's state shows and
// continues exactly as the busy one; a byte string that is short or too long is refused; and a
// damaged state cannot make the chip reach outside its memories.
#include "base/StateIO.h"
#include "tests/video/VideoTestSupport.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using namespace velk_video_test;

std::vector<uint8_t> Pattern(size_t count, uint32_t seed) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes[i] = static_cast<uint8_t>(seed >> 16);
    }
    return bytes;
}

// The groups a difference shows in, then the whole state, registers included.
void ExpectSameState(const TVideoState& a, const TVideoState& b) {
    EXPECT_TRUE(a.lineBuffer == b.lineBuffer) << "line buffer";
    EXPECT_TRUE(a.spriteLineBuffer == b.spriteLineBuffer) << "sprite line buffer";
    EXPECT_TRUE(a.linePalette == b.linePalette) << "line palettes";
    EXPECT_TRUE(a.videoRam == b.videoRam && a.spriteRam == b.spriteRam &&
                a.paletteRam == b.paletteRam && a.hostPalette == b.hostPalette)
        << "memories";
    EXPECT_TRUE(a == b) << "registers";
}

class VideoStateTest : public ::testing::Test, public TVideoFixture {
protected:
    // Two playfields of 8x8 tiles over the widest window, sprites on, both palettes set, a blit
    // done, a LineCop list running from main RAM, and the raster part way through a frame and a
    // line; every register the firmware can write set away from its power-on value.
    void DriveIntoABusyState() {
        for (int entry = 0; entry < 256; entry += 7)
            SetColour(entry, static_cast<uint16_t>(entry * 37));
        Write(0x20F, 0x03); // palette 1 takes the writes
        for (int entry = 0; entry < 256; entry += 5)
            SetColour(entry, static_cast<uint16_t>(entry * 91));
        Write(0x20F, 0x01); // palette 1 shows
        PokeVideo({{0x00000, Pattern(0x2000, 1)},
                   {0x40000, Pattern(0x800, 2)},
                   {0x70000, Pattern(0x4000, 3)}});
        PokeSprite(0, Pattern(0x1000, 4));
        Write(kWideWindow);
        Write({{0x201, 0x00}, {0x203, 0x05}, {0x247, 0x21}, {0x241, 0x12}, {0x266, 0x03}});
        Write({{0x20B, 0x5A}, {0x205, 0x90}, {0x204, 0x02}, {0x20C, 0x03}, {0x201, 0xF9}});
        Write(0x207, 0x21); // sprites on, heights from bits 6-7
        for (uint16_t n = 0; n < 12; ++n) {
            const uint16_t reg = static_cast<uint16_t>(0x400 + n * 20);
            Write({{reg, static_cast<uint8_t>(90 + n * 30)},
                   {static_cast<uint16_t>(reg + 1), static_cast<uint8_t>(0x50 | (n & 1))},
                   {static_cast<uint16_t>(reg + 2), static_cast<uint8_t>(10 + n * 19)},
                   {static_cast<uint16_t>(reg + 3), static_cast<uint8_t>(n)}});
        }
        // A 16 x 4 blit from tile data into the tiles of the second bank.
        Write({{0x210, 0x40},
               {0x211, 0x00},
               {0x212, 0x80},
               {0x213, 0x00},
               {0x21A, 0x04},
               {0x214, 0x10},
               {0x215, 0x30},
               {0x218, 0x40},
               {0x216, 0x03},
               {0x217, 0x0F}});
        // Each frame: a palette change at line 40, a sprite move at line 90, and a scroll of the
        // second playfield's map from line 150 on.
        PutList(0x0200,
                {Wait(40), Select(0x004), kStep | 0x0F, WriteValue(0x0A), Wait(90), Select(0x400),
                 WriteValue(0x77), Wait(150), Select(0x201), WriteValue(0xB9), Wait(400)});
        StartLineCop(0x0200);
        Write(0x206, 0x9A); // sprite page
        Write(0x206, 0x2B); // video page
        EndLines(TVELKVideo::kLinesPerFrame + 100);
        video.Advance(333);
        const TVideoState& s = video.State();
        ASSERT_TRUE(s.displayMode == 2 && s.tileMapMode == 1 && s.tiles8x8 && s.dualPlayfield);
        ASSERT_TRUE(s.spritesEnabled && s.copEnable && s.blitBytes > 0);
        ASSERT_EQ(s.currentLine, 100);
        ASSERT_EQ(s.cycleAcc, 333);
        ASSERT_EQ(s.copWaitLine, 150);
    }
};

// The state through its bytes into a fresh chip with its own bus over the same main RAM; then
// both run three frames in uneven steps, as instructions end.
TEST_F(VideoStateTest, RestoredChipContinuesAsTheOriginal) {
    DriveIntoABusyState();
    const std::vector<uint8_t> bytes = WriteState(video.State());
    TVideoState loaded;
    ASSERT_TRUE(ReadState(bytes, loaded));
    TVideoFixture restored;
    restored.bus.ram = bus.ram;
    restored.video.RestoreState(loaded);
    ExpectSameState(restored.video.State(), video.State());
    EXPECT_STREQ(restored.video.StatusText(TVideoStatus::DisplayMode), "8x8 DP");

    bus.writes.clear();
    for (int32_t spent = 0, step = 4; spent < 3 * TVELKVideo::kLinesPerFrame * 1024;
         spent += step, step = 4 + (step * 7 + 3) % 19) {
        EXPECT_EQ(video.Advance(step), restored.video.Advance(step)) << "at cycle " << spent;
        EXPECT_EQ(video.ReadStatus(), restored.video.ReadStatus()) << "at cycle " << spent;
    }
    ExpectSameState(restored.video.State(), video.State());
    EXPECT_EQ(restored.bus.writes, bus.writes);
    EXPECT_EQ(restored.bus.writes.size(), 3u * 4u);
}

// A byte string cut short, or with a byte left over, is refused: the state read into stays as
// it was, so the chip keeps its own.
TEST_F(VideoStateTest, ShortOrLongByteStringIsRefused) {
    DriveIntoABusyState();
    const std::vector<uint8_t> bytes = WriteState(video.State());
    TVideoFixture other;
    other.Write({{0x201, 0x80}, {0x205, 0x07}});
    other.EndLines(3);
    const TVideoState before = other.video.State();
    for (const size_t size :
         {size_t{0}, size_t{1}, bytes.size() / 2, bytes.size() - 1, bytes.size() + 1}) {
        std::vector<uint8_t> damaged(bytes.begin(), bytes.begin() + std::min(size, bytes.size()));
        damaged.resize(size, 0);
        TVideoState loaded = other.video.State();
        const bool accepted = ReadState(damaged, loaded);
        EXPECT_FALSE(accepted) << size << " of " << bytes.size() << " bytes";
        EXPECT_TRUE(loaded == before) << size << " of " << bytes.size() << " bytes";
        if (accepted) other.video.RestoreState(loaded);
        EXPECT_TRUE(other.video.State() == before) << size << " of " << bytes.size() << " bytes";
    }
}

// Values no register can produce, as a damaged save state may hold, are brought within the
// registers' ranges; the chip then runs every mode without reaching outside its memories (the
// sanitizer build checks the accesses).
TEST_F(VideoStateTest, DamagedStateIsBroughtWithinTheHardware) {
    TVideoState damaged;
    damaged.videoRam.resize(16);
    damaged.spriteRam.clear();
    damaged.paletteRam.resize(3);
    damaged.linePalette.clear();
    damaged.lineBuffer.resize(100);
    damaged.spriteLineBuffer.clear();
    damaged.currentLine = 100000;
    damaged.cycleAcc = -5;
    damaged.rasterTarget = 0xFFFF;
    damaged.displayMode = -3;
    damaged.windowTop = INT_MIN;
    damaged.windowBottom = INT_MAX;
    damaged.windowLeft = INT_MIN;
    damaged.windowRight = INT_MAX;
    damaged.planeCount = 0xFF;
    damaged.chunkyPixelWidth = 0;
    damaged.planeAddress.fill(0xFFFFFFFF);
    damaged.videoPage = damaged.spritePage = 0xFF;
    damaged.targetPalette = damaged.livePalette = 0xFF;
    damaged.sprites.fill({0xFFFF, 0xFFFF, 0xFFFF, 0xFF});
    damaged.blitSourceBank = damaged.blitDestBank = 0xFF;
    damaged.copStart = damaged.copRegister = damaged.copWaitLine = 0xFFFF;
    damaged.statusText = {14, 200, 255};
    video.RestoreState(damaged);

    const TVideoState& s = video.State();
    EXPECT_EQ(s.videoRam.size(), TVELKVideo::kVideoRamSize);
    EXPECT_EQ(s.spriteRam.size(), TVELKVideo::kSpriteRamSize);
    EXPECT_EQ(s.paletteRam.size(), TVELKVideo::kPaletteRamSize);
    EXPECT_EQ(s.linePalette.size(), size_t{TVELKVideo::kVisibleLines} * 256);
    EXPECT_EQ(s.lineBuffer.size(), size_t{TVELKVideo::kLinesPerFrame} * TVELKVideo::kLineWidth);
    EXPECT_EQ(s.spriteLineBuffer.size(), s.lineBuffer.size());
    EXPECT_EQ(s.currentLine, TVELKVideo::kLinesPerFrame - 1);
    EXPECT_EQ(s.cycleAcc, 0);
    EXPECT_EQ(s.rasterTarget, 0x1FF);
    EXPECT_EQ(s.displayMode, 0);
    EXPECT_EQ(s.windowTop, 0);
    EXPECT_EQ(s.windowBottom, 280);
    EXPECT_EQ(s.windowLeft, 0);
    EXPECT_EQ(s.windowRight, 496);
    EXPECT_EQ(s.planeCount, 7);
    EXPECT_EQ(s.chunkyPixelWidth, 1);
    EXPECT_EQ(s.planeAddress[15], TVELKVideo::kVideoAddressMask);
    EXPECT_EQ(s.videoPage, 0x3F);
    EXPECT_EQ(s.spritePage, 0x1F);
    EXPECT_EQ(s.targetPalette, 1);
    EXPECT_EQ(s.livePalette, 1);
    EXPECT_EQ(s.sprites[127], (TSpriteRecord{0x1FF, 0x1FF, 0x1FF, 0xFF}));
    EXPECT_EQ(s.blitSourceBank, 7);
    EXPECT_EQ(s.blitDestBank, 7);
    EXPECT_EQ(s.copStart, 0xFFFE);
    EXPECT_EQ(s.copRegister, 0x7FF);
    EXPECT_EQ(s.copWaitLine, 0x1FF);
    for (TVideoStatus output :
         {TVideoStatus::Output, TVideoStatus::DisplayMode, TVideoStatus::LineCop})
        EXPECT_EQ(video.StatusText(output), nullptr) << static_cast<int>(output);

    // Every mode, sprites and the LineCop, with the window edges the damage left.
    Write({{0x207, 0x01}, {0x20D, 0x01}});
    for (uint8_t mode : {0x00, 0x80, 0x88, 0x01, 0x81, 0x09, 0x89}) {
        Write(0x20C, mode & 1);
        Write(0x201, mode);
        EndLines(TVELKVideo::kLinesPerFrame);
        video.WriteVideoWindow(0xFFFF, 1);
        video.WriteSpriteWindow(0xFFFF, 1);
        EXPECT_EQ(video.ReadVideoWindow(0xFFFF), 1);
    }
    EXPECT_LT(video.State().currentLine, TVELKVideo::kLinesPerFrame);
}

} // namespace
