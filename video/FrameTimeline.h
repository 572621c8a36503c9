// The frame timeline: every event of one raster frame that touches the picture or the CPU's
// flow, in order, each with its cycle within the frame (0 at the wrap to line 0, 1024 cycles a
// line, 319488 at the next wrap): the CPU's and the line coprocessor's register and palette
// writes, blits, the raster flag, the board's interrupt requests and the interrupts taken.
//
// How it is driven: a viewer attaches one to the board (TVELKBoard::AttachTimeline), which
// hands it to the video chip; both then report their events here, each report costing a pointer
// test where nothing is attached. The board tells it, after every instruction, the PC of the
// next one, so a write is charged to the instruction that made it. At each wrap the frame being
// recorded becomes the last complete frame, if it was recorded from its start: the frame during
// which it was attached, and one in which the machine was reset or replaced, are dropped. A
// frame holds at most `capacity` events; the rest are counted as dropped. Recording only reads
// the machine: nothing the machine does depends on it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class TTimelineKind : uint8_t {
    RegisterWrite, // a video, maths or other register of the register area
    PaletteWrite,  // a palette entry byte (0x000-0x1FF) or the palette select (0x20F)
    SpriteWrite,   // a sprite record byte (0x400-0x5FF)
    Blit,          // a blit started by a write of its width register
    RasterFlag,    // the video chip's raster flag raised
    IrqRaised,     // enabled interrupt sources of the board became active
    NmiRequested,
    InterruptTaken,
};
inline constexpr int kTimelineKindCount = 8;

enum class TTimelineSource : uint8_t { Cpu, LineCop, Board };

struct TTimelineEvent {
    uint32_t cycle = 0; // within the frame
    uint16_t line = 0;  // 0..311
    TTimelineKind kind = TTimelineKind::RegisterWrite;
    TTimelineSource source = TTimelineSource::Cpu;
    // Writes: the register address 0x000-0x7FF and the value. Raster flag: the target line in
    // reg. Interrupts raised: the source bits in value (keyboard 0x01, mouse 0x02, timer 0x04,
    // sound 0x08, video raster 0x10).
    uint16_t reg = 0;
    uint8_t value = 0;
    // The CPU's PC at the instruction that did it (for an interrupt taken: the PC it
    // interrupted), or the line coprocessor's instruction address in main RAM (0x7xxxx).
    uint32_t pc = 0;
    // Interrupt taken: the handler's address; nmi for a non-maskable one.
    uint16_t handler = 0;
    bool nmi = false;
    // Blit: full 19-bit addresses and the registers as the blit read them.
    uint32_t blitSource = 0;
    uint32_t blitDest = 0;
    uint8_t blitWidth = 0;  // bytes per row - 1
    uint8_t blitHeight = 0; // rows - 1
    uint8_t blitControl = 0;
    int16_t blitSourceModulo = 0;
    int16_t blitDestModulo = 0;

    bool operator==(const TTimelineEvent&) const = default;
};

class TFrameTimeline {
public:
    static constexpr size_t kDefaultCapacity = 131072;
    static constexpr uint32_t kCyclesPerLine = 1024;
    static constexpr uint32_t kLinesPerFrame = 312;
    static constexpr uint32_t kCyclesPerFrame = kCyclesPerLine * kLinesPerFrame;

    // Both frames' storage is allocated here, once.
    explicit TFrameTimeline(size_t capacity = kDefaultCapacity);

    // ---- Recording (the board and the video chip) ----------------------------------------------
    // The frame being recorded is no longer whole: attached mid-frame, or the machine was reset
    // or replaced.
    void Restart();
    // The raster wrapped to line 0.
    void EndFrame();
    void SetInstructionPc(uint16_t pc) { instructionPc = pc; }
    uint16_t InstructionPc() const { return instructionPc; }
    // A register area write by the CPU at frame cycle `cycle`, made by the instruction at
    // InstructionPc().
    void CpuWrite(uint32_t cycle, uint16_t reg, uint8_t value);
    // A line coprocessor write at the end of `line`, by its instruction at list address
    // `listAddress` (0x0000-0xFFFF).
    void LineCopWrite(int32_t line, uint16_t reg, uint8_t value, uint16_t listAddress);
    // A blit, started by the write recorded last.
    void Blit(uint32_t source, uint32_t dest, uint8_t width, uint8_t height, uint8_t control,
              int16_t sourceModulo, int16_t destModulo);
    // The raster flag was raised as the counter reached target (1..312).
    void RasterFlag(int32_t target);
    // The board's enabled interrupt sources now; their rising edges are recorded.
    void InterruptSources(uint32_t cycle, uint8_t sources);
    void NmiRequested(uint32_t cycle);
    void InterruptTaken(uint32_t cycle, bool nmi, uint16_t handler);

    // ---- The last complete frame ---------------------------------------------------------------
    bool HasFrame() const { return completedFrames > 0; }
    // Counts the complete frames since construction: a new value means a new frame.
    uint64_t CompletedFrames() const { return completedFrames; }
    const std::vector<TTimelineEvent>& Frame() const { return last; }
    // Events of the last complete frame that did not fit.
    uint64_t Dropped() const { return lastDropped; }
    size_t Capacity() const { return capacity; }

private:
    void Add(const TTimelineEvent& event);
    void Write(TTimelineEvent event, uint16_t reg, uint8_t value);

    size_t capacity;
    std::vector<TTimelineEvent> recording;
    std::vector<TTimelineEvent> last;
    uint64_t recordingDropped = 0;
    uint64_t lastDropped = 0;
    uint64_t completedFrames = 0;
    bool fromStart = false;
    uint16_t instructionPc = 0;
    uint8_t activeSources = 0;
    // The write recorded last (also when it was dropped), which a blit belongs to.
    TTimelineEvent lastWrite;
};

// The frame's line for a cycle: 0..311 (the wrap's own cycle belongs to line 311).
uint16_t TimelineLine(uint32_t cycle);

// What a line of the frame holds, as bits: a mark per kind of event in the timeline's strip.
enum TTimelineMark : uint8_t {
    MarkCpuWrite = 0x01,     // register and sprite writes of the CPU
    MarkLineCopWrite = 0x02, // register and sprite writes of the line coprocessor
    MarkPalette = 0x04,      // palette entries and palette select, by either
    MarkBlit = 0x08,
    MarkInterrupt = 0x10, // raster flag, interrupt requests, NMI and interrupts taken
};
inline constexpr int kTimelineMarkCount = 5;
std::vector<uint8_t> TimelineLineMarks(const std::vector<TTimelineEvent>& events);

// One line of text for an event, e.g.
// "line 100 cycle 103424 CPU $8123 write vreg_vidctrl ($201) = $05".
std::string TimelineEventText(const TTimelineEvent& event);
// A whole frame: a heading line with the counts, then one line per event.
std::string TimelineFrameText(const std::vector<TTimelineEvent>& events, uint64_t dropped);
