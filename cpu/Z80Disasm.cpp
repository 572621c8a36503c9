// Z80 disassembler: turns the bytes of one instruction into one line of assembler text.
//
// Every opcode page has a table of 256 templates written in lower-case Zilog mnemonics. In a
// template these characters stand for something else:
//   ' '  pads the mnemonic to seven columns       B  the next byte, "$nn"
//   W    the next two bytes, low first, "$nnnn"   R  the next byte as a jump offset, "$nnnn"
//   X    the next byte as a displacement, "(ix+$nn)"
//   Y    the displacement already read from a DD CB / FD CB instruction
//   I    "ix" after DD, "iy" after FD
//   !    undefined ED opcode                      @  DD/FD prefix with no indexed form
//   #    undefined DD CB / FD CB form
// The last three replace the whole line by a "db" line listing the bytes. The tables are built
// at compile time from the register and operation names.
#include "cpu/Z80.h"

#include <cstdint>
#include <initializer_list>

namespace {

// ---- Template tables --------------------------------------------------------------------------

constexpr int kTemplateSize = 16;

struct Template {
    char text[kTemplateSize] = {};
    int length = 0;
};

struct Page {
    Template entry[256];
};

constexpr void Append(Template& t, const char* s) {
    while (*s)
        t.text[t.length++] = *s++;
}
constexpr void Append(Template& t, char c) {
    t.text[t.length++] = c;
}

template <class... Parts> constexpr void Set(Page& page, int op, Parts... parts) {
    page.entry[op] = Template{};
    (Append(page.entry[op], parts), ...);
}

constexpr Page Filled(const char* text) {
    Page page;
    for (int op = 0; op < 256; ++op)
        Set(page, op, text);
    return page;
}

constexpr const char* kReg[8] = {"b", "c", "d", "e", "h", "l", "(hl)", "a"};
constexpr const char* kAlu[8] = {"add a,", "adc a,", "sub ", "sbc a,",
                                 "and ",   "xor ",   "or ",  "cp "};
constexpr const char* kShift[8] = {"rlc ", "rrc ", "rl ", "rr ", "sla ", "sra ", "sll ", "srl "};
constexpr const char* kBitOp[3] = {"bit ", "res ", "set "}; // opcode bits 6-7 = 1, 2, 3

constexpr const char* kMainLow[64] = {
    "nop",       "ld bc,W",   "ld (bc),a", "inc bc", "inc b",    "dec b",    "ld b,B",    "rlca",
    "ex af,af'", "add hl,bc", "ld a,(bc)", "dec bc", "inc c",    "dec c",    "ld c,B",    "rrca",
    "djnz R",    "ld de,W",   "ld (de),a", "inc de", "inc d",    "dec d",    "ld d,B",    "rla",
    "jr R",      "add hl,de", "ld a,(de)", "dec de", "inc e",    "dec e",    "ld e,B",    "rra",
    "jr nz,R",   "ld hl,W",   "ld (W),hl", "inc hl", "inc h",    "dec h",    "ld h,B",    "daa",
    "jr z,R",    "add hl,hl", "ld hl,(W)", "dec hl", "inc l",    "dec l",    "ld l,B",    "cpl",
    "jr nc,R",   "ld sp,W",   "ld (W),a",  "inc sp", "inc (hl)", "dec (hl)", "ld (hl),B", "scf",
    "jr c,R",    "add hl,sp", "ld a,(W)",  "dec sp", "inc a",    "dec a",    "ld a,B",    "ccf",
};

// "cb", "dd", "ed" and "fd" are never shown: those bytes select another page.
constexpr const char* kMainHigh[64] = {
    "ret nz", "pop bc",   "jp nz,W", "jp W",       "call nz,W", "push bc", "add a,B", "rst 00h",
    "ret z",  "ret",      "jp z,W",  "cb",         "call z,W",  "call W",  "adc a,B", "rst 08h",
    "ret nc", "pop de",   "jp nc,W", "out (B),a",  "call nc,W", "push de", "sub B",   "rst 10h",
    "ret c",  "exx",      "jp c,W",  "in a,(B)",   "call c,W",  "dd",      "sbc a,B", "rst 18h",
    "ret po", "pop hl",   "jp po,W", "ex (sp),hl", "call po,W", "push hl", "and B",   "rst 20h",
    "ret pe", "jp (hl)",  "jp pe,W", "ex de,hl",   "call pe,W", "ed",      "xor B",   "rst 28h",
    "ret p",  "pop af",   "jp p,W",  "di",         "call p,W",  "push af", "or B",    "rst 30h",
    "ret m",  "ld sp,hl", "jp m,W",  "ei",         "call m,W",  "fd",      "cp B",    "rst 38h",
};

// ED 40-7F. The duplicates of NEG, RETN, RETI and IM are listed as undefined.
constexpr const char* kEdLow[64] = {
    "in b,(c)", "out (c),b", "sbc hl,bc", "ld (W),bc", "neg", "retn", "im 0", "ld i,a",
    "in c,(c)", "out (c),c", "adc hl,bc", "ld bc,(W)", "!",   "reti", "!",    "ld r,a",
    "in d,(c)", "out (c),d", "sbc hl,de", "ld (W),de", "!",   "!",    "im 1", "ld a,i",
    "in e,(c)", "out (c),e", "adc hl,de", "ld de,(W)", "!",   "!",    "im 2", "ld a,r",
    "in h,(c)", "out (c),h", "sbc hl,hl", "ld (W),hl", "!",   "!",    "!",    "rrd",
    "in l,(c)", "out (c),l", "adc hl,hl", "ld hl,(W)", "!",   "!",    "!",    "rld",
    "in 0,(c)", "out (c),0", "sbc hl,sp", "ld (W),sp", "!",   "!",    "!",    "!",
    "in a,(c)", "out (c),a", "adc hl,sp", "ld sp,(W)", "!",   "!",    "!",    "!",
};

// ED A0-A3, A8-AB, B0-B3, B8-BB.
constexpr const char* kEdBlock[4][4] = {
    {"ldi", "cpi", "ini", "outi"},
    {"ldd", "cpd", "ind", "outd"},
    {"ldir", "cpir", "inir", "otir"},
    {"lddr", "cpdr", "indr", "otdr"},
};

struct IndexEntry {
    int op;
    const char* text;
};

// The DD/FD entries other than the ALU forms. DD 64, 65, 6C and 6D execute as LD IXh,IXh,
// LD IXh,IXl, LD IXl,IXh and LD IXl,IXl but are shown with h and l as the source.
constexpr IndexEntry kIndexEntries[] = {
    {0x09, "add I,bc"}, {0x19, "add I,de"},  {0x21, "ld I,W"},  {0x22, "ld (W),I"},
    {0x23, "inc I"},    {0x24, "inc Ih"},    {0x25, "dec Ih"},  {0x26, "ld Ih,B"},
    {0x29, "add I,I"},  {0x2A, "ld I,(W)"},  {0x2B, "dec I"},   {0x2C, "inc Il"},
    {0x2D, "dec Il"},   {0x2E, "ld Il,B"},   {0x34, "inc X"},   {0x35, "dec X"},
    {0x36, "ld X,B"},   {0x39, "add I,sp"},  {0x44, "ld b,Ih"}, {0x45, "ld b,Il"},
    {0x46, "ld b,X"},   {0x4C, "ld c,Ih"},   {0x4D, "ld c,Il"}, {0x4E, "ld c,X"},
    {0x54, "ld d,Ih"},  {0x55, "ld d,Il"},   {0x56, "ld d,X"},  {0x5C, "ld e,Ih"},
    {0x5D, "ld e,Il"},  {0x5E, "ld e,X"},    {0x60, "ld Ih,b"}, {0x61, "ld Ih,c"},
    {0x62, "ld Ih,d"},  {0x63, "ld Ih,e"},   {0x64, "ld Ih,h"}, {0x65, "ld Ih,l"},
    {0x66, "ld h,X"},   {0x67, "ld Ih,a"},   {0x68, "ld Il,b"}, {0x69, "ld Il,c"},
    {0x6A, "ld Il,d"},  {0x6B, "ld Il,e"},   {0x6C, "ld Il,h"}, {0x6D, "ld Il,l"},
    {0x6E, "ld l,X"},   {0x6F, "ld Il,a"},   {0x70, "ld X,b"},  {0x71, "ld X,c"},
    {0x72, "ld X,d"},   {0x73, "ld X,e"},    {0x74, "ld X,h"},  {0x75, "ld X,l"},
    {0x77, "ld X,a"},   {0x7C, "ld a,Ih"},   {0x7D, "ld a,Il"}, {0x7E, "ld a,X"},
    {0xCB, "fd cb"}, // never shown: this byte selects the index-bit page
    {0xE1, "pop I"},    {0xE3, "ex (sp),I"}, {0xE5, "push I"},  {0xE9, "jp (I)"},
    {0xF9, "ld sp,I"},
};

// A rotate or shift below 0x40, BIT, RES or SET with the bit number above, on the given operand.
constexpr void SetBitOp(Page& page, int op, const char* operand) {
    if (op < 0x40) {
        Set(page, op, kShift[op >> 3], operand);
    } else {
        Set(page, op, kBitOp[(op >> 6) - 1], static_cast<char>('0' + ((op >> 3) & 7)), ",",
            operand);
    }
}

constexpr Page MainPage() {
    Page page;
    for (int op = 0; op < 64; ++op) {
        Set(page, op, kMainLow[op]);
        Set(page, 0x40 + op, "ld ", kReg[op >> 3], ",", kReg[op & 7]);
        Set(page, 0x80 + op, kAlu[op >> 3], kReg[op & 7]);
        Set(page, 0xC0 + op, kMainHigh[op]);
    }
    Set(page, 0x76, "halt");
    return page;
}

constexpr Page CbPage() {
    Page page;
    for (int op = 0; op < 256; ++op)
        SetBitOp(page, op, kReg[op & 7]);
    return page;
}

constexpr Page EdPage() {
    Page page = Filled("!");
    for (int op = 0; op < 64; ++op)
        Set(page, 0x40 + op, kEdLow[op]);
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col)
            Set(page, 0xA0 + 8 * row + col, kEdBlock[row][col]);
    }
    return page;
}

