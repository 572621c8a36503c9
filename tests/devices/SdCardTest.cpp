// Tests of the SD card's SPI side: command sequences and their responses, the CSD size field,
// block reads past the end of the image, block writes with the growth limit, the latch bits, the
// activity lamps and the response ring.
#include "board/Diagnostics.h"
#include "devices/Velksdmmccard.h"
#include "tests/board/FakeHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Bytes 1..255, never 0, so that image bytes are told from fill.
Bytes Pattern(size_t size, unsigned seed = 0) {
    Bytes bytes(size);
    // Adding i / 255 shifts the sequence by one after each 255 bytes, so it does not repeat with
    // period 255 and blocks at different offsets differ: with seed 0, i = 0 gives 1 and i = 255
    // gives 1 + (3315 + 1) % 255 = 2.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(1 + (i * 13 + seed + i / 255) % 255);
    return bytes;
}

// A command frame: 0x40 | index, the argument most significant byte first, a CRC byte.
Bytes Frame(uint8_t index, uint32_t argument = 0, uint8_t crc = 0x95) {
    // The default CRC 0x95 is only a value to send, since the card ignores the CRC byte (see
    // CrcByteValueIsIgnored).
    return {static_cast<uint8_t>(0x40 | index),   static_cast<uint8_t>(argument >> 24),
            static_cast<uint8_t>(argument >> 16), static_cast<uint8_t>(argument >> 8),
            static_cast<uint8_t>(argument),       crc};
}

// Joins byte runs in order into one buffer, to build command streams from frames and raw bytes.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Feeds each byte to the card as one SPI write, in order.
void Send(TVELKSDCard& card, const Bytes& bytes) {
    for (uint8_t b : bytes)
        card.SpiWrite(b);
}

// Reads count bytes; once the response queue is empty the card returns 0x00, which is why expected
// reads end in 0x00.
Bytes Read(TVELKSDCard& card, size_t count) {
    Bytes out;
    for (size_t i = 0; i < count; ++i)
        out.push_back(card.SpiRead());
    return out;
}

// A whole block write: CMD24, fill bytes, the data token, the data, two CRC bytes.
Bytes WriteBlock(uint32_t address, const Bytes& data) {
    // The two 0xFF bytes before the 0xFE token are fill that the card waits through; the two
    // trailing 0xFF are CRC bytes, which the card, back in idle, logs as ignored bytes (see
    // LogsTheCommandsByName).
    return Cat({Frame(24, address), {0xFF, 0xFF, 0xFE}, data, {0xFF, 0xFF}});
}

// The 16 CID bytes that CMD10 is expected to send between the data token and the two CRC bytes.
const Bytes kCid = {0x02, 0x54, 0x57, 0x53, 0x44, 0x43, 0x52, 0x44,
                    0x12, 0x01, 0x23, 0x45, 0x67, 0xAC, 0x00, 0x01};

// The whole expected answer to CMD9: 0xFF and 0x00 for the command, the 0xFE token, the 16 CSD
// bytes with only bytes 6 to 8 varying with the image size, two 0xFF CRC bytes, and 0x00 from the
// then empty queue.
Bytes CsdResponse(uint8_t c6, uint8_t c7, uint8_t c8) {
    return {0xFF, 0x00, 0xFE, 0x00, 0x0E, 0x00, 0x32, 0x5D, 0x59, c6,   c7,
            c8,   0x03, 0x80, 0x00, 0x02, 0x40, 0x00, 0x01, 0xFF, 0xFF, 0x00};
}

// Loads a patterned in-memory image of size bytes, so the card holds an image without any file.
TVELKSDCard CardWithImage(size_t size) {
    TVELKSDCard card;
    card.LoadImage(Pattern(size));
    return card;
}

// ---- Command sequences ---------------------------------------------------------------------

