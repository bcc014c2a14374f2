/*
 * Checks SelectList, an ordered list of text lines in which "name=value" lines can be looked up
 * and replaced by name, together with its file format and the category flags read from it. The
 * fixture tests write raw bytes to a file, load them, and compare lines, values or the bytes saved
 * again, also when loading or saving fails. The index tests at the end set a large list and long
 * random runs against plain expectations, the latter from ScanModel, which searches line by line.
 * Names are compared by collation, so a LocaleEnvironment is in place wherever they are looked up.
 */
#include "photos/category_flags.h"
#include "photos/select_list.h"

#include "platform/app_error.h"
#include "platform/collation.h"
#include "support/locale_environment.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace pelamira {
namespace {

using test::LocaleEnvironment;
using test::readBytes;
using test::TempDir;
using test::writeBytes;
using Lines = std::vector<std::string>;

class SelectListTest : public ::testing::Test {
protected:
    // Goes through a real file so that the line splitting of loadFromFile is what gets tested.
    // Each call overwrites SELECT.TXT, and the list returned no longer needs it.
    SelectList loaded(const std::string& bytes)
    {
        writeBytes(file, bytes);
        SelectList list;
        list.loadFromFile(file);
        return list;
    }
    // Sorted because directory_iterator gives entries in no particular order. Tests use it to see
    // that a failed save leaves no extra file behind.
    std::vector<std::string> folderEntries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    LocaleEnvironment env { "C" };
    TempDir dir;
    // Initialised from dir, so it has to be declared after it.
    std::string file = dir.file("SELECT.TXT");
};

TEST_F(SelectListTest, LoadSplitsAtEveryKindOfLineBreak)
{
    struct Case {
        std::string bytes;
        Lines lines;
    };
    // CR LF is one break but LF CR is two, so "\n\r" gives two empty lines. A break ends a line
    // and does not open another: "b=2" gives the same lines with or without one after it. A byte
    // order mark stays part of the first line, and bytes that are not UTF-8 are kept.
    const Case cases[] = {
        { "", {} },
        { "a=1\r\nb=2\r\n", { "a=1", "b=2" } },
        { "a=1\nb=2\n", { "a=1", "b=2" } },
        { "a=1\rb=2\r", { "a=1", "b=2" } },
        { "a=1\r\nb=2", { "a=1", "b=2" } },
        { "a=1\n\r\nb=2\r\r", { "a=1", "", "b=2", "" } },
        { "\r\n", { "" } },
        { "\n\n", { "", "" } },
        { "\n\r", { "", "" } },
        { "\xef\xbb\xbf"
          "a=1\r\n",
            { "\xef\xbb\xbf"
              "a=1" } },
        { "x=\xff\xfe\r\n", { "x=\xff\xfe" } },
    };
    for (const auto& c : cases) {
        // PrintToString shows the breaks as escapes; printed raw they would garble the trace.
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(loaded(c.bytes).lines(), c.lines);
    }
}

TEST_F(SelectListTest, SaveWritesEveryLineWithCrLfAndNothingElse)
{
    // Mixes LF, CR and a last line without a break; all must come out with CR LF. Lines that are
    // no name=value pair, such as "0007" and the empty one, are written as well.
    const std::string in = "SELECT_01_NAME=分類名稱可修改_01\n"
                           "SELECT_02_NAME=a=b\n"
                           "SELECT_03_NAME=\n"
                           "0007\n"
                           "\n"
                           " SELECT_01_NAME=Cats\r"
                           "0003=0100000000111";
    SelectList list = loaded(in);
    list.saveToFile(file);
    EXPECT_EQ(readBytes(file),
        "SELECT_01_NAME=分類名稱可修改_01\r\n"
        "SELECT_02_NAME=a=b\r\n"
        "SELECT_03_NAME=\r\n"
        "0007\r\n"
        "\r\n"
        " SELECT_01_NAME=Cats\r\n"
        "0003=0100000000111\r\n");
    // Loading the saved file gives the same lines, so repeated saves do not add or lose any.
    SelectList again;
    again.loadFromFile(file);
    EXPECT_EQ(again.lines(), list.lines());
}

TEST_F(SelectListTest, LookupsFindTheFirstLineWithTheNameIgnoringCase)
{
    const SelectList list = loaded("select_01_name=Cats\r\n"
                                   " SELECT_02_NAME=spaced\r\n"
                                   "SELECT_03_NAME=a=b\r\n"
                                   "SELECT_04_NAME=\r\n"
                                   "0007\r\n"
                                   "0008=\r\n"
                                   "0009=1000000000\r\n"
                                   "0009=0100000000\r\n"
                                   "0010=0100000000111\r\n"
                                   "=nameless\r\n");
    struct Case {
        const char* name;
        const char* value;
    };
    // The name ends at the first "=", so "SELECT_03_NAME" has the value "a=b" and the name
    // "SELECT_03_NAME=a" does not exist. A leading space belongs to the name. A line without "="
    // has no name to find, while "=nameless" is found under the empty one. value() gives an empty
    // string both for an empty value and for a missing name.
    const Case cases[] = {
        { "SELECT_01_NAME", "Cats" },
        { "Select_01_Name", "Cats" },
        { "SELECT_02_NAME", "" },
        { " select_02_name", "spaced" },
        { "SELECT_03_NAME", "a=b" },
        { "SELECT_03_NAME=a", "" },
        { "SELECT_04_NAME", "" },
        { "0007", "" },
        { "0009", "1000000000" },
        { "0010", "0100000000111" },
        { "", "nameless" },
        { "SELECT_05_NAME", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(list.value(c.name), c.value);
    }
    struct Flags {
        int index;
        const char* flags;
    };
    // A missing line, one without "=" and one with an empty value all read as ten zeros. Flags
    // longer than ten characters are kept whole, as for photo 10.
    for (const Flags& f : { Flags { 7, "0000000000" }, Flags { 8, "0000000000" }, Flags { 9, "1000000000" },
             Flags { 10, "0100000000111" }, Flags { 11, "0000000000" } }) {
        SCOPED_TRACE(f.index);
        EXPECT_EQ(CategoryFlags::of(list, f.index).text(), f.flags);
    }
}

TEST_F(SelectListTest, WritesReplaceTheFirstMatchingLineOrAppend)
{
    SelectList list = loaded("select_01_name=Cats\n"
                             " SELECT_02_NAME=spaced\n"
                             "0009=1000000000\n"
                             "0007\n"
                             "0009=0100000000\n");
    // The whole line is replaced, so the name takes the spelling of the caller:
    // "select_01_name=Cats" becomes "SELECT_01_NAME=Dogs". The names 02 and 0007 are appended,
    // because one line starts with a space and the other has no "=". Of the two 0009 lines only
    // the first changes.
    list.setValue("SELECT_01_NAME", "Dogs");
    list.setValue("SELECT_02_NAME", "x");
    list.setValue("0009", "1100000000");
    list.setValue("0007", "0010000000");
    list.setValue("SELECT_03_NAME", "");
    list.setValue("SELECT_04_NAME", "a=b");
    list.setValue("0010", "0100000000111");
    EXPECT_EQ(list.lines(),
        (Lines { "SELECT_01_NAME=Dogs", " SELECT_02_NAME=spaced", "0009=1100000000", "0007",
            "0009=0100000000", "SELECT_02_NAME=x", "0007=0010000000", "SELECT_03_NAME=", "SELECT_04_NAME=a=b",
            "0010=0100000000111" }));
    EXPECT_EQ(list.value("select_02_name"), "x");
    EXPECT_EQ(list.value("0007"), "0010000000");
    EXPECT_EQ(list.value("SELECT_04_NAME"), "a=b");
    EXPECT_EQ(CategoryFlags::of(list, 10).text(), "0100000000111");

    // Clearing must empty the name lookup along with the lines. A position left over from before
    // would send the next setValue to a line that is gone instead of appending.
    list.clear();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.value("SELECT_01_NAME"), "");
    list.setValue("0000", "1");
    EXPECT_EQ(list.lines(), Lines { "0000=1" });
}

TEST_F(SelectListTest, ANameHoldingAnEqualsSignIsStoredAsAScanWouldReadIt)
{
    SelectList list;
    // The stored line "a=b=x" reads back as the name "a" with the value "b=x". So "a=b" is never
    // found, and setting it again appends a second line, whereas setting "A" replaces the first.
    list.setValue("a=b", "x");
    EXPECT_EQ(list.lines(), Lines { "a=b=x" });
    EXPECT_EQ(list.value("a=b"), "");
    EXPECT_EQ(list.value("a"), "b=x");
    list.setValue("a=b", "y");
    EXPECT_EQ(list.lines(), (Lines { "a=b=x", "a=b=y" }));
    list.setValue("A", "z");
    EXPECT_EQ(list.lines(), (Lines { "A=z", "a=b=y" }));
    EXPECT_EQ(list.value("a"), "z");
}

TEST(PhotoKeyTest, HasAtLeastFourDigitsAndIsNeverCut)
{
    // Four is a minimum width, not a limit: 7 is padded to 0007 and 12345 keeps its five digits.
    const std::pair<int, const char*> cases[] = { { 0, "0000" }, { 7, "0007" }, { 123, "0123" },
        { 9999, "9999" }, { 12345, "12345" }, { 2147483647, "2147483647" } };
    for (const auto& [index, key] : cases)
        EXPECT_EQ(photoKey(index), key);
}

TEST_F(SelectListTest, AFailedLoadLeavesTheListAsItWas)
{
    SelectList list = loaded("SELECT_01_NAME=Cats\n0003=0100000000\n");
    // A separate copy of the lines, so the comparison below does not lean on the list it is
    // checking.
    const Lines before = list.lines().toVector();
    test::makeDir(dir.file("folder"));
    // A missing file, a folder, and a path that runs through a plain file: three ways for opening
    // to fail, all with the same message.
    for (const std::string& path : { dir.file("missing.txt"), dir.file("folder"), file + "/below-a-file" }) {
        SCOPED_TRACE(path);
        try {
            list.loadFromFile(path);
            ADD_FAILURE() << "no error";
        } catch (const AppError& error) {
            EXPECT_EQ(std::string(error.what()), "Unable to open file \"" + path + "\"");
        }
        EXPECT_EQ(list.lines(), before);
        // Lookups are checked as well as lines, since a load that reset only the index would leave
        // the lines looking right.
        EXPECT_EQ(list.value("select_01_name"), "Cats");
        EXPECT_EQ(CategoryFlags::of(list, 3).text(), "0100000000");
    }
}

TEST_F(SelectListTest, SavingWhereNoFileCanBeCreatedIsReported)
{
    SelectList list;
    list.setValue("SELECT_01_NAME", "Cats");
    test::makeDir(dir.file("folder"));
    writeBytes(dir.file("plain"), "x");
    // The target is a folder, its folder is missing, or its folder is a plain file. Each is
    // reported with the path the caller gave, and the list stays usable for another try.
    for (const std::string& path :
        { dir.file("folder"), dir.file("missing/SELECT.TXT"), dir.file("plain/SELECT.TXT") }) {
        SCOPED_TRACE(path);
        try {
            list.saveToFile(path);
            ADD_FAILURE() << "no error";
        } catch (const AppError& error) {
            EXPECT_EQ(std::string(error.what()), "Unable to create file \"" + path + "\"");
        }
        EXPECT_EQ(list.lines(), Lines { "SELECT_01_NAME=Cats" });
    }
    // No temporary file stays behind either.
    EXPECT_EQ(folderEntries(), (std::vector<std::string> { "folder", "plain" }));
}

// The disk fills up in the middle of a save: the old file must come through whole.
TEST_F(SelectListTest, ASaveThatFailsPartWayLeavesTheOldFileWhole)
{
    const std::string old = "SELECT_01_NAME=Cats\r\n0003=0100000000\r\n";
    writeBytes(file, old);
    // 10000 lines of 17 bytes and 10000 of 18 make about 350000 bytes, far over the 4096-byte
    // limit set below, so writing starts well and fails on the way.
    SelectList big;
    for (int i = 0; i < 20000; ++i)
        big.setValue(photoKey(i), "0100000000");

    // The size limit and the ignored signal apply to a whole process, and a lowered hard limit
    // cannot normally be raised again. A child process takes them with it when it ends.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // By default SIGXFSZ ends the process; when it is ignored, a write past the limit fails with
    // an error that saveToFile can report. The child leaves by _exit in each case, so it runs no
    // destructors or gtest code and does not remove the temporary folder the parent still needs.
    // Exit codes: 0 for the expected error, 3 for another AppError, 4 for any other exception, 5
    // for no error.
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit { 4096, 4096 };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            big.saveToFile(file);
        } catch (const AppError& error) {
            ::_exit(std::string(error.what()) == "Stream write error" ? 0 : 3);
        } catch (...) {
            ::_exit(4);
        }
        ::_exit(5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit code means something only if the child ended by itself and not through a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readBytes(file), old);
    // The child skipped its destructors, so a temporary file can be gone only if saveToFile
    // removed it before the error came out.
    EXPECT_EQ(folderEntries(), std::vector<std::string> { "SELECT.TXT" });
}

