// libFuzzer target for "config.txt": the input is the whole file, read by the board's cold
// reset in a folder that holds a set of images (boot ROMs short, exact and long, EEPROM images
// that fit and that overrun the EEPROM, an SD image, an empty file, a folder and a subfolder);
// names that the configuration makes up are simply missing.
//
// The board is renewed (the first cold reset), its SD card is marked as written, and it is reset
// again, which asks the commit question with "writeenable" and commits silently with
// "nowriteprompt". The answer comes from the input's length. A commit may replace or create a
// file in the folder, so after one that file is put back or removed. Paths that leave the folder
// (absolute paths, "..") are not tried: the input is refused.
#include "fuzz/FuzzCommon.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fuzz::Check;

// The images every input finds, by name.
const std::vector<std::pair<std::string, std::string>>& Images() {
    static const std::vector<std::pair<std::string, std::string>> images = {
        {"rom.bin", fuzz::Pattern(TVELKBoard::kRomSize, 1)},
        {"short.rom", fuzz::Pattern(100, 2)},
        {"long.rom", fuzz::Pattern(3000, 3)},
        {"empty", ""},
        {"ee.bin", fuzz::Pattern(64, 4)},
        {"ee_full.bin", fuzz::Pattern(TVELKPIC::kEepromSize, 5)},
        {"ee_over.bin", fuzz::Pattern(TVELKPIC::kEepromSize + 700, 6)},
        {"card.img", fuzz::Pattern(4096, 7)},
        {"sub/rom.bin", fuzz::Pattern(TVELKBoard::kRomSize, 8)},
    };
    return images;
}

const fs::path& Folder() {
    static const fs::path folder = fuzz::WorkDir() / "config";
    return folder;
}

void LayOutFolder() {
    std::error_code ec;
    fs::remove_all(Folder(), ec);
    fs::create_directories(Folder() / "sub");
    fs::create_directories(Folder() / "adir");
    for (const auto& [name, bytes] : Images())
        fuzz::WriteFile(Folder() / name, bytes);
}

// After a commit: the committed file gets its image back, files the commit created go.
void RestoreFolder(const std::string& committed) {
    std::error_code ec;
    for (const std::string& sub : {std::string(), std::string("sub"), std::string("adir")}) {
        for (const auto& entry : fs::directory_iterator(Folder() / sub, ec)) {
            const std::string name =
                (sub.empty() ? fs::path() : fs::path(sub)) / entry.path().filename();
            bool known = name == "config.txt" || name == "sub" || name == "adir";
            for (const auto& image : Images())
                known |= image.first == name;
            if (!known) fs::remove_all(entry.path(), ec);
        }
    }
    for (const auto& [name, bytes] : Images())
        if (fs::path(name).lexically_normal() == fs::path(committed).lexically_normal())
            fuzz::WriteFile(Folder() / name, bytes);
}

bool IsSpace(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Tokens that start with '/' and any ".." could name files outside the folder.
bool StaysInFolder(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '/' && (i == 0 || IsSpace(data[i - 1]))) return false;
        if (data[i] == '.' && i + 1 < size && data[i + 1] == '.') return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!StaysInFolder(data, size)) return -1;
    static bool laidOut = false;
    if (!laidOut) {
        LayOutFolder();
        laidOut = true;
    }
    fuzz::WriteFile(Folder() / "config.txt",
                    std::string(reinterpret_cast<const char*>(data), size));

    static fuzz::TFuzzBoard rig(Folder());
    rig.Renew();
    TVELKBoard& board = *rig.board;
    rig.dialogs.answer = size % 3 == 0   ? THostDialogs::Answer::Yes
                         : size % 3 == 1 ? THostDialogs::Answer::No
                                         : THostDialogs::Answer::Cancel;
    Check(board.Images().sdImagePath.size() <= 259,
          "an SD image path holds at most 259 characters");
    Check(board.pic->State().eeprom.size() == TVELKPIC::kEepromSize, "the EEPROM keeps its size");
    // A second cold reset after SD writes: the commit question, or the silent commit.
    TVELKSDCard::TState card = board.sdCard->State();
    card.dirty = card.hasImage;
    board.sdCard->RestoreState(card);
    const bool mayHaveWritten = board.Images().sdWriteEnable && card.hasImage;
    rig.emulator->ColdReset();
    Check(board.pic->State().eeprom.size() == TVELKPIC::kEepromSize, "the EEPROM keeps its size");
    if (mayHaveWritten) RestoreFolder(board.Images().sdImagePath);
    return 0;
}
