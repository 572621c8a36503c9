// Tests of the Z80 disassembler: exact texts of chosen instructions, a reassembly of every
// defined instruction of every opcode page with the z80asm assembler, and a check that no
// instruction reads beyond its four bytes.
#include "cpu/Z80.h"
#include "tests/base/RunProgram.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string HexBytes(const uint8_t* bytes, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%s%02X", i ? " " : "", bytes[i]);
        out += hex;
    }
    return out;
}

// ---- Exact texts -------------------------------------------------------------------------------

struct TextCase {
    uint8_t bytes[4];
    int address;
    const char* text;
    int length;
};

const TextCase kTextCases[] = {
    // Operands, padding after short and long mnemonics.
    {{0x3E, 0x05, 0, 0}, 0, "ld     a,$05", 2},
    {{0xC3, 0x00, 0x80, 0}, 0, "jp     $8000", 3},
    {{0x00, 0, 0, 0}, 0, "nop", 1},
    {{0x08, 0, 0, 0}, 0, "ex     af,af'", 1},
    {{0xCD, 0xCD, 0xAB, 0}, 0, "call   $abcd", 3},
    {{0xFF, 0, 0, 0}, 0, "rst    38h", 1},
    {{0xDB, 0xFE, 0, 0}, 0, "in     a,($fe)", 2},
    {{0x76, 0, 0, 0}, 0, "halt", 1},
    {{0x9E, 0, 0, 0}, 0, "sbc    a,(hl)", 1},
    // Relative jumps: target = address + 2 + offset, wrapping at 16 bits.
    {{0x18, 0xFE, 0, 0}, 0x1234, "jr     $1234", 2},
    {{0x10, 0x00, 0, 0}, 0x0100, "djnz   $0102", 2},
    {{0x38, 0x7F, 0, 0}, 0xFFFF, "jr     c,$0080", 2},
    {{0x20, 0x80, 0, 0}, 0x0000, "jr     nz,$ff82", 2},
    // CB page.
    {{0xCB, 0x7E, 0, 0}, 0, "bit    7,(hl)", 2},
    {{0xCB, 0x37, 0, 0}, 0, "sll    a", 2},
    {{0xCB, 0x80, 0, 0}, 0, "res    0,b", 2},
    // ED page, including undefined entries, the executable duplicates and the trap.
    {{0xED, 0x70, 0, 0}, 0, "in     0,(c)", 2},
    {{0xED, 0x71, 0, 0}, 0, "out    (c),0", 2},
    {{0xED, 0x43, 0x34, 0x12}, 0, "ld     ($1234),bc", 4},
    {{0xED, 0xB0, 0, 0}, 0, "ldir", 2},
    {{0xED, 0x4C, 0, 0}, 0, "db     $ed,$4c", 2},
    {{0xED, 0x7D, 0, 0}, 0, "db     $ed,$7d", 2},
    {{0xED, 0xFE, 0, 0}, 0, "db     $ed,$fe", 2},
    {{0xED, 0x00, 0, 0}, 0, "db     $ed,$00", 2},
    // Index pages and displacements.
    {{0xDD, 0x7E, 0xF6, 0}, 0, "ld     a,(ix-$0a)", 3},
    {{0xDD, 0x7E, 0x00, 0}, 0, "ld     a,(ix+$00)", 3},
    {{0xDD, 0x7E, 0x7F, 0}, 0, "ld     a,(ix+$7f)", 3},
    {{0xDD, 0x7E, 0x80, 0}, 0, "ld     a,(ix-$80)", 3},
    {{0xFD, 0x7E, 0xFF, 0}, 0, "ld     a,(iy-$01)", 3},
    {{0xFD, 0x21, 0x34, 0x12}, 0, "ld     iy,$1234", 4},
    {{0xDD, 0x36, 0x80, 0x7F}, 0, "ld     (ix-$80),$7f", 4},
    {{0xFD, 0x29, 0, 0}, 0, "add    iy,iy", 2},
    {{0xFD, 0xE3, 0, 0}, 0, "ex     (sp),iy", 2},
    {{0xDD, 0xE9, 0, 0}, 0, "jp     (ix)", 2},
    {{0xDD, 0x64, 0, 0}, 0, "ld     ixh,h", 2},
    {{0xDD, 0x65, 0, 0}, 0, "ld     ixh,l", 2},
    {{0xDD, 0x6C, 0, 0}, 0, "ld     ixl,h", 2},
    {{0xDD, 0x6D, 0, 0}, 0, "ld     ixl,l", 2},
    {{0xFD, 0x66, 0x01, 0}, 0, "ld     h,(iy+$01)", 3},
    {{0xFD, 0xBD, 0, 0}, 0, "cp     iyl", 2},
    {{0xDD, 0x00, 0, 0}, 0, "db     $dd", 1},
    {{0xFD, 0xDD, 0, 0}, 0, "db     $fd", 1},
    {{0xDD, 0x76, 0, 0}, 0, "db     $dd", 1},
    // Index-bit pages; an undefined form spans four bytes.
    {{0xFD, 0xCB, 0x02, 0xC6}, 0, "set    0,(iy+$02)", 4},
    {{0xDD, 0xCB, 0xFF, 0x7E}, 0, "bit    7,(ix-$01)", 4},
    {{0xDD, 0xCB, 0x80, 0x36}, 0, "sll    (ix-$80)", 4},
    {{0xDD, 0xCB, 0x05, 0x00}, 0, "db     $dd,$cb,$05", 4},
    {{0xFD, 0xCB, 0x05, 0x41}, 0, "db     $fd,$cb,$05", 4},
};

