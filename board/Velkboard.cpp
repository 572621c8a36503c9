// The board object, its memory map, ports, interrupts and run control.
#include "board/Velkboard.h"

#include "base/DiagLog.h"
#include "base/HardwareMap.h"
#include "cpu/Z80Exec.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace {

// A generator state from any seed: 1 .. 2^31 - 2.
uint32_t SeedResetGenerator(uint32_t seed) {
    uint32_t x = seed % TBoardState::kResetModulus;
    return x == 0 ? 1 : x;
}

} // namespace

TVELKBoard* Board = nullptr;
int32_t BreakpointAddress = kStartBreakpoint;
uint32_t SpeedCycleCount = 0;

TVELKBoard::TVELKBoard(TBoardImages boardImages, const TBoardServices& services)
    : images(std::move(boardImages)), ram(std::make_unique<uint8_t[]>(kRamSize)) {
    video = std::make_unique<TVELKVideo>(*this);
    pic = std::make_unique<TVELKPIC>();
    timer = std::make_unique<TVELKTimer>();
    keyboard = std::make_unique<TVELKKeyboard>();
    keyboard->logLines = false;
    mouse = std::make_unique<TVELKMouse>();
    mouse->logLines = true;
    if (services.pointerReader) mouse->SetPointerReader(services.pointerReader);
    maths = std::make_unique<TVELKMathsAssist>();
    TFileAccess& files = services.files ? *services.files : DiskFiles();
    sdCard = std::make_unique<TVELKSDCard>(files);
    audio = std::make_unique<TVELKAudioSystem>(ram.get(), services.audioOutput);
    serial = std::make_unique<TVELKSerial>(services.serialFolder, services.serialEvents, files);
    state.resetSeed = SeedResetGenerator(services.seed ? *services.seed : std::random_device{}());
    RemapPages();
    ColdReset();
}

TVELKBoard::~TVELKBoard() {
    if (Board == this) Board = nullptr;
}

// ---- Memory map ----------------------------------------------------------------------------
// M = state.sys_mem_select, A = state.sys_alt_write_page, L = state.sys_low_page. "Low RAM" is bank
// L, which supplies 0x0000-0x7FFF wherever RAM is seen there. The first matching row wins.

// Upper half for reads: bank M, where banks 0 and 1 both show physical 0x08000 unless A bit 5
// lets bank 0 show physical 0x00000.
uint32_t TVELKBoard::UpperReadBank() const {
    uint32_t bank = state.sys_mem_select & 0x0F;
    if (bank <= 1 && !(state.sys_alt_write_page & 0x20)) return 0x08000;
    return bank * 0x8000;
}

// Upper half for writes: bank A when M bit 4 is set (with the same bank 0 rule as reads),
// otherwise bank M, whose banks 0 and 1 always write physical 0x08000.
uint32_t TVELKBoard::UpperWriteBank() const {
    if (state.sys_mem_select & 0x10) {
        uint32_t bank = state.sys_alt_write_page & 0x0F;
        if (bank <= 1 && !(state.sys_alt_write_page & 0x20)) return 0x08000;
        return bank * 0x8000;
    }
    uint32_t bank = state.sys_mem_select & 0x0F;
    return bank <= 1 ? 0x08000 : bank * 0x8000;
}

uint8_t TVELKBoard::ReadMapped(uint16_t a) {
    if (a <= 0x01FF) return (state.sys_alt_write_page & 0x50) ? LowRam(a) : state.rom[a];
    if (a <= 0x0FFF) {
        if (state.sys_alt_write_page & 0x80) return LowRam(a);
        if (a == hw::video_status_reg) return video->ReadStatus(state.pendingCycles);
        if (a == hw::maths_result_low) return maths->ReadResultLow();
        if (a == hw::maths_result_high) return maths->ReadResultHigh();
        return LowRam(a);
    }
    if (a <= 0x1FFF) return LowRam(a);
    if (WindowHit(a)) return video->ReadVideoWindow(a);
    if (a <= 0x7FFF) return LowRam(a);
    return ram[UpperReadBank() + (a & 0x7FFF)];
}

