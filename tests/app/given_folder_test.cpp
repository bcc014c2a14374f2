/*
 * Checks the two ways a folder is handed to the window from outside: as a command line argument
 * and as a drop. Each test begins with the old folder remembered in the settings and the new one
 * as the target, then compares the session, the title and the messages. A refused path must leave
 * the old folder open with its ticks intact, and an accepted one must behave like a folder chosen
 * in the dialog. The tables reuse the same two folders, so each round puts the selection files and
 * the settings back before the next.
 */
#include "photos/state_store.h"
#include "platform/files.h"
#include "support/window_fixture.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <unistd.h>

#include <filesystem>

namespace pelamira::test {
namespace {

std::string noSuchFolder(const std::string& path)
{
    return "找不到資料夾「" + path + "」，無法開啟。";
}
// The path in the message is absolute even for a relative argument: "new/IMG_0001.JPG" is reported
// with the full path of the new folder in front.
std::string notAFolder(const std::string& path)
{
    return "「" + path + "」不是資料夾，無法開啟。請選擇一個資料夾。";
}

class GivenFolderTest : public WindowTest {
protected:
    // The folders hold 3 and 5 photos, so the count in the title is enough to tell which one is
    // open. The fixture is built afresh for each test.
    GivenFolderTest()
    {
        oldFolder = makePhotoFolder("old", 3);
        newFolder = makePhotoFolder("new", 5);
        // A regular file whose name only contains a photo's name. It serves as an argument that is
        // not a folder, and the new folder must still count 5 photos with it inside.
        writeBytes(temp.file("new/IMG_0000.JPG.txt"), "not a folder");
        rememberFolder(oldFolder);
    }

    // Drags the URLs onto the window and drops them there; false when the window refused the drag.
    bool drop(const QList<QUrl>& urls)
    {
        // Both events keep a pointer to this object without owning it, so it has to outlive them.
        QMimeData mime;
        mime.setUrls(urls);
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&form(), &enter);
        if (!enter.isAccepted())
            return false;
        // As in a real drag, the drop is sent only after the window accepted the enter event. It
        // must be accepted even if the content is then refused with a message.
        QDropEvent dropped(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&form(), &dropped);
        EXPECT_TRUE(dropped.isAccepted());
        // Runs whatever the drop has posted to the event loop, so that callers can check the
        // result at once.
        QCoreApplication::processEvents();
        return true;
    }

    void expectStillInOldFolder()
    {
        EXPECT_EQ(form().session().sourceDir(), oldFolder);
        EXPECT_EQ(form().session().photoList().size(), 3u);
        EXPECT_EQ(form().windowTitle().toStdString(), "Pelamira - " + oldFolder + " (3 張照片)");
    }

