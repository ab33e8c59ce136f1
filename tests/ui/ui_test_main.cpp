// One QApplication for every window test, on the offscreen platform unless
// the environment names another.
#include <gtest/gtest.h>

#include <QApplication>

#include "ui/ui_metrics.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setFont(kelvane::ui::DialogFont());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
