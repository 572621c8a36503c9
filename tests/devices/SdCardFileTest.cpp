// Tests of the SD card's image file: loading, committing the in-memory image back to its file
// and reloading it, and the commits that fail (which must keep the writes uncommitted and leave
// the old file as it was), on the disk and through files that refuse writes.
#include "devices/Velksdmmccard.h"
#include "tests/base/EditState.h"
#include "tests/base/MemoryFiles.h"
#include "tests/board/FakeHost.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Fills size bytes with values from 1 to 255, never 0, so image bytes can be told from zero fill;
// the seed shifts the sequence, e.g. seed 1 gives 2, 9, 16 for i = 0, 1, 2.
Bytes Pattern(size_t size, unsigned seed = 0) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(1 + (i * 7 + seed) % 255);
    return bytes;
}

// Turns bytes into a string so they compare directly with what dir.Read returns.
std::string Str(const Bytes& b) {
    return {b.begin(), b.end()};
}

// Sends a whole CMD24 block write: the command byte 0x58 (0x40 | 24), the address most significant
// byte first, a CRC byte, one fill byte, the 0xFE data token, the data and two CRC bytes.
void WriteBlock(TVELKSDCard& card, uint32_t address, const Bytes& data) {
    for (uint8_t b : {0x58, int(address >> 24), int(address >> 16 & 0xFF), int(address >> 8 & 0xFF),
                      int(address & 0xFF), 0x01, 0xFF, 0xFE})
        card.SpiWrite(static_cast<uint8_t>(b));
    for (uint8_t b : data)
        card.SpiWrite(b);
    card.SpiWrite(0xFF);
    card.SpiWrite(0xFF);
}

// Sends a CMD17 frame for address and reads the block back; the two reads before the data discard
// the command response and the data token unchecked, so the result is always 512 bytes.
Bytes ReadBlock(TVELKSDCard& card, uint32_t address) {
    for (uint8_t b : {0x51, int(address >> 24), int(address >> 16 & 0xFF), int(address >> 8 & 0xFF),
                      int(address & 0xFF), 0x01})
        card.SpiWrite(static_cast<uint8_t>(b));
    card.SpiRead();
    card.SpiRead();
    Bytes block;
    for (int i = 0; i < 512; ++i)
        block.push_back(card.SpiRead());
    return block;
}

