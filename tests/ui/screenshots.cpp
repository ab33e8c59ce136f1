// Renders the main window, the add-head dialog, the progress window and the
// tool dialog with sample settings into PNG files, each under a title bar
// drawn by the widget style (there is no window manager under Xvfb).
//   ui_screenshots OUTDIR
#include <fcntl.h>
#include <sys/stat.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStyleOptionTitleBar>
#include <QTimer>
#include <cstdio>

#include "ui/add_head_dialog.h"
#include "ui/file_pickers.h"
#include "ui/folder_dialog.h"
#include "ui/main_window.h"
#include "ui/progress_window.h"
#include "ui/qt_user_interface.h"
#include "ui/tool_dialog.h"
#include "ui/ui_metrics.h"
#include "ui/windowed_program.h"
#include "ui_fakes.h"

using namespace kelvane;
using namespace kelvane::ui;

namespace {

// Builds each window with made-up settings, brings it to a telling state and writes its picture to
// the output folder. Most pictures go through Save, which shows the window, runs events for a
// second, grabs the contents and has a title bar painted above them; the menus are composed by
// hand instead. The main window comes first and stays alive to the end, because the menus belong
// to it and the dialogs take it as their parent. Modal boxes block their caller, so a timer set
// beforehand takes their picture and closes them.
QImage WithTitleBar(QWidget* window, const QPixmap& content) {
    QStyleOptionTitleBar bar;
    bar.initFrom(window);
    bar.text = window->windowTitle();
    bar.titleBarState = Qt::WindowActive;
    bar.titleBarFlags = window->windowFlags();
    bar.state |= QStyle::State_Active;
    bar.subControls = QStyle::SC_TitleBarLabel | QStyle::SC_TitleBarCloseButton;
    // Four pixels are added to the style's own height. If the style says 24, the bar is 28 high,
    // and contents 300 high give an image of 328.
    const int height = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, &bar, window) + 4;
    QImage image(content.width(), content.height() + height, QImage::Format_ARGB32);
    image.fill(window->palette().color(QPalette::Window));
    QPainter p(&image);
    bar.rect = QRect(0, 0, content.width(), height);
    // Only the option's copy of the palette changes, so the window itself keeps its colours.
    bar.palette.setColor(QPalette::Highlight, QColor(0, 84, 166));
    bar.palette.setColor(QPalette::HighlightedText, Qt::white);
    p.setFont(DialogFont());
    window->style()->drawComplexControl(QStyle::CC_TitleBar, &bar, &p, window);
    p.drawPixmap(0, height, content);
    p.setPen(window->palette().color(QPalette::Dark));
    // A one-pixel outline covers one column and row more than its rectangle, so both sizes shrink
    // by one. In an image 200 wide it then runs from column 0 to 199 and is not cut off.
    p.drawRect(image.rect().adjusted(0, 0, -1, -1));
    return image;
}

