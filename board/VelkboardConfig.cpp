// The board's cold reset with the "config.txt" parser, the SD commit questions, and the orderly
// shutdown with its memory dumps.
#include "board/Cputhread.h"
#include "board/Diagnostics.h"
#include "board/Velkboard.h"
#include "video/Displaythread.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

constexpr const char* kConfigFile = "config.txt";
constexpr const char* kCommitTitle = "Unwritten SD Card Changes";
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

// Reads a regular file whole. False when it is missing, not a regular file, or unreadable.
bool ReadWholeFile(const std::filesystem::path& path, std::string& text) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

} // namespace

std::filesystem::path TVELKBoard::Resolve(const std::string& path) const {
    std::filesystem::path p(path);
    return p.is_absolute() ? p : host.workDir / p;
}

// Yes/No/Cancel about uncommitted SD writes: true to go on (after committing on Yes). A commit
// that fails is reported and stops the reset or quit, so the writes stay in memory; after a
// failed silent commit ("nowriteprompt") the question is asked, so that No can still go on.
bool TVELKBoard::AskToCommit(const char* text) {
    if (!sdWriteEnable || !sdCard->HasUncommittedWrites()) return true;
    bool silent = sdNoWritePrompt;
    for (;;) {
        THostDialogs::Answer answer =
            silent ? THostDialogs::Answer::Yes : host.dialogs->AskYesNoCancel(kCommitTitle, text);
        if (answer == THostDialogs::Answer::Cancel) return false;
        if (answer == THostDialogs::Answer::No) return true;
        std::string reason;
        if (sdCard->CommitImage(Resolve(sdImagePath), &reason)) return true;
        host.dialogs->ShowError(
            kCommitFailedTitle,
            FormatText("The SD Card image \"%s\" could not be written:\r%s\rThe writes are "
                       "kept in memory and have not been committed.",
                       sdImagePath.c_str(), reason.c_str()));
        if (!silent) return false;
        silent = false;
    }
}

