/*
 * Checks how the files of a folder are grouped into shots, and the file name rules that the
 * grouping rests on. The name rules are tested on plain strings. The grouping tests write files
 * into a fresh temporary folder, list it through ShotTable::list and compare the result. For that,
 * namesOf reduces the table to Names values without folders, whose equality decides the test and
 * whose stream operator makes a failure readable.
 */
#include "photos/shot_table.h"

#include "formats/raw_names.h"
#include "photos/jpg_list.h"
#include "platform/paths.h"
#include "support/locale_environment.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

namespace pelamira {
namespace {

using test::TempDir;

// A shot written by its file names only, for comparing.
struct Names {
    std::string jpeg;
    std::vector<std::string> raws;
    std::vector<std::string> sidecars;
    bool operator==(const Names&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Names& n)
{
    out << "{" << n.jpeg << " |";
    for (const auto& r : n.raws)
        out << " " << r;
    out << " |";
    for (const auto& s : n.sidecars)
        out << " " << s;
    return out << "}";
}

std::vector<Names> namesOf(const ShotTable& table)
{
    std::vector<Names> result;
    const auto bare = [](const std::vector<std::string>& paths) {
        std::vector<std::string> names;
        for (const auto& p : paths)
            names.push_back(afterLastSeparator(p));
        return names;
    };
    // A shot without a JPEG has an empty path, which stays an empty string here; the expected
    // tables write it as "".
    for (const Shot& shot : table.shots())
        result.push_back({ shot.jpeg.empty() ? "" : afterLastSeparator(shot.jpeg), bare(shot.raws), bare(shot.sidecars) });
    return result;
}

TEST(RawNamesTest, EveryRawExtensionInAnyCaseAndNothingElse)
{
    for (const char* ext : { "3fr", "ari", "arw", "cr2", "cr3", "crw", "dcr", "dng", "erf", "iiq", "k25", "kdc",
             "mef", "mos", "mrw", "nef", "nrw", "orf", "pef", "raf", "raw", "rw2", "rwl", "sr2", "srf", "srw",
             "x3f" }) {
        std::string upper = ext;
        // std::toupper is only defined for unsigned char values and EOF, hence the cast before the
        // call.
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_TRUE(isRawFileName(std::string("IMG_1.") + ext)) << ext;
        EXPECT_TRUE(isRawFileName("IMG_1." + upper)) << upper;
        // Mixed case, "cr2" as "Cr2", below a folder with a dot in its name, which must not be
        // taken for the start of the extension.
        EXPECT_TRUE(isRawFileName("/a.b/IMG." + upper.substr(0, 1) + std::string(ext).substr(1))) << ext;
    }
    // Near misses: "CR2" has no dot, "a.dng/IMG" has its dot in the folder part, and in
    // "IMG.CR2.xmp" only the last extension counts.
    for (const char* name : { "IMG.JPG", "IMG.xmp", "IMG.CR2.xmp", "CR2", ".CR", "IMG.CR", "IMG.CR22",
             "IMG.dng.bak", "a.dng/IMG", "IMG", "" })
        EXPECT_FALSE(isRawFileName(name)) << name;
    EXPECT_TRUE(isSidecarName("IMG.CR2.XmP"));
    EXPECT_FALSE(isSidecarName("IMG.xmp.JPG"));
    // Only the last extension is cut, so a sidecar named after a whole file gives that file's
    // name.
    EXPECT_EQ(baseNameOf("IMG_1.CR2.xmp"), "IMG_1.CR2");
    EXPECT_EQ(baseNameOf("IMG"), "IMG");
}

TEST(ShotTableTest, FilesGroupByExactBaseNameJpegsFirstThenRawOnlyShots)
{
    // The expected orders depend on the collation, which follows the environment, so the locale is
    // fixed for the test.
    test::LocaleEnvironment locale("C");
    struct Case {
        const char* what;
        std::vector<std::string> files;
        std::vector<Names> shots;
    };
    // In the first sidecar case A.xmp matches by base name, A.CR2.XMP and A.JPG.xmp by file name.
    // B.nef.xmp is left out because the part before .xmp must match B.NEF exactly, and A.NEF.xmp
    // because no A.NEF exists, although there is a shot A. In the next case A.CR2.xmp fits both
    // the raw file A.CR2 and the base name of A.CR2.JPG: the raw file wins. Without a B.CR2,
    // B.CR2.xmp falls to B.CR2.JPG.
    const std::vector<Case> cases = {
        { "JPEGs alone", { "b.JPG", "a.jpg", "notes.txt" }, { { "a.jpg", {}, {} }, { "b.JPG", {}, {} } } },
        { "pairs in any case of extension; raw-only shots after every JPEG, in name order",
            { "IMG_3.cr2", "IMG_2.JPG", "IMG_2.NEF", "IMG_1.arw", "IMG_9.JpG", "IMG_0.Dng" },
            { { "IMG_2.JPG", { "IMG_2.NEF" }, {} }, { "IMG_9.JpG", {}, {} }, { "", { "IMG_0.Dng" }, {} },
                { "", { "IMG_1.arw" }, {} }, { "", { "IMG_3.cr2" }, {} } } },
        { "base names are compared exactly", { "img_1.JPG", "IMG_1.CR2" },
            { { "img_1.JPG", {}, {} }, { "", { "IMG_1.CR2" }, {} } } },
        { "two raw files of one base name", { "A.DNG", "A.CR2", "B.JPG", "B.RAF", "B.cr3" },
            { { "B.JPG", { "B.cr3", "B.RAF" }, {} }, { "", { "A.CR2", "A.DNG" }, {} } } },
        { "sidecars by base or by file name, any case; one of no shot is left out",
            { "A.JPG", "A.xmp", "A.CR2", "A.CR2.XMP", "A.JPG.xmp", "B.NEF", "B.nef.xmp", "C.xmp", "A.NEF.xmp" },
            { { "A.JPG", { "A.CR2" }, { "A.CR2.XMP", "A.JPG.xmp", "A.xmp" } }, { "", { "B.NEF" }, {} } } },
        { "a JPEG named like a sidecar or a raw file is a photo of its own; a file's sidecar goes to that file",
            { "A.CR2.JPG", "A.CR2", "A.xmp.jpg", "A.CR2.xmp", "B.CR2.JPG", "B.CR2.xmp" },
            { { "A.CR2.JPG", {}, {} }, { "A.xmp.jpg", {}, {} }, { "B.CR2.JPG", {}, { "B.CR2.xmp" } },
                { "", { "A.CR2" }, { "A.CR2.xmp" } } } },
        { "names differing only in case: the raw joins the first JPEG", { "x.jpg", "x.JPG", "x.orf" },
            { { "x.JPG", { "x.orf" }, {} }, { "x.jpg", {}, {} } } },
    };
    for (const Case& c : cases) {
        TempDir dir;
        for (const auto& name : c.files)
            test::writeBytes(dir.file(name), "");
        const ShotTable table = ShotTable::list(dir.path() + "/*.JPG");
        EXPECT_EQ(namesOf(table), c.shots) << c.what;

        // The JPEGs keep the keys that the listing of JPEGs alone gives them.
        PhotoList jpegs;
        loadJpgList(dir.path() + "/*.JPG", jpegs);
        const std::vector<std::string> shown = table.shownPaths();
        // Fatal on failure, since the next check builds an iterator jpegs.size() steps into shown
        // and would run past its end.
        ASSERT_GE(shown.size(), jpegs.size()) << c.what;
        EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + static_cast<long>(jpegs.size())), jpegs)
            << c.what;
        EXPECT_EQ(table.jpegCount(), jpegs.size()) << c.what;
    }
}

TEST(ShotTableTest, FoldersNamedLikeShotsAreNoFilesAndAMissingFolderListsNothing)
{
    TempDir dir;
    test::makeDir(dir.file("A.CR2"));
    test::makeDir(dir.file("B.xmp"));
    test::writeBytes(dir.file("B.JPG"), "");
    // The link's target is relative to the link's own folder, so C.NEF leads to a regular file and
    // counts as a raw file, unlike the folder A.CR2.
    ASSERT_EQ(::symlink("B.JPG", dir.file("C.NEF").c_str()), 0);
    const ShotTable table = ShotTable::list(dir.path() + "/*.JPG");
    EXPECT_EQ(namesOf(table), (std::vector<Names> { { "B.JPG", {}, {} }, { "", { "C.NEF" }, {} } }));
    EXPECT_EQ(ShotTable::list(dir.file("gone") + "/*.JPG").size(), 0u);
}

TEST(ShotTableTest, EveryFileOfAShotAndTheOtherNamesThatTicksFollow)
{
    TempDir dir;
    for (const char* name : { "P.JPG", "P.CR2", "P.xmp", "R.DNG", "R.NEF" })
        test::writeBytes(dir.file(name), "");
    const ShotTable table = ShotTable::list(dir.path() + "/*.JPG");
    ASSERT_EQ(table.size(), 2u);
    // The order is fixed: JPEG, raw files, then sidecars, each with its full path.
    EXPECT_EQ(table[0].files(), (std::vector<std::string> { dir.file("P.JPG"), dir.file("P.CR2"), dir.file("P.xmp") }));
    EXPECT_EQ(table[1].shown(), dir.file("R.DNG"));
    // Maps a raw file that is not the shown one to the index of its shot. P.JPG and R.DNG are
    // missing because they are shown themselves, and the sidecar P.xmp is missing too.
    EXPECT_EQ(table.otherFileNames(), (std::unordered_map<std::string, int> { { "P.CR2", 0 }, { "R.NEF", 1 } }));
}

} // namespace
} // namespace pelamira
