// The VELK board: the Z80 with its memory map, ports, interrupts, run control and devices.
//
// TVELKBoard implements the CPU's host operations. It owns the 512-byte boot ROM, the 512 KB
// main RAM (16 banks of 32 KB), the paging registers that map both into the CPU's 64 KB and
// every device. It is the machine alone: built from images held in memory (TBoardImages), which
// ColdReset puts back, it starts no thread, shows no dialog and opens no file; the program
// around it (board/Emulator) does those. The owner drives it with Step() (about every 15 ms
// while running); after each instruction Tick() counts its cycles, checks the breakpoint, tells
// an attached debugger (TDebugHooks) or frame timeline (TFrameTimeline) about it (one test while
// neither is attached) and offers the interrupt request. Its own registers and counters are one
// plain struct (TBoardState), as each device's are.
//
// Device time: the devices change what the CPU can see only at known moments (a raster line's
// end, a timer overflow, a sound block of 10000 cycles, a PS/2 clock edge) or when the CPU
// touches them. So Tick only gathers cycles in pendingCycles until the next such moment,
// cyclesToEvent away; then AdvanceDevices gives them to every device at once and works out the
// interrupt request and the next moment anew. A port or register access first hands the devices
// the gathered cycles and has the request worked out again after its instruction, so each device
// sees the same cycle counts at the same instruction boundaries as it would if it were advanced
// after every instruction. Between steps no cycles are held back.
//
// Memory reads and writes go through a table of sixteen 4 KB pages that point straight into RAM
// where the paging registers make a page plain RAM; the other pages (boot ROM and registers,
// memory windows, direct video writes) take the full address map in ReadMapped/WriteMapped.
// The page table is rebuilt whenever a paging register changes.
//
// Status polls: programs wait for the raster in the loop IN A,(07h) / RRCA / JR C or JR NC back
// to the IN. While bit 0 of the video status (which changes only at a line's end) stays as it
// is, each round of the loop leaves the machine as it was but for 27 more cycles, R 3 further on
// and the status it read in A, so after the RRCA the board lets the rounds go by at once
// (LetStatusPollGoBy), stopping short of the next device moment and the slice's end. It does so
// only while nothing watches single instructions: no debugger, timeline, breakpoint in the loop,
// breakpoint noting, and not while every instruction is asked for (RunEveryInstruction, for
// recording the run's history).
#pragma once

#include "audio/Velkaudio.h"
#include "base/FileAccess.h"
#include "base/StateIO.h"
#include "board/DebugHooks.h"
#include "board/InputTarget.h"
#include "cpu/Z80.h"
#include "devices/Velkkeyboard.h"
#include "devices/Velkmathsassist.h"
#include "devices/Velkmouse.h"
#include "devices/Velkpic.h"
#include "devices/Velksdmmccard.h"
#include "devices/Velkserial.h"
#include "devices/Velktimer.h"
#include "video/FrameTimeline.h"
#include "video/Velkvideo.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What a board is built from, held in memory: a cold reset puts these back.
struct TEepromLoad {
    // Where the bytes go in the EEPROM; bytes that would fall outside it are left out (and
    // logged).
    uint32_t offset = 0;
    std::vector<uint8_t> bytes;
    // The image's name for the log, and its whole size when bytes holds only the part that fits
    // (0: bytes is the whole image).
    std::string name;
    uint64_t size = 0;
};

struct TBoardImages {
    // The boot ROM: the first 512 bytes are used, a shorter image is padded with zeros.
    std::vector<uint8_t> bootRom;
    // Written into the EEPROM in this order at every cold reset. The EEPROM keeps what earlier
    // loads wrote where later ones do not reach.
    std::vector<TEepromLoad> eepromLoads;
    // The SD card image a cold reset loads, dropping uncommitted writes; null keeps the card's
    // image (and its writes) as they are.
    std::shared_ptr<const std::vector<uint8_t>> sdImage;
    // The image's path as the configuration names it, relative to the work folder; where
    // commits go.
    std::string sdImagePath;
    // SD card writes may be committed to the image file ("writeenable"), silently on a reset or
    // quit ("nowriteprompt").
    bool sdWriteEnable = false;
    bool sdNoWritePrompt = false;
};

