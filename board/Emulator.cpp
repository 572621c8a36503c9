// The program around the board: "config.txt" read into the board's images, the SD commit
// questions, the threads, the serial transfer's window titles, and the orderly shutdown with its
// memory dumps.
#include "board/Emulator.h"

#include "base/DiagLog.h"
#include "base/Utils.h"
#include "board/Cputhread.h"
#include "board/SaveState.h"
#include "video/Displaythread.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

constexpr const char* kConfigFile = "config.txt";
constexpr const char* kCommitTitle = "Unwritten SD Card Changes";
constexpr const char* kSaveStateErrorTitle = "Save State Error";
constexpr const char* kLoadStateErrorTitle = "Load State Error";
constexpr const char* kRewindErrorTitle = "Rewind Error";
constexpr const char* kCommitFailedTitle = "SD Card Write Error";
constexpr const char* kCommitBeforeReset =
    "There are writes to the SD Card which have not\ryet been committed to disk. Should these "
    "be\rwritten before a reset is performed?\r(NOTE: If you select NO, uncommitted "
    "writes\rwill be discarded!!)";
constexpr const char* kCommitBeforeQuit =
    "There are writes to the SD Card which have not\ryet been committed to disk. Should these "
    "be\rwritten before quitting?\r(NOTE: If you select NO, uncommitted writes\rwill be "
    "discarded!!)";

// Longest key, hex number and path tokens (the rest of a longer token is not read as another).
constexpr size_t kMaxKey = 99;
constexpr size_t kMaxHex = 99;
constexpr size_t kMaxPath = 259;

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads the configuration text as whitespace-separated tokens, the way scanf's "%s" does.
class TTokenReader {
public:
    explicit TTokenReader(const std::string& text) : text(text) {}

    // The next token, or false at the end of the text. atEnd tells that the token ran into the
    // end of the text (no white space after it).
    bool Next(std::string& token, bool& atEnd) {
        while (pos < text.size() && IsSpace(text[pos]))
            ++pos;
        if (pos == text.size()) return false;
        size_t start = pos;
        while (pos < text.size() && !IsSpace(text[pos]))
            ++pos;
        token.assign(text, start, pos - start);
        atEnd = pos == text.size();
        return true;
    }
    // The next token, or "" when there is none; a token longer than limit reads as "" too.
    std::string Argument(size_t limit) {
        std::string token;
        bool atEnd;
        if (!Next(token, atEnd) || token.size() > limit) return "";
        return token;
    }

private:
    const std::string& text;
    size_t pos = 0;
};