TEST(SelectListIndexTest, FindsEveryNameOfABigList)
{
    LocaleEnvironment env("C");
    const int n = 5000;
    std::vector<int> order(n);
    for (int i = 0; i < n; ++i)
        order[static_cast<std::size_t>(i)] = i;
    // Shuffled, so keys arrive neither ascending nor descending and the index cannot rely on file
    // order.
    std::shuffle(order.begin(), order.end(), std::mt19937(5));

    // Grown one line at a time, and made in one go from lines that also hold later duplicates.
    SelectList grown;
    Lines lines;
    for (int i : order) {
        grown.setValue(photoKey(i), std::to_string(i));
        lines.push_back(photoKey(i) + "=" + std::to_string(i));
    }
    // Every seventh key gets a second line further down. The lookups below still expect the first
    // value, so indexing all lines at once must not let a later one win.
    for (int i = 0; i < n; i += 7)
        lines.push_back(photoKey(i) + "=later");
    SelectList made;
    made.setLines(lines);
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ(grown.value(photoKey(i)), std::to_string(i));
        ASSERT_EQ(made.value(photoKey(i)), std::to_string(i));
    }
    // Keys run from 0 to n - 1, so n is the nearest one that is absent.
    EXPECT_EQ(made.value(photoKey(n)), "");
}

