/*
 * Checks IniFile against real files: each test puts raw bytes into a temporary folder, opens an
 * IniFile on the path, and compares either the text and numbers it returns or the exact bytes it
 * leaves behind. Tables hold the reading, integer and writing rules, one row per rule, and a loop
 * runs each row with its own IniFile. The constructor reads the file, so content has to be on disk
 * before the object is made; a write reaches the disk at once, with no separate save. The later
 * tests cover missing folders, obstacles in the path and storage that refuses bytes.
 */
#include "platform/ini_file.h"

#include "platform/app_error.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pelamira {
namespace {

using test::readBytes;
using test::TempDir;
using test::writeBytes;

using namespace std::string_literals;

// The UTF-8 byte order mark. It is a std::string so that the tables can join it to literals with
// +, and it has to be defined above them, because objects in one source file are initialised in
// order of definition.
const std::string kBom = "\xEF\xBB\xBF";

// Names come in whatever order the file system gives them. That is enough here because callers
// compare only with an empty list or a single name; a test expecting two names would have to sort
// first.
std::vector<std::string> folderNames(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder))
        names.push_back(item.path().filename().string());
    return names;
}

// ---------------------------------------------------------------------------------------------
// Reading: file content in, text out.

struct ReadCase {
    const char* what;
    // A std::string, not a char pointer, so that a case can hold a NUL. Such a literal also needs
    // the s suffix, because without it the conversion stops at the first NUL and the case would
    // test a shorter file.
    std::string file;
    std::string section;
    std::string key;
    std::string expected;
};

// Appears in no test file, so getting it back proves that the lookup fell through to the default.
// An empty string could not do this, as a key with nothing after its = is present and reads as
// empty.
const std::string kDefault = "<default>";

// Rows differ in one rule at a time. In the trimming row the line " \t k \t=  a=b \x01" splits at
// its first =, giving the name "k" and the value "a=b": the second = belongs to the value, and the
// control character at the end goes with the spaces. Of the quotes in ""x"" one pair is removed,
// which leaves "x" with its inner quotes.
const ReadCase kReadCases[] = {
    { "plain value", "[PARAMETER]\r\nLastOpenPath=/photos\r\n", "PARAMETER", "LastOpenPath", "/photos" },
    { "present but empty is not the default", "[PARAMETER]\nLastOpenPath=\n", "PARAMETER", "LastOpenPath",
        "" },
    { "missing key", "[PARAMETER]\nOther=1\n", "PARAMETER", "LastOpenPath", kDefault },
    { "missing section", "[OTHER]\nLastOpenPath=/x\n", "PARAMETER", "LastOpenPath", kDefault },
    { "double quotes removed", "[S]\nk=\"/a b\"\n", "S", "k", "/a b" },
    { "single quotes removed", "[S]\nk='/a b'\n", "S", "k", "/a b" },
    { "only the outer pair removed", "[S]\nk=\"\"x\"\"\n", "S", "k", "\"x\"" },
    { "empty quoted value", "[S]\nk=''\n", "S", "k", "" },
    { "one quote alone kept", "[S]\nk=\"\n", "S", "k", "\"" },
    { "mixed quotes kept", "[S]\nk=\"abc'\n", "S", "k", "\"abc'" },
    { "quote at one end only kept", "[S]\nk='abc\n", "S", "k", "'abc" },
    { "names match in any ASCII case", "[parameter]\nlastopenpath=/p\n", "PARAMETER", "LastOpenPath", "/p" },
    { "non-ASCII letters do not fold", "[\xC3\x89T\xC3\x89]\nk=1\n", "\xC3\xA9t\xC3\xA9", "k", kDefault },
    { "spaces inside brackets are part of the name", "[ PARAMETER ]\nLastOpenPath=/p\n", "PARAMETER",
        "LastOpenPath", kDefault },
    { "bracketed name taken unchanged", "[ PARAMETER ]\nLastOpenPath=/p\n", " PARAMETER ", "LastOpenPath",
        "/p" },
    { "first of two sections", "[S]\nk=first\n[S]\nk=second\nonly=2\n", "S", "k", "first" },
    { "later duplicate section never read", "[S]\nk=first\n[S]\nonly=2\n", "S", "only", kDefault },
    { "first of two keys", "[S]\nk=first\nK=second\n", "S", "k", "first" },
    { "name and value trimmed, split at first =", "[S]\n \t k \t=  a=b \x01\n", "S", "k", "a=b" },
    { "header trimmed before brackets are seen", "  \t[S]  \nk=v\n", "S", "k", "v" },
    { "entries before the first section dropped", "k=v\n[S]\nx=1\n", "S", "k", kDefault },
    { "CR, LF and CR LF all end lines", "[S]\rA=1\r\nB=2\nC=3", "S", "C", "3" },
    { "CR alone ends a line", "[S]\rA=1\rB=2\r", "S", "A", "1" },
    { "byte order mark removed from the first line", kBom + "[S]\nk=v\n", "S", "k", "v" },
    { "byte order mark only counts at the start", "[S]\n" + kBom + "k=v\n", "S", "k", kDefault },
    { "comment lines are not keys", "[S]\n;k=v\nk=real\n", "S", "k", "real" },
    { "wanted key beginning with ; matches nothing", "[S]\n;k=v\n", "S", ";k=v", kDefault },
    { "section beginning with ; is never found", "[;S]\nk=v\n", ";S", "k", kDefault },
    { "leading comment block cannot be looked up", ";c\nk=v\n[S]\n", ";c", "k", kDefault },
    { "empty key matches no name-less line", "[S]\nloose\n", "S", "", kDefault },
    { "empty section name matches nothing", "[]\nk=v\n", "", "k", kDefault },
    { "a lone [ is no header", "[S]\n[\nk=v\n", "S", "k", "v" },
    { "a value holding a NUL is missing, not cut short", "[PARAMETER]\nLastOpenPath=/photos\0/x\n"s,
        "PARAMETER", "LastOpenPath", kDefault },
    { "a quoted value holding a NUL is missing too", "[S]\nk=\"/a\0\"\n"s, "S", "k", kDefault },
    { "a NUL at the end is trimmed like other control characters", "[S]\nk=/a\0\n"s, "S", "k", "/a" },
};