// What the machine is given from outside. Everything may stay empty: a board then plays no
// sound, reads the host pointer as 0,0, and its SD card and serial transfer reach the disk, the
// transfer under the current folder.
struct TBoardServices {
    // Where the sound channels play; null leaves the board silent.
    TAudioOutput* audioOutput = nullptr;
    // The host pointer's position, read by the mouse's reset.
    TVELKMouse::TPointerReader pointerReader;
    // What the serial transfer tells the program around the machine.
    TVELKSerial::TEvents serialEvents;
    // The folder that receives files ("incoming" inside it).
    std::filesystem::path serialFolder = ".";
    // How the SD card commits its image and the serial transfer reads and writes files; null:
    // the disk.
    TFileAccess* files = nullptr;
    // Seeds the generator of R at cold resets; none: a random seed. Two boards built with the
    // same seed, images and inputs run the same.
    std::optional<uint32_t> seed;
};

// Run states of the board's step.
enum TRunState : int32_t {
    RunRunning = 0,
    RunSingleStep = 2,
    RunBreakpoint = 4,
    RunStopped = 5,
};

// BreakpointAddress values that match no PC: the debugger's "none", and the value at start.
inline constexpr int32_t kNoBreakpoint = -1;
inline constexpr int32_t kStartBreakpoint = 0x10000;

// The board's own registers and counters beside main RAM, the CPU and the devices. The default
// values are those of a cold reset; the boot ROM is filled by the cold reset itself.
struct TBoardState {
    static constexpr uint32_t kRomSize = 512;
    static constexpr uint32_t kResetModulus = 2147483647; // 2^31 - 1, the reset generator's

    std::array<uint8_t, kRomSize> rom{};
    uint8_t sys_mem_select = 0;
    uint8_t sys_alt_write_page = 0;
    uint8_t sys_low_page = 0;
    uint16_t sys_vram_location = 0x2000;
    uint8_t sys_irq_enable = 0;
    bool nmiPending = false;
    bool irqPending = false;
    // Cycles towards the next 10000-cycle sound block.
    uint32_t audioCycleAcc = 0;
    // Cycles of the instructions since the devices were last advanced, and how many may gather
    // before a device has something to do (0: after the next instruction).
    int32_t pendingCycles = 0;
    int32_t cyclesToEvent = 0;
    TRunState currentState = RunRunning;
    TRunState requestedState = RunRunning;
    // Every cycle reported through Tick since construction.
    uint64_t cyclesRun = 0;
    // The generator that gives R its value at each cold reset (a Lehmer generator,
    // x = x * 48271 mod (2^31 - 1), never 0): the machine's only randomness. Kept by a cold
    // reset.
    uint32_t resetSeed = 1;
    // The cycles left of a running slice that was paused at a cycle (PauseAtCycle); the next
    // running step goes on with them instead of a new slice. 0: no slice is paused.
    int32_t sliceLeft = 0;

    template <class S, class V> static void Fields(S& s, V& v) {
        v(s.rom, s.sys_mem_select, s.sys_alt_write_page, s.sys_low_page, s.sys_vram_location,
          s.sys_irq_enable, s.nmiPending, s.irqPending, s.audioCycleAcc, s.pendingCycles,
          s.cyclesToEvent, s.currentState, s.requestedState, s.cyclesRun, s.resetSeed, s.sliceLeft);
    }
    // The low page picks one of the 16 banks of main RAM.
    bool Valid() const { return resetSeed != 0 && resetSeed < kResetModulus && sys_low_page < 16; }
    bool operator==(const TBoardState&) const = default;
};