void TVELKBoard::WriteMapped(uint16_t a, uint8_t v) {
    bool directVideo = state.sys_mem_select & 0x20;
    if (a <= 0x0FFF) {
        if ((state.sys_mem_select & 0x60) == 0x20)
            video->WriteVideoBank(a, v);
        else if (a <= 0x01FF) {
            if ((state.sys_alt_write_page & 0x50) == 0x40) {
                LowRamRef(a) = v;
            } else {
                if (timeline) [[unlikely]]
                    RecordCpuWrite(a, v);
                video->WritePalette(a, v);
            }
        } else if (a <= 0x07FF) {
            if (state.sys_alt_write_page & 0x80) {
                LowRamRef(a) = v;
            } else {
                SyncDevices();
                if (timeline) [[unlikely]]
                    RecordCpuWrite(a, v);
                WriteRegisterArea(a, v);
            }
        } else {
            LowRamRef(a) = v;
        }
    } else if (a <= 0x1FFF) {
        if ((state.sys_mem_select & 0xA0) == 0x80)
            video->WriteSpriteWindow(a, v);
        else if (directVideo)
            video->WriteVideoBank(a, v);
        else
            LowRamRef(a) = v;
    } else if (directVideo) {
        video->WriteVideoBank(a, v);
    } else if (WindowHit(a)) {
        video->WriteVideoWindow(a, v);
    } else if (a <= 0x7FFF) {
        LowRamRef(a) = v;
    } else {
        ram[UpperWriteBank() + (a & 0x7FFF)] = v;
    }
}

// Registers 0x200-0x7FF as the CPU writes them (below 0x200 is the palette).
void TVELKBoard::WriteRegisterArea(uint16_t reg, uint8_t value) {
    if (reg == hw::maths_multiplier_low)
        maths->WriteMultiplierLow(value);
    else if (reg == hw::maths_multiplier_high)
        maths->WriteMultiplierHigh(value);
    else if (reg == hw::maths_index)
        maths->SelectIndex(value);
    else if (reg <= 0x3FF)
        video->WriteRegister(reg, value);
    else if (reg <= 0x5FF)
        video->WriteSpriteRegister(reg, value);
    else
        maths->WriteTable(reg & 0x1FF, value);
}

void TVELKBoard::HardwareRegisterWrite(uint16_t reg, uint8_t value) {
    reg &= 0x7FF;
    if (timeline) [[unlikely]]
        timeline->LineCopWrite(video->State().currentLine, reg, value,
                               static_cast<uint16_t>(video->LastLineCopInstruction()));
    if (reg <= 0x1FF)
        video->WritePalette(reg, value);
    else
        WriteRegisterArea(reg, value);
}

// Points every 4 KB page that is plain RAM under the current paging straight at the RAM; the
// others stay null and take the full map.
void TVELKBoard::RemapPages() {
    uint8_t* low = &ram[state.sys_low_page * 0x8000u];
    uint8_t m = state.sys_mem_select, a = state.sys_alt_write_page;
    bool lowReadsRam = (a & 0x80) && (a & 0x50);
    bool lowWritesRam = (m & 0x60) != 0x20 && (a & 0x80) && (a & 0x50) == 0x40;
    ramReadPage[0] = lowReadsRam ? low : nullptr;
    ramWritePage[0] = lowWritesRam ? low : nullptr;
    ramReadPage[1] = low + 0x1000;
    ramWritePage[1] = (m & 0x80) || (m & 0x20) ? nullptr : low + 0x1000;
    for (uint32_t page = 2; page < 16; ++page) {
        uint16_t address = static_cast<uint16_t>(page << 12);
        bool window = WindowHit(address);
        uint8_t* target = page < 8 ? low + address : &ram[UpperReadBank() + (address & 0x7FFF)];
        ramReadPage[page] = window ? nullptr : target;
        if (page >= 8) target = &ram[UpperWriteBank() + (address & 0x7FFF)];
        ramWritePage[page] = window || (m & 0x20) ? nullptr : target;
    }
    InstallPages();
}