TEST(IniFileRead, TextValues)
{
    TempDir dir;
    const std::string path = dir.file("pelamira.ini");
    for (const ReadCase& c : kReadCases) {
        SCOPED_TRACE(c.what);
        // Replaces the content of the previous case. It must come before the constructor below,
        // which takes in the file once.
        writeBytes(path, c.file);
        const IniFile ini(path);
        EXPECT_EQ(ini.readString(c.section, c.key, kDefault), c.expected);
    }
}

TEST(IniFileRead, MissingFileGivesDefaultsAndCreatesNothing)
{
    TempDir dir;
    {
        // The inner braces end this object before the folder is listed, so a file created by the
        // constructor, by a read or by the destructor would be noticed.
        const IniFile ini(dir.file("pelamira.ini"));
        EXPECT_EQ(ini.readString("PARAMETER", "LastOpenPath", "/app/"), "/app/");
        EXPECT_EQ(ini.readInteger("PARAMETER", "SpinEdit1_Value", 3), 3);
    }
    EXPECT_TRUE(folderNames(dir.path()).empty());
}

TEST(IniFileRead, FolderInPlaceOfTheFileCannotBeOpened)
{
    TempDir dir;
    const std::string path = dir.file("pelamira.ini");
    test::makeDir(path);
    try {
        // The error comes from the constructor, before any value is asked for. A missing file is
        // accepted, but a path that exists and cannot be read as a file is not.
        IniFile ini(path);
        FAIL() << "no error";
    } catch (const AppError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to open file \"" + path + "\"");
    }
}

TEST(IniFileRead, FileIsReadOnceAndLaterChangesAreOverwritten)
{
    TempDir dir;
    const std::string path = dir.file("pelamira.ini");
    writeBytes(path, "[S]\nk=1\n");
    IniFile ini(path);
    // Changes the file behind the object's back. The read below still gives 1, and the write then
    // puts out the whole content held in memory plus n=x, so both k=2 and other=3 are lost.
    writeBytes(path, "[S]\nk=2\nother=3\n");
    EXPECT_EQ(ini.readString("S", "k", ""), "1");
    ini.writeString("S", "n", "x");
    EXPECT_EQ(readBytes(path), "[S]\r\nk=1\r\nn=x\r\n");
}