class TVELKBoard final : public z80cpu, public TVideoBus, public TInputTarget {
public:
    static constexpr int32_t kClockConstant = 36300000;
    static constexpr int32_t kSliceCycles = kClockConstant / 120; // 302500 per 15 ms step
    static constexpr uint32_t kSoundBlockCycles = 10000;
    static constexpr uint32_t kRamSize = 524288;
    static constexpr uint32_t kRomSize = TBoardState::kRomSize;

    // Builds the devices and cold-resets the machine to the images.
    explicit TVELKBoard(TBoardImages images, const TBoardServices& services = {});
    ~TVELKBoard() override;
    TVELKBoard(const TVELKBoard&) = delete;
    TVELKBoard& operator=(const TVELKBoard&) = delete;

    // ---- CPU host operations --------------------------------------------------------------
    uint8_t InPort(uint16_t port) override {
        const uint8_t value = ReadPort(port);
        if (watchPorts) [[unlikely]]
            debugHooks->PortAccess(port, value, false);
        return value;
    }
    void OutPort(uint16_t port, uint8_t value) override {
        WritePort(port, value);
        if (watchPorts) [[unlikely]]
            debugHooks->PortAccess(port, value, true);
    }
    uint8_t Peek(uint16_t address) override { return ReadMem(address); }
    void Poke(uint16_t address, uint8_t value) override { WriteMem(address, value); }
    // ReadMem, WriteMem, FetchMem and CountInstruction run for nearly every instruction: they
    // are inlined into the core's run loop, which is larger than the compiler would otherwise
    // inline into.
    [[gnu::always_inline]] uint8_t ReadMem(uint16_t address) override {
        const uint8_t* page = readPage[address >> 12];
        if (page) return page[address & 0x0FFF];
        return watchMemory ? ReadWatched(address) : ReadMapped(address);
    }
    [[gnu::always_inline]] void WriteMem(uint16_t address, uint8_t value) override {
        uint8_t* page = writePage[address >> 12];
        if (page)
            page[address & 0x0FFF] = value;
        else if (watchMemory)
            WriteWatched(address, value);
        else
            WriteMapped(address, value);
    }
    // Opcode and operand fetches: reads that a debugger's watchpoints do not see.
    [[gnu::always_inline]] uint8_t FetchMem(uint16_t address) {
        const uint8_t* page = readPage[address >> 12];
        if (page) return page[address & 0x0FFF];
        return watchMemory ? ReadUnwatched(address) : ReadMapped(address);
    }
    void InterruptTaken(int32_t request) {
        statusPollTicks = 0;
        if (instructionHooks) [[unlikely]]
            TellInterruptTaken(request == kNmiRequest);
    }
    void Patch(z80regs* regs) override;
    void OnReti() override {}
    void OnRetn() override {}
    bool Tick(int32_t cycles) override {
        return CountInstruction(cycles, Regs.PC) && FinishInstruction();
    }
    // Tick in two parts. CountInstruction counts the cycles and says whether anything more is
    // to be done: devices due, the breakpoint reached, hooks to tell, a status poll to look at
    // or an interrupt request. FinishInstruction does it and returns the request.
    [[gnu::always_inline]] bool CountInstruction(int32_t cycles, uint32_t pc);
    bool FinishInstruction();
    int32_t PollInterrupt() override;

    // ---- Memory map -----------------------------------------------------------------------
    // The whole address map, row by row; ReadMem/WriteMem use it for the pages that are not
    // plain RAM.
    uint8_t ReadMapped(uint16_t address);
    void WriteMapped(uint16_t address, uint8_t value);
    // The line coprocessor's register writes, 0x000-0x7FF, whatever the paging registers say.
    void HardwareRegisterWrite(uint16_t reg, uint8_t value) override;
    TVELKVideo* GetVideo() { return video.get(); }
    const TVELKVideo* GetVideo() const { return video.get(); }
    // Main RAM: 16 banks of 32 KB, kRamSize bytes. Its place never changes.
    const uint8_t* MainRam() const override { return ram.get(); }
    uint8_t* MainRam() { return ram.get(); }

