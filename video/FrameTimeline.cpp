// Recording of one frame's events and their text.
#include "video/FrameTimeline.h"

#include "video/VideoRegisterNames.h"

#include <algorithm>
#include <cstdio>

namespace {

TTimelineKind WriteKind(uint16_t reg) {
    // Palette writes are the entries below 0x200 plus any register in 0x200..0x3FF whose low byte
    // is 0x0F. For example, 0x20F gives PaletteWrite but 0x201 gives RegisterWrite, and 0x480
    // gives SpriteWrite.
    if (reg < 0x200 || (reg < 0x400 && (reg & 0xFF) == 0x0F)) return TTimelineKind::PaletteWrite;
    if (reg >= 0x400 && reg < 0x600) return TTimelineKind::SpriteWrite;
    return TTimelineKind::RegisterWrite;
}

std::string Hex(uint32_t value, int digits) {
    char text[16];
    // The value is zero-padded to at least `digits` uppercase hex digits after a "$", never
    // truncated: Hex(0x5, 2) gives "$05".
    std::snprintf(text, sizeof text, "$%0*X", digits, value);
    return text;
}

// Who did it: "CPU $8123" or "LineCop $70010".
std::string Agent(const TTimelineEvent& e) {
    // Five digits because a coprocessor's pc is 0x70000 plus its list address.
    if (e.source == TTimelineSource::LineCop) return "LineCop " + Hex(e.pc, 5);
    return "CPU " + Hex(e.pc, 4);
}

// Bits 0..4 name the sources in the order of the event's value bits, so 0x05 gives "keyboard,
// timer". Higher bits are ignored, and 0 gives an empty string.
std::string SourceNames(uint8_t sources) {
    static constexpr const char* kNames[] = {"keyboard", "mouse", "timer", "sound", "video raster"};
    std::string text;
    for (int bit = 0; bit < 5; ++bit) {
        if (!(sources & (1 << bit))) continue;
        if (!text.empty()) text += ", ";
        text += kNames[bit];
    }
    return text;
}

std::string BlitText(const TTimelineEvent& e) {
    // Width and height are stored minus one, so a width of 15 prints as 16. Bit 0x40 of the
    // control picks ascending over descending, and bit 0x80 adds "transparent".
    std::string text = "blit " + Hex(e.blitSource, 5) + " to " + Hex(e.blitDest, 5) + " " +
                       std::to_string(e.blitWidth + 1) + "x" + std::to_string(e.blitHeight + 1) +
                       ((e.blitControl & 0x40) ? " ascending" : " descending");
    if (e.blitControl & 0x80) text += " transparent";
    return text + ", modulo " + std::to_string(e.blitSourceModulo) + "/" +
           std::to_string(e.blitDestModulo);
}

} // namespace

uint16_t TimelineLine(uint32_t cycle) {
    // The clamp puts the wrap's own cycle on the last line: 319488 / 1024 is 312, which becomes
    // 311.
    return static_cast<uint16_t>(
        std::min(cycle / TFrameTimeline::kCyclesPerLine, TFrameTimeline::kLinesPerFrame - 1));
}

TFrameTimeline::TFrameTimeline(size_t eventCapacity) : capacity(eventCapacity) {
    // Both buffers are reserved to capacity so that Add never reallocates and EndFrame's swap
    // keeps both allocations.
    recording.reserve(capacity);
    last.reserve(capacity);
}

void TFrameTimeline::Restart() {
    recording.clear();
    recordingDropped = 0;
    // With fromStart false, the next EndFrame discards this partial frame. Clearing activeSources
    // makes every source active at the next report count as a rising edge.
    fromStart = false;
    activeSources = 0;
}

void TFrameTimeline::EndFrame() {
    if (fromStart) {
        // The swap hands the recorded events over without copying. The old last frame's events
        // come back as the recording buffer and are cleared below.
        recording.swap(last);
        lastDropped = recordingDropped;
        ++completedFrames;
    }
    recording.clear();
    recordingDropped = 0;
    fromStart = true;
}

void TFrameTimeline::Add(const TTimelineEvent& event) {
    // A full frame keeps its first `capacity` events and only counts the later ones.
    if (recording.size() < capacity)
        recording.push_back(event);
    else
        ++recordingDropped;
}

// An event of a kind at a cycle of the frame, on the line that cycle falls in.
static TTimelineEvent EventAt(uint32_t cycle, TTimelineKind kind, TTimelineSource source) {
    TTimelineEvent event;
    event.cycle = cycle;
    event.line = TimelineLine(cycle);
    event.kind = kind;
    event.source = source;
    return event;
}

void TFrameTimeline::Write(TTimelineEvent event, uint16_t reg, uint8_t value) {
    event.kind = WriteKind(reg);
    event.reg = reg;
    event.value = value;
    // lastWrite is set before Add, so a write that was dropped is still the one a following Blit
    // copies.
    lastWrite = event;
    Add(event);
}

void TFrameTimeline::CpuWrite(uint32_t cycle, uint16_t reg, uint8_t value) {
    TTimelineEvent event = EventAt(cycle, TTimelineKind::RegisterWrite, TTimelineSource::Cpu);
    event.pc = instructionPc;
    Write(event, reg, value);
}

