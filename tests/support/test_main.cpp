// Test entry: every test program runs with the program's own application object on the offscreen
// platform, so that window and widget tests can run next to plain model tests.
#include "app/pelamira_application.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    pelamira::PelamiraApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