constexpr Page IndexPage() {
    Page page = Filled("@");
    for (const IndexEntry& e : kIndexEntries)
        Set(page, e.op, e.text);
    for (int alu = 0; alu < 8; ++alu) {
        Set(page, 0x84 + 8 * alu, kAlu[alu], "Ih");
        Set(page, 0x85 + 8 * alu, kAlu[alu], "Il");
        Set(page, 0x86 + 8 * alu, kAlu[alu], "X");
    }
    return page;
}

constexpr Page IndexBitPage() {
    Page page = Filled("#");
    for (int op = 0x06; op < 256; op += 8)
        SetBitOp(page, op, "Y");
    return page;
}

constexpr Page kMain = MainPage();
constexpr Page kCb = CbPage();
constexpr Page kEd = EdPage();
constexpr Page kIndex = IndexPage();
constexpr Page kIndexBit = IndexBitPage();

// The most operand bytes any template of the page reads.
constexpr int MaxOperandBytes(const Page& page) {
    int most = 0;
    for (const Template& t : page.entry) {
        int n = 0;
        for (int i = 0; i < t.length; ++i) {
            if (t.text[i] == 'B' || t.text[i] == 'R' || t.text[i] == 'X') n += 1;
            if (t.text[i] == 'W') n += 2;
        }
        most = n > most ? n : most;
    }
    return most;
}

