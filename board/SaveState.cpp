/*
 * Turns a board's state into a save-state file and back, in two layers. The payload is a run of
 * named, versioned, length-prefixed sections written by the StateIO writer. The file wraps it in a
 * header (magic, format, version text, CRC-32, uncompressed size) followed by one zstd frame.
 * Writing works either from a captured TSaveState (ForEachSection) or straight from the running
 * board (ForEachBoardSection), in the same section order, into a plain vector or a page rewriter.
 * Reading runs UnpackSaveState, then ReadSections into a fresh TSaveState, then Consistent, and
 * hands the result over only when every step passes.
 */
#include "board/SaveState.h"

#include "base/Crc32.h"
#include "base/PageRewriter.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include <zstd.h>

namespace {

// The eight bytes that open every file; UnpackSaveState also compares a too-short file against
// their start, to tell a cut-off state from a file of another kind.
constexpr char kMagic[8] = {'V', 'E', 'L', 'K', 'S', 'T', 'A', 'T'};
// Written into every section's header; a reader refuses a higher version as newer and 0 as
// damaged.
constexpr uint32_t kSectionVersion = 1;
// PackSaveState cuts the program's version text to this length, and a file whose text claims more
// is damaged, so writer and reader agree on the bound.
constexpr uint32_t kMaxVersionText = 64;
// Upper bound ReadSections accepts for a section name; every name written here is far shorter.
constexpr uint32_t kMaxSectionName = 32;
// The largest payload a state can have: a whole SD image of blocks, and the rest of the machine
// (a few megabytes) with room to spare. A file that claims more is damaged.
constexpr uint64_t kMaxPayload =
    TVELKSDCard::kMaxImageSize / TVELKSDCard::kBlockSize * (TVELKSDCard::kBlockSize + 4) +
    (64ull << 20);
// Fast enough that saving stays well within a frame; the machine's memories compress well.
constexpr int kCompressionLevel = 1;

// The card's blocks written since its base image.
TSdImageDelta WrittenBlocks(const TVELKSDCard::TState& card) {
    TSdImageDelta delta;
    delta.imageSize = card.image.size();
    // Rounds up so a partial final block counts: a 1300-byte image with 512-byte blocks spans 3
    // blocks, and block 2 copies only 1300 - 1024 = 276 bytes.
    const uint64_t blocks =
        (card.image.size() + TVELKSDCard::kBlockSize - 1) / TVELKSDCard::kBlockSize;
    for (uint64_t n = 0; n < blocks; ++n) {
        if (!card.BlockWritten(n)) continue;
        TSdImageDelta::TBlock block;
        block.number = static_cast<uint32_t>(n);
        const uint64_t start = n * TVELKSDCard::kBlockSize;
        const uint64_t count =
            std::min<uint64_t>(TVELKSDCard::kBlockSize, card.image.size() - start);
        // A fresh TBlock's bytes start zeroed, so the part of a short final block past the image's
        // end stays zero.
        std::copy_n(card.image.begin() + static_cast<ptrdiff_t>(start), count, block.bytes.begin());
        delta.blocks.push_back(block);
    }
    return delta;
}

// Every section but "output", in the order they are written.
template <class S, class F> void ForEachSection(S& st, F&& f) {
    // Works on const and non-const save states alike, so this one list drives writing
    // (AppendSaveStatePayload), reading and the missing-section check in ReadSections. Its order
    // fixes the byte layout, and a section added here takes part in all three.
    auto& m = st.machine;
    f("board", m.board);
    f("ram", m.ram);
    f("cpu", m.cpu);
    f("video", m.video);
    f("pic", m.pic);
    f("timer", m.timer);
    f("keyboard", m.keyboard);
    f("mouse", m.mouse);
    f("maths", m.maths);
    f("sdcard", m.sdCard);
    // Comes from the save state's delta rather than the machine, since the card's own section is
    // kept without its image.
    f("sdimage", st.sdImage);
    f("audio", m.audio);
    f("serial", m.serial);
}

// The same sections as ForEachSection, in the same order, read from a running board without
// copying its state first: what snapshots are taken with. The SD card's section holds no
// image, and "sdimage" the blocks written since its base.
template <class F> void ForEachBoardSection(const TVELKBoard& board, F&& f) {
    // Must match ForEachSection name for name and in order. AppendBoardPayload and the snapshot
    // rewriter rely on this for their bytes to read back through ReadSections like any other
    // payload.
    f("board", board.State());
    f("ram", std::span<const uint8_t>(board.MainRam(), TVELKBoard::kRamSize));
    // Built from the board's register block and slice counters: the same fields TCpuState
    // serializes.
    f("cpu", TCpuState{board.Regs, board.CycleCount, board.CyclePeriod});
    f("video", board.video->State());
    f("pic", board.pic->State());
    f("timer", board.timer->State());
    f("keyboard", board.keyboard->State());
    f("mouse", board.mouse->State());
    f("maths", board.maths->State());
    // The card's section without its image; the next section carries only the blocks written since
    // the base.
    f("sdcard", board.sdCard->StateWithoutImage());
    f("sdimage", WrittenBlocks(board.sdCard->State()));
    f("audio", board.audio->State());
    f("serial", board.serial->State());
}

// Serves both the vector and the page rewriter, since it needs only end() and a range insert on
// Out.
template <class Out, class T> void PutNumber(Out& out, T value) {
    uint8_t raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T)); // the host is little-endian
    out.insert(out.end(), raw, raw + sizeof(T));
}

