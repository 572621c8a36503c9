// velk-sdcard-image: writes the SD card image of the default run folder (see SdCardImage.h).
//
//   velk-sdcard-image IMAGE
#include "firmware/host/ImageFile.h"
#include "firmware/host/SdCardImage.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: velk-sdcard-image IMAGE\n");
        return 2;
    }
    if (!WriteImageFile(argv[1], MakeSdCardImage(kSdDefaultBlocks))) {
        std::fprintf(stderr, "velk-sdcard-image: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