struct SequenceCase {
    const char* name;
    std::optional<size_t> imageSize; // nullopt: no image
    Bytes sent;
    Bytes read; // everything the host reads afterwards, up to and including the first 0x00
};
void PrintTo(const SequenceCase& c, std::ostream* os) {
    *os << c.name;
}

class SdCardSequenceTest : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(SdCardSequenceTest, HostReadsTheQueuedResponses) {
    const SequenceCase& c = GetParam();
    TVELKSDCard card;
    // Cases without imageSize keep the default card, which holds no image.
    if (c.imageSize) card = CardWithImage(*c.imageSize);
    Send(card, c.sent);
    EXPECT_EQ(Read(card, c.read.size()), c.read);
    // Each sequence must leave the command parser back in idle.
    EXPECT_EQ(card.State().state, TVELKSDCard::StateIdle);
}

// Notable cases: CMD0 drops responses still queued from earlier commands; after CMD55, CMD0 is
// taken as an app command and queues nothing; the app flag lasts one command, so CMD13 uses it up;
// CMD17 without an image leaves only 0x60, dropping earlier responses; a CMD24 whose token is 0x00
// instead of 0xFE is abandoned and the next frame, CMD55, is parsed normally.
INSTANTIATE_TEST_SUITE_P(
    SdCard, SdCardSequenceTest,
    ::testing::Values(
        SequenceCase{"Cmd0", 4096, {0x40, 0x00, 0x00, 0x00, 0x00, 0x95}, {0xFF, 0x01, 0x00, 0x00}},
        SequenceCase{"Cmd0ClearsEarlierResponses",
                     4096,
                     Cat({Frame(55), Frame(41), Frame(0)}),
                     {0xFF, 0x01, 0x00}},
        SequenceCase{
            "Cmd55ThenAcmd41", 4096, Cat({Frame(55), Frame(41)}), {0xFF, 0x00, 0xFF, 0x00, 0x00}},
        SequenceCase{
            "Cmd55ThenCmd0IsAnAppCommand", 4096, Cat({Frame(55), Frame(0)}), {0xFF, 0x00, 0x00}},
        SequenceCase{"AppCommandLastsOneCommand",
                     4096,
                     Cat({Frame(55), Frame(13), Frame(0)}),
                     {0xFF, 0x01, 0x00}},
        SequenceCase{"UnsupportedCommandQueuesNothing", 4096, Frame(8, 0x1AA), {0x00}},
        SequenceCase{"FillAndBadBytesAreIgnoredInIdle",
                     4096,
                     Cat({{0xFF, 0x12, 0x00, 0x80, 0xBF}, Frame(0)}),
                     {0xFF, 0x01, 0x00}},
        SequenceCase{"Cmd10SendsTheCid", 4096, Frame(10),
                     Cat({{0xFF, 0x00, 0xFE}, kCid, {0xFF, 0xFF, 0x00}})},
        SequenceCase{"Cmd9WithoutImageReportsSizeZero", std::nullopt, Frame(9),
                     CsdResponse(0, 0, 0)},
        SequenceCase{"Cmd17WithoutImage",
                     std::nullopt,
                     Cat({Frame(55), Frame(41), Frame(17, 0)}),
                     {0x60, 0x00}},
        SequenceCase{"Cmd24AcknowledgedWithoutClearing",
                     4096,
                     Cat({Frame(55), Frame(41), Frame(24, 0x200), {0xFF, 0x00}}),
                     {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00}},
        SequenceCase{"Cmd24WithoutImageAnswersWriteError",
                     std::nullopt,
                     WriteBlock(0, Bytes(512, 0xAA)),
                     {0x0D, 0xFF, 0x00}},
        SequenceCase{"Cmd24WithoutImageConsumesTheBlock",
                     std::nullopt,
                     Cat({WriteBlock(0, Bytes(512, 0xAA)), Frame(0)}),
                     {0xFF, 0x01, 0x00}},
        SequenceCase{"Cmd24BadTokenAbandonsTheWrite",
                     4096,
                     Cat({Frame(24, 0), {0xFF, 0x00}, Frame(55)}),
                     {0xFF, 0x00, 0xFF, 0x00, 0x00}},
        SequenceCase{"CrcByteValueIsIgnored", 4096, Frame(0, 0, 0x00), {0xFF, 0x01, 0x00}}),
    [](const auto& info) { return std::string(info.param.name); });

