// Entry point of the tests that need a QApplication; they run on the
// offscreen platform with a screen set by the test's environment.
#include <QApplication>

#include <gtest/gtest.h>

#include "desktop.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    platform::UseDevicePixels();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    return RUN_ALL_TESTS();
}