// ---------------------------------------------------------------------------------------------
// Integers: value text in, number out (default 77).

struct IntegerCase {
    // Text placed directly after the =, so it passes through trimming and quote removal before it
    // is taken as a number. With "3 " in quotes the space survives the trimming and makes the text
    // invalid, while a space before the digit is accepted.
    std::string value;
    // Rows that expect 77 are those where the text is refused. Hexadecimal, binary and octal
    // values fill the 32 bits and may turn negative, as $FFFFFFFF gives -1, whereas decimal
    // 2147483648 is out of range and gives the default.
    std::int32_t expected;
};

// clang-format off
const IntegerCase kIntegerCases[] = {
    // decimal; clamping 9 or 0 to a spin edit's range is the window's business
    { "4", 4 }, { "9", 9 }, { "0", 0 }, { "-0", 0 }, { "+5", 5 }, { "007", 7 },
    { "2147483647", INT_MAX }, { "-2147483648", INT_MIN },
    { "2147483648", 77 }, { "-2147483649", 77 }, { "99999999999999999999", 77 },
    // spaces: trimmed on reading, allowed before the number inside quotes, junk after it
    { " 3 ", 3 }, { "\" \t3\"", 3 }, { "'12'", 12 }, { "\"3 \"", 77 }, { "- 5", 77 },
    // hexadecimal, binary and octal use all 32 bits
    { "$4", 4 }, { "x1f", 31 }, { "X1F", 31 }, { "0x1F", 31 }, { "0X1f", 31 }, { "-$1", -1 },
    { "$FFFFFFFF", -1 }, { "$80000000", INT_MIN }, { "$000000000001", 1 }, { "$100000000", 77 },
    { "%101", 5 }, { "%11111111111111111111111111111111", -1 }, { "%100000000000000000000000000000000", 77 },
    { "&17", 15 }, { "&37777777777", -1 }, { "&40000000000", 77 },
    // no digits, or a character that is not a digit of the base
    { "abc", 77 }, { "", 77 }, { "''", 77 }, { "-", 77 }, { "$", 77 }, { "0x", 77 }, { "00x5", 77 },
    { "%102", 77 }, { "&8", 77 }, { "$1G", 77 }, { "1.5", 77 }, { "12abc", 77 }, { "--1", 77 },
    // 255 characters are read, 256 are not
    { std::string(254, '0') + "7", 7 }, { std::string(255, '0') + "7", 77 },
};
// clang-format on

TEST(IniFileRead, IntegerValues)
{
    TempDir dir;
    const std::string path = dir.file("pelamira.ini");
    for (const IntegerCase& c : kIntegerCases) {
        SCOPED_TRACE("value [" + c.value + "]");
        writeBytes(path, "[PARAMETER]\r\nSpinEdit1_Value=" + c.value + "\r\n");
        const IniFile ini(path);
        EXPECT_EQ(ini.readInteger("PARAMETER", "SpinEdit1_Value", 77), c.expected);
    }
    // A section without the key gives the default as well, not only a value that cannot be parsed.
    writeBytes(path, "[PARAMETER]\r\n");
    EXPECT_EQ(IniFile(path).readInteger("PARAMETER", "SpinEdit1_Value", 77), 77);
}

// ---------------------------------------------------------------------------------------------
// Writing: file content (or none) and writes in, file bytes out.

struct Write {
    std::string section;
    std::string key;
    std::string value;
};

// One run: the file as found, the writes made through a single object, and the complete file
// expected after the last of them.
struct WriteCase {
    const char* what;
    std::optional<std::string> before; // nullopt: no file
    std::vector<Write> writes;
    std::string after;
};

// Cases use the whole list or pick entries by index, and keys that are new to a file are appended
// in this order. Reordering the entries therefore changes the expected bytes below.
const std::vector<Write> kCloseWrites = {
    { "PARAMETER", "LastOpenPath", "/home/me/photos" },
    { "PARAMETER", "SpinEdit1_Value", "4" },
    { "PARAMETER", "SpinEdit2_Value", "3" },
};