    // The CPU's view of memory without side effects: no device is advanced, no result formed,
    // nothing logged. For debuggers.
    uint8_t PeekMemory(uint16_t address) const;
    // count bytes from address on (wrapping at 64 KB), as PeekMemory reads them.
    void PeekBytes(uint16_t address, uint8_t* bytes, size_t count) const {
        const uint8_t* page = ramReadPage[address >> 12];
        if (page && (address & 0x0FFF) + count <= 0x1000) {
            std::memcpy(bytes, page + (address & 0x0FFF), count);
            return;
        }
        for (size_t i = 0; i < count; ++i)
            bytes[i] = PeekMemory(static_cast<uint16_t>(address + i));
    }
    // Where in main RAM a read or write of the CPU at address lands, or -1 when it reaches
    // something else (the boot ROM, a register, palette, sprite or video memory).
    int32_t RamAddress(uint16_t address, bool write) const;

    // ---- Debugger ---------------------------------------------------------------------------
    // Attaches a debugger's hooks (null detaches them). watchMemoryAccess: every data access to
    // memory reaches the hooks (every access then takes the slow path); watchPortAccess: every
    // port access does. Without hooks the board runs at full speed.
    void AttachDebugger(TDebugHooks* hooks, bool watchMemoryAccess, bool watchPortAccess);
    TDebugHooks* DebugHooks() const { return debugHooks; }
    bool WatchesMemory() const { return watchMemory; }
    bool WatchesPorts() const { return watchPorts; }
    // Attaches a frame timeline (null detaches it): the board and the video chip report their
    // events to it, and the board keeps it told of each instruction's PC. The frame during which
    // it is attached is not recorded whole. Without one the board runs at full speed.
    void AttachTimeline(TFrameTimeline* frameTimeline);
    TFrameTimeline* Timeline() const { return timeline; }
    // Ends the running slice after the current instruction as the breakpoint does (while noting
    // breakpoints, notes it instead).
    void StopForDebugger() { HitBreakpoint(); }

    // ---- Run control ----------------------------------------------------------------------
    void Step();
    void SetRunState(TRunState runState);
    TRunState CurrentState() const { return state.currentState; }
    TRunState RequestedState() const { return state.requestedState; }
    // Requests an NMI, taken after the next instruction.
    void RequestNmi() override {
        state.nmiPending = true;
        if (timeline) timeline->NmiRequested(FrameCycle());
    }
    // Has the interrupt request worked out again after the next instruction: something outside
    // the devices' own time has changed them.
    void ScheduleDeviceCheck() { state.cyclesToEvent = 0; }
    uint64_t CyclesRun() const { return state.cyclesRun; }
    // Ends the running step at the first instruction boundary at or after cycle (of CyclesRun)
    // as if the slice went on: the slice's remaining cycles are kept, and the next running step
    // continues the same slice. So a run paused at any cycle and continued later, even in
    // another process from a save state, does exactly what a run without the pause does. Once
    // reached, the pause is cleared; kNoPause clears it too.
    static constexpr uint64_t kNoPause = ~uint64_t{0};
    void PauseAtCycle(uint64_t cycle);
    // Ends the step as a breakpoint there would have: the board asks for the breakpoint state and
    // forgets the rest of a paused slice. For a replay that cuts a step where a breakpoint cut it.
    void StopAtBreakpoint();
    // While noting (before: a cycle), a breakpoint stops nothing: the board notes the cycle of
    // its last hit before that cycle instead (NotedBreakpoint). nullopt ends noting.
    void NoteBreakpoints(std::optional<uint64_t> before);
    std::optional<uint64_t> NotedBreakpoint() const { return notedBreakpoint; }
    // On: every instruction runs on its own, no status poll's rounds go by at once (see the
    // top), so that a recording of the run's history meets every instruction as it ran.
    void RunEveryInstruction(bool on) { everyInstruction = on; }

