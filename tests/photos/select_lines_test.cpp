#include "photos/select_lines.h"

#include "photos/select_list.h"
#include "photos/selection_keeper.h"
#include "platform/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace pelamira {
namespace {

using test::TempDir;
using test::writeBytes;

TEST(SelectLinesTest, CopiesShareTheirBlocksUntilChangedAndEachKeepsItsLines)
{
    // Random changes across block edges, with copies taken along the way: every copy must end up
    // holding exactly the lines it was taken with, and the list its own.
    std::mt19937 random(5);
    SelectLines lines;
    std::vector<std::string> model;
    std::vector<std::pair<SelectLines, std::vector<std::string>>> copies;
    for (int step = 0; step < 20000; ++step) {
        const auto pick = random() % 10;
        if (pick < 5 || model.empty()) {
            const std::string line = std::to_string(step) + "=" + std::to_string(random());
            lines.push_back(line);
            model.push_back(line);
        } else if (pick < 8) {
            const std::size_t at = random() % model.size();
            const std::string line = "changed " + std::to_string(step);
            lines.set(at, line);
            model[at] = line;
        } else if (pick < 9) {
            lines.pop_back();
            model.pop_back();
        } else if (copies.size() < 40) {
            copies.emplace_back(lines, model);
            ASSERT_EQ(copies.back().first.blocksSharedWith(lines), lines.blockCount());
        }
    }
    ASSERT_GT(model.size(), 3 * SelectLines::kBlockSize);
    EXPECT_EQ(lines, model);
    EXPECT_EQ(lines.toVector(), model);
    EXPECT_EQ(selectFileBytes(lines), selectFileBytes(model));
    EXPECT_EQ(SelectLines(model), lines);
    for (const auto& [copy, lines] : copies) {
        EXPECT_EQ(copy, lines);
        EXPECT_EQ(selectFileBytes(copy), selectFileBytes(lines));
    }
}

TEST(SelectLinesTest, ASaveTakesTheListWithoutCopyingItAndATickAfterCopiesOneBlock)
{
    TempDir dir;
    const std::string folder = dir.file("photos");
    test::makeDir(folder);
    std::vector<std::string> photos;
    for (int i = 0; i < 3; ++i) {
        photos.push_back(folder + "/IMG_000" + std::to_string(i) + ".JPG");
        writeBytes(photos.back(), "");
    }
    // Keys far past the photos, and lines of every kind, over many blocks.
    std::string bytes = "SELECT_01_NAME=Cats\r\n";
    for (int i = 0; i < 5000; ++i)
        bytes += (i % 7 == 0 ? std::string() : std::to_string(100000 + i) + "=0010000000")
            + (i % 3 ? "\r\n" : "\n");
    writeBytes(folder + "/SELECT.TXT", bytes);

    SelectionKeeper keeper(StateStore(dir.file("state")));
    SelectList list;
    keeper.load(folder, photos, list, {});
    keeper.opened(list);
    const std::string loaded = selectFileBytes(list.lines());
    EXPECT_FALSE(keeper.hasUnsavedWork(list));

    list.setValue("0001", "0100000000");
    const auto paths = std::make_shared<const std::vector<std::string>>(photos);
    SelectionKeeper::Snapshot snapshot = keeper.snapshot(paths, list);
    EXPECT_TRUE(snapshot.unsavedWork);
    EXPECT_EQ(snapshot.lines.blocksSharedWith(list.lines()), list.lines().blockCount());
    const std::string taken = selectFileBytes(snapshot.lines);
    EXPECT_EQ(taken, loaded + "0001=0100000000\r\n");

    // Ticks go on while the save is written on another thread: it writes the list as it was taken.
    SelectionKeeper::Written written;
    std::thread writer([&] { written = SelectionKeeper::write(snapshot); });
    for (int i = 0; i < 2000; ++i)
        list.setValue(std::to_string(100000 + (i * 37) % 5000), i % 2 ? "0000010000" : "1000000000");
    writer.join();
    EXPECT_EQ(test::readBytes(folder + "/SELECT.TXT"), taken);
    EXPECT_EQ(selectFileBytes(snapshot.lines), taken);
    keeper.takeBack(std::move(snapshot), written);
    EXPECT_TRUE(keeper.hasUnsavedWork(list));

    keeper.save(photos, list);
    EXPECT_FALSE(keeper.hasUnsavedWork(list));
    // One tick after a save changes one block of the list: the save's copy keeps all the others.
    const SelectionKeeper::Snapshot saved = keeper.snapshot(paths, list);
    list.setValue("0001", "0000001000");
    EXPECT_EQ(saved.lines.blocksSharedWith(list.lines()), list.lines().blockCount() - 1);
    EXPECT_TRUE(keeper.hasUnsavedWork(list));
    // What is unsaved is what differs, not what was touched.
    list.setValue("0001", "0100000000");
    EXPECT_FALSE(keeper.hasUnsavedWork(list));
    EXPECT_EQ(test::readBytes(folder + "/SELECT.TXT"), selectFileBytes(saved.lines));
}

} // namespace
} // namespace pelamira