// Every write puts out the whole file in one layout: lines end in CR LF, a blank line separates
// two sections, and none stands between a leading comment block and the first section. Adding
// new=x to section A of "[A] a=1 [B] b=2" places it after a=1, before the blank line and [B]. An
// existing key keeps its place and its spelling; only its value changes.
const WriteCase kWriteCases[] = {
    { "first write into a missing file", std::nullopt, kCloseWrites,
        "[PARAMETER]\r\nLastOpenPath=/home/me/photos\r\nSpinEdit1_Value=4\r\nSpinEdit2_Value=3\r\n" },
    { "values replaced in place", "[PARAMETER]\nSpinEdit2_Value=2\nLastOpenPath=/old\n", kCloseWrites,
        "[PARAMETER]\r\nSpinEdit2_Value=3\r\nLastOpenPath=/home/me/photos\r\nSpinEdit1_Value=4\r\n" },
    { "spellings in the file kept", "[parameter]\nlastopenpath=/old\n", kCloseWrites,
        "[parameter]\r\nlastopenpath=/home/me/photos\r\nSpinEdit1_Value=4\r\nSpinEdit2_Value=3\r\n" },
    { "spaced header does not match; new section at the end",
        "[ PARAMETER ]\nLastOpenPath=/old\n[Other]\na=1\n", { kCloseWrites[0] },
        "[ PARAMETER ]\r\nLastOpenPath=/old\r\n\r\n[Other]\r\na=1\r\n\r\n"
        "[PARAMETER]\r\nLastOpenPath=/home/me/photos\r\n" },
    { "only the first of two sections updated",
        "[PARAMETER]\nLastOpenPath=/a\n[PARAMETER]\nLastOpenPath=/b\n", { kCloseWrites[0], kCloseWrites[1] },
        "[PARAMETER]\r\nLastOpenPath=/home/me/photos\r\nSpinEdit1_Value=4\r\n\r\n"
        "[PARAMETER]\r\nLastOpenPath=/b\r\n" },
    { "missing key appended at the end of its own section", "[A]\na=1\n[B]\nb=2\n", { { "A", "new", "x" } },
        "[A]\r\na=1\r\nnew=x\r\n\r\n[B]\r\nb=2\r\n" },
    { "byte order mark kept", kBom + "[PARAMETER]\nLastOpenPath=/old\n", { kCloseWrites[0] },
        kBom + "[PARAMETER]\r\nLastOpenPath=/home/me/photos\r\n" },
    { "byte order mark kept before a leading comment", kBom + "; mine\n", { kCloseWrites[0] },
        kBom + "; mine\r\n[PARAMETER]\r\nLastOpenPath=/home/me/photos\r\n" },
    { "byte order mark kept when there are no lines", kBom, { { "", "k", "v" } }, kBom },
    { "byte order mark elsewhere is only text", "[S]\n" + kBom + "k=v\n", { { "S", "n", "1" } },
        "[S]\r\n" + kBom + "k=v\r\nn=1\r\n" },
    { "lines without = come back with = in front", "[S]\nloose line\n=already\nk=v\n", { { "S", "k", "w" } },
        "[S]\r\n=loose line\r\n=already\r\nk=w\r\n" },
    { "comments survive where they were",
        "; head\n\n; second\nstray=1\nloose\n[S]\n; inside\nk=v\n[T]\n;tail\n", { { "S", "n", "1" } },
        "; head\r\n; second\r\nstray=1\r\n=loose\r\n[S]\r\n; inside\r\nk=v\r\nn=1\r\n\r\n[T]\r\n;tail\r\n" },
    { "stray lines dropped until a leading comment", "stray=1\n; late\n[S]\nk=v\n", { { "S", "k", "v" } },
        "; late\r\n[S]\r\nk=v\r\n" },
    { "a first section named ;... keeps its header", "[;x]\nk=v\n", { { "S", "a", "1" } },
        "[;x]\r\nk=v\r\n\r\n[S]\r\na=1\r\n" },
    { "blank lines and surrounding spaces dropped",
        "\r\n\r\n  [A]  \r\n  a = 1  \r\n\r\n\r\n[B]\r\n\tb=2\r\n\r\n", { { "B", "b", "2" } },
        "[A]\r\na=1\r\n\r\n[B]\r\nb=2\r\n" },
    { "empty section or key changes nothing but still rewrites", "[S]\n  k = v \n",
        { { "", "k", "x" }, { "S", "", "x" } }, "[S]\r\nk=v\r\n" },
    { "key beginning with ; never matches, its value is kept", "[S]\n",
        { { "S", ";c", "1" }, { "S", ";c", "2" } }, "[S]\r\n;c=1\r\n;c=2\r\n" },
    { "empty section header kept", "[]\nk=v\n", { { "S", "a", "1" } }, "[]\r\nk=v\r\n\r\n[S]\r\na=1\r\n" },
    { "UTF-8 text written as its bytes", std::nullopt,
        { { "PARAMETER", "LastOpenPath", "/home/me/\xE7\x85\xA7\xE7\x89\x87" } },
        "[PARAMETER]\r\nLastOpenPath=/home/me/\xE7\x85\xA7\xE7\x89\x87\r\n" },
};