void TVELKBoard::InstallPages() {
    for (uint32_t page = 0; page < 16; ++page) {
        readPage[page] = watchMemory ? nullptr : ramReadPage[page];
        writePage[page] = watchMemory ? nullptr : ramWritePage[page];
    }
}

// ---- Debugger's view ---------------------------------------------------------------------------
// The same rows as ReadMapped and WriteMapped, asking only where an access lands.

int32_t TVELKBoard::RamAddress(uint16_t a, bool write) const {
    const int32_t low = static_cast<int32_t>(state.sys_low_page * 0x8000u) + a;
    const uint8_t m = state.sys_mem_select, alt = state.sys_alt_write_page;
    const bool directVideo = m & 0x20;
    if (!write) {
        if (a <= 0x01FF) return (alt & 0x50) ? low : -1;
        if (a <= 0x0FFF)
            return (alt & 0x80) || (a != 0x0700 && a != 0x0704 && a != 0x0705) ? low : -1;
        if (a <= 0x1FFF) return low;
        if (WindowHit(a)) return -1;
        if (a <= 0x7FFF) return low;
        return static_cast<int32_t>(UpperReadBank() + (a & 0x7FFF));
    }
    if (a <= 0x0FFF) {
        if ((m & 0x60) == 0x20) return -1;
        if (a <= 0x01FF) return (alt & 0x50) == 0x40 ? low : -1;
        if (a <= 0x07FF) return (alt & 0x80) ? low : -1;
        return low;
    }
    if (a <= 0x1FFF) return (m & 0xA0) == 0x80 || directVideo ? -1 : low;
    if (directVideo || WindowHit(a)) return -1;
    if (a <= 0x7FFF) return low;
    return static_cast<int32_t>(UpperWriteBank() + (a & 0x7FFF));
}

uint8_t TVELKBoard::PeekMemory(uint16_t a) const {
    if (const uint8_t* page = ramReadPage[a >> 12]) return page[a & 0x0FFF];
    const int32_t target = RamAddress(a, false);
    if (target >= 0) return ram[static_cast<uint32_t>(target)];
    if (a <= 0x01FF) return state.rom[a];
    if (a == hw::video_status_reg) return video->ReadStatus(state.pendingCycles);
    const uint16_t result = static_cast<uint16_t>(maths->PeekResult());
    if (a == hw::maths_result_low) return static_cast<uint8_t>(result);
    if (a == hw::maths_result_high) return static_cast<uint8_t>(result >> 8);
    return video->ReadVideoWindow(a);
}

uint8_t TVELKBoard::ReadWatched(uint16_t a) {
    const uint8_t value = ReadUnwatched(a);
    debugHooks->MemoryAccess(a, RamAddress(a, false), value, false);
    return value;
}

void TVELKBoard::WriteWatched(uint16_t a, uint8_t value) {
    uint8_t* page = ramWritePage[a >> 12];
    if (page)
        page[a & 0x0FFF] = value;
    else
        WriteMapped(a, value);
    debugHooks->MemoryAccess(a, RamAddress(a, true), value, true);
}

void TVELKBoard::AttachDebugger(TDebugHooks* hooks, bool watchMemoryAccess, bool watchPortAccess) {
    debugHooks = hooks;
    watchMemory = hooks && watchMemoryAccess;
    watchPorts = hooks && watchPortAccess;
    instructionHooks = debugHooks || timeline;
    InstallPages();
}

void TVELKBoard::AttachTimeline(TFrameTimeline* frameTimeline) {
    timeline = frameTimeline;
    instructionHooks = debugHooks || timeline;
    video->SetTimeline(timeline);
    if (!timeline) return;
    timeline->Restart();
    timeline->SetInstructionPc(static_cast<uint16_t>(Regs.PC));
}