// A byte 0x51 in idle starts CMD17, whatever came before it.
TEST(SdCardTest, Cmd17StartsAfterAnIgnoredByte) {
    // The stray 0x12 is ignored in idle, and 0x51 then starts a CMD17 at 0x200.
    TVELKSDCard card = CardWithImage(4096);
    Send(card, Cat({{0x12}, Frame(17, 0x200)}));
    // A CMD17 answer has no leading 0xFF: 0x00, the 0xFE token, the 512 image bytes from the
    // address, two 0xFF CRC bytes, then 0x00 from the empty queue.
    Bytes expected =
        Cat({{0x00, 0xFE},
             Bytes(card.State().image.begin() + 0x200, card.State().image.begin() + 0x400),
             {0xFF, 0xFF, 0x00}});
    EXPECT_EQ(Read(card, expected.size()), expected);
}

// ---- CSD size field ------------------------------------------------------------------------

struct CsdCase {
    size_t imageSize;
    uint8_t c6, c7, c8;
};
void PrintTo(const CsdCase& c, std::ostream* os) {
    *os << c.imageSize << " bytes";
}

class SdCardCsdTest : public ::testing::TestWithParam<CsdCase> {};

// C = size / 256 KiB: bits 11-10 in byte 6, 9-2 in byte 7, 1-0 in the top of byte 8.
TEST_P(SdCardCsdTest, SizeFieldFollowsTheImage) {
    const CsdCase& c = GetParam();
    TVELKSDCard card;
    // The image is all zeros, since only its size matters here.
    card.LoadImage(Bytes(c.imageSize));
    Send(card, Frame(9));
    Bytes expected = CsdResponse(c.c6, c.c7, c.c8);
    EXPECT_EQ(Read(card, expected.size()), expected);
}

// Worked values: 262143 bytes gives C = 0, as the division rounds down; 262144 gives C = 1, bits
// 01 at the top of byte 8, 0x40; 3 * 262144 + 5 gives C = 3, 0xC0; 1 MiB gives C = 4, 0x01 in byte
// 7; 5 MiB + 768 KiB gives C = 23 = 0b10111, 0x05 in byte 7 and 0xC0 in byte 8.
INSTANTIATE_TEST_SUITE_P(SdCard, SdCardCsdTest,
                         ::testing::Values(CsdCase{0, 0, 0, 0}, CsdCase{262143, 0, 0, 0},
                                           CsdCase{262144, 0, 0, 0x40},
                                           CsdCase{3 * 262144 + 5, 0, 0, 0xC0},
                                           CsdCase{1 << 20, 0, 0x01, 0x00},
                                           CsdCase{(5 << 20) + 3 * 262144, 0, 0x05, 0xC0}));

struct LargeCsdCase {
    uint64_t imageSize;
    uint8_t c6, c7, c8;
};
void PrintTo(const LargeCsdCase& c, std::ostream* os) {
    *os << c.imageSize << " bytes";
}

class SdCardLargeCsdTest : public ::testing::TestWithParam<LargeCsdCase> {};

// Sizes too large to hold in a test, straight from the register; from 1 GiB on the field holds
// its largest value instead of wrapping around.
TEST_P(SdCardLargeCsdTest, SizeFieldFollowsTheImage) {
    const LargeCsdCase& c = GetParam();
    // CsdRegister takes the size as a 64-bit number directly, so sizes of several GiB are checked
    // without allocating an image.
    std::array<uint8_t, 16> csd = TVELKSDCard::CsdRegister(c.imageSize);
    EXPECT_EQ(Bytes(csd.begin() + 6, csd.begin() + 9), (Bytes{c.c6, c.c7, c.c8}));
    // Bytes 0 to 5 and 9 to 15 do not depend on the size.
    EXPECT_EQ(Bytes(csd.begin(), csd.begin() + 6), (Bytes{0x00, 0x0E, 0x00, 0x32, 0x5D, 0x59}));
    EXPECT_EQ(Bytes(csd.begin() + 9, csd.end()), (Bytes{0x03, 0x80, 0x00, 0x02, 0x40, 0x00, 0x01}));
}

