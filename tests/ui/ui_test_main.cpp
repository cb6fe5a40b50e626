// The widget tests need a QApplication (the shared test main makes only a core one);
// they run on the offscreen platform unless the caller chose another (Xvfb).

#include <gtest/gtest.h>

#include "ui/common/password_mask_style.h"

#include <QApplication>

#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    kxra::ui::useStarForPasswords(); // as the program does
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