// The index must give exactly what a scan from the top with the list comparison gives.
class ScanModel {
public:
    std::string value(const std::string& name) const
    {
        const auto at = find(name);
        // find returns only lines that hold "=", so the search here cannot fail and the value
        // starts right after the first one.
        return at ? lines[*at].substr(lines[*at].find('=') + 1) : std::string();
    }
    // Rewrites the first match in place or appends, so line order is part of what the list is
    // compared with.
    void setValue(const std::string& name, const std::string& value)
    {
        if (const auto at = find(name))
            lines[*at] = name + "=" + value;
        else
            lines.push_back(name + "=" + value);
    }
    Lines lines;

private:
    // Gives the position of the first line whose name compares equal, or nothing. It keeps no
    // state between calls, which is what makes it slow and a fair measure for the index.
    std::optional<std::size_t> find(const std::string& name) const
    {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const auto eq = lines[i].find('=');
            // Equality is whatever the collation of the current locale says, so two names that
            // differ in bytes may still be one name.
            if (eq != std::string::npos && Collation::compare(lines[i].substr(0, eq), name) == 0)
                return i;
        }
        return std::nullopt;
    }
};

TEST(SelectListIndexTest, AgreesWithAScanFromTheTopOverRandomOperations)
{
    // Chosen to nearly collide: names that differ only in case, in a space at either end, in
    // leading zeros or in a byte that is not UTF-8, along with an empty name and one holding "=".
    // The test does not state which are equal; the model decides that for each locale.
    const std::vector<std::string> names
        = { "SELECT_01_NAME", "select_01_name", "Select_01_Name", " SELECT_01_NAME", "SELECT_01_NAME ",
              "0007", "0007 ", "0012", "00012", "a=b", "A", "a", "", "貓", "ä", "A\xff", "a\xff", "a\xfe" };
    const std::vector<std::string> values = { "", "1000000000", "x=y", "=", "0100000000111" };
    for (const char* lang : { "C", "zh_TW.UTF-8" }) {
        SCOPED_TRACE(lang);
        // Declared before the list and the model, so the locale is set before either compares a
        // name and lasts until both are gone.
        LocaleEnvironment env(lang);
        std::mt19937 random(2024);
        auto pick = [&random](const std::vector<std::string>& from) { return from[random() % from.size()]; };
        // Makes lines that setValue cannot: ones without "=", and duplicates of a name when
        // several are put into one list.
        auto randomLine = [&] {
            switch (random() % 3) {
            case 0:
                return pick(names); // no "=" unless the name holds one
            case 1:
                return pick(names) + "=" + pick(values);
            default:
                return std::string("=") + pick(values);
            }
        };
        SelectList list;
        ScanModel model;
        for (int step = 0; step < 4000; ++step) {
            // Out of 100 draws 80 set a value, 15 replace all lines and 5 clear the list. About
            // every fifth step therefore starts the index over, and the writes between have to
            // keep it up to date.
            const unsigned op = random() % 100;
            if (op < 80) {
                // Drawn once and kept, so the list and the model get the same name and value.
                const std::string name = pick(names);
                const std::string value = pick(values);
                list.setValue(name, value);
                model.setValue(name, value);
            } else if (op < 95) {
                Lines lines;
                // Between 0 and 11 lines, so setLines also gets an empty list.
                for (unsigned n = random() % 12; n > 0; --n)
                    lines.push_back(randomLine());
                list.setLines(lines);
                model.lines = lines;
            } else {
                list.clear();
                model.lines.clear();
            }
            // Stops at the first difference, because later steps would only carry it on; the step
            // number in the message shows where it began.
            ASSERT_EQ(list.lines(), model.lines) << "step " << step;
            for (const auto& name : names)
                ASSERT_EQ(list.value(name), model.value(name)) << "step " << step << " name " << name;
        }
    }
}

} // namespace
} // namespace pelamira