// No instruction runs past the four bytes the caller provides.
static_assert(1 + MaxOperandBytes(kMain) <= 4 && 2 + MaxOperandBytes(kCb) <= 4 &&
              2 + MaxOperandBytes(kEd) <= 4 && 2 + MaxOperandBytes(kIndex) <= 4 &&
              4 + MaxOperandBytes(kIndexBit) <= 4);

// ---- Text output ------------------------------------------------------------------------------

constexpr int kTextSize = 32;

// One line being built: the instruction bytes read so far and the text written so far.
struct Line {
    const uint8_t* bytes;
    char* text;
    int consumed = 0;
    int length = 0;
    const char* index = "INTERNAL PROGRAM ERROR";
    uint8_t displacement = 0;

    uint8_t Next() { return bytes[consumed++]; }

    void Put(char c) {
        if (length < kTextSize - 1) text[length++] = c;
        text[length] = '\0';
    }
    void Put(const char* s) {
        while (*s)
            Put(*s++);
    }
    void Hex(unsigned value, int digits) {
        Put('$');
        for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
            Put("0123456789abcdef"[(value >> shift) & 0xF]);
        }
    }
    // Ends the mnemonic: pads the text to seven columns, or adds one space to a longer one.
    void Pad() {
        if (length >= 6) Put(' ');
        while (length < 7)
            Put(' ');
    }
    void Indexed(uint8_t d) {
        Put('(');
        Put(index);
        Put(d < 0x80 ? '+' : '-');
        Hex(d < 0x80 ? d : 256 - d, 2);
        Put(')');
    }
    // Replaces the text by a "db" line of the given bytes and returns length.
    int Data(std::initializer_list<uint8_t> shown, int size) {
        length = 0;
        Put("db");
        Pad();
        const char* separator = "";
        for (uint8_t b : shown) {
            Put(separator);
            Hex(b, 2);
            separator = ",";
        }
        return size;
    }
};

