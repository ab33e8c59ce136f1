// One QApplication for every window test, set up as the program sets up its
// own, on the offscreen platform unless the environment names another.
#include <gtest/gtest.h>

#include <QApplication>

#include "ui/windowed_program.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kelvane::ui::SetUpApplication(app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