// The coprocessor runs as its line ends: the cycle is the next line's first.
void TFrameTimeline::LineCopWrite(int32_t line, uint16_t reg, uint8_t value, uint16_t listAddress) {
    TTimelineEvent event;
    event.cycle = static_cast<uint32_t>(line + 1) * kCyclesPerLine;
    event.line = static_cast<uint16_t>(line);
    event.source = TTimelineSource::LineCop;
    event.pc = 0x70000u + listAddress;
    Write(event, reg, value);
}

void TFrameTimeline::Blit(uint32_t source, uint32_t dest, uint8_t width, uint8_t height,
                          uint8_t control, int16_t sourceModulo, int16_t destModulo) {
    // Copying lastWrite gives the blit the cycle, line, source, pc, reg and value of the write
    // that started it.
    TTimelineEvent event = lastWrite;
    event.kind = TTimelineKind::Blit;
    event.blitSource = source;
    event.blitDest = dest;
    event.blitWidth = width;
    event.blitHeight = height;
    event.blitControl = control;
    event.blitSourceModulo = sourceModulo;
    event.blitDestModulo = destModulo;
    Add(event);
}

void TFrameTimeline::RasterFlag(int32_t target) {
    TTimelineEvent event = EventAt(static_cast<uint32_t>(target) * kCyclesPerLine,
                                   TTimelineKind::RasterFlag, TTimelineSource::Board);
    event.reg = static_cast<uint16_t>(target);
    Add(event);
}

void TFrameTimeline::InterruptSources(uint32_t cycle, uint8_t sources) {
    // Only sources that were inactive at the last report count as rising. For example, going from
    // 0x04 to 0x05 records 0x01. activeSources is updated even when nothing rises, so a source
    // that drops can rise again later.
    const uint8_t rising = sources & ~activeSources;
    activeSources = sources;
    if (!rising) return;
    TTimelineEvent event = EventAt(cycle, TTimelineKind::IrqRaised, TTimelineSource::Board);
    event.value = rising;
    Add(event);
}

void TFrameTimeline::NmiRequested(uint32_t cycle) {
    Add(EventAt(cycle, TTimelineKind::NmiRequested, TTimelineSource::Board));
}

// The next instruction is the handler's first.
void TFrameTimeline::InterruptTaken(uint32_t cycle, bool nmi, uint16_t handler) {
    TTimelineEvent event = EventAt(cycle, TTimelineKind::InterruptTaken, TTimelineSource::Cpu);
    // The event keeps the interrupted PC. Setting instructionPc to the handler then charges writes
    // made before the board's next SetInstructionPc to the handler's first instruction.
    event.pc = instructionPc;
    event.nmi = nmi;
    event.handler = handler;
    Add(event);
    instructionPc = handler;
}

std::string TimelineEventText(const TTimelineEvent& e) {
    std::string text = "line " + std::to_string(e.line) + " cycle " + std::to_string(e.cycle) + " ";
    switch (e.kind) {
    case TTimelineKind::RegisterWrite:
    case TTimelineKind::PaletteWrite:
    case TTimelineKind::SpriteWrite:
        return text + Agent(e) + " write " + VideoRegisterName(e.reg) + " (" + Hex(e.reg, 3) +
               ") = " + Hex(e.value, 2);
    case TTimelineKind::Blit: return text + Agent(e) + " " + BlitText(e);
    case TTimelineKind::RasterFlag:
        return text + "video raster flag raised (target " + std::to_string(e.reg) + ")";
    case TTimelineKind::IrqRaised:
        return text + "board IRQ raised: " + SourceNames(e.value) + " (" + Hex(e.value, 2) + ")";
    case TTimelineKind::NmiRequested: return text + "board NMI requested";
    case TTimelineKind::InterruptTaken:
        return text + "CPU interrupt taken: " + (e.nmi ? "NMI" : "maskable") + ", handler " +
               Hex(e.handler, 4) + ", interrupted " + Hex(e.pc, 4);
    }
    // This is reached only for a kind outside the switch, which then gets the line and cycle
    // prefix alone.
    return text;
}

std::string TimelineFrameText(const std::vector<TTimelineEvent>& events, uint64_t dropped) {
    std::string text = "frame of " + std::to_string(TFrameTimeline::kCyclesPerFrame) +
                       " cycles: " + std::to_string(events.size()) + " events, " +
                       std::to_string(dropped) + " dropped\n";
    for (const TTimelineEvent& event : events)
        text += TimelineEventText(event) + "\n";
    return text;
}

std::vector<uint8_t> TimelineLineMarks(const std::vector<TTimelineEvent>& events) {
    std::vector<uint8_t> marks(TFrameTimeline::kLinesPerFrame, 0);
    for (const TTimelineEvent& e : events) {
        // The default mark covers the raster flag, interrupt requests, NMI and interrupts taken.
        uint8_t mark = MarkInterrupt;
        if (e.kind == TTimelineKind::PaletteWrite)
            mark = MarkPalette;
        else if (e.kind == TTimelineKind::Blit)
            mark = MarkBlit;
        else if (e.kind == TTimelineKind::RegisterWrite || e.kind == TTimelineKind::SpriteWrite)
            mark = e.source == TTimelineSource::LineCop ? MarkLineCopWrite : MarkCpuWrite;
        // An event whose line is above 311 marks the last line instead of indexing past the strip.
        marks[std::min<uint32_t>(e.line, TFrameTimeline::kLinesPerFrame - 1)] |= mark;
    }
    return marks;
}