void TVELKBoard::TellAfterInstruction() {
    if (timeline) timeline->SetInstructionPc(static_cast<uint16_t>(Regs.PC));
    if (debugHooks) debugHooks->AfterInstruction();
}

void TVELKBoard::TellInterruptTaken(bool nmi) {
    if (timeline) timeline->InterruptTaken(FrameCycle(), nmi, static_cast<uint16_t>(Regs.PC));
    if (debugHooks) debugHooks->InterruptTaken(nmi);
}

// ---- Ports ---------------------------------------------------------------------------------

uint8_t TVELKBoard::ReadStatusPort() const {
    return static_cast<uint8_t>(mouse->DataFlag() << 7 | mouse->ClockFlag() << 6 |
                                keyboard->DataFlag() << 5 | keyboard->ClockFlag() << 4 |
                                video->RasterPending() << 3 | timer->IrqPending() << 2 |
                                mouse->HasData() << 1 | keyboard->HasData());
}

// Bit 7 answers with bit k of the constant 0x0672, k being bits 8-11 of the port address.
uint8_t TVELKBoard::ReadSysHWPort(uint16_t port) const {
    uint8_t id = (0x0672 >> ((port >> 8) & 0x0F)) & 1;
    return static_cast<uint8_t>(id << 7 | sdCard->IsBusy() << 6 | 1 << 5 | pic->IsByteReady() << 4 |
                                timer->IrqPending() << 2 | mouse->HasData() << 1 |
                                keyboard->HasData());
}

// The status ports (0x01, 0x07, 0x09) and the paging registers read what the devices' own
// moments leave current, so the busy polling of them costs no device update; every other read
// may change a device.
// Ports 0x10-0x1F and 0x22-0x27: the sound unit's channel, panning and address registers.
static bool IsSoundChannelPort(uint8_t n) {
    return (n >= hw::sound_channel_0 && n <= hw::sound_channel_end) ||
           (n >= hw::sound_pan && n <= hw::sound_location_hi_end);
}

uint8_t TVELKBoard::ReadPort(uint16_t port) {
    uint8_t n = port & 0x3F;
    switch (n) {
    case hw::sys_mem_select: return state.sys_mem_select;
    case hw::sys_irq_status: return ReadStatusPort();
    case hw::video_status:
        polledStatus = video->ReadStatus(state.pendingCycles);
        statusPollPc = static_cast<uint16_t>(Regs.PC);
        // Followed only where the rounds could go by (see LetStatusPollGoBy): each tick it is
        // followed costs the CPU's registers handed over.
        if (!WatchesEachInstruction()) statusPollTicks = 2;
        return polledStatus;
    case hw::sys_hw_status: {
        uint8_t value = ReadSysHWPort(port);
        DiagLog(DiagMisc, "Read from SysHW Port (0x%4.4X): 0x%2.2X @ 0x%4.4X", port, value,
                Regs.PC);
        return value;
    }
    case hw::sys_alt_write_page: return state.sys_alt_write_page;
    case hw::sys_low_page: return state.sys_low_page;
    default: break;
    }
    SyncDevices();
    switch (n) {
    case hw::ps2_keyboard_data: return keyboard->ReadByte();
    case hw::ps2_mouse_data: return mouse->ReadByte();
    case hw::serial_data: return serial->ReceiveByte();
    case hw::serial_status:
        return static_cast<uint8_t>(serial->IsPacketPending() << 7 | serial->HasReceivedData()
                                                                         << 6);
    case hw::sd_latch: return static_cast<uint8_t>(sdCard->ReadLatch() << 2);
    case hw::sound_status: return audio->ReadStatus();
    case hw::sd_spi_data: return sdCard->SpiRead();
    case hw::pic_data: return pic->ReadData();
    case 0x0C:
    case 0x0E:
    case 0x0F:
    case hw::sys_vram_location: return 0x00;
    default: break;
    }
    if (IsSoundChannelPort(n)) return audio->ReadChannelRegister(n);
    DiagLog(DiagCPU, "Read from Port 0x%2.2X @ 0x%4.4X", port, Regs.PC);
    return 0x00;
}