TEST(IniFileWrite, FileBytes)
{
    for (const WriteCase& c : kWriteCases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so that a case without a starting file really begins with
        // none and the listing at the end sees only what this case produced.
        TempDir dir;
        const std::string path = dir.file("pelamira.ini");
        if (c.before)
            writeBytes(path, *c.before);
        IniFile ini(path);
        for (const Write& w : c.writes)
            ini.writeString(w.section, w.key, w.value);
        // Compares the whole file, so line ends, blank lines and the order of keys are part of
        // what is tested.
        EXPECT_EQ(readBytes(path), c.after);
        // The model is now what the file says: a second object reading the file agrees.
        const IniFile fresh(path);
        // Only agreement between the two objects is asked for, not the value written. For the key
        // ";c" both give the default although the lines are in the file, because such a key is
        // never matched.
        for (const Write& w : c.writes)
            EXPECT_EQ(
                ini.readString(w.section, w.key, kDefault), fresh.readString(w.section, w.key, kDefault));
        // No helper file may be left next to the real one after a successful write.
        EXPECT_EQ(folderNames(dir.path()), std::vector<std::string> { "pelamira.ini" });
    }
}

TEST(IniFileWrite, IntegersInDecimal)
{
    TempDir dir;
    const std::string path = dir.file("pelamira.ini");
    IniFile ini(path);
    // An empty value is stored as "LastOpenPath=" and has to read back as empty at the end of the
    // test, not as the default "/app/".
    ini.writeString("PARAMETER", "LastOpenPath", "");
    ini.writeInteger("PARAMETER", "SpinEdit1_Value", 5);
    ini.writeInteger("PARAMETER", "SpinEdit2_Value", -12);
    // The lowest 32-bit number has no positive counterpart, so a conversion that negates first and
    // adds the sign later would overflow here.
    ini.writeInteger("PARAMETER", "Low", INT_MIN);
    EXPECT_EQ(readBytes(path),
        "[PARAMETER]\r\nLastOpenPath=\r\nSpinEdit1_Value=5\r\nSpinEdit2_Value=-12\r\n"
        "Low=-2147483648\r\n");
    EXPECT_EQ(IniFile(path).readString("PARAMETER", "LastOpenPath", "/app/"), "");
}

TEST(IniFileWrite, ModelRebuiltFromTheWrittenLines)
{
    TempDir dir;
    const std::string path = dir.file("pelamira.ini");
    IniFile ini(path);
    // The spaces do not survive reading, so the object has to return "padded" straight away, as a
    // new object reading the file would.
    ini.writeString("S", "k", "  padded  ");
    EXPECT_EQ(ini.readString("S", "k", ""), "padded");

    // A break inside a value splits it into two lines; the model follows the file, so the next
    // write finds the key again instead of appending another.
    ini.writeString("S", "p", "/a\nb");
    EXPECT_EQ(ini.readString("S", "p", ""), "/a");
    ini.writeString("S", "p", "/c");
    // The "b" split off from the earlier value is now a line without =, so rewriting the file puts
    // = in front of it. The key p was found and replaced, and occurs once.
    EXPECT_EQ(readBytes(path), "[S]\r\nk=padded\r\np=/c\r\n=b\r\n");

    // The line becomes "q=r=v", which splits at its first =, so the value is found under "q" and
    // not under the key that was passed in.
    ini.writeString("S", "q=r", "v");
    EXPECT_EQ(ini.readString("S", "q", ""), "r=v");
}

