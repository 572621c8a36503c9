// The VELK board: the Z80 with its memory map, ports, interrupts, run control and devices.
//
// TVELKBoard implements the CPU's host operations. It owns the 512-byte boot ROM, the 512 KB
// main RAM (16 banks of 32 KB), the paging registers that map both into the CPU's 64 KB, every
// device, the pacing thread and the presentation thread. The owner drives it with Step() (about
// every 15 ms while running); after each instruction Tick() counts its cycles, checks the
// breakpoint and offers the interrupt request.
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
#pragma once

#include "audio/Velkaudio.h"
#include "base/HostInterfaces.h"
#include "cpu/Z80.h"
#include "devices/Velkkeyboard.h"
#include "devices/Velkmathsassist.h"
#include "devices/Velkmouse.h"
#include "devices/Velkpic.h"
#include "devices/Velksdmmccard.h"
#include "devices/Velkserial.h"
#include "devices/Velktimer.h"
#include "video/Velkvideo.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

class Z80Thread;
class VideoThread;

// The platform services a board is given. dialogs is required; the others may be null: without
// a synchronizer no pacing thread is started and the owner calls Step() itself, and without a
// synchronizer and a main window no presentation thread is started.
struct TBoardHost {
    THostDialogs* dialogs = nullptr;
    TMainWindowHost* mainWindow = nullptr;
    TDebuggerHost* debugger = nullptr;
    TSynchronizer* synchronizer = nullptr;
    TClock* clock = nullptr;
    // Where the sound channels play; null leaves the board silent.
    TAudioOutput* audioOutput = nullptr;
    // Folder of "config.txt", relative image paths and the memory dumps.
    std::filesystem::path workDir = ".";
};

// The main window's title; captures and transfers add to it.
inline constexpr const char* kWindowTitle = "VELK Z80 Board Emulator";

// Run states of the board's step.
enum TRunState : int32_t {
    RunRunning = 0,
    RunSingleStep = 2,
    RunBreakpoint = 4,
    RunStopped = 5,
};

class TVELKBoard final : public z80cpu, public TVideoBus {
public:
    static constexpr int32_t kClockConstant = 36300000;
    static constexpr int32_t kSliceCycles = kClockConstant / 120; // 302500 per 15 ms step
    static constexpr uint32_t kSoundBlockCycles = 10000;
    static constexpr uint32_t kRamSize = 524288;
    static constexpr uint32_t kRomSize = 512;

    explicit TVELKBoard(const TBoardHost& host);
    ~TVELKBoard() override;

    // ---- CPU host operations --------------------------------------------------------------
    uint8_t InPort(uint16_t port) override;
    void OutPort(uint16_t port, uint8_t value) override;
    uint8_t Peek(uint16_t address) override { return ReadMem(address); }
    void Poke(uint16_t address, uint8_t value) override { WriteMem(address, value); }
    uint8_t ReadMem(uint16_t address) override {
        const uint8_t* page = readPage[address >> 12];
        return page ? page[address & 0x0FFF] : ReadMapped(address);
    }
    void WriteMem(uint16_t address, uint8_t value) override {
        uint8_t* page = writePage[address >> 12];
        if (page)
            page[address & 0x0FFF] = value;
        else
            WriteMapped(address, value);
    }
    void Patch(z80regs* regs) override;
    void OnReti() override {}
    void OnRetn() override {}
    bool Tick(int32_t cycles) override;
    int32_t PollInterrupt() override;

    // ---- Memory map -----------------------------------------------------------------------
    // The whole address map, row by row; ReadMem/WriteMem use it for the pages that are not
    // plain RAM.
    uint8_t ReadMapped(uint16_t address);
    void WriteMapped(uint16_t address, uint8_t value);
    // The line coprocessor's register writes, 0x000-0x7FF, whatever the paging registers say.
    void HardwareRegisterWrite(uint16_t reg, uint8_t value) override;
    TVELKVideo* GetVideo() { return video.get(); }
    const uint8_t* MainRam() const override { return ram.get(); }
    TMainWindowHost* MainWindow() const { return host.mainWindow; }

    // ---- Run control ----------------------------------------------------------------------
    void Step();
    void SetRunState(int32_t state);
    // Requests an NMI, taken after the next instruction.
    void RequestNmi() { nmiPending = true; }
    // Has the interrupt request worked out again after the next instruction: something outside
    // the devices' own time has changed them.
    void ScheduleDeviceCheck() { cyclesToEvent = 0; }

    // ---- Host keyboard and mouse (VelkboardInput.cpp) ----------------------------------------
    // Key events by Windows virtual-key code (low byte used) and the host's modifier set (used
    // for the log only); mouse hook events with button index 0 left, 3 right, 6 middle.
    void KeyPress(uint16_t virtualKey, int32_t modifiers);
    void KeyRelease(uint16_t virtualKey, int32_t modifiers);
    void MouseButtonDown(uint8_t button);
    void MouseButtonUp(uint8_t button);
    void MouseMove(int32_t x, int32_t y, int32_t wheel);