// 64 MiB gives C = 256, 0x40 in byte 7; 258 MiB gives C = 1032 = 0x408, 0x01 in byte 6 and 0x02 in
// byte 7; 512 MiB gives C = 2048, 0x02 in byte 6; one byte under 1 GiB gives C = 4095, and 1 GiB
// and 4 GiB, whose C would be 4096 and 16384, stay at 4095.
INSTANTIATE_TEST_SUITE_P(SdCard, SdCardLargeCsdTest,
                         ::testing::Values(LargeCsdCase{64ull << 20, 0x00, 0x40, 0x00},
                                           LargeCsdCase{258ull << 20, 0x01, 0x02, 0x00},
                                           LargeCsdCase{512ull << 20, 0x02, 0x00, 0x00},
                                           LargeCsdCase{(1ull << 30) - 1, 0x03, 0xFF, 0xC0},
                                           LargeCsdCase{1ull << 30, 0x03, 0xFF, 0xC0},
                                           LargeCsdCase{4ull << 30, 0x03, 0xFF, 0xC0}));

// ---- Block reads ---------------------------------------------------------------------------

struct ReadCase {
    const char* name;
    uint32_t argument;
    size_t validBytes; // image bytes read from argument on; the rest of the block repeats
};
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class SdCardReadTest : public ::testing::TestWithParam<ReadCase> {};

constexpr size_t kMiB = 1 << 20;

// Past the end the last byte that could be read repeats; 0x00 if the block starts at the end.
TEST_P(SdCardReadTest, ReadsTheBlockAtTheByteAddress) {
    const ReadCase& c = GetParam();
    TVELKSDCard card = CardWithImage(kMiB);
    Send(card, Frame(17, c.argument));
    // min keeps the start inside the image when the address lies at or beyond its end; for
    // LastAddress the start is kMiB with no valid bytes, so the block is 512 zeros.
    Bytes block(card.State().image.begin() + std::min<size_t>(c.argument, kMiB),
                card.State().image.begin() + std::min<size_t>(c.argument, kMiB) + c.validBytes);
    // For HundredBeforeEnd: 100 image bytes, then 412 copies of the image's last byte.
    block.resize(512, block.empty() ? 0x00 : block.back());
    Bytes expected = Cat({{0x00, 0xFE}, block, {0xFF, 0xFF, 0x00}});
    EXPECT_EQ(Read(card, expected.size()), expected);
    // Reading queued bytes lights the read lamp.
    EXPECT_TRUE(card.TakeReadActivity());
}