// Room for a number written later, and the number written there.
void SkipNumber(std::vector<uint8_t>& out, size_t size) {
    out.resize(out.size() + size);
}
void SkipNumber(TPageRewriter& out, size_t size) {
    out.Skip(size);
}
// Overwrites bytes already present at offset; SkipNumber made the vector long enough.
template <class T> void PutNumberAt(std::vector<uint8_t>& out, size_t offset, T value) {
    std::memcpy(out.data() + offset, &value, sizeof value);
}
// The rewriter receives the number through WriteAt, not a direct copy into its storage.
template <class T> void PutNumberAt(TPageRewriter& out, size_t offset, T value) {
    uint8_t raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    out.WriteAt(offset, raw, sizeof raw);
}

// A section whose data the writer appends in place, its length filled in afterwards.
template <class Out, class T> void PutSection(Out& out, const std::string& name, const T& field) {
    PutNumber(out, static_cast<uint32_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    PutNumber(out, kSectionVersion);
    const size_t lengthAt = out.size();
    SkipNumber(out, sizeof(uint64_t));
    TStateWriterTo<Out> writer(out);
    writer(field);
    // The data length is everything the writer appended after the reserved slot. For "cpu" at
    // output size 0, the name length, name and version take 4 + 3 + 4 = 11 bytes, so lengthAt is
    // 11. If the writer ends at size 119, the length is 119 - 11 - 8 = 100.
    const uint64_t length = out.size() - lengthAt - sizeof(uint64_t);
    PutNumberAt(out, lengthAt, length);
}

// "output" comes last and only when an output is given; RewriteBoardPayload passes none.
template <class Out>
void PutBoardPayload(const TVELKBoard& board, const TPacedAudioOutput* output, Out& out) {
    ForEachBoardSection(board,
                        [&](const char* name, const auto& field) { PutSection(out, name, field); });
    if (output) PutSection(out, "output", output->State());
}

// Reads numbers and byte runs from a buffer without ever reading past it.
class TByteCursor {
public:
    // Bounds checks compare the request with size - pos, which cannot wrap while pos stays at most
    // size, so even a huge count read from a file fails cleanly.
    TByteCursor(const uint8_t* data, size_t size) : data(data), size(size) {}
    template <class T> bool Get(T& value) {
        if (size - pos < sizeof(T)) return false;
        std::memcpy(&value, data + pos, sizeof(T));
        pos += sizeof(T);
        return true;
    }
    // Hands back a pointer into the buffer without copying; the run is valid only as long as the
    // buffer.
    bool Take(size_t count, const uint8_t*& run) {
        if (size - pos < count) return false;
        run = data + pos;
        pos += count;
        return true;
    }
    size_t Position() const { return pos; }
    size_t Remaining() const { return size - pos; }

private:
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
};

// Adds the writer's version only when the file gave one.
std::string NewerVersionText(const std::string& version) {
    std::string text = "The save state was made by a newer version of the emulator";
    if (!version.empty()) text += " (" + version + ")";
    return text + ", which this version cannot load.";
}

// Inflates the zstd frame, never beyond limit bytes. 0 when it is whole; otherwise the message.
const char* Decompress(const uint8_t* data, size_t size, uint64_t limit,
                       std::vector<uint8_t>& out) {
    // The unique_ptr frees the decoding context on every return path.
    std::unique_ptr<ZSTD_DCtx, size_t (*)(ZSTD_DCtx*)> context(ZSTD_createDCtx(), ZSTD_freeDCtx);
    if (!context) return kStateDamaged;
    ZSTD_inBuffer in{data, size, 0};
    // Output goes through a chunk of zstd's suggested size. Each chunk is appended only after
    // checking that the total stays within limit, so a frame that inflates beyond the declared
    // size stops before it uses the memory.
    std::vector<uint8_t> chunk(ZSTD_DStreamOutSize());
    for (;;) {
        ZSTD_outBuffer outBuffer{chunk.data(), chunk.size(), 0};
        const size_t hint = ZSTD_decompressStream(context.get(), &outBuffer, &in);
        if (ZSTD_isError(hint) || out.size() + outBuffer.pos > limit) return kStateDamaged;
        out.insert(out.end(), chunk.data(), chunk.data() + outBuffer.pos);
        // The frame is complete; any byte after it is damage.
        if (hint == 0) return in.pos == in.size ? nullptr : kStateDamaged;
        // All input taken and the output not filled: the decoder waits for bytes that are not
        // there.
        if (in.pos == in.size && outBuffer.pos < outBuffer.size) return kStateTruncated;
    }
}

// Reads the sections of the payload into saveState. 0 when all are there and whole.
std::string ReadSections(const std::vector<uint8_t>& payload, TSaveState& saveState) {
    // An empty returned string means success; any other string is the message for the user.
    TByteCursor cursor(payload.data(), payload.size());
    std::vector<std::string> seen;
    while (cursor.Remaining() > 0) {
        uint32_t nameSize = 0, version = 0;
        uint64_t dataSize = 0;
        const uint8_t* name = nullptr;
        const uint8_t* data = nullptr;
        // Each header field is checked before the next is read. dataSize is compared with what
        // remains before the cast to size_t, so an oversized length is damage rather than a
        // wrapped size.
        if (!cursor.Get(nameSize) || nameSize == 0 || nameSize > kMaxSectionName ||
            !cursor.Take(nameSize, name) || !cursor.Get(version) || !cursor.Get(dataSize) ||
            dataSize > cursor.Remaining() || !cursor.Take(static_cast<size_t>(dataSize), data))
            return kStateDamaged;
        std::string sectionName(reinterpret_cast<const char*>(name), nameSize);
        // A repeated name is damage, so each section is read at most once and seen lists every
        // section present.
        if (std::find(seen.begin(), seen.end(), sectionName) != seen.end()) return kStateDamaged;
        seen.push_back(sectionName);
        // The newer-version check comes first so that the message names the writer's version from
        // the file header.
        if (version > kSectionVersion) return NewerVersionText(saveState.emulatorVersion);
        if (version == 0) return kStateDamaged;

        bool known = false, whole = false;
        // Offered every known section in turn, this fills only the one whose name matches. known
        // records the match; whole records that the reader used exactly dataSize bytes.
        auto read = [&](const char* sectionKey, auto& field) {
            if (known || sectionName != sectionKey) return;
            known = true;
            TStateReader reader(data, static_cast<size_t>(dataSize));
            reader(field);
            whole = reader.AtEnd();
        };
        ForEachSection(saveState, read);
        // "output" is not in ForEachSection, so its optional is engaged here before it is filled.
        if (sectionName == "output") {
            saveState.output.emplace();
            read("output", *saveState.output);
        }
        if (!known)
            return "The save state holds a part that this version of the emulator cannot load (\"" +
                   sectionName + "\").";
        if (!whole) return kStateDamaged;
    }
    // Every section of ForEachSection must have appeared; only "output" may be absent.
    bool complete = true;
    ForEachSection(saveState, [&](const char* key, const auto&) {
        complete = complete && std::find(seen.begin(), seen.end(), key) != seen.end();
    });
    return complete ? std::string() : std::string(kStateDamaged);
}

// The parts must fit together: main RAM of its size, no image inside the card's section, and
// every written block within the image.
bool Consistent(const TSaveState& saveState) {
    const TMachineState& m = saveState.machine;
    // Main RAM must be exactly kRamSize, and the card's section must carry no image, since that is
    // rebuilt from sdImage.
    if (m.ram.size() != TVELKBoard::kRamSize || !m.sdCard.image.empty()) return false;
    if (!m.sdCard.hasImage && !saveState.sdImage.blocks.empty()) return false;
    for (const auto& block : saveState.sdImage.blocks)
        if (uint64_t{block.number} * TVELKSDCard::kBlockSize >= saveState.sdImage.imageSize)
            return false;
    return true;
}

} // namespace