// Reads a regular file whole, or its first maxBytes bytes. False when it is missing, not a
// regular file, or unreadable.
bool ReadWholeFile(const std::filesystem::path& path, std::string& text,
                   size_t maxBytes = std::string::npos) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    if (maxBytes == std::string::npos) {
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else {
        text.resize(maxBytes);
        in.read(text.data(), static_cast<std::streamsize>(maxBytes));
        text.resize(static_cast<size_t>(in.gcount()));
    }
    return !in.bad();
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The sound output the board plays into: everything goes on to the host's output, except what
// a replay plays; how much each stream still holds is asked through the time travel, which keeps
// the answers while recording and gives them back while replaying.
//
// It plays into one output at a time, the host's at first, and can be switched to another: the
// streams opened so far are opened there (or routed, where they are open already) on their
// sides, and each is given silence up to the level it held where it played before, so the
// sound unit sees its queues go on as they were.
class TBoardOutput final : public TAudioOutput {
public:
    TBoardOutput(TAudioOutput& output, const std::unique_ptr<TTimeTravel>& travel)
        : output(&output), hostOutput(output), travel(travel) {}
    bool Open() override { return output->Open(); }
    bool OpenStream(int stream, TSpeaker speaker) override {
        const bool opened = output->OpenStream(stream, speaker);
        if (opened && stream >= 0 && stream < kStreamCount) sides[stream] = speaker;
        return opened;
    }
    uint32_t QueuedBytes(int stream) override {
        return travel ? travel->SoundAnswer(*output, stream) : output->QueuedBytes(stream);
    }
    void Push(int stream, const int16_t* samples, size_t count) override {
        if (!travel || !travel->Replaying()) output->Push(stream, samples, count);
    }
    void Route(int stream, TSpeaker speaker) override {
        if (stream >= 0 && stream < kStreamCount && sides[stream]) sides[stream] = speaker;
        output->Route(stream, speaker);
    }
    // The host's output is closed also when another one plays.
    void Close() override {
        output->Close();
        if (output != &hostOutput) hostOutput.Close();
    }

    // open: the streams are opened in `next` (emptied); otherwise they are open there already.
    void SwitchTo(TAudioOutput& next, bool open) {
        if (&next == output) return;
        if (open) next.Open();
        std::vector<int16_t> silence;
        for (int s = 0; s < kStreamCount; ++s) {
            if (!sides[s]) continue;
            if (open)
                next.OpenStream(s, *sides[s]);
            else
                next.Route(s, *sides[s]);
            const uint32_t held = output->QueuedBytes(s);
            const uint32_t has = next.QueuedBytes(s);
            if (held <= has) continue;
            silence.assign((held - has) / 2, 0);
            next.Push(s, silence.data(), silence.size());
        }
        output = &next;
    }

private:
    TAudioOutput* output;
    TAudioOutput& hostOutput;
    const std::unique_ptr<TTimeTravel>& travel;
    std::array<std::optional<TSpeaker>, kStreamCount> sides{}; // of the opened streams
};

// The files the board reaches (SD commits, received transfers): a replay writes nothing.
class TBoardFiles final : public TFileAccess {
public:
    TBoardFiles(TFileAccess& files, const std::unique_ptr<TTimeTravel>& travel)
        : files(files), travel(travel) {}
    bool ReadFile(const std::filesystem::path& path, std::vector<uint8_t>& bytes,
                  std::string& reason) override {
        return files.ReadFile(path, bytes, reason);
    }
    bool ReplaceFile(const std::filesystem::path& path, const uint8_t* data, size_t size,
                     std::string& reason) override {
        return Replaying() || files.ReplaceFile(path, data, size, reason);
    }
    bool CreateFolder(const std::filesystem::path& path, std::string& reason) override {
        return Replaying() || files.CreateFolder(path, reason);
    }
    std::filesystem::path FollowLink(const std::filesystem::path& path) override {
        return files.FollowLink(path);
    }

private:
    bool Replaying() const { return travel && travel->Replaying(); }
    TFileAccess& files;
    const std::unique_ptr<TTimeTravel>& travel;
};

} // namespace

TEmulator::TEmulator(const TEmulatorHost& emulatorHost) : host(emulatorHost) {
    TBoardImages images;
    ReadConfiguration(images);
    TBoardServices services;
    if (host.audioOutput) {
        boardOutput = std::make_unique<TBoardOutput>(*host.audioOutput, travel);
        services.audioOutput = boardOutput.get();
    }
    services.pointerReader = [this](int32_t& x, int32_t& y) {
        auto hostPointer = [this](int32_t& px, int32_t& py) {
            if (host.mainWindow) host.mainWindow->GetPointerPosition(px, py);
        };
        if (travel)
            travel->PointerAnswer(hostPointer, x, y);
        else
            hostPointer(x, y);
    };
    // A replay shows no title.
    services.serialEvents = {[this](const std::string& name) {
                                 if (!travel->Replaying()) NotifyReceiving(name);
                             },
                             [this](bool success, bool receiving) {
                                 if (!travel->Replaying()) NotifyTransferEnded(success, receiving);
                             }};
    services.serialFolder = host.workDir;
    boardFiles = std::make_unique<TBoardFiles>(Files(), travel);
    services.files = boardFiles.get();
    services.seed = host.seed;
    board = std::make_unique<TVELKBoard>(std::move(images), services);
    travel = std::make_unique<TTimeTravel>(
        *board, [this](uint64_t size, uint64_t hash) { return SdBaseImage(size, hash); });
    if (host.mainWindow) host.mainWindow->RedrawStatusBar();
    if (host.synchronizer) {
        // Frames are presented only where there is a window to show them.
        if (host.mainWindow) {
            videoThread = std::make_unique<VideoThread>(*board->GetVideo(), *host.mainWindow,
                                                        *host.synchronizer, host.clock);
            if (host.presentationTimer)
                videoThread->StartOn(*host.presentationTimer);
            else
                videoThread->Start();
        }
        cpuThread = std::make_unique<Z80Thread>(*this, *host.synchronizer, host.clock);
        if (host.pacingTimer)
            cpuThread->StartOn(*host.pacingTimer);
        else
            cpuThread->Start();
    }
}

