// The window stays responsive while the run waits for its workers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <atomic>
#include <chrono>
#include <thread>

#include "checksum/checksum_set.h"
#include "engine/row_pipeline.h"
#include "ui/main_window.h"
#include "ui/qt_user_interface.h"
#include "ui_fakes.h"

namespace kelvane::ui {
namespace {

// Checks from two sides that waiting does not freeze the window. The first test runs a pipeline
// over a slow folder listing and counts the calls to its waiting hook; the second queues a click
// on the cancel button and lets the interface's own waiting call deliver it. The tests share no
// state, and the first needs no window because its hook is only a counter.
TEST(Responsiveness, WaitingForASlowFolderLetsTheWindowAct) {
    // A listing that ends only once the writing thread has been kept
    // responsive twice (or after five seconds, which then fails).
    std::atomic<int> waits{0};
    ListFolderFn slowListing = [&](const std::string&, FolderItems& out, const os::FolderPlace&,
                                   std::size_t) -> Result<void> {
        for (int i = 0; i < 500 && waits < 2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        out.Add({}, false);
        return {};
    };
    ChecksumSet checksums;
    RunValues run;
    RowBuilder rows({"ファイル名"}, {",", true}, checksums, run);
    FolderList folders{"/tmp/"};
    RowPipeline pipeline(folders, slowListing, rows, false, 2);
    // Set before ForEachItem, because the listing ends early only once this hook has run twice.
    pipeline.SetWhileWaiting([&] { ++waits; });
    int visited = 0;
    auto visitedAll = pipeline.ForEachItem(0, [&](const std::string*) {
        ++visited;
        return true;
    });
    ASSERT_TRUE(visitedAll);
    EXPECT_TRUE(visitedAll.value());
    EXPECT_EQ(visited, 1);
    EXPECT_GE(waits.load(), 2);
}

TEST(Responsiveness, WhileWaitingDeliversTheCancelClick) {
    testing::FakeBackend backend;
    frmMain main(backend);
    bool cancelRequested = false;
    QtUserInterface ui(&main, [&] { cancelRequested = true; });
    ui.OpenProgress();
    auto* cancel = ui.Progress()->findChild<QPushButton*>("cmdCancel");
    // Queued, the click stays in the event queue, so the flag is still false until WhileWaiting
    // runs the events.
    QMetaObject::invokeMethod(cancel, &QPushButton::click, Qt::QueuedConnection);
    EXPECT_FALSE(cancelRequested);
    ui.WhileWaiting();
    EXPECT_TRUE(cancelRequested);
    ui.CloseProgress();
}

}  // namespace
}  // namespace kelvane::ui