void TVELKBoard::ColdReset() {
    if (cpuThread) {
        cpuThread->Pause(true);
        while (!cpuThread->IsPaused()) {
            if (host.synchronizer) host.synchronizer->ServicePending();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    if (!AskToCommit(kCommitBeforeReset)) {
        if (cpuThread) cpuThread->Pause(false);
        return;
    }
    std::memset(ram.get(), 0, kRamSize);
    rom.fill(0);

    std::string config;
    if (!ReadWholeFile(Resolve(kConfigFile), config)) {
        host.dialogs->ShowError("Fatal Configuration Error", "Configuration file not found");
        host.dialogs->RequestTerminate();
        return;
    }
    sdWriteEnable = false;
    sdNoWritePrompt = false;
    sdImagePath.clear();
    if (!ParseConfiguration(config)) return;

    pic->Reset();
    video->Reset();
    timer->Reset();
    keyboard->Reset();
    mouse->Reset();
    maths->Reset();
    sdCard->Reset();
    Reset();

    sys_mem_select = 0;
    sys_alt_write_page = 0;
    sys_low_page = 0;
    sys_irq_enable = 0;
    nmiPending = false;
    irqPending = false;
    sys_vram_location = 0x2000;
    audioCycleAcc = 0;
    pendingCycles = 0;
    ScheduleDeviceCheck();
    RemapPages();

    if (host.mainWindow) host.mainWindow->RedrawStatusBar();
    if (cpuThread) cpuThread->Pause(false);
}

// Acts on each key in turn. False after a fatal error (the boot ROM is missing).
bool TVELKBoard::ParseConfiguration(const std::string& text) {
    TTokenReader reader(text);
    std::string key;
    bool atEnd = false;
    while (reader.Next(key, atEnd)) {
        if (atEnd) break; // a key that ends the file without a line break is not acted on
        key = key.size() > kMaxKey ? "" : Lower(key);
        if (key == "bootrom") {
            if (!LoadBootRom(reader.Argument(kMaxPath))) return false;
        } else if (key == "eeprom") {
            std::string offset = reader.Argument(kMaxHex);
            LoadEepromImage(offset, reader.Argument(kMaxPath));
        } else if (key == "sdcard") {
            HexToInt(reader.Argument(kMaxHex)); // a card size that nothing uses
            LoadSdImage(reader.Argument(kMaxPath));
        } else if (key == "writeenable") {
            sdWriteEnable = true;
        } else if (key == "nowriteprompt") {
            sdNoWritePrompt = true;
        }
    }
    return true;
}

bool TVELKBoard::LoadBootRom(const std::string& path) {
    std::error_code ec;
    std::ifstream in;
    if (!path.empty() && std::filesystem::is_regular_file(Resolve(path), ec))
        in.open(Resolve(path), std::ios::binary);
    if (!in.is_open() || !in) {
        host.dialogs->ShowError("Fatal File Load Error", "Boot ROM file not found");
        host.dialogs->RequestTerminate();
        return false;
    }
    in.read(reinterpret_cast<char*>(rom.data()), kRomSize);
    return true;
}

void TVELKBoard::LoadEepromImage(const std::string& offsetText, const std::string& path) {
    std::filesystem::path file = Resolve(path);
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(file, ec)) {
        host.dialogs->ShowWarning("File Load Error", "EEPROM file not found, skipping");
        return;
    }
    int32_t offset = HexToInt(offsetText);
    std::string error;
    if (offset < 0 || static_cast<uint32_t>(offset) >= TVELKPIC::kEepromSize) {
        host.dialogs->ShowWarning(
            "File Load Error",
            FormatText("EEPROM offset \"%s\" is not a hexadecimal address inside the "
                       "EEPROM (0 to 7FFFF), skipping %s",
                       offsetText.c_str(), path.c_str()));
        pic->LoadEEPROM(file, static_cast<uint32_t>(offset), error); // logs what it left out
        return;
    }
    if (!pic->LoadEEPROM(file, static_cast<uint32_t>(offset), error)) {
        host.dialogs->ShowWarning("File Load Error", "EEPROM file not found, skipping");
        return;
    }
    auto size = std::filesystem::file_size(file, ec);
    if (!ec && size > TVELKPIC::kEepromSize - static_cast<uint32_t>(offset)) {
        host.dialogs->ShowWarning(
            "File Load Error",
            FormatText("EEPROM file %s does not fit at offset %X: only its first %u bytes "
                       "were loaded",
                       path.c_str(), static_cast<unsigned>(offset),
                       TVELKPIC::kEepromSize - static_cast<uint32_t>(offset)));
    }
}

void TVELKBoard::LoadSdImage(const std::string& path) {
    sdImagePath = path;
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(Resolve(path), ec)) {
        host.dialogs->ShowWarning("File Load Error", "SDCARD image not found, skipping");
        return;
    }
    sdCard->LoadImage(Resolve(path));
}

bool TVELKBoard::ConfirmQuit() {
    return AskToCommit(kCommitBeforeQuit);
}

bool TVELKBoard::WriteDump(const char* name, const uint8_t* data, size_t size) {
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

bool TVELKBoard::Shutdown() {
    if (videoThread) {
        videoThread->Terminate();
        videoThread.reset();
    }
    if (cpuThread) {
        cpuThread->Terminate();
        cpuThread.reset();
    }
    // Every dump is attempted, so one that fails does not lose the others.
    bool ok = WriteDump("main.ram", ram.get(), kRamSize);
    const TVideoState& chip = video->State();
    ok &= WriteDump("video.ram", chip.videoRam.data(), chip.videoRam.size());
    ok &= WriteDump("sprite.ram", chip.spriteRam.data(), chip.spriteRam.size());
    ok &= WriteDump("palette.ram", chip.paletteRam.data(), chip.paletteRam.size());
    return ok;
}