void TVELKBoard::LogRegisterWrite(const char* name, uint8_t value) {
    DiagLog(DiagMisc, "%s Write 0x%2.2X @ 0x%4.4X", name, value, Regs.PC);
}

void TVELKBoard::WritePort(uint16_t port, uint8_t value) {
    SyncDevices();
    uint8_t n = port & 0x3F;
    switch (n) {
    case hw::sys_mem_select:
        state.sys_mem_select = value;
        RemapPages();
        LogRegisterWrite("sys_mem_select", value);
        return;
    case hw::sys_irq_enable:
        state.sys_irq_enable = value;
        LogRegisterWrite("sys_irq_enable", value);
        return;
    case hw::sys_irq_ack: AcknowledgeInterrupts(value); return;
    case hw::ps2_lines:
        mouse->SetHostLines(value & 0x40, value & 0x80);
        keyboard->SetHostLines(value & 0x10, value & 0x20);
        return;
    case hw::serial_data: serial->TransmitByte(value); return;
    case hw::sd_control: sdCard->WriteControl(value); return;
    case hw::sd_latch: sdCard->WriteLatch(value & 0x0F); return;
    case hw::timer_seed: timer->SetSeed(value); return;
    case hw::sound_control: audio->StartStop(value & 0x0F); return;
    case hw::sd_spi_data: sdCard->SpiWrite(value); return;
    case hw::sys_alt_write_page:
        state.sys_alt_write_page = value;
        RemapPages();
        LogRegisterWrite("sys_alt_write_page", value);
        return;
    case hw::pic_data: pic->WriteLines(value & 0x02, value & 0x01); return;
    case hw::sys_low_page:
        state.sys_low_page = value & 0x0F;
        RemapPages();
        LogRegisterWrite("sys_low_page", value);
        return;
    case hw::sys_vram_location:
        state.sys_vram_location = static_cast<uint16_t>((value & 7) * 0x2000);
        if (state.sys_vram_location == 0) state.sys_vram_location = 0x2000;
        RemapPages();
        DiagLog(DiagMisc, "sys_vram_location Write 0x%2.2X (0x%4.4X) @ 0x%4.4X", value,
                state.sys_vram_location, Regs.PC);
        return;
    case hw::sys_hw_status:
    case 0x0C:
    case 0x0E:
    case 0x0F: return;
    default: break;
    }
    if (IsSoundChannelPort(n)) {
        audio->WriteChannelRegister(n, static_cast<uint16_t>((port & 0xFF00) | value));
        return;
    }
    DiagLog(DiagCPU, "Wrote 0x%2.2X to Port 0x%2.2X @ 0x%4.4X", value, port, Regs.PC);
}

// Port 0x02 writes: bit 2 clears the timer's request, bits 4-7 the sound channels' end flags.
// The keyboard and mouse requests last while their queues hold bytes.
void TVELKBoard::AcknowledgeInterrupts(uint8_t value) {
    if (value & 0x04) timer->ClearIrq();
    for (uint8_t channel = 0; channel < 4; ++channel) {
        if (value & (0x10 << channel)) audio->ClearEnd(channel);
    }
}

// ---- Interrupts and traps ------------------------------------------------------------------

bool TVELKBoard::FinishInstruction() {
    if (state.pendingCycles >= state.cyclesToEvent) AdvanceDevices();
    if (static_cast<int32_t>(Regs.PC) == BreakpointAddress) HitBreakpoint();
    if (instructionHooks) TellAfterInstruction();
    if (statusPollTicks) SeeStatusPoll();
    return state.nmiPending || state.irqPending;
}

