// Test entry: every test program runs with the program's own application object on the offscreen
// platform, so that window and widget tests can run next to plain model tests.
#include "app/pelamira_application.h"
#include "formats/raw_preview.h"
#include "sidecars/xmp_toolkit.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // Before any thread starts, as exiv2 asks.
    pelamira::initializeXmp();
    pelamira::RawReader::readInHelper(PELAMIRA_RAW_HELPER);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The loaders read and write the desktop's thumbnail cache: never the user's own in a test.
    const pelamira::test::TempDir cache;
    ::setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
    pelamira::PelamiraApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