    // ---- Host keyboard and mouse (VelkboardInput.cpp) ----------------------------------------
    // Key events become scan codes in the keyboard's queue; mouse events go to the mouse.
    void KeyPress(uint16_t virtualKey, int32_t modifiers) override;
    void KeyRelease(uint16_t virtualKey, int32_t modifiers) override;
    void MouseButtonDown(uint8_t button) override;
    void MouseButtonUp(uint8_t button) override;
    void MouseMove(int32_t x, int32_t y, int32_t wheel) override;

    // ---- Images and reset -------------------------------------------------------------------
    // Resets the machine to its images: memories cleared, boot ROM and EEPROM loads written,
    // the SD card image loaded (when the images hold one), every device, the CPU and the
    // board's registers reset. The run state and the sound unit are kept.
    void ColdReset();
    // The same, to new images, which replace the old ones.
    void ColdReset(TBoardImages newImages);
    const TBoardImages& Images() const { return images; }
    // Clears main RAM and the boot ROM, as a cold reset begins; nothing else changes. What is
    // left when a cold reset cannot read its configuration.
    void ClearMemories();

    // The SD card's activity since the last call, for the status bar lamps.
    bool TakeSDReadLamp() { return sdCard->TakeReadActivity(); }
    bool TakeSDWriteLamp() { return sdCard->TakeWriteActivity(); }

    // ---- State ----------------------------------------------------------------------------
    const TBoardState& State() const { return state; }
    // Replaces the board's own state (not the CPU's or the devices').
    void RestoreState(const TBoardState& newState);

    std::unique_ptr<TVELKVideo> video;
    std::unique_ptr<TVELKPIC> pic;
    std::unique_ptr<TVELKTimer> timer;
    std::unique_ptr<TVELKKeyboard> keyboard;
    std::unique_ptr<TVELKMouse> mouse;
    std::unique_ptr<TVELKMathsAssist> maths;
    std::unique_ptr<TVELKSDCard> sdCard;
    std::unique_ptr<TVELKAudioSystem> audio;
    std::unique_ptr<TVELKSerial> serial;