int32_t TVELKBoard::PollInterrupt() {
    if (state.nmiPending) {
        state.nmiPending = false;
        return kNmiRequest;
    }
    if (state.irqPending && Regs.IFF1) {
        state.irqPending = false;
        ScheduleDeviceCheck(); // a source still active asks again after the next instruction
        return 1;
    }
    return kNoInterrupt;
}

// The CP/M disk trap only reports what the firmware asked for.
void TVELKBoard::Patch(z80regs* regs) {
    if (!DiagMonitor) return;
    DiagMonitor->AddMessage(
        DiagUnused, FormatText("PC=0x%4.4x: CPM %s DSK=0x%2.2x TRK=0x%4.4x SEC=0x%4.4x BUF=0x%4.4x",
                               regs->PC, (regs->AF & FlagC) ? "WR" : "RD", (regs->AF >> 8) & 0xFF,
                               regs->BC, regs->DE, regs->HL));
    DiagMonitor->AddMessage(DiagUnused,
                            FormatText("Offset=0x%8.8x", regs->DE * 0x8000u + regs->BC * 0x200u));
}

// ---- Run control ---------------------------------------------------------------------------

// Bits 0-3 as in the enable register (keyboard, mouse, timer), bit 4 the video chip. The sound
// unit's blocks wait for AdvanceDevices.
unsigned TVELKBoard::GiveDevicesTime() {
    const int32_t cycles = state.pendingCycles;
    state.pendingCycles = 0;
    bool videoRequest = video->Advance(cycles);
    bool timerRequest = timer->Advance(static_cast<uint32_t>(cycles));
    bool keyboardRequest = keyboard->Advance(cycles);
    bool mouseRequest = mouse->Advance(cycles);
    serial->Advance(cycles);
    state.audioCycleAcc += static_cast<uint32_t>(cycles);
    return keyboardRequest | mouseRequest << 1 | timerRequest << 2 | videoRequest << 4;
}

// Runs at most one sound block, as a tick of its own would: when a halted CPU hands over the
// rest of a slice at once, the blocks still owed follow one an instruction.
void TVELKBoard::AdvanceDevices() {
    unsigned sources = GiveDevicesTime();
    if (state.audioCycleAcc >= kSoundBlockCycles && AdvanceSound()) sources |= 0x08;
    const unsigned enabled =
        (state.sys_irq_enable & 0x80) ? sources & (0x10 | (state.sys_irq_enable & 0x0F)) : 0;
    state.irqPending = enabled != 0;
    if (timeline) [[unlikely]]
        timeline->InterruptSources(FrameCycle(), static_cast<uint8_t>(enabled));

    // A sound block's request lasts one instruction; a transfer works after every instruction.
    if ((sources & 0x08) || state.audioCycleAcc >= kSoundBlockCycles || serial->NeedsTime()) {
        state.cyclesToEvent = 0;
    } else {
        uint32_t next =
            std::min(kSoundBlockCycles - state.audioCycleAcc, timer->CyclesToOverflow());
        next = std::min(next, static_cast<uint32_t>(video->CyclesToLineEnd()));
        next = std::min(next, static_cast<uint32_t>(keyboard->CyclesToClockEdge()));
        next = std::min(next, static_cast<uint32_t>(mouse->CyclesToClockEdge()));
        state.cyclesToEvent = static_cast<int32_t>(next);
    }
    if (pauseAt != kNoPause) CheckPause();
}

void TVELKBoard::PauseAtCycle(uint64_t cycle) {
    pauseAt = cycle;
    ScheduleDeviceCheck();
}

void TVELKBoard::CheckPause() {
    if (state.cyclesRun < pauseAt) {
        uint64_t toPause = pauseAt - state.cyclesRun;
        if (toPause < static_cast<uint64_t>(state.cyclesToEvent))
            state.cyclesToEvent = static_cast<int32_t>(toPause);
        return;
    }
    pauseAt = kNoPause;
    if (CycleCount <= 0) return; // the slice ends here anyway
    pausedBudget = CycleCount;
    CycleCount = 0;
}