// Reads the opcode bytes and returns the template of the instruction.
const Template& Select(Line& line) {
    const uint8_t first = line.Next();
    switch (first) {
    case 0xCB: return kCb.entry[line.Next()];
    case 0xED: return kEd.entry[line.Next()];
    case 0xDD:
    case 0xFD:
        line.index = first == 0xDD ? "ix" : "iy";
        if (line.bytes[1] != 0xCB) return kIndex.entry[line.Next()];
        line.Next();
        line.displacement = line.Next();
        return kIndexBit.entry[line.Next()];
    default: return kMain.entry[first];
    }
}

} // namespace

int Disassemble(const uint8_t* bytes, char* text, int address) {
    Line line{bytes, text};
    text[0] = '\0';
    const Template& t = Select(line);
    for (int i = 0; i < t.length; ++i) {
        switch (t.text[i]) {
        case ' ': line.Pad(); break;
        case 'B': line.Hex(line.Next(), 2); break;
        case 'W': {
            const unsigned low = line.Next();
            line.Hex(low | line.Next() << 8, 4);
            break;
        }
        case 'R': {
            const auto offset = static_cast<int8_t>(line.Next());
            line.Hex((address + offset + 2) & 0xFFFF, 4);
            break;
        }
        case 'X': line.Indexed(line.Next()); break;
        case 'Y': line.Indexed(line.displacement); break;
        case 'I': line.Put(line.index); break;
        case '!': return line.Data({0xED, bytes[1]}, 2);
        case '@': return line.Data({bytes[0]}, 1);
        // The executing core steps over an undefined DD CB / FD CB form as one four-byte
        // instruction, so the listing does too and stays in step with execution.
        case '#': return line.Data({bytes[0], 0xCB, bytes[2]}, 4);
        default: line.Put(t.text[i]); break;
        }
    }
    return line.consumed;
}