TEST(Disasm, ExactTexts) {
    for (const TextCase& c : kTextCases) {
        char text[32];
        const int length = Disassemble(c.bytes, text, c.address);
        EXPECT_STREQ(text, c.text) << "bytes " << HexBytes(c.bytes, 4);
        EXPECT_EQ(length, c.length) << "bytes " << HexBytes(c.bytes, 4) << " (" << c.text << ")";
    }
}

// ---- Reads at most four bytes ----------------------------------------------------------------

// A buffer that ends right before an inaccessible page, so any access past its end faults.
class GuardedBuffer {
public:
    explicit GuardedBuffer(size_t size) : page_(static_cast<size_t>(sysconf(_SC_PAGESIZE))) {
        void* base =
            mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED) return;
        base_ = static_cast<uint8_t*>(base);
        if (mprotect(base_ + page_, page_, PROT_NONE) != 0)
            data_ = nullptr;
        else
            data_ = base_ + page_ - size;
    }
    ~GuardedBuffer() {
        if (base_) munmap(base_, 2 * page_);
    }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    uint8_t* data() const { return data_; }

private:
    size_t page_;
    uint8_t* base_ = nullptr;
    uint8_t* data_ = nullptr;
};

TEST(Disasm, StaysWithinFourBytesAndShortText) {
    GuardedBuffer bytes(4);
    GuardedBuffer text(32);
    ASSERT_NE(bytes.data(), nullptr);
    ASSERT_NE(text.data(), nullptr);
    char* line = reinterpret_cast<char*>(text.data());

    // Every first and second byte; for DD CB and FD CB every displacement and fourth byte.
    auto check = [&](uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
        const uint8_t in[4] = {b0, b1, b2, b3};
        std::memcpy(bytes.data(), in, 4);
        const int length = Disassemble(bytes.data(), line, 0x8000);
        const bool ok = length >= 1 && length <= 4 && strnlen(line, 32) < 32 && line[0] != '\0';
        EXPECT_TRUE(ok) << "bytes " << HexBytes(in, 4) << " length " << length;
        return ok;
    };
    for (int b0 = 0; b0 < 256; ++b0) {
        for (int b1 = 0; b1 < 256; ++b1) {
            for (uint8_t fill : {0x00, 0x80, 0xFF}) {
                if (!check(b0, b1, fill, fill)) return;
            }
        }
    }
    for (uint8_t prefix : {0xDD, 0xFD}) {
        for (int d = 0; d < 256; ++d) {
            for (int op = 0; op < 256; ++op) {
                if (!check(prefix, 0xCB, d, op)) return;
            }
        }
    }
}

// ---- Reassembly with z80asm ------------------------------------------------------------------

enum PageId { kMain, kCb, kEd, kDd, kFd, kDdCb, kFdCb, kPageCount };
const char* const kPageNames[kPageCount] = {"main", "CB", "ED", "DD", "FD", "DD CB", "FD CB"};