    // Cycles of the slice that a running step gives the CPU; the headless runner ends a slice
    // at each input event.
    int32_t sliceCycles = kSliceCycles;

private:
    uint8_t LowRam(uint16_t address) const { return ram[state.sys_low_page * 0x8000u + address]; }
    uint8_t& LowRamRef(uint16_t address) { return ram[state.sys_low_page * 0x8000u + address]; }
    bool WindowHit(uint16_t address) const {
        return (state.sys_mem_select & 0x40) && (address & 0xE000) == state.sys_vram_location;
    }
    uint8_t ReadPort(uint16_t port);
    void WritePort(uint16_t port, uint8_t value);
    uint32_t UpperReadBank() const;
    uint32_t UpperWriteBank() const;
    void WriteRegisterArea(uint16_t reg, uint8_t value);
    void RemapPages();
    // Puts the RAM pages in force, or none while memory accesses are watched.
    void InstallPages();
    uint8_t ReadUnwatched(uint16_t address) {
        const uint8_t* page = ramReadPage[address >> 12];
        return page ? page[address & 0x0FFF] : ReadMapped(address);
    }
    uint8_t ReadWatched(uint16_t address);
    void WriteWatched(uint16_t address, uint8_t value);
    bool AdvanceSound();
    // Gives the devices the gathered cycles, runs a sound block when one is owed, then works
    // out the interrupt request and the cycles to the next device event.
    void AdvanceDevices();
    // Hands the gathered cycles to the devices and returns their requests. They fall short of
    // any device event, which AdvanceDevices alone reaches; sound blocks wait for it too.
    unsigned GiveDevicesTime();
    // Brings the devices up to date before the CPU touches one of them (or the step ends); the
    // request is worked out after the instruction.
    void SyncDevices() {
        GiveDevicesTime();
        ScheduleDeviceCheck();
    }
    void HitBreakpoint();
    // Status polls (see the top): the IN of port 0x07 starts a count of two ticks, and the tick
    // that ends it (the RRCA's, when no interrupt came between) looks at the loop.
    void SeeStatusPoll() {
        if (--statusPollTicks == 0) LetStatusPollGoBy();
    }
    void LetStatusPollGoBy();
    // Something needs every instruction as it runs: hooks, breakpoint noting, the history.
    bool WatchesEachInstruction() const {
        return instructionHooks || everyInstruction || noteBreakpointsBefore;
    }
    bool IsStatusPoll(uint16_t pc) const;
    // The byte at address is code that stays as it is (RAM or the boot ROM) and equals value.
    bool CodeByteIs(uint16_t address, uint8_t value) const;
    // What an attached debugger and timeline are told after each instruction and at each
    // interrupt taken.
    [[gnu::cold]] void TellAfterInstruction();
    [[gnu::cold]] void TellInterruptTaken(bool nmi);
    // The cycle within the video frame that the CPU has reached: the chip's position plus the
    // cycles not yet handed to it.
    uint32_t FrameCycle() const {
        return video->FrameCycle() + static_cast<uint32_t>(state.pendingCycles);
    }
    void RecordCpuWrite(uint16_t reg, uint8_t value) {
        timeline->CpuWrite(FrameCycle(), reg, value);
    }
    // Ends the slice when the pause's cycle is reached, or brings the next device check forward
    // to it.
    void CheckPause();
    uint8_t ReadStatusPort() const;
    uint8_t ReadSysHWPort(uint16_t port) const;
    void AcknowledgeInterrupts(uint8_t value);
    void LogRegisterWrite(const char* name, uint8_t value);
    void LoadImages();
    // The next value of the reset generator, as R's 15 bits.
    uint32_t NextResetR();

    TBoardImages images;
    std::unique_ptr<uint8_t[]> ram;
    TBoardState state;
    uint64_t pauseAt = kNoPause;
    // The slice's budget when a pause ended it, until the step works out what is left.
    std::optional<int32_t> pausedBudget;
    std::optional<uint64_t> noteBreakpointsBefore;
    std::optional<uint64_t> notedBreakpoint;
    // The pages in use, and those that are plain RAM whatever is watched.
    const uint8_t* readPage[16] = {};
    uint8_t* writePage[16] = {};
    const uint8_t* ramReadPage[16] = {};
    uint8_t* ramWritePage[16] = {};
    TDebugHooks* debugHooks = nullptr;
    TFrameTimeline* timeline = nullptr;
    // A debugger or a timeline is attached: Tick's one test for both.
    bool instructionHooks = false;
    bool watchMemory = false;
    bool watchPorts = false;
    bool everyInstruction = false;
    // The status poll being followed: ticks left to its RRCA, the PC after the IN (where the
    // RRCA stands) and the status the IN read.
    uint8_t statusPollTicks = 0;
    uint16_t statusPollPc = 0;
    uint8_t polledStatus = 0;
};

// Writes bytes into the CPU's view from address on, wrapping at 64 KB, as the CPU would.
inline void WriteBytes(TVELKBoard& board, uint16_t address, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i)
        board.Poke(static_cast<uint16_t>(address + i), bytes[i]);
}

extern TVELKBoard* Board;
extern int32_t BreakpointAddress;
extern uint32_t SpeedCycleCount;

inline bool TVELKBoard::CountInstruction(int32_t cycles, uint32_t pc) {
    SpeedCycleCount += static_cast<uint32_t>(cycles);
    state.cyclesRun += static_cast<uint32_t>(cycles);
    state.pendingCycles += cycles;
    return state.pendingCycles >= state.cyclesToEvent ||
           static_cast<int32_t>(pc) == BreakpointAddress || instructionHooks || statusPollTicks ||
           state.nmiPending || state.irqPending;
}
