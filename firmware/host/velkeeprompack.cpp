// velk-eeprom-pack: puts the image header in front of an assembled monitor body.
//
//   velk-eeprom-pack BODY LOAD_ADDRESS IMAGE
//
// BODY is the raw assembled binary, LOAD_ADDRESS the CPU address it was assembled for (decimal,
// or hexadecimal with 0x), IMAGE the EEPROM image to write.
#include "firmware/host/EepromImage.h"
#include "firmware/host/ImageFile.h"

#include <cstdio>
#include <cstdlib>

namespace {

bool ParseAddress(const char* text, uint32_t& address) {
    char* end = nullptr;
    unsigned long value = std::strtoul(text, &end, 0);
    if (end == text || *end != '\0' || value > 0xFFFF) return false;
    address = static_cast<uint32_t>(value);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: velk-eeprom-pack BODY LOAD_ADDRESS IMAGE\n");
        return 2;
    }
    std::vector<uint8_t> body;
    if (!ReadImageFile(argv[1], body)) {
        std::fprintf(stderr, "velk-eeprom-pack: cannot read %s\n", argv[1]);
        return 1;
    }
    uint32_t address = 0;
    if (!ParseAddress(argv[2], address)) {
        std::fprintf(stderr, "velk-eeprom-pack: %s is not an address from 0 to 0xFFFF\n", argv[2]);
        return 2;
    }
    std::string error;
    std::vector<uint8_t> image = PackEepromImage(body, address, error);
    if (image.empty()) {
        std::fprintf(stderr, "velk-eeprom-pack: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    if (!WriteImageFile(argv[3], image)) {
        std::fprintf(stderr, "velk-eeprom-pack: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