// Defined instructions per page: the main page less the four prefix bytes; all of CB; ED
// 40-7F less its 20 undefined entries, plus 16 block instructions; the 85 IX/IY forms
// (without the CB entry, which leads to the index-bit page); 8 rotates and shifts and 3 x 8
// BIT/RES/SET on (IX+d)/(IY+d).
const int kExpectedDefined[kPageCount] = {252, 256, 64 - 20 + 16, 85, 85, 32, 32};

// Operand bytes tried with every opcode: both ends of each sign, and a mixed word.
const uint8_t kOperands[][2] = {
    {0x00, 0x00}, {0x7F, 0x7F}, {0x80, 0x80}, {0xFF, 0xFF}, {0x34, 0x12}};

struct Instruction {
    PageId page;
    int op;
    std::array<uint8_t, 4> bytes;
};

std::vector<Instruction> AllInstructions() {
    const uint8_t prefix[kPageCount] = {0, 0xCB, 0xED, 0xDD, 0xFD, 0xDD, 0xFD};
    std::vector<Instruction> all;
    for (int page = 0; page < kPageCount; ++page) {
        for (int op = 0; op < 256; ++op) {
            const bool prefixByte = op == 0xCB || op == 0xDD || op == 0xED || op == 0xFD;
            if ((page == kMain && prefixByte) || ((page == kDd || page == kFd) && op == 0xCB)) {
                continue; // those bytes lead to another page
            }
            const uint8_t p = prefix[page], o = static_cast<uint8_t>(op);
            for (const uint8_t* v : kOperands) {
                std::array<uint8_t, 4> bytes = {p, o, v[0], v[1]};
                if (page == kMain) bytes = {o, v[0], v[1], 0x56};
                if (page == kDdCb || page == kFdCb) bytes = {p, 0xCB, v[0], o};
                all.push_back({static_cast<PageId>(page), op, bytes});
            }
        }
    }
    return all;
}

// The text shown for an undefined instruction, and its length.
std::pair<std::string, int> DataLine(const Instruction& in) {
    char text[32];
    switch (in.page) {
    case kEd: std::snprintf(text, sizeof text, "db     $ed,$%02x", in.op); return {text, 2};
    case kDd:
    case kFd: std::snprintf(text, sizeof text, "db     $%02x", in.bytes[0]); return {text, 1};
    case kDdCb:
    case kFdCb:
        std::snprintf(text, sizeof text, "db     $%02x,$cb,$%02x", in.bytes[0], in.bytes[2]);
        return {text, 4};
    default: return {"(no db line on this page)", 0};
    }
}

// Rewrites a line into source lines that z80asm 1.8 assembles to the same bytes.
// It spells SLL as "sli" and IN (C) as "in f,(c)". It rejects INC, DEC and LD A,... on IXh,
// IXl, IYh and IYl, and swaps the two halves in the ALU forms (it makes ADD A,IXh DD 85). Those
// lines are given to it as the prefix byte followed by the same instruction on H or L, which is
// what the prefix stands for.
std::vector<std::string> ForZ80asm(std::string text) {
    if (text.rfind("sll ", 0) == 0) text.replace(0, 3, "sli");
    if (text == "in     0,(c)") text = "in     f,(c)";
    // It does get the other loads to and from the halves right.
    if (text.rfind("ld ", 0) == 0 && text.rfind("ld     a,", 0) != 0) return {text};
    for (const char* half : {"ixh", "ixl", "iyh", "iyl"}) {
        const size_t at = text.find(half);
        if (at == std::string::npos) continue;
        text.erase(at, 2); // "ixh" becomes "h"
        return {half[1] == 'x' ? "db $dd" : "db $fd", text};
    }
    return {text};
}

// The bytes z80asm should make of a listed instruction. ED 63 and ED 6B are four-byte forms of
// LD (nn),HL and LD HL,(nn); an assembler picks the three-byte forms 22 and 2A for that text.
std::vector<uint8_t> Reassembled(const Instruction& in, int length) {
    if (in.page == kEd && (in.op == 0x63 || in.op == 0x6B)) {
        return {uint8_t(in.op == 0x63 ? 0x22 : 0x2A), in.bytes[2], in.bytes[3]};
    }
    return {in.bytes.begin(), in.bytes.begin() + length};
}

struct Listed {
    Instruction in;
    int length;
    std::string text;
    int address;                 // where z80asm places it
    std::vector<uint8_t> expect; // what z80asm should make of it
};

