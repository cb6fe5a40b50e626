#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv)
{
    // Qt settings and D-Bus helpers expect an application object.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