TEmulator::~TEmulator() {
    videoThread.reset();
    cpuThread.reset();
}

void TEmulator::StopPacing() {
    if (cpuThread) cpuThread->Terminate();
}

// ---- Steps -------------------------------------------------------------------------------------

void TEmulator::Step() {
    TVELKBoard& machine = *board;
    // A stop that the board has been asked for switches a debugger in its running mode to its
    // stopped appearance, as its own Run/Stop would.
    if (machine.RequestedState() != machine.CurrentState() &&
        machine.RequestedState() == RunStopped && host.debugger && host.debugger->IsRunningMode())
        host.debugger->PressRunStop();
    const uint64_t start = machine.CyclesRun();
    travel->BeginStep();
    machine.Step();
    travel->EndStep();
    // The unheard output plays what the step's emulated time took.
    if (fullSpeed && fullSpeedOutput && machine.CyclesRun() > start)
        fullSpeedOutput->AdvanceCycles(machine.CyclesRun() - start);
    // A step that ends asking for the breakpoint state has just reached the breakpoint.
    if (machine.RequestedState() == RunBreakpoint && host.mainWindow)
        host.mainWindow->RepaintScreen();
    UpdateStatusPanels();
    if (host.debugger && host.debugger->IsVisible()) host.debugger->RefreshView();
}

// The video chip's status texts that changed since the window last received them.
void TEmulator::UpdateStatusPanels() {
    if (!host.mainWindow) return;
    static constexpr TStatusPanel kPanels[kVideoStatusCount] = {PanelVideoOutput, PanelDisplayMode,
                                                                PanelLineCop};
    for (int i = 0; i < kVideoStatusCount; ++i) {
        const char* text = board->GetVideo()->StatusText(static_cast<TVideoStatus>(i));
        if (!text || text == shownStatus[i]) continue;
        shownStatus[i] = text;
        host.mainWindow->SetStatusPanel(kPanels[i], text);
    }
}

std::filesystem::path TEmulator::Resolve(const std::string& path) const {
    std::filesystem::path p(path);
    return p.is_absolute() ? p : host.workDir / p;
}

// Yes/No/Cancel about uncommitted SD writes: true to go on (after committing on Yes). A commit
// that fails is reported and stops the reset or quit, so the writes stay in memory; after a
// failed silent commit ("nowriteprompt") the question is asked, so that No can still go on.
bool TEmulator::AskToCommit(const char* text) {
    const TBoardImages& images = board->Images();
    if (!images.sdWriteEnable || !board->sdCard->HasUncommittedWrites()) return true;
    bool silent = images.sdNoWritePrompt;
    for (;;) {
        THostDialogs::Answer answer =
            silent ? THostDialogs::Answer::Yes : host.dialogs->AskYesNoCancel(kCommitTitle, text);
        if (answer == THostDialogs::Answer::Cancel) return false;
        if (answer == THostDialogs::Answer::No) return true;
        std::string reason;
        if (board->sdCard->CommitImage(Resolve(images.sdImagePath), &reason)) {
            travel->Record(TSdCommitInput{});
            return true;
        }
        host.dialogs->ShowError(
            kCommitFailedTitle,
            FormatText("The SD Card image \"%s\" could not be written:\r%s\rThe writes are "
                       "kept in memory and have not been committed.",
                       images.sdImagePath.c_str(), reason.c_str()));
        if (!silent) return false;
        silent = false;
    }
}