TSaveState CaptureSaveState(const TVELKBoard& board, const TPacedAudioOutput* output) {
    TSaveState saveState;
    CaptureSaveState(board, output, saveState);
    return saveState;
}

void CaptureSaveState(const TVELKBoard& board, const TPacedAudioOutput* output,
                      TSaveState& saveState) {
    // The machine is captured without the card's image; the written blocks are taken separately
    // just after.
    CaptureMachineState(board, saveState.machine, false);
    saveState.sdImage = WrittenBlocks(board.sdCard->State());
    // The output part is reset when no output is given, so a reused saveState keeps no earlier
    // output's queues.
    if (output)
        saveState.output = output->State();
    else
        saveState.output.reset();
}

void AppendBoardPayload(const TVELKBoard& board, const TPacedAudioOutput* output,
                        std::vector<uint8_t>& payload) {
    // Appends to payload without clearing it first.
    PutBoardPayload(board, output, payload);
}

void RewriteBoardPayload(const TVELKBoard& board, TPageRewriter& payload) {
    PutBoardPayload(board, nullptr, payload);
    // Called only once every section has been written.
    payload.Finish();
}

void AppendSaveStatePayload(const TSaveState& saveState, std::vector<uint8_t>& payload) {
    ForEachSection(saveState,
                   [&](const char* name, const auto& field) { PutSection(payload, name, field); });
    // Same order as the board variant, with "output" last.
    if (saveState.output) PutSection(payload, "output", *saveState.output);
}