bool TVELKBoard::AdvanceSound() {
    audio->Advance(kSoundBlockCycles);
    state.audioCycleAcc -= kSoundBlockCycles;
    return (audio->ReadStatus() & 0xF0) != 0;
}

void TVELKBoard::HitBreakpoint() {
    if (noteBreakpointsBefore) {
        if (state.cyclesRun < *noteBreakpointsBefore) notedBreakpoint = state.cyclesRun;
        return;
    }
    state.requestedState = RunBreakpoint;
    CycleCount = 0;
}

void TVELKBoard::StopAtBreakpoint() {
    state.requestedState = RunBreakpoint;
    state.sliceLeft = 0;
}

void TVELKBoard::NoteBreakpoints(std::optional<uint64_t> before) {
    noteBreakpointsBefore = before;
    notedBreakpoint.reset();
}

// ---- Status polls --------------------------------------------------------------------------

namespace {
constexpr uint8_t kInAN = 0xDB;
constexpr uint8_t kRrca = 0x0F;
constexpr uint8_t kJrNc = 0x30;
constexpr uint8_t kJrC = 0x38;
constexpr uint8_t kBackToIn = 0xFB; // -5: from the end of the JR to the IN
// One round: JR taken (12), IN A,(n) (11), RRCA (4); three opcode fetches.
constexpr int32_t kPollJrCycles = 12;
constexpr int32_t kPollRoundCycles = 27;
constexpr uint32_t kPollRoundFetches = 3;
} // namespace

bool TVELKBoard::CodeByteIs(uint16_t address, uint8_t value) const {
    if (const uint8_t* page = readPage[address >> 12]) return page[address & 0x0FFF] == value;
    return address <= 0x01FF && PeekMemory(address) == value;
}

// The IN A,(07h) at pc - 3, the RRCA at pc - 1 and at pc a JR back to the IN that the status
// just read takes.
bool TVELKBoard::IsStatusPoll(uint16_t pc) const {
    const bool carry = polledStatus & 1;
    return CodeByteIs(static_cast<uint16_t>(pc - 3), kInAN) &&
           CodeByteIs(static_cast<uint16_t>(pc - 2), hw::video_status) &&
           CodeByteIs(static_cast<uint16_t>(pc - 1), kRrca) &&
           CodeByteIs(pc, carry ? kJrC : kJrNc) &&
           CodeByteIs(static_cast<uint16_t>(pc + 1), kBackToIn);
}

// Within room the rounds stay inside the raster line, where only bit 1 of the status (the
// window's columns) can change. The loop looks at bit 0 alone, so each round leaves the flags as
// they are and only the last IN's status stays behind in A. The INs read after the JR of their
// round.
void TVELKBoard::LetStatusPollGoBy() {
    if (WatchesEachInstruction() || state.nmiPending || state.irqPending) return;
    const uint16_t pc = static_cast<uint16_t>(Regs.PC);
    if (pc != static_cast<uint16_t>(statusPollPc + 1)) return;
    const int32_t room = std::min(state.cyclesToEvent - state.pendingCycles, CycleCount) - 1;
    if (room < kPollRoundCycles || !IsStatusPoll(pc)) return;
    for (uint16_t after : {static_cast<uint16_t>(pc - 3), static_cast<uint16_t>(pc - 1), pc})
        if (BreakpointAddress == after) return;
    const int32_t firstRead = state.pendingCycles + kPollJrCycles;
    if ((video->ReadStatus(firstRead) ^ polledStatus) & 1) return;
    const int32_t rounds = room / kPollRoundCycles;
    const int32_t cycles = rounds * kPollRoundCycles;
    polledStatus = video->ReadStatus(firstRead + cycles - kPollRoundCycles);
    const uint32_t a = static_cast<uint8_t>(polledStatus >> 1 | polledStatus << 7);
    Regs.AF = a << 8 | (Regs.AF & 0xFF);
    SpeedCycleCount += static_cast<uint32_t>(cycles);
    state.cyclesRun += static_cast<uint32_t>(cycles);
    state.pendingCycles += cycles;
    CycleCount -= cycles;
    Regs.R += static_cast<uint32_t>(rounds) * kPollRoundFetches;
}