TEST(IniFileWrite, MissingFoldersCreatedWithParents)
{
    TempDir dir;
    const std::string path = dir.path() + "/a/b/c/pelamira.ini";
    // Opening succeeds although none of the folders a, b and c exists; the write below has to work
    // without the caller creating them.
    IniFile ini(path);
    ini.writeInteger("PARAMETER", "SpinEdit1_Value", 3);
    EXPECT_EQ(readBytes(path), "[PARAMETER]\r\nSpinEdit1_Value=3\r\n");
}

struct FailureCase {
    const char* what;
    // Begins with a slash because it is appended to the folder's path as it stands.
    std::string path; // below the temporary folder
    std::string obstacle; // a regular file made there before the write
    std::string blocker; // a folder made there after opening
    // Holds "<dir>" where the temporary folder's path belongs, since that is not known until the
    // case runs.
    std::string message;
};

TEST(IniFileWrite, FailuresNamed)
{
    const FailureCase cases[] = {
        { "a parent is a regular file", "/plain/sub/pelamira.ini", "/plain", "",
            "Could not create directory \"<dir>/plain/sub\"" },
        { "the folder itself is a regular file", "/plain/pelamira.ini", "/plain", "",
            "Could not create directory \"<dir>/plain\"" },
        { "a folder in place of the file", "/pelamira.ini", "", "/pelamira.ini",
            "Unable to create file \"<dir>/pelamira.ini\"" },
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        if (!c.obstacle.empty())
            writeBytes(dir.path() + c.obstacle, "not a folder");
        // Opened before the blocker is made, because the constructor throws when it finds a folder
        // at its path and the write would never be reached. Standing outside the try block, it
        // must also accept a path below a regular file.
        IniFile ini(dir.path() + c.path);
        if (!c.blocker.empty())
            test::makeDir(dir.path() + c.blocker);
        std::string message = c.message;
        // The 5 is the length of "<dir>". Each message must contain that mark, as replace throws
        // when find has no position to give.
        message.replace(message.find("<dir>"), 5, dir.path());
        try {
            ini.writeString("PARAMETER", "LastOpenPath", "/x");
            // ADD_FAILURE, unlike FAIL, does not leave the test, so the remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const AppError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
        // The file standing in the way must not be removed or changed to make room for the folder.
        if (!c.obstacle.empty()) {
            EXPECT_EQ(readBytes(dir.path() + c.obstacle), "not a folder");
        }
    }
}

// The storage refuses bytes half-way: a child process with a small file size limit writes a value
// larger than the limit. The old file must stay whole and no temporary file may remain.
TEST(IniFileWrite, FailedWriteLeavesOldFileWhole)
{
    TempDir dir;
    const std::string path = dir.file("pelamira.ini");
    const std::string old = "[PARAMETER]\r\nLastOpenPath=/old\r\nSpinEdit1_Value=4\r\n";
    writeBytes(path, old);

    // A child process takes the size limit and the ignored signal with it when it ends, so neither
    // touches the other tests. It reports through its exit code and leaves by _exit, which skips
    // destructors and exit handlers that belong to the parent.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Stays 3 when something other than an AppError is thrown, since the catch-all below
        // leaves it alone.
        int code = 3;
        try {
            // Opened before the limit is set, so that the write alone is affected. SIGXFSZ is
            // ignored because by default it kills a process that goes past its file size limit;
            // once ignored, the system call fails with an error that can be reported.
            IniFile ini(path);
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit { 4096, 4096 };
            ::setrlimit(RLIMIT_FSIZE, &limit);
            // 65536 bytes against a limit of 4096, so some of the data can be written before the
            // storage refuses the rest.
            ini.writeString("PARAMETER", "LastOpenPath", std::string(64 * 1024, 'x'));
            code = 1;
        } catch (const AppError& e) {
            code = std::string(e.what()) == "Stream write error" ? 0 : 2;
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit code has a meaning only if the child ended by itself and was not killed by a
    // signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no error, 2: another error, 3: unexpected failure";
    EXPECT_EQ(readBytes(path), old);
    EXPECT_EQ(folderNames(dir.path()), std::vector<std::string> { "pelamira.ini" });
}

} // namespace
} // namespace pelamira