// The read at 3 shows that the argument is a byte address, not a block number.
INSTANTIATE_TEST_SUITE_P(
    SdCard, SdCardReadTest,
    ::testing::Values(ReadCase{"Second", 0x200, 512}, ReadCase{"Unaligned", 3, 512},
                      ReadCase{"LastBlock", kMiB - 512, 512},
                      ReadCase{"HundredBeforeEnd", kMiB - 100, 100},
                      ReadCase{"OneBeforeEnd", kMiB - 1, 1}, ReadCase{"AtEnd", kMiB, 0},
                      ReadCase{"FarBeyond", 0x7FFFFFFF, 0}, ReadCase{"LastAddress", 0xFFFFFFFF, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Block writes --------------------------------------------------------------------------

TEST(SdCardWriteTest, BlockGoesIntoTheImage) {
    TVELKSDCard card = CardWithImage(kMiB);
    // A copy of the image before the write, patched below with the block to form the expected
    // image.
    Bytes before = card.State().image;
    Bytes data = Pattern(512, 77);
    Send(card, WriteBlock(0x400, data));
    // 0xFF and 0x00 answer the command, 0x04 accepts the data, then 0xFF, then 0x00 from the empty
    // queue.
    EXPECT_EQ(Read(card, 5), (Bytes{0xFF, 0x00, 0x04, 0xFF, 0x00}));
    std::copy(data.begin(), data.end(), before.begin() + 0x400);
    EXPECT_TRUE(card.State().image == before);
    EXPECT_TRUE(card.HasUncommittedWrites());
    // TakeWriteActivity reports the write once and clears the flag, so the second call is false.
    EXPECT_TRUE(card.TakeWriteActivity());
    EXPECT_FALSE(card.TakeWriteActivity());

    Send(card, Frame(17, 0x400));
    // 516 bytes: 0x00, the token, the 512 written bytes and two CRC bytes, read back from the
    // image.
    EXPECT_EQ(Read(card, 516), Cat({{0x00, 0xFE}, data, {0xFF, 0xFF}}));
}

struct GrowthCase {
    const char* name;
    size_t imageSize;
    uint64_t limit;
    uint32_t address;
    uint8_t dataResponse;
    size_t sizeAfter;
    size_t bytesWritten; // from address on
};
void PrintTo(const GrowthCase& c, std::ostream* os) {
    *os << c.name;
}

class SdCardGrowthTest : public ::testing::TestWithParam<GrowthCase> {};

// A block past the end grows the image (the gap reads as zeros) up to the limit; bytes beyond
// the limit are dropped and the block is answered with a write error.
TEST_P(SdCardGrowthTest, GrowsUpToTheLimit) {
    const GrowthCase& c = GetParam();
    TVELKSDCard card = CardWithImage(c.imageSize);
    // The limit is set after loading, so it governs only the growth caused by this write.
    card.maxImageSize = c.limit;
    Bytes expected = card.State().image;
    Bytes data = Pattern(512, 5);
    TScopedMonitor log;
    log.monitor.SetCategoryEnabled(DiagSD, true);

    Send(card, WriteBlock(c.address, data));

    EXPECT_EQ(Read(card, 5), (Bytes{0xFF, 0x00, c.dataResponse, 0xFF, 0x00}));
    // Growth fills the gap with zeros up to sizeAfter; bytesWritten bytes of the block land from
    // the address, or at the end when nothing is written, which keeps the iterator in range.
    expected.resize(c.sizeAfter, 0x00);
    std::copy_n(data.begin(), c.bytesWritten,
                expected.begin() + std::min<size_t>(c.address, c.sizeAfter));
    EXPECT_TRUE(card.State().image == expected);
    // The image becomes dirty only when some byte was stored; a block refused in full leaves it
    // clean.
    EXPECT_EQ(card.HasUncommittedWrites(), c.bytesWritten > 0);
    bool refusalLogged =
        std::any_of(log.monitor.Rows().begin(), log.monitor.Rows().end(), [](const TDiagRow& row) {
            return row.text.rfind("Write beyond the image size limit "
                                  "refused at 0x",
                                  0) == 0;
        });
    // The refusal is logged exactly when the write error 0x0D is answered.
    EXPECT_EQ(refusalLogged, c.dataResponse == TVELKSDCard::kDataWriteError);
}

// For CrossesTheLimit, a block at 3840 under a 4096 limit grows the image from 1024 to 4096 bytes,
// stores its first 256 bytes and answers 0x0D; EndsExactlyAtTheLimit, at 3584, fits in full;
// StraddlesTheEnd, at 768, overwrites 256 bytes and appends 256.
INSTANTIATE_TEST_SUITE_P(
    SdCard, SdCardGrowthTest,
    ::testing::Values(
        GrowthCase{"ExtendsTheEnd", 1024, TVELKSDCard::kMaxImageSize, 1024, 0x04, 1536, 512},
        GrowthCase{"GapReadsAsZeros", 1024, TVELKSDCard::kMaxImageSize, 4096, 0x04, 4608, 512},
        GrowthCase{"StraddlesTheEnd", 1024, TVELKSDCard::kMaxImageSize, 768, 0x04, 1280, 512},
        GrowthCase{"EndsExactlyAtTheLimit", 1024, 4096, 3584, 0x04, 4096, 512},
        GrowthCase{"CrossesTheLimit", 1024, 4096, 3840, 0x0D, 4096, 256},
        GrowthCase{"BeyondTheLimit", 1024, 4096, 8192, 0x0D, 1024, 0},
        GrowthCase{"BeyondTheDefaultLimit", 1024, TVELKSDCard::kMaxImageSize, 0x40000000, 0x0D,
                   1024, 0},
        GrowthCase{"LastAddress", 1024, TVELKSDCard::kMaxImageSize, 0xFFFFFE00, 0x0D, 1024, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The default growth limit is the largest capacity that the CSD's 12-bit size field describes.
TEST(SdCardWriteTest, DefaultLimitIsTheLargestCsdCapacity) {
    // 4096 values of C times 256 KiB is 1 GiB.
    EXPECT_EQ(TVELKSDCard::kMaxImageSize, (0xFFFull + 1) * 262144);
}

// ---- Latch, lamps, reset and the ring ------------------------------------------------------

TEST(SdCardTest, LatchKeepsBitsTwoAndThree) {
    TVELKSDCard card;
    // The latch reads 3 before any write and again after Reset.
    EXPECT_EQ(card.ReadLatch(), 3);
    // Only bits 2 and 3 of a write are kept and read back shifted down: 0x0C reads 3, 0x07 reads
    // 1, and 0x03 reads 0 because bits 0 and 1 are dropped.
    for (auto [written, read] : {std::pair<uint8_t, uint8_t>{0x00, 0},
                                 {0x04, 1},
                                 {0x08, 2},
                                 {0x0C, 3},
                                 {0x03, 0},
                                 {0x07, 1}}) {
        card.WriteLatch(written);
        EXPECT_EQ(card.ReadLatch(), read) << int(written);
    }
    card.Reset();
    EXPECT_EQ(card.ReadLatch(), 3);
}

TEST(SdCardTest, ReadLampLightsOnlyForQueuedBytes) {
    TVELKSDCard card;
    // A read from the empty queue does not light the lamp.
    card.SpiRead();
    EXPECT_FALSE(card.TakeReadActivity());
    Send(card, Frame(0));
    card.SpiRead();
    EXPECT_TRUE(card.TakeReadActivity());
    EXPECT_FALSE(card.TakeReadActivity());
}

TEST(SdCardTest, ResetClearsParserQueueAndFlagsButKeepsTheImage) {
    TVELKSDCard card = CardWithImage(2048);
    Send(card, WriteBlock(0, Pattern(512, 9)));
    // Before the reset the block write has dirtied the image and lit the write lamp, CMD55 has set
    // the app flag, and 0x51, 0x00 leave a CMD17 frame half received.
    Send(card, Cat({Frame(55), {0x51, 0x00}}));
    Bytes image = card.State().image;
    card.Reset();
    EXPECT_FALSE(card.HasUncommittedWrites());
    EXPECT_FALSE(card.TakeWriteActivity());
    EXPECT_EQ(card.SpiRead(), 0x00);
    EXPECT_TRUE(card.State().image == image);
    Send(card, Frame(0)); // neither a half-received frame nor the app command survives
    // 0x01 shows that CMD0 ran as a plain command; after CMD55 it would have queued nothing.
    EXPECT_EQ(Read(card, 3), (Bytes{0xFF, 0x01, 0x00}));
}

// Responses queued across the end of the ring come out in order.
TEST(SdCardTest, RingWrapsInOrder) {
    TVELKSDCard card = CardWithImage(4096);
    Send(card, Frame(17, 0));
    // Reading the whole 516-byte CMD17 answer moves the ring's positions forward, so the bytes
    // queued next start part way into the ring.
    Read(card, 516);
    // Each round queues four bytes, 0xFF and 0x00 for CMD55 and again for ACMD41, so 150 rounds
    // give 600.
    for (int i = 0; i < 150; ++i)
        Send(card, Cat({Frame(55), Frame(41)}));
    Bytes expected;
    for (int i = 0; i < 300; ++i)
        expected.insert(expected.end(), {0xFF, 0x00});
    // The last 0x00 comes from the empty queue after the 600 bytes.
    expected.push_back(0x00);
    EXPECT_EQ(card.PendingResponseBytes(), 600u);
    EXPECT_EQ(Read(card, expected.size()), expected);
}

// ---- Diagnostics ---------------------------------------------------------------------------

TEST(SdCardTest, LogsEachStepInUpperCaseHex) {
    TScopedMonitor log;
    log.monitor.SetCategoryEnabled(DiagSD, true);
    TVELKSDCard card = CardWithImage(4096);
    // 0xAB is a stray byte in idle; after the CMD24 and one fill byte comes 0x3C, a token that is
    // neither 0xFF nor 0xFE, so the write is abandoned; CMD55 makes 42 an unsupported app command;
    // 63 is an unsupported command.
    Send(card, Cat({{0xAB},
                    Frame(17, 0xABC),
                    Frame(24, 0x2A0),
                    {0xFF, 0x3C},
                    Frame(55),
                    Frame(42),
                    Frame(63)}));
    // A read from the empty queue is logged too, with the value 0x00.
    card.SpiRead();
    std::vector<std::string> texts;
    for (const TDiagRow& row : log.monitor.Rows()) {
        // Every row must be in the SD category.
        EXPECT_EQ(row.category, DiagSD);
        texts.push_back(row.text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "Ignoring bad command: 0xAB",
                         "Received Command: 0x11",
                         "Received Params: 0x00000ABC",
                         "CMD55_READ_SINGLE_BLOCK (0x00000ABC)",
                         "Received Command: 0x18",
                         "Received Params: 0x000002A0",
                         "CMD24_WRITE_BLOCK (0x000002A0)",
                         "Non-$FF Token Received",
                         "Received Command: 0x37",
                         "Received Params: 0x00000000",
                         "CMD55_APP_CMD",
                         "Received Command: 0x2A",
                         "Received Params: 0x00000000",
                         "Unsupported AppCmd: 0x2A",
                         "Received Command: 0x3F",
                         "Received Params: 0x00000000",
                         "Unsupported Cmd: 0x3F",
                         "Read spi_port: 0x00",
                     }));
}

TEST(SdCardTest, LogsTheCommandsByName) {
    TScopedMonitor log;
    log.monitor.SetCategoryEnabled(DiagSD, true);
    TVELKSDCard card = CardWithImage(4096);
    Send(card,
         Cat({Frame(0), Frame(9), Frame(10), Frame(55), Frame(41), WriteBlock(0, Bytes(512))}));
    std::vector<std::string> names;
    // Only rows not starting with Received are kept, leaving the command names, the token message
    // and the two trailing CRC bytes of the block write, which the card logs as ignored bytes.
    for (const TDiagRow& row : log.monitor.Rows())
        if (row.text.rfind("Received", 0) != 0) names.push_back(row.text);
    EXPECT_EQ(names, (std::vector<std::string>{
                         "CMD0_GO_IDLE_STATE", "CMD9_SEND_CSD", "CMD10_SEND_CID", "CMD55_APP_CMD",
                         "Processing ACMD41_SEND_OP_COND", "CMD24_WRITE_BLOCK (0x00000000)",
                         "Write Start Token Received", "Ignoring bad command: 0xFF",
                         "Ignoring bad command: 0xFF"}));
}

} // namespace