    std::string oldFolder;
    std::string newFolder;
};

TEST_F(GivenFolderTest, AFolderOnTheCommandLineOpensAfterTheRememberedOneAndAnythingElseIsRefused)
{
    // Relative paths are taken from the folder the program was started in.
    const auto startedIn = std::filesystem::current_path();
    // The working directory belongs to the whole process, so it is put back at the end for the
    // tests that follow.
    std::filesystem::current_path(temp.path());
    struct Case {
        std::string argument;
        std::string opened; // empty: refused
        std::string message;
    };
    // A trailing slash and a detour such as "./new/../new" both end up as the plain folder path.
    // An empty argument is refused like a missing folder, not taken as no argument at all.
    const Case cases[] = {
        { newFolder, newFolder, "" },
        { newFolder + "/", newFolder, "" },
        { "./new/../new", newFolder, "" },
        { newFolder + "/IMG_0000.JPG.txt", "", notAFolder(newFolder + "/IMG_0000.JPG.txt") },
        { "new/IMG_0001.JPG", "", notAFolder(newFolder + "/IMG_0001.JPG") },
        { temp.file("gone"), "", noSuchFolder(temp.file("gone")) },
        { "", "", noSuchFolder("") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        dialogs.messages.clear();
        TForm1& w = startWithArgument(c.argument);
        if (c.opened.empty()) {
            EXPECT_EQ(dialogs.messages, std::vector<std::string> { c.message });
            expectStillInOldFolder();
        } else {
            EXPECT_TRUE(dialogs.messages.empty());
            EXPECT_EQ(w.session().sourceDir(), c.opened);
            EXPECT_EQ(w.windowTitle().toStdString(), "Pelamira - " + c.opened + " (5 張照片)");
        }
        // The remembered folder was only looked at: nothing written there.
        EXPECT_FALSE(pathExists(oldFolder + "/SELECT.TXT"));
        // Closing may write a selection file and changes which folder is remembered. The file is
        // removed and the settings are rewritten, so that the next case starts from the same
        // state.
        closeWindow();
        ::unlink((oldFolder + "/SELECT.TXT").c_str());
        rememberFolder(oldFolder);
    }
    std::filesystem::current_path(startedIn);
}

// A folder named on the command line opens in place of the remembered one: only its own recovery
// copy is offered, and a question that runs the event loop (as a modal box does) lets no other
// opening start under it. The other folder's copy stays for when that folder is opened.
TEST_F(GivenFolderTest, StartingWithAFolderOffersOnlyThatFolderItsRecoveryCopy)
{
    const std::string names = "SELECT_01_NAME=r1";
    struct Case {
        bool given;
        bool oldCopy;
        bool newCopy;
        bool answer;
    };
    const Case cases[] = {
        { true, true, false, true },
        { true, true, false, false },
        { true, false, true, true },
        { true, true, true, true },
        { true, true, true, false },
        { false, true, true, true },
        { false, true, false, false },
        { false, false, true, true },
        { true, false, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.given ? "given folder" : "no folder given") + (c.oldCopy ? ", copy for the remembered" : "")
            + (c.newCopy ? ", copy for the given" : "") + (c.answer ? ", taken" : ", not taken"));
        const StateStore store(stateDir());
        for (const auto& [folder, pending] : { std::pair { oldFolder, c.oldCopy }, std::pair { newFolder, c.newCopy } }) {
            // Clears what the case before may have left, since a copy that was not taken can still
            // be there.
            store.removeRecoveries(folder);
            if (pending)
                store.writeRecovery(folder, { names, "0001=0010000000" }, { { 1, "IMG_0001.JPG" } }, std::nullopt);
        }
        dialogs.questions.clear();
        dialogs.messages.clear();
        // At most one question is expected, but two answers are ready, so a second question would
        // also be answered and show up in the count below.
        dialogs.answers = { c.answer, c.answer };
        // A question lets the window's other events run, as a modal box does.
        dialogs.onQuestion = [](const std::string&) { QCoreApplication::processEvents(); };

        TForm1& w = c.given ? startWithArgument(newFolder) : start();
        QCoreApplication::processEvents();
        const std::string opened = c.given ? newFolder : oldFolder;
        const std::string other = c.given ? oldFolder : newFolder;
        // Only a copy for the folder being opened counts. With a folder given and copies for both,
        // one question is asked, about the new folder, and the old folder's copy stays pending.
        const bool offered = c.given ? c.newCopy : c.oldCopy;
        const bool otherPending = c.given ? c.oldCopy : c.newCopy;
        EXPECT_EQ(w.session().sourceDir(), opened);
        EXPECT_EQ(w.windowTitle().toStdString(), "Pelamira - " + opened + (c.given ? " (5 張照片)" : " (3 張照片)"));
        ASSERT_EQ(dialogs.questions.size(), offered ? 1u : 0u);
        if (offered)
            EXPECT_EQ(dialogs.questions[0].rfind("「" + opened + "」", 0), 0u) << dialogs.questions[0];
        // A copy that is taken brings the name "r1" and is written to the folder's selection file
        // at once. If it is declined, the default name shows and no file appears.
        const bool taken = offered && c.answer;
        EXPECT_EQ(w.session().categoryName(1), taken ? "r1" : "分類名稱可修改_01");
        EXPECT_EQ(pathExists(opened + "/SELECT.TXT"), taken);
        EXPECT_FALSE(pathExists(other + "/SELECT.TXT"));
        EXPECT_EQ(store.recovery(other).has_value(), otherPending);
        closeWindow();
        ::unlink((newFolder + "/SELECT.TXT").c_str());
        ::unlink((oldFolder + "/SELECT.TXT").c_str());
        rememberFolder(oldFolder);
    }
}

TEST_F(GivenFolderTest, ADroppedFolderOpensAsAChosenOneAndTheOldFolderKeepsItsWork)
{
    start();
    clickCell(1, 0);
    clickBox(3);
    ASSERT_TRUE(drop({ QUrl::fromLocalFile(QString::fromStdString(newFolder)) }));
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(form().session().sourceDir(), newFolder);
    EXPECT_EQ(form().session().photoList().size(), 5u);
    EXPECT_EQ(ticks(), "000000");
    // Searching with the line breaks on both sides makes sure the photo has a line of its own with
    // exactly these digits.
    EXPECT_NE(readBytes(oldFolder + "/SELECT.TXT").find("\r\n0001=0010000000\r\n"), std::string::npos);
}

TEST_F(GivenFolderTest, ADroppedFileMissingPathOrPileOfFoldersChangesNothing)
{
    struct Case {
        const char* what;
        QList<QUrl> urls;
        std::string message;
    };
    const auto local
        = [](const std::string& path) { return QUrl::fromLocalFile(QString::fromStdString(path)); };
    const Case cases[] = {
        { "a file", { local(newFolder + "/IMG_0002.JPG") }, notAFolder(newFolder + "/IMG_0002.JPG") },
        { "a missing path", { local(temp.file("gone")) }, noSuchFolder(temp.file("gone")) },
        { "two folders", { local(newFolder), local(oldFolder) }, "一次只能開啟一個資料夾。" },
    };
    start();
    clickCell(1, 0);
    clickBox(3);
    // Taken after the tick, so the comparison covers work that is not saved yet.
    const auto selection = form().session().selectList().lines();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.messages.clear();
        // Local paths are accepted as a drag whatever they lead to; the refusal comes as a message
        // after the drop.
        ASSERT_TRUE(drop(c.urls));
        EXPECT_EQ(dialogs.messages, std::vector<std::string> { c.message });
        expectStillInOldFolder();
        EXPECT_EQ(form().session().selectList().lines(), selection);
        EXPECT_EQ(ticks(), "001000");
        // Leaving the old folder would have saved its tick on the way out, so a missing file shows
        // that no change of folder was begun.
        EXPECT_FALSE(pathExists(oldFolder + "/SELECT.TXT"));
    }

    // Something that is not a local path is not even taken.
    dialogs.messages.clear();
    EXPECT_FALSE(drop({ QUrl(QStringLiteral("https://example.org/photos/")) }));
    EXPECT_FALSE(drop({}));
    EXPECT_TRUE(dialogs.messages.empty());
    expectStillInOldFolder();
}

} // namespace
} // namespace pelamira::test