// Every defined instruction disassembled at the address it gets in the z80asm source built
// alongside, laid out one after another from kOrigin.
struct Listing {
    static constexpr int kOrigin = 0x0100;
    std::vector<Listed> entries;
    std::string source;
    std::vector<size_t> lineOwner; // source line N belongs to entries[lineOwner[N - 1]]
    int end = kOrigin;
    std::set<int> defined[kPageCount];
};

// Adds the instruction to the listing; undefined ones must show as their "db" line instead.
void List(Listing& listing, const Instruction& in) {
    char text[32];
    const int length = Disassemble(in.bytes.data(), text, listing.end);
    if (std::strncmp(text, "db ", 3) == 0) {
        ASSERT_EQ(std::make_pair(std::string(text), length), DataLine(in))
            << kPageNames[in.page] << " bytes " << HexBytes(in.bytes.data(), 4);
        return;
    }
    listing.entries.push_back({in, length, text, listing.end, Reassembled(in, length)});
    listing.defined[in.page].insert(in.op);
    for (const std::string& line : ForZ80asm(text)) {
        listing.source += " " + line + "\n";
        listing.lineOwner.push_back(listing.entries.size() - 1);
    }
    listing.end += static_cast<int>(listing.entries.back().expect.size());
}

class TempDir {
public:
    TempDir() {
        std::string name = (fs::temp_directory_path() / "velk-disasm-XXXXXX").string();
        if (mkdtemp(name.data())) path_ = name;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Runs the assembler without a shell; its messages go to log. Returns the exit status.
int RunZ80asm(const fs::path& source, const fs::path& binary, const fs::path& log) {
    return RunProgram({VELK_Z80ASM, "-o", binary.string(), source.string()}, log.string());
}

std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Names the instruction of the first "all.asm:N: error" message.
std::string FirstRejected(const std::string& log, const Listing& listing) {
    const size_t at = log.find("all.asm:");
    if (at == std::string::npos) return {};
    const size_t line = std::strtoul(log.c_str() + at + 8, nullptr, 10);
    if (line == 0 || line > listing.lineOwner.size()) return {};
    const size_t owner = listing.lineOwner[line - 1];
    if (owner >= listing.entries.size()) return {};
    const Listed& l = listing.entries[owner];
    return "first rejected: \"" + l.text + "\" from bytes " + HexBytes(l.in.bytes.data(), l.length);
}

TEST(Disasm, EveryDefinedInstructionReassemblesToItsBytes) {
    ASSERT_TRUE(fs::exists(VELK_Z80ASM))
        << "the z80asm assembler (" << VELK_Z80ASM
        << ") is needed to check the disassembler; install the Debian package z80asm";

    Listing listing;
    listing.source = " org " + std::to_string(Listing::kOrigin) + "\n";
    listing.lineOwner.push_back(SIZE_MAX);
    for (const Instruction& in : AllInstructions()) {
        ASSERT_NO_FATAL_FAILURE(List(listing, in));
    }
    for (int page = 0; page < kPageCount; ++page) {
        EXPECT_EQ(listing.defined[page].size(), size_t(kExpectedDefined[page]))
            << "defined instructions on the " << kPageNames[page] << " page";
    }

    TempDir dir;
    ASSERT_FALSE(dir.path().empty()) << "cannot create a temporary directory";
    const fs::path asmFile = dir.path() / "all.asm", binFile = dir.path() / "all.bin";
    const fs::path logFile = dir.path() / "z80asm.log";
    std::ofstream(asmFile) << listing.source;
    const int status = RunZ80asm(asmFile, binFile, logFile);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "z80asm rejected the listing:\n"
        << ReadFile(logFile).substr(0, 2000) << FirstRejected(ReadFile(logFile), listing);

    const std::string binary = ReadFile(binFile);
    const auto* assembled = reinterpret_cast<const uint8_t*>(binary.data());
    for (const Listed& l : listing.entries) {
        const size_t offset = l.address - Listing::kOrigin;
        const size_t got =
            offset < binary.size() ? std::min(l.expect.size(), binary.size() - offset) : 0;
        ASSERT_EQ(HexBytes(assembled + offset, got), HexBytes(l.expect.data(), l.expect.size()))
            << kPageNames[l.in.page] << " page, \"" << l.text << "\" from bytes "
            << HexBytes(l.in.bytes.data(), l.length);
    }
    EXPECT_EQ(binary.size(), size_t(listing.end - Listing::kOrigin));
}

} // namespace