// Lists only names directly inside folder, not recursively; comparing listings before and after a
// commit shows whether it left any extra file behind.
std::set<std::string> Listing(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

class SdCardFileTest : public ::testing::Test {
protected:
    // A card loaded from "card.img" (64 KiB), with one block written at 0x200.
    void LoadAndWrite() {
        // The card starts clean after the load, and the block write marks it dirty, so each test
        // using this starts from a known 64 KiB file and one uncommitted block.
        dir.Write("card.img", Str(Pattern(65536, 1)));
        ASSERT_TRUE(card.LoadImage(dir.path / "card.img"));
        WriteBlock(card, 0x200, data);
        ASSERT_TRUE(card.HasUncommittedWrites());
    }

    TTempDir dir;
    TVELKSDCard card;
    // The block written at 0x200; seed 99 makes it differ from the loaded pattern at that place.
    Bytes data = Pattern(512, 99);
};

// A missing file, or a folder, is no image.
TEST_F(SdCardFileTest, UnreadableImageLeavesTheCardEmpty) {
    // Neither path loads: one names a file that does not exist, the other is the temporary folder
    // itself.
    for (const fs::path& path : {dir.path / "missing.img", dir.path}) {
        SCOPED_TRACE(path);
        // A dirty in-memory image is set up first so the failed load can be seen to drop both the
        // image and its uncommitted writes.
        card.LoadImage(Pattern(1024));
        WriteBlock(card, 0x200, data);
        ASSERT_TRUE(card.HasUncommittedWrites());
        EXPECT_FALSE(card.LoadImage(path));
        EXPECT_FALSE(card.State().hasImage);
        EXPECT_TRUE(card.State().image.empty());
        EXPECT_FALSE(card.HasUncommittedWrites());
        // 0x51 and five zero bytes form a CMD17 for address 0; the first byte read is 0x60, the
        // answer the card gives a block read when it holds no image.
        card.SpiWrite(0x51);
        for (int i = 0; i < 5; ++i)
            card.SpiWrite(0);
        EXPECT_EQ(card.SpiRead(), 0x60);
    }
}

TEST_F(SdCardFileTest, CommittedWritesSurviveAReload) {
    LoadAndWrite();
    // A successful commit leaves the reason string alone, which the check below relies on.
    std::string reason = "untouched";
    EXPECT_TRUE(card.CommitImage(dir.path / "card.img", &reason));
    EXPECT_EQ(reason, "untouched");
    EXPECT_FALSE(card.HasUncommittedWrites());

    // The file must hold the original pattern with only the 512 bytes at 0x200 replaced.
    Bytes expected = Pattern(65536, 1);
    std::copy(data.begin(), data.end(), expected.begin() + 0x200);
    EXPECT_EQ(dir.Read("card.img"), Str(expected));
    EXPECT_EQ(Listing(dir.path), std::set<std::string>{"card.img"}); // no temporary file left

    // A fresh card loading the committed file reads the written block back, so the write
    // round-trips through the file.
    TVELKSDCard reloaded;
    ASSERT_TRUE(reloaded.LoadImage(dir.path / "card.img"));
    EXPECT_EQ(ReadBlock(reloaded, 0x200), data);
}

TEST_F(SdCardFileTest, GrownImageIsCommittedWithItsGap) {
    dir.Write("card.img", Str(Pattern(1024, 2)));
    ASSERT_TRUE(card.LoadImage(dir.path / "card.img"));
    // The block at 2048 lies 1024 bytes past the end of the 1024-byte image, so the file becomes
    // 2560 bytes: the old pattern, 1024 zero bytes, then the block.
    WriteBlock(card, 2048, data);
    ASSERT_TRUE(card.CommitImage(dir.path / "card.img"));
    Bytes expected = Pattern(1024, 2);
    expected.resize(2048, 0x00);
    expected.insert(expected.end(), data.begin(), data.end());
    EXPECT_EQ(dir.Read("card.img"), Str(expected));
}

TEST_F(SdCardFileTest, CommitKeepsTheFilePermissions) {
    LoadAndWrite();
    // Owner read and write plus group read; the commit must leave exactly these bits on the file
    // it replaces.
    fs::permissions(dir.path / "card.img",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(card.CommitImage(dir.path / "card.img"));
    EXPECT_EQ(fs::status(dir.path / "card.img").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// A link names the file that holds the image: that file is written, the link stays.
TEST_F(SdCardFileTest, CommitThroughALinkWritesItsTarget) {
    LoadAndWrite();
    fs::create_directory(dir.path / "store");
    fs::rename(dir.path / "card.img", dir.path / "store" / "real.img");
    // The link target is relative and resolves against the link's own folder, to store/real.img.
    fs::create_symlink(fs::path("store") / "real.img", dir.path / "card.img");
    ASSERT_TRUE(card.CommitImage(dir.path / "card.img"));
    EXPECT_TRUE(fs::is_symlink(dir.path / "card.img"));
    // The target holds the whole in-memory image after the commit.
    EXPECT_EQ(dir.Read("store/real.img"), Str(card.State().image));
}

TEST_F(SdCardFileTest, CommitWithoutImageHasNothingToWrite) {
    // Only the dirty flag is set, with no image loaded; the commit then succeeds without touching
    // the disk, so the missing folder nowhere is never created.
    EditState(card, [](TVELKSDCard::TState& s) { s.dirty = true; });
    EXPECT_TRUE(card.CommitImage(dir.path / "nowhere" / "card.img"));
    EXPECT_FALSE(card.HasUncommittedWrites());
    EXPECT_FALSE(fs::exists(dir.path / "nowhere"));
}

// ---- Commits that fail ---------------------------------------------------------------------

struct FailCase {
    const char* name;
    std::function<fs::path(const TTempDir&)> target; // prepares the folder, returns the path
};
// Lets gtest print a case by its name.
void PrintTo(const FailCase& c, std::ostream* os) {
    *os << c.name;
}

class SdCardCommitFailTest : public SdCardFileTest,
                             public ::testing::WithParamInterface<FailCase> {};

TEST_P(SdCardCommitFailTest, KeepsTheWritesAndTheOldFile) {
    LoadAndWrite();
    // The target is prepared before the listing is taken, so only files the commit leaves behind
    // show up as a difference.
    fs::path target = GetParam().target(dir);
    std::set<std::string> before = Listing(dir.path);
    std::string reason;
    EXPECT_FALSE(card.CommitImage(target, &reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_TRUE(card.HasUncommittedWrites());
    EXPECT_EQ(Listing(dir.path), before);
    // None of the targets is card.img, so the loaded file must still hold exactly what was loaded.
    EXPECT_EQ(dir.Read("card.img"), Str(Pattern(65536, 1)));
}

// Each target fails in its own way: its folder does not exist, its folder is a regular file, it
// names a folder that holds a file, or it ends in a separator and so names no file at all.
INSTANTIATE_TEST_SUITE_P(
    SdCard, SdCardCommitFailTest,
    ::testing::Values(FailCase{"MissingFolder",
                               [](const TTempDir& d) { return d.path / "gone" / "card.img"; }},
                      FailCase{"FolderIsAFile",
                               [](const TTempDir& d) {
                                   d.Write("plain", "x");
                                   return d.path / "plain" / "card.img";
                               }},
                      FailCase{"PathIsAFolder",
                               [](const TTempDir& d) {
                                   fs::create_directory(d.path / "folder");
                                   d.Write("folder/inside", "x");
                                   return d.path / "folder";
                               }},
                      FailCase{"PathNamesNoFile", [](const TTempDir& d) { return d.path / ""; }}),
    [](const auto& info) { return std::string(info.param.name); });

// Files that refuse every write, whoever runs the test: the commit fails with a reason, the
// writes stay uncommitted, and the old image is all that the files hold.
TEST_F(SdCardFileTest, CommitThatTheFilesRefuseKeepsTheWritesAndTheOldImage) {
    // The card reads and writes through in-memory files, so the refusal does not depend on the
    // permissions of whoever runs the test.
    TMemoryFiles files;
    files.files["card.img"] = Pattern(65536, 1);
    TVELKSDCard refused(files);
    ASSERT_TRUE(refused.LoadImage("card.img"));
    WriteBlock(refused, 0x200, data);
    ASSERT_TRUE(refused.HasUncommittedWrites());
    // Turned on only after the load, so the load itself succeeds.
    files.writesFail = true;
    std::string reason;
    EXPECT_FALSE(refused.CommitImage("card.img", &reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_TRUE(refused.HasUncommittedWrites());
    // Still one entry, so the failed commit left no partial or temporary file among the in-memory
    // files.
    EXPECT_EQ(files.files.size(), 1u);
    EXPECT_EQ(files.files["card.img"], Pattern(65536, 1));

    // Once writes work again, the same card commits its still-pending writes.
    files.writesFail = false;
    EXPECT_TRUE(refused.CommitImage("card.img", &reason));
    EXPECT_FALSE(refused.HasUncommittedWrites());
    EXPECT_EQ(files.files["card.img"], refused.State().image);
}

// A disk that fills up part way through the write: the file size limit makes every write past
// 4 KiB fail as a full disk would.
TEST_F(SdCardFileTest, FullDiskLeavesTheOldImage) {
    LoadAndWrite();
    // A soft file size limit of 4096 bytes makes writing the 65536-byte image fail part way;
    // SIGXFSZ is ignored so the oversized write returns an error instead of ending the process.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 4096;
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string reason;
    bool committed = card.CommitImage(dir.path / "card.img", &reason);
    // The limit and the handler are restored straight after the commit, before any check, so the
    // rest of the run goes on under the old limit.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(committed);
    // The reason must mention the failed write.
    EXPECT_NE(reason.find("cannot write"), std::string::npos) << reason;
    EXPECT_TRUE(card.HasUncommittedWrites());
    EXPECT_EQ(dir.Read("card.img"), Str(Pattern(65536, 1)));
    // Only card.img remains, so the partly written data did not survive under another name.
    EXPECT_EQ(Listing(dir.path), std::set<std::string>{"card.img"});
}

} // namespace
