// velk-sdcard-image: writes the SD card image of the default run folder (see SdCardImage.h).
//
//   velk-sdcard-image IMAGE
#include "firmware/host/SdCardImage.h"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: velk-sdcard-image IMAGE\n");
        return 2;
    }
    std::vector<uint8_t> image = MakeSdCardImage(kSdDefaultBlocks);
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
    if (!out.flush()) {
        std::fprintf(stderr, "velk-sdcard-image: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