std::vector<uint8_t> SaveStatePayload(const TSaveState& saveState) {
    std::vector<uint8_t> payload;
    AppendSaveStatePayload(saveState, payload);
    return payload;
}

std::vector<uint8_t> PackSaveState(const std::vector<uint8_t>& payload, uint32_t format) {
    // Cut to the length a reader accepts, so the file's own version text never makes it refuse the
    // file.
    const std::string version = std::string(kEmulatorVersion).substr(0, kMaxVersionText);
    std::vector<uint8_t> file(kMagic, kMagic + sizeof kMagic);
    PutNumber(file, format);
    PutNumber(file, static_cast<uint32_t>(version.size()));
    file.insert(file.end(), version.begin(), version.end());
    // The CRC and size describe the uncompressed payload; UnpackSaveState checks both after
    // inflating.
    PutNumber(file, Crc32(payload.data(), payload.size()));
    PutNumber(file, static_cast<uint64_t>(payload.size()));
    const size_t header = file.size();
    // The file is first grown by the compression bound, then cut back to what zstd actually wrote.
    file.resize(header + ZSTD_compressBound(payload.size()));
    size_t packed = ZSTD_compress(file.data() + header, file.size() - header, payload.data(),
                                  payload.size(), kCompressionLevel);
    // The bound always suffices; a failure here would be a fault in the library.
    file.resize(ZSTD_isError(packed) ? header : header + packed);
    return file;
}

std::vector<uint8_t> EncodeSaveState(const TSaveState& saveState) {
    return PackSaveState(SaveStatePayload(saveState));
}