void TVELKBoard::Step() {
    // Keys, mouse events, transfers and debugger edits may have changed the devices since the
    // last step.
    ScheduleDeviceCheck();
    statusPollTicks = 0;
    if (debugHooks) debugHooks->StepBegins();
    if (timeline) timeline->SetInstructionPc(static_cast<uint16_t>(Regs.PC));
    state.currentState = state.requestedState;
    switch (state.currentState) {
    case RunRunning:
        CycleCount = state.sliceLeft > 0 ? state.sliceLeft : sliceCycles;
        state.sliceLeft = 0;
        CyclePeriod = CycleCount >> 4;
        // With hooks to tell after every instruction, the registers stay in Regs throughout.
        if (instructionHooks)
            ExecuteInPlace(*this);
        else
            Execute(*this);
        if (pausedBudget) {
            // What an interrupt taken after the paused instruction cost comes off the budget,
            // as it would have in the running slice; a breakpoint ends the slice.
            int32_t left = *pausedBudget + (CycleCount - CyclePeriod);
            if (left > 0 && state.requestedState == RunRunning) state.sliceLeft = left;
            pausedBudget.reset();
        }
        break;
    case RunSingleStep:
        state.requestedState = RunStopped;
        CycleCount = 2;
        CyclePeriod = 2;
        Execute(*this);
        break;
    default: state.requestedState = RunStopped; break;
    }
    SyncDevices();
}

void TVELKBoard::SetRunState(TRunState runState) {
    state.requestedState = runState;
    if (runState != RunRunning) CycleCount = 0;
}

// ---- Images, reset and state ------------------------------------------------------------------

void TVELKBoard::ColdReset(TBoardImages newImages) {
    images = std::move(newImages);
    ColdReset();
}

void TVELKBoard::ClearMemories() {
    std::memset(ram.get(), 0, kRamSize);
    state.rom.fill(0);
}

void TVELKBoard::ColdReset() {
    ClearMemories();
    TRunState currentState = state.currentState, requestedState = state.requestedState;
    uint64_t cyclesRun = state.cyclesRun;
    uint32_t resetSeed = state.resetSeed;
    state = TBoardState{};
    // Kept: the run state, the count of every cycle run and the reset generator.
    state.currentState = currentState;
    state.requestedState = requestedState;
    state.cyclesRun = cyclesRun;
    state.resetSeed = resetSeed;
    LoadImages();

    pic->Reset();
    video->Reset();
    timer->Reset();
    keyboard->Reset();
    mouse->Reset();
    maths->Reset();
    sdCard->Reset();
    Reset(NextResetR());
    ScheduleDeviceCheck();
    RemapPages();
}

void TVELKBoard::LoadImages() {
    std::copy_n(images.bootRom.begin(), std::min<size_t>(images.bootRom.size(), kRomSize),
                state.rom.begin());
    for (const TEepromLoad& load : images.eepromLoads)
        pic->LoadEEPROM(load.bytes, load.offset, load.name, load.size);
    if (images.sdImage) sdCard->LoadImage(*images.sdImage);
}

uint32_t TVELKBoard::NextResetR() {
    state.resetSeed =
        static_cast<uint32_t>(uint64_t{state.resetSeed} * 48271 % TBoardState::kResetModulus);
    return state.resetSeed >> 16;
}

void TVELKBoard::RestoreState(const TBoardState& newState) {
    state = newState;
    RemapPages();
}
