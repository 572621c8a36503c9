/*
 * WritePng runs libpng's low-level writer with its output sent to memory: TPngWriter owns the
 * write and info structures and collects the encoded bytes through a write callback. Only after
 * the whole image is encoded does ReplaceFileContents put those bytes at the path. ReadPng uses
 * libpng's simplified png_image interface instead: it reads the header to size the pixel vector,
 * then decodes the file straight into it. A libpng error during writing jumps back to the setjmp
 * point in WritePng, which reports it and returns false.
 */
#include "tools/PngFile.h"

#include "base/AtomicFile.h"

#include <png.h>

#include <csetjmp>
#include <vector>

namespace {

// libpng's write state for one image, encoding into memory.
struct TPngWriter {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<uint8_t> bytes;

    ~TPngWriter() {
        // Destroys only what was created; when the info structure could not be made, only the
        // write structure is released.
        if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    }
    // libpng calls this for each piece of encoded output. Its I/O pointer is the writer itself,
    // set by png_set_write_fn, so the pieces pile up in bytes in order.
    static void Append(png_structp png, png_bytep data, size_t length) {
        auto* self = static_cast<TPngWriter*>(png_get_io_ptr(png));
        self->bytes.insert(self->bytes.end(), data, data + length);
    }
    static void Flush(png_structp) {}
};

} // namespace

// The image is encoded in memory and then replaces the file's contents in one step, so a file
// that was there is never left half-written.
bool WritePng(const std::filesystem::path& path, const uint32_t* pixels, int width, int height,
              std::string& error) {
    TPngWriter writer;
    writer.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (writer.png) writer.info = png_create_info_struct(writer.png);
    // A failed png_create_write_struct leaves info null as well, so this one test covers both
    // failures.
    if (!writer.info) {
        error = "cannot start a PNG image";
        return false;
    }
    // Allocated before setjmp, so after a jump back from libpng it is still an ordinary object
    // that the return frees.
    std::vector<png_byte> row(static_cast<size_t>(width) * 3);
    if (setjmp(png_jmpbuf(writer.png))) {
        error = "cannot encode the PNG image for " + path.string();
        return false;
    }
    png_set_write_fn(writer.png, &writer, &TPngWriter::Append, &TPngWriter::Flush);
    png_set_IHDR(writer.png, writer.info, static_cast<png_uint_32>(width),
                 static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(writer.png, writer.info);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t argb = pixels[static_cast<size_t>(y) * width + x];
            // For example, 0xFF336699 gives the bytes 0x33, 0x66 and 0x99; the alpha byte is
            // dropped.
            row[x * 3] = static_cast<png_byte>(argb >> 16);
            row[x * 3 + 1] = static_cast<png_byte>(argb >> 8);
            row[x * 3 + 2] = static_cast<png_byte>(argb);
        }
        png_write_row(writer.png, row.data());
    }
    png_write_end(writer.png, nullptr);
    std::string reason;
    if (!ReplaceFileContents(path, writer.bytes.data(), writer.bytes.size(), reason)) {
        error = "cannot write " + path.string() + ": " + reason;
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
    // Sized from the header that begin_read parsed, one value per pixel, before finish_read fills
    // it.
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