bool UnpackSaveState(const std::vector<uint8_t>& file, std::vector<uint8_t>& payload,
                     std::string& version, std::string& error) {
    TByteCursor cursor(file.data(), file.size());
    const uint8_t* magic = nullptr;
    if (!cursor.Take(sizeof kMagic, magic)) {
        // A file shorter than the magic counts as truncated when its bytes match the magic's
        // start; an empty file is not a state.
        bool prefix = !file.empty() && std::memcmp(file.data(), kMagic, file.size()) == 0;
        error = prefix ? kStateTruncated : kStateNotAState;
        return false;
    }
    if (std::memcmp(magic, kMagic, sizeof kMagic) != 0) {
        error = kStateNotAState;
        return false;
    }
    uint32_t format = 0, versionSize = 0, crc = 0;
    uint64_t payloadSize = 0;
    const uint8_t* versionText = nullptr;
    if (!cursor.Get(format) || !cursor.Get(versionSize)) {
        error = kStateTruncated;
        return false;
    }
    if (versionSize > kMaxVersionText) {
        error = kStateDamaged;
        return false;
    }
    if (!cursor.Take(versionSize, versionText)) {
        error = kStateTruncated;
        return false;
    }
    version.assign(reinterpret_cast<const char*>(versionText), versionSize);
    // The version text is read before the format is judged, so the newer-format message can name
    // it.
    if (format > kSaveStateFormat) {
        error = NewerVersionText(version);
        return false;
    }
    if (format == 0) {
        error = kStateDamaged;
        return false;
    }
    if (!cursor.Get(crc) || !cursor.Get(payloadSize)) {
        error = kStateTruncated;
        return false;
    }
    // Bounding payloadSize here also bounds the limit Decompress inflates to.
    if (payloadSize > kMaxPayload) {
        error = kStateDamaged;
        return false;
    }
    std::vector<uint8_t> inflated;
    if (const char* why = Decompress(file.data() + cursor.Position(), cursor.Remaining(),
                                     payloadSize, inflated)) {
        error = why;
        return false;
    }
    if (inflated.size() != payloadSize) {
        // Decompress stops at payloadSize, so a size mismatch here is a frame that ended short.
        error = inflated.size() < payloadSize ? kStateTruncated : kStateDamaged;
        return false;
    }
    if (Crc32(inflated.data(), inflated.size()) != crc) {
        error = kStateBadChecksum;
        return false;
    }
    payload = std::move(inflated);
    return true;
}

// Parses into a fresh state carrying the caller's emulator version for messages. It moves that
// state over only when parsing and Consistent both pass, so on failure saveState is left as it
// was.
bool ReadSaveStatePayload(const std::vector<uint8_t>& payload, TSaveState& saveState,
                          std::string& error) {
    TSaveState loaded;
    loaded.emulatorVersion = saveState.emulatorVersion;
    error = ReadSections(payload, loaded);
    if (error.empty() && !Consistent(loaded)) error = kStateDamaged;
    if (!error.empty()) return false;
    saveState = std::move(loaded);
    return true;
}

bool DecodeSaveState(const std::vector<uint8_t>& file, TSaveState& saveState, std::string& error) {
    std::vector<uint8_t> payload;
    TSaveState loaded;
    // The header's version text lands in loaded.emulatorVersion, and ReadSaveStatePayload keeps it
    // in the result.
    if (!UnpackSaveState(file, payload, loaded.emulatorVersion, error) ||
        !ReadSaveStatePayload(payload, loaded, error))
        return false;
    saveState = std::move(loaded);
    return true;
}

bool ApplySaveState(TVELKBoard& board, TPacedAudioOutput* output, const TSaveState& saveState,
                    const std::vector<uint8_t>* baseImage, std::string& error) {
    // Works on a copy of the machine, so the image is rebuilt without touching saveState and the
    // board changes only in RestoreMachineState.
    TMachineState machine = saveState.machine;
    TVELKSDCard::TState& card = machine.sdCard;
    if (card.hasImage) {
        // The base must match the size and hash recorded in the card's section; otherwise nothing
        // is changed.
        if (!baseImage || baseImage->size() != card.baseSize ||
            TVELKSDCard::ImageHash(*baseImage) != card.baseHash) {
            error = kStateOtherImage;
            return false;
        }
        card.image = *baseImage;
        // The base is resized to the recorded image size, then each written block is laid over it,
        // with a final partial block cut at the image's end as in WrittenBlocks.
        card.image.resize(static_cast<size_t>(saveState.sdImage.imageSize));
        for (const auto& block : saveState.sdImage.blocks) {
            const uint64_t start = uint64_t{block.number} * TVELKSDCard::kBlockSize;
            const uint64_t count =
                std::min<uint64_t>(TVELKSDCard::kBlockSize, card.image.size() - start);
            std::copy_n(block.bytes.begin(), count,
                        card.image.begin() + static_cast<ptrdiff_t>(start));
        }
    }
    // The output is restored only after the board has accepted the state, so a refused state
    // leaves both unchanged.
    if (!RestoreMachineState(board, machine)) {
        error = kStateDamaged;
        return false;
    }
    if (output && saveState.output) output->RestoreState(*saveState.output);
    return true;
}