void TEmulator::SetFullSpeed(bool on) {
    if (on == fullSpeed) return;
    PauseThread();
    fullSpeed = on;
    if (cpuThread) cpuThread->SetUnthrottled(on);
    if (auto* output = static_cast<TBoardOutput*>(boardOutput.get())) {
        if (on) {
            if (!fullSpeedOutput)
                fullSpeedOutput = std::make_unique<TPacedAudioOutput>(
                    TVELKBoard::kSliceCycles,
                    TAudioOutput::kSampleRate * Z80Thread::kPeriodMs / 1000);
            output->SwitchTo(*fullSpeedOutput, true);
        } else {
            output->SwitchTo(*host.audioOutput, false);
        }
    }
    ResumeThread();
}

void TEmulator::PauseThread() {
    if (!cpuThread) return;
    cpuThread->Pause(true);
    while (!cpuThread->IsPaused()) {
        if (host.synchronizer) host.synchronizer->ServicePending();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void TEmulator::ResumeThread() {
    if (cpuThread) cpuThread->Pause(false);
}

void TEmulator::ColdReset() {
    PauseThread();
    if (!AskToCommit(kCommitBeforeReset)) {
        ResumeThread();
        return;
    }
    TBoardImages images;
    if (!ReadConfiguration(images)) {
        // The application ends: the pacing thread stays paused.
        board->ClearMemories();
        return;
    }
    auto kept = std::make_shared<const TBoardImages>(std::move(images));
    travel->Record(TColdResetInput{kept});
    board->ColdReset(*kept);
    if (host.mainWindow) host.mainWindow->RedrawStatusBar();
    ResumeThread();
}

// ---- Save states ------------------------------------------------------------------------------

std::filesystem::path TEmulator::QuickSlotPath(int slot) const {
    return StatesFolder() / ("quick" + std::to_string(slot) + ".vstate");
}

TPacedAudioOutput* TEmulator::PacedOutput() const {
    return dynamic_cast<TPacedAudioOutput*>(host.audioOutput);
}

bool TEmulator::SaveStateFile(const std::filesystem::path& path) {
    PauseThread();
    std::vector<uint8_t> payload;
    AppendBoardPayload(*board, PacedOutput(), payload);
    ResumeThread();
    const std::vector<uint8_t> bytes = PackSaveState(payload);
    std::string reason;
    if (!Files().ReplaceFile(path, bytes.data(), bytes.size(), reason)) {
        host.dialogs->ShowError(kSaveStateErrorTitle,
                                FormatText("The save state \"%s\" could not be written:\r%s",
                                           path.string().c_str(), reason.c_str()));
        return false;
    }
    return true;
}

bool TEmulator::LoadStateFile(const std::filesystem::path& path) {
    std::vector<uint8_t> bytes;
    std::string error;
    TSaveState saveState;
    if (!Files().ReadFile(path, bytes, error)) {
        error = FormatText("The save state \"%s\" could not be read:\r%s", path.string().c_str(),
                           error.c_str());
    } else if (DecodeSaveState(bytes, saveState, error)) {
        PauseThread();
        const TVELKSDCard::TState& card = saveState.machine.sdCard;
        const TVELKSDCard::TState& running = board->sdCard->State();
        std::shared_ptr<const std::vector<uint8_t>> base;
        // A state made over another image, or before a commit changed this one, is refused.
        if (card.hasImage && running.hasImage && card.baseSize == running.baseSize &&
            card.baseHash == running.baseHash)
            base = SdBaseImage(card.baseSize, card.baseHash);
        bool applied = ApplySaveState(*board, PacedOutput(), saveState, base.get(), error);
        // The history does not reach across the load.
        if (applied) travel->Restart();
        ResumeThread();
        if (applied) {
            ShowMachine();
            return true;
        }
    }
    host.dialogs->ShowError(kLoadStateErrorTitle, error);
    return false;
}

// ---- Inputs and going back --------------------------------------------------------------------

void TEmulator::KeyPress(uint16_t virtualKey, int32_t modifiers) {
    travel->Record(TKeyInput{virtualKey, modifiers, true});
    board->KeyPress(virtualKey, modifiers);
}

void TEmulator::KeyRelease(uint16_t virtualKey, int32_t modifiers) {
    travel->Record(TKeyInput{virtualKey, modifiers, false});
    board->KeyRelease(virtualKey, modifiers);
}

void TEmulator::MouseButtonDown(uint8_t button) {
    travel->Record(TMouseButtonInput{button, true});
    board->MouseButtonDown(button);
}

void TEmulator::MouseButtonUp(uint8_t button) {
    travel->Record(TMouseButtonInput{button, false});
    board->MouseButtonUp(button);
}

void TEmulator::MouseMove(int32_t x, int32_t y, int32_t wheel) {
    travel->Record(TMouseMoveInput{x, y, wheel});
    board->MouseMove(x, y, wheel);
}

void TEmulator::RequestNmi() {
    travel->Record(TNmiInput{});
    board->RequestNmi();
}

void TEmulator::WriteMemory(uint16_t address, uint8_t value) {
    WriteMemory(address, std::vector<uint8_t>{value});
}

void TEmulator::WriteMemory(uint16_t address, const std::vector<uint8_t>& bytes) {
    travel->Record(TMemoryWriteInput{address, bytes});
    WriteBytes(*board, address, bytes);
}

bool TEmulator::LoadProgram(const std::filesystem::path& path, uint16_t address,
                            std::string& error) {
    // The size is checked before the file is read too, so that a huge file is not read.
    auto fits = [&](uintmax_t size) {
        if (size <= 0x10000u - address) return true;
        error = FormatText("The program %s (%ju bytes) does not fit between $%04x and $ffff.",
                           path.string().c_str(), size, address);
        return false;
    };
    std::error_code code;
    const uintmax_t size = std::filesystem::file_size(path, code);
    if (!code && !fits(size)) return false;
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!Files().ReadFile(path, bytes, reason)) {
        error = "The program " + path.string() + " could not be read: " + reason;
        return false;
    }
    if (bytes.empty()) {
        error = "The program " + path.string() + " is empty.";
        return false;
    }
    if (!fits(bytes.size())) return false;
    WriteMemory(address, bytes);
    return true;
}

void TEmulator::SetRegisters(const z80regs& regs) {
    travel->Record(TRegistersInput{regs});
    board->Regs = regs;
}

void TEmulator::SetRewindRecording(bool on) {
    if (on == travel->Recording()) return;
    PauseThread();
    travel->SetRecording(on);
    ResumeThread();
}

bool TEmulator::GoBack(const std::function<bool(std::string&)>& travelWork) {
    PauseThread();
    std::string error;
    const bool done = travelWork(error);
    ResumeThread();
    if (!error.empty()) host.dialogs->ShowError(kRewindErrorTitle, error);
    if (done) ShowMachine();
    return done;
}

bool TEmulator::Rewind(double seconds) {
    return GoBack([&](std::string& error) {
        const uint64_t back = static_cast<uint64_t>(seconds * TSnapshotRing::kInterval);
        const uint64_t now = board->CyclesRun();
        return travel->TravelTo(now > back ? now - back : 0, error);
    });
}

bool TEmulator::StepBack() {
    return GoBack([&](std::string& error) { return travel->StepBack(error); });
}

bool TEmulator::RunBack() {
    return GoBack([&](std::string& error) { return travel->RunBack(BreakpointAddress, error); });
}

void TEmulator::ShowMachine() {
    if (host.mainWindow) {
        host.mainWindow->RepaintScreen();
        host.mainWindow->RedrawStatusBar();
    }
    if (host.debugger && host.debugger->IsVisible()) host.debugger->RefreshView();
}

std::shared_ptr<const std::vector<uint8_t>> TEmulator::SdBaseImage(uint64_t size, uint64_t hash) {
    auto matches = [&](const std::vector<uint8_t>& image) {
        return image.size() == size && TVELKSDCard::ImageHash(image) == hash;
    };
    const TBoardImages& images = board->Images();
    if (images.sdImage && matches(*images.sdImage)) return images.sdImage;
    // After a commit the file holds the image the card's writes apply to.
    auto file = std::make_shared<std::vector<uint8_t>>();
    std::string reason;
    if (!images.sdImagePath.empty() &&
        Files().ReadFile(Resolve(images.sdImagePath), *file, reason) && matches(*file))
        return file;
    return nullptr;
}

bool TEmulator::ReadConfiguration(TBoardImages& images) {
    std::string config;
    if (!ReadWholeFile(Resolve(kConfigFile), config)) {
        host.dialogs->ShowError("Fatal Configuration Error", "Configuration file not found");
        host.dialogs->RequestTerminate();
        return false;
    }
    return ParseConfiguration(config, images);
}

// Acts on each key in turn. False after a fatal error (the boot ROM is missing).
bool TEmulator::ParseConfiguration(const std::string& text, TBoardImages& images) {
    TTokenReader reader(text);
    std::string key;
    bool atEnd = false;
    while (reader.Next(key, atEnd)) {
        if (atEnd) break; // a key that ends the file without a line break is not acted on
        key = key.size() > kMaxKey ? "" : Lower(key);
        if (key == "bootrom") {
            if (!LoadBootRom(reader.Argument(kMaxPath), images)) return false;
        } else if (key == "eeprom") {
            std::string offset = reader.Argument(kMaxHex);
            LoadEepromImage(offset, reader.Argument(kMaxPath), images);
        } else if (key == "sdcard") {
            HexToInt(reader.Argument(kMaxHex)); // a card size that nothing uses
            LoadSdImage(reader.Argument(kMaxPath), images);
        } else if (key == "writeenable") {
            images.sdWriteEnable = true;
        } else if (key == "nowriteprompt") {
            images.sdNoWritePrompt = true;
        }
    }
    return true;
}

bool TEmulator::LoadBootRom(const std::string& path, TBoardImages& images) {
    std::error_code ec;
    std::ifstream in;
    if (!path.empty() && std::filesystem::is_regular_file(Resolve(path), ec))
        in.open(Resolve(path), std::ios::binary);
    if (!in.is_open() || !in) {
        host.dialogs->ShowError("Fatal File Load Error", "Boot ROM file not found");
        host.dialogs->RequestTerminate();
        return false;
    }
    images.bootRom.assign(TVELKBoard::kRomSize, 0);
    in.read(reinterpret_cast<char*>(images.bootRom.data()), TVELKBoard::kRomSize);
    images.bootRom.resize(static_cast<size_t>(in.gcount()));
    return true;
}

void TEmulator::LoadEepromImage(const std::string& offsetText, const std::string& path,
                                TBoardImages& images) {
    std::filesystem::path file = Resolve(path);
    std::error_code ec;
    std::string bytes;
    if (path.empty() || !ReadWholeFile(file, bytes, TVELKPIC::kEepromSize)) {
        host.dialogs->ShowWarning("File Load Error", "EEPROM file not found, skipping");
        return;
    }
    const uint64_t size = std::filesystem::file_size(file, ec);
    const int32_t offset = HexToInt(offsetText);
    // An offset outside the EEPROM writes nothing; the load still reports what it left out.
    images.eepromLoads.push_back({static_cast<uint32_t>(offset),
                                  std::vector<uint8_t>(bytes.begin(), bytes.end()), file.string(),
                                  ec ? 0 : size});
    if (offset < 0 || static_cast<uint32_t>(offset) >= TVELKPIC::kEepromSize) {
        host.dialogs->ShowWarning(
            "File Load Error",
            FormatText("EEPROM offset \"%s\" is not a hexadecimal address inside the "
                       "EEPROM (0 to 7FFFF), skipping %s",
                       offsetText.c_str(), path.c_str()));
        return;
    }
    if (!ec && size > TVELKPIC::kEepromSize - static_cast<uint32_t>(offset)) {
        host.dialogs->ShowWarning(
            "File Load Error",
            FormatText("EEPROM file %s does not fit at offset %X: only its first %u bytes "
                       "were loaded",
                       path.c_str(), static_cast<unsigned>(offset),
                       TVELKPIC::kEepromSize - static_cast<uint32_t>(offset)));
    }
}

// A missing or unreadable image is reported and leaves the card's image as it is.
void TEmulator::LoadSdImage(const std::string& path, TBoardImages& images) {
    images.sdImagePath = path;
    std::string bytes;
    if (path.empty() || !ReadWholeFile(Resolve(path), bytes)) {
        host.dialogs->ShowWarning("File Load Error", "SDCARD image not found, skipping");
        return;
    }
    images.sdImage = std::make_shared<const std::vector<uint8_t>>(bytes.begin(), bytes.end());
}

bool TEmulator::ConfirmQuit() {
    return AskToCommit(kCommitBeforeQuit);
}

bool TEmulator::WriteDump(const char* name, const uint8_t* data, size_t size) {
    std::filesystem::path path = host.workDir / name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    bool ok = file && std::fwrite(data, 1, size, file) == size;
    int savedErrno = errno;
    if (file && std::fclose(file) != 0) {
        ok = false;
        savedErrno = errno;
    }
    if (!ok) {
        host.dialogs->ShowError("File Write Error",
                                FormatText("Cannot write the memory dump \"%s\": %s",
                                           path.string().c_str(), std::strerror(savedErrno)));
    }
    return ok;
}

bool TEmulator::Shutdown() {
    if (videoThread) {
        videoThread->Terminate();
        videoThread.reset();
    }
    if (cpuThread) {
        cpuThread->Terminate();
        cpuThread.reset();
    }
    // Every dump is attempted, so one that fails does not lose the others.
    bool ok = WriteDump("main.ram", board->MainRam(), TVELKBoard::kRamSize);
    const TVideoState& chip = board->GetVideo()->State();
    ok &= WriteDump("video.ram", chip.videoRam.data(), chip.videoRam.size());
    ok &= WriteDump("sprite.ram", chip.spriteRam.data(), chip.spriteRam.size());
    ok &= WriteDump("palette.ram", chip.paletteRam.data(), chip.paletteRam.size());
    return ok;
}

// ---- Serial file transfer ------------------------------------------------------------------

bool TEmulator::SendSerialFile(const std::filesystem::path& path) {
    if (board->serial->IsTransferActive()) {
        host.dialogs->ShowWarning("Cannot transfer file",
                                  "Cannot begin file transfer whilst\nanother transfer is active.");
        return false;
    }
    std::string reason;
    if (!board->serial->SendFile(path, &reason)) {
        host.dialogs->ShowError("Cannot transfer file", "Cannot send the file: " + reason + ".");
        return false;
    }
    board->ScheduleDeviceCheck();
    if (travel->Recording()) {
        const TVELKSerial::TState& sent = board->serial->State();
        travel->Record(TSerialSendInput{std::make_shared<const std::vector<uint8_t>>(
                                            sent.fileData.value_or(std::vector<uint8_t>{})),
                                        sent.fileName});
    }
    if (host.mainWindow)
        host.mainWindow->SetTitle(std::string(kWindowTitle) + " - Sending RS232 File");
    return true;
}

void TEmulator::BindSerial(std::function<void(uint8_t)> sink) {
    travel->Record(TSerialBindInput{true});
    board->serial->BindHost([this, sink = std::move(sink)](uint8_t value) {
        if (!travel->Replaying()) sink(value);
    });
}

void TEmulator::UnbindSerial() {
    if (!board->serial->HostBound()) return;
    travel->Record(TSerialBindInput{false});
    board->serial->UnbindHost();
}

size_t TEmulator::SerialInput(const uint8_t* bytes, size_t count) {
    count = std::min(count, board->serial->HostReceiveRoom());
    if (count == 0) return 0;
    travel->Record(TSerialHostInput{std::vector<uint8_t>(bytes, bytes + count)});
    return board->serial->ReceiveFromHost(bytes, count);
}

void TEmulator::NotifyReceiving(const std::string& name) {
    if (host.mainWindow)
        host.mainWindow->SetTitle(std::string(kWindowTitle) + " - Receiving RS232 File: " + name);
}

void TEmulator::NotifyTransferEnded(bool success, bool receiving) {
    if (!host.mainWindow) return;
    if (success)
        host.mainWindow->SetTitle(kWindowTitle);
    else if (receiving)
        host.mainWindow->SetTitle(std::string(kWindowTitle) + " - RS232 Receive timed out");
    else
        host.mainWindow->SetTitle(std::string(kWindowTitle) + " - RS232 Send timed out");
}