    // ---- Configuration and files -----------------------------------------------------------
    void ColdReset();
    // Asks about uncommitted SD card writes before quitting; false keeps the application open.
    bool ConfirmQuit();
    // Stops the threads and writes the four memory dumps. False when a dump could not be
    // written (each failure has been reported).
    bool Shutdown();
    void SetDebugger(TDebuggerHost* debugger) { host.debugger = debugger; }
    // ---- Serial file transfer (the main window's entries) ----------------------------------
    // Starts sending a file over the serial link; refused (with a message box) while another
    // transfer is active or when the file cannot be read.
    bool SendSerialFile(const std::filesystem::path& path);
    // Window titles for a receive that starts and for a transfer that ends.
    void NotifyReceiving(const std::string& name);
    void NotifyTransferEnded(bool success, bool receiving);
    void SetMainWindow(TMainWindowHost* mainWindow) { host.mainWindow = mainWindow; }
    // The SD card's activity since the last call, for the status bar lamps.
    bool TakeSDReadLamp() { return sdCard->TakeReadActivity(); }
    bool TakeSDWriteLamp() { return sdCard->TakeWriteActivity(); }
    const std::filesystem::path& WorkDir() const { return host.workDir; }

    // ---- State ----------------------------------------------------------------------------
    TBoardHost host;
    std::unique_ptr<Z80Thread> cpuThread;
    std::unique_ptr<VideoThread> videoThread;
    int32_t currentState = RunRunning;
    int32_t requestedState = RunRunning;
    std::unique_ptr<TVELKVideo> video;
    std::unique_ptr<TVELKPIC> pic;
    std::unique_ptr<TVELKTimer> timer;
    std::unique_ptr<TVELKKeyboard> keyboard;
    std::unique_ptr<TVELKMouse> mouse;
    std::unique_ptr<TVELKMathsAssist> maths;
    std::unique_ptr<TVELKSDCard> sdCard;
    std::unique_ptr<TVELKAudioSystem> audio;
    std::unique_ptr<TVELKSerial> serial;
    bool sdWriteEnable = false;
    bool sdNoWritePrompt = false;
    std::string sdImagePath;
    std::array<uint8_t, kRomSize> rom{};
    std::unique_ptr<uint8_t[]> ram;
    uint8_t sys_mem_select = 0;
    uint8_t sys_alt_write_page = 0;
    uint8_t sys_low_page = 0;
    uint16_t sys_vram_location = 0x2000;
    uint8_t sys_irq_enable = 0;
    bool nmiPending = false;
    bool irqPending = false;
    uint32_t audioCycleAcc = 0;
    // Cycles of the instructions since the devices were last advanced, and how many may gather
    // before a device has something to do (0: after the next instruction).
    int32_t pendingCycles = 0;
    int32_t cyclesToEvent = 0;

    // Cycles of the slice that a running step gives the CPU; the headless runner shortens the
    // last one to stop at an exact cycle count.
    int32_t sliceCycles = kSliceCycles;
    // Every cycle reported through Tick since construction.
    uint64_t cyclesRun = 0;

private:
    uint8_t LowRam(uint16_t address) const { return ram[sys_low_page * 0x8000u + address]; }
    uint8_t& LowRamRef(uint16_t address) { return ram[sys_low_page * 0x8000u + address]; }
    bool WindowHit(uint16_t address) const {
        return (sys_mem_select & 0x40) && (address & 0xE000) == sys_vram_location;
    }
    uint32_t UpperReadBank() const;
    uint32_t UpperWriteBank() const;
    void WriteRegisterArea(uint16_t reg, uint8_t value);
    void RemapPages();
    bool AdvanceSound();
    // Gives the devices the gathered cycles, then works out the interrupt request and the
    // cycles to the next device event.
    void AdvanceDevices();
    // Hands the gathered cycles to the devices and returns their requests. They fall short of
    // any device event, which AdvanceDevices alone reaches.
    unsigned GiveDevicesTime();
    // Brings the devices up to date before the CPU touches one of them (or the step ends); the
    // request is worked out after the instruction.
    void SyncDevices() {
        GiveDevicesTime();
        ScheduleDeviceCheck();
    }
    void HitBreakpoint();
    uint8_t ReadStatusPort() const;
    uint8_t ReadSysHWPort(uint16_t port) const;
    void AcknowledgeInterrupts(uint8_t value);
    void LogRegisterWrite(const char* name, uint8_t value);

    // Configuration (VelkboardConfig.cpp).
    bool AskToCommit(const char* text);
    bool ParseConfiguration(const std::string& text);
    bool LoadBootRom(const std::string& path);
    void LoadEepromImage(const std::string& offsetText, const std::string& path);
    void LoadSdImage(const std::string& path);
    std::filesystem::path Resolve(const std::string& path) const;
    bool WriteDump(const char* name, const uint8_t* data, size_t size);

    const uint8_t* readPage[16] = {};
    uint8_t* writePage[16] = {};
};

extern TVELKBoard* Board;
extern int32_t BreakpointAddress;
extern uint32_t SpeedCycleCount;

inline bool TVELKBoard::Tick(int32_t cycles) {
    SpeedCycleCount += static_cast<uint32_t>(cycles);
    cyclesRun += static_cast<uint32_t>(cycles);
    pendingCycles += cycles;
    if (pendingCycles >= cyclesToEvent) [[unlikely]]
        AdvanceDevices();
    if (static_cast<int32_t>(Regs.PC) == BreakpointAddress) HitBreakpoint();
    return nmiPending || irqPending;
}
