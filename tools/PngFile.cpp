#include "tools/PngFile.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Owns the file and libpng's write state for one image.
struct TPngWriter {
    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;

    ~TPngWriter() {
        if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
        if (file) std::fclose(file);
    }
};

} // namespace

bool WritePng(const std::filesystem::path& path, const uint32_t* pixels, int width, int height,
              std::string& error) {
    TPngWriter writer;
    writer.file = std::fopen(path.c_str(), "wb");
    if (!writer.file) {
        error = "cannot create " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    writer.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (writer.png) writer.info = png_create_info_struct(writer.png);
    if (!writer.info) {
        error = "cannot start a PNG image";
        return false;
    }
    std::vector<png_byte> row(static_cast<size_t>(width) * 3);
    if (setjmp(png_jmpbuf(writer.png))) {
        error = "cannot write " + path.string();
        return false;
    }
    png_init_io(writer.png, writer.file);
    png_set_IHDR(writer.png, writer.info, static_cast<png_uint_32>(width),
                 static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(writer.png, writer.info);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t argb = pixels[static_cast<size_t>(y) * width + x];
            row[x * 3] = static_cast<png_byte>(argb >> 16);
            row[x * 3 + 1] = static_cast<png_byte>(argb >> 8);
            row[x * 3 + 2] = static_cast<png_byte>(argb);
        }
        png_write_row(writer.png, row.data());
    }
    png_write_end(writer.png, nullptr);
    if (std::fflush(writer.file) != 0) {
        error = "cannot write " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool ReadPng(const std::filesystem::path& path, std::vector<uint32_t>& pixels, int& width,
             int& height, std::string& error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        error = "cannot read " + path.string() + ": " + image.message;
        return false;
    }
    // Four bytes per pixel in the order B, G, R, A: a little-endian 0xAARRGGBB.
    image.format = PNG_FORMAT_BGRA;
    pixels.assign(static_cast<size_t>(image.width) * image.height, 0);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        error = "cannot read " + path.string() + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return true;
}