// Leaves the window visible afterwards. A picture that can't be written is reported on stderr, and
// the remaining ones are still made.
void Save(QWidget* window, const QString& path) {
    window->show();
    window->raise();
    // Long enough for folder models that load in the background.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 1000) QApplication::processEvents(QEventLoop::AllEvents, 50);
    const QImage image = WithTitleBar(window, window->grab());
    if (!image.save(path))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    else
        std::printf("%s\n", qPrintable(path));
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    SetUpApplication(app);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);

    testing::FakeBackend backend;
    backend.tools = {{"表計算ソフト", "/usr/bin/localc", "\"%1\"", "%p", "open"},
                     {"テキストエディタ", "/usr/bin/gedit", "\"%1\"", "", "open"}};
    backend.options.Folder = "/home/hanako/資料/2004年度";
    backend.options.FolderHistory = {backend.options.Folder, "/home/hanako/写真"};
    backend.options.FileName = "/home/hanako/一覧/資料一覧.csv";
    backend.options.FileNameHistory = {backend.options.FileName};
    backend.options.SubdirChk = 1;
    // The sample options are filled in before this line, so whatever the window reads from the
    // backend while being built is already the sample.
    frmMain main(backend);
    main.setWindowTitle(QStringLiteral("ゾルテム - *.*"));
    Save(&main, out + "/main_window.png");

    // The Options menu beside the window, with the file-time submenu open.
    {
        auto* options = main.findChild<QMenu*>("mnuOption");
        auto* fileTime = main.findChild<QMenu*>("mnuFileTime");
        // popup returns at once, where exec would wait for a choice, so both menus can be open
        // together.
        options->popup(main.mapToGlobal(QPoint(0, 0)));
        fileTime->popup(main.mapToGlobal(QPoint(options->sizeHint().width(), 0)));
        QApplication::processEvents();
        const QPixmap a = options->grab(), b = fileTime->grab();
        // Leaves a gap of 8 pixels and sets the submenu 40 lower. Menus of 200x180 and 150x160
        // give an image of 358x200.
        QImage image(a.width() + b.width() + 8, std::max(a.height(), b.height() + 40),
                     QImage::Format_ARGB32);
        // A new QImage has undefined pixels, and the menus do not cover the gap or the space above
        // the submenu.
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.drawPixmap(0, 0, a);
        p.drawPixmap(a.width() + 8, 40, b);
        p.end();
        image.save(out + "/options_menu.png");
        std::printf("%s\n", qPrintable(out + "/options_menu.png"));
        fileTime->hide();
        options->hide();
    }

    {
        auto* list = main.findChild<QListWidget*>("lstHead");
        list->setCurrentRow(2);
        frmAddHead dialog(&main, list, backend.catalog, {}, nullptr);
        auto* offer = dialog.findChild<QListWidget*>("lstHeads");
        dialog.show();
        QApplication::processEvents();
        auto* categories = dialog.findChild<QComboBox*>("cmbCategories");
        categories->setCurrentIndex(3);
        dialog.JumpToCategory(3);
        // The row is read after the jump, so the item selected is the one current at that point.
        offer->item(offer->currentRow())->setSelected(true);
        Save(&dialog, out + "/add_head_dialog.png");
    }
    {
        frmProgress progress(&main, nullptr);
        progress.SetStepText(QStringLiteral("/home/hanako/資料/2004年度/会議録/を検索中…"));
        progress.SetReadingText(QStringLiteral("議事録映像.mp4 を読み込み中… 37%"));
        progress.SetCountText(QStringLiteral("120個のファイルを追加"));
        progress.Picture()->resize(progress.Picture()->size());
        progress.show();
        QApplication::processEvents();
        // Drawn only after the window has been shown and its first events have run. The show
        // inside Save then finds it already visible.
        progress.DrawBar(2, 3);
        Save(&progress, out + "/progress_window.png");
    }
    {
        frmTool dialog(&main, backend.tools, backend.toolsChanged, nullptr);
        dialog.SelectEntry(0);
        dialog.ToggleSymbols();
        Save(&dialog, out + "/tool_dialog.png");
    }
    // The pickers.
    {
        // A sample folder of lists, with fixed times so that the picture
        // does not change from run to run.
        const QString lists = QDir::tempPath() + QStringLiteral("/一覧");
        // Clears what an interrupted run may have left, so that only the entries below appear.
        QDir(lists).removeRecursively();
        // A size of -1 marks a folder; any other size is the number of filler bytes written to the
        // file.
        const std::pair<const char*, int> entries[] = {{"2003年度", -1},
                                                       {"2004年度", -1},
                                                       {"資料一覧.csv", 48213},
                                                       {"写真一覧.txt", 9120},
                                                       {"会議録一覧.csv", 1520}};
        int day = 0;
        for (const auto& [name, size] : entries) {
            const QString path = lists + u'/' + QString::fromUtf8(name);
            if (size < 0) {
                QDir().mkpath(path);
            } else {
                QFile file(path);
                if (file.open(QIODevice::WriteOnly)) file.write(QByteArray(size, 'x'));
            }
            // The day counts up after use: the first entry gets 1076828700, the second 1076915100.
            const timespec when{1076828700 + 86400 * day++,
                                0};  // 2004/02/15 16:05 in Tokyo, a day apart
            const timespec times[2] = {when, when};
            // Runs after the block above has closed the file, since a later write would move the
            // modification time to the present. The pair holds the access time, then the
            // modification time.
            utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
        }
        cCommonDlg list = main.ListFileDialog();
        list.InitDir = S(lists);
        auto picker = list.BuildDialog(2);
        picker->setNameFilter(QStringLiteral("すべてのファイル(*.*) (*)"));
        Save(picker.get(), out + "/list_file_picker.png");
        // The picker is destroyed before the folder it displays is removed.
        picker.reset();
        QDir(lists).removeRecursively();
        clsFolderDialog folder;
        folder.SetFolderPath("/usr/share/");
        folder.Prompt = "ファイルのリストを作成するフォルダを選択してください。";
        folder.Caption = "フォルダの参照";
        auto browser = folder.BuildBrowser();
        Save(browser.get(), out + "/folder_browser.png");
    }

    // A question and an input box, as the commands show them.
    {
        QtUserInterface ui(&main, nullptr);
        auto grabModal = [&](const QString& path) {
            // Must be started before the modal call, whose own event loop fires it 300 ms later.
            // The path is captured by value because this lambda has returned, and the caller's
            // temporary string is gone, by then.
            QTimer::singleShot(300, [path] {
                if (QWidget* box = QApplication::activeModalWidget()) {
                    Save(box, path);
                    // Closing the box ends its modal loop, which lets the blocked call return and
                    // the program go on. The answer is ignored.
                    box->close();
                }
            });
        };
        grabModal(out + "/message_box.png");
        ui.ShowMessage(
            "'/home/hanako/一覧/資料一覧.csv'\r\nこのファイルはすでに存在しています。\r\n"
            "上書きしてよろしいですか？",
            kAppTitle, MessageIcon::Question, MessageButtons::OkCancel);
        grabModal(out + "/input_box.png");
        ui.InputBox(
            "リストに出力するファイル名をワイルドカード文字(*,?)を使って設定してください。\r\n"
            "複数の設定をセミコロン(;)で区切って指定できます。\r\n"
            "（空白にすると、'*.*'を指定したことになります。）\r\n\r\n"
            "また除外したいファイル名は'|'の後ろに記述してください。\r\n\r\n"
            "注意：「ｷｬﾝｾﾙ」を選択すると、'*.*'を指定したことになります。",
            "検索ﾌｧｲﾙ名の設定", "*.*");
    }
    return 0;
}
