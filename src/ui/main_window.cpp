/*
 * Builds the main window and keeps its controls and the backend's options in step. Edits in the
 * boxes and clicks in the menus write straight into the options, and the refresh methods carry the
 * options back into the widgets after a command may have changed them. The head list is edited in
 * the widget first and then copied to the options as a whole. While a list is being made, closing
 * the window is only noted and the run asked to stop; the close is done when the run returns. The
 * backend is shut down once, at the first close that goes through.
 */
#include "ui/main_window.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcutEvent>
#include <QStringList>
#include <QStyle>
#include <algorithm>

#include "app/manual.h"
#include "ui/add_head_dialog.h"
#include "ui/desktop_services.h"
#include "ui/file_drop.h"
#include "ui/folder_dialog.h"
#include "ui/tool_dialog.h"
#include "ui/ui_metrics.h"

namespace kelvane::ui {
namespace {

// The order of the entries matters: ListFileDialog picks one by the separator number, so comma,
// tab, space and the user's own string must stay at positions 0 to 3.
const char* const kListFileFilter =
    "CSV（ｶﾝﾏ区切り）(*.csv)|*.csv|ﾃｷｽﾄ（ﾀﾌﾞ区切り）(*.txt)|*.txt|ﾃｷｽﾄ（ｽﾍﾟｰｽ区切り）(*.prn)|*.prn|"
    "すべてのファイル(*.*)|*.*";
const char* const kSettingFileFilter = "設定ファイル(*.ini)|*.ini|すべてのファイル(*.*)|*.*";

// A menu caption that shows a value which may hold "&" literally.
QString Literal(const std::string& text) { return Q(text).replace(u'&', QStringLiteral("&&")); }

// Both items and text may refer into the options that the box writes to. Without the blocker,
// clear() would report an empty text, the handler would store it, and the text to be shown would
// be lost.
void SetComboQuietly(QComboBox* box, const std::vector<std::string>& items,
                     const std::string& text) {
    const QSignalBlocker block(box);
    QStringList wanted;
    for (const auto& item : items) wanted << Q(item);
    QStringList now;
    for (int i = 0; i < box->count(); ++i) now << box->itemText(i);
    // The entries are replaced only when they differ, so a refresh without changes leaves the box
    // alone.
    if (now != wanted) {
        box->clear();
        box->addItems(wanted);
    }
    // Compared last, because clearing and filling the box changes its edit text as well.
    if (box->currentText() != Q(text)) box->setEditText(Q(text));
}

}  // namespace

std::string AboutText() {
    // Major, minor and revision in decimal without leading zeros.
    QStringList parts = QString::fromUtf8(KELVANE_VERSION).split(u'.');
    while (parts.size() < 3) parts << QStringLiteral("0");
    // Takes exactly three parts: "1.02" was padded to three and reads "1.2.0", a fourth part is
    // ignored, and a part that is not a number counts as 0.
    QStringList numbers;
    for (int i = 0; i < 3; ++i) numbers << QString::number(parts[i].toInt());
    std::string text = "製品名 : ";
    text += kAppTitle;
    text += "\r\n\r\n";
    text += "バージョン : " + S(numbers.join(u'.')) + "\r\n\r\n";
    text += "このプログラムは Qt " + std::string(qVersion()) +
            " (The Qt Company Ltd.) を使用して作成されています。\r\n";
    text +=
        "Qt is Copyright (C) The Qt Company Ltd. and other contributors, and is used under "
        "the terms of the GNU Lesser General Public License version 3 (LGPLv3).";
    return text;
}

std::string HelpFilePath(const std::string& programFolder) { return ManualPath(programFolder); }

// The backend is kept by reference and must outlive the window. Controls and menus are both built
// before RefreshFromOptions, which writes to the widgets of either.
frmMain::frmMain(MainWindowBackend& backend, QWidget* parent)
    : QMainWindow(parent), m_backend(backend) {
    setObjectName(QStringLiteral("frmMain"));
    // Qt::CustomizeWindowHint switches the default title bar buttons off, so only those named here
    // appear and there is no maximize button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFont(DialogFont());
    setWindowTitle(QString::fromUtf8(kAppTitle));
    BuildControls();
    BuildMenus();
    // Ties the window to the fixed size of the client area, so the user cannot resize it and it
    // follows the height that FitToFont works out.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    RefreshFromOptions();
}

// Qt flips the mark by itself on a click. The handlers therefore change the option and then call
// RefreshMenus, which sets the mark from the option again.
QAction* frmMain::AddCheckable(QMenu* menu, const char* name, const char* text) {
    QAction* action = menu->addAction(QString::fromUtf8(text));
    action->setObjectName(QString::fromUtf8(name));
    action->setCheckable(true);
    return action;
}

// Places the controls at their designed positions, lets FitToFont correct these for the font in
// use, and only then connects them to the options and commands.
void frmMain::BuildControls() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(Twips(5550), Twips(3960));
    setCentralWidget(client);

    // The two-tone rule under the menu bar.
    auto* line1 = new QFrame(client);
    line1->setObjectName(QStringLiteral("Line1"));
    line1->setGeometry(0, 0, client->width(), 1);
    line1->setAutoFillBackground(true);
    line1->setBackgroundRole(QPalette::Mid);
    auto* line2 = new QFrame(client);
    line2->setObjectName(QStringLiteral("Line2"));
    line2->setGeometry(0, 1, client->width(), 1);
    line2->setAutoFillBackground(true);
    line2->setBackgroundRole(QPalette::Light);

    auto makeFrame = [client](const char* caption, int l, int t, int w, int h) {
        auto* frame = new QGroupBox(QString::fromUtf8(caption), client);
        frame->setGeometry(TwipsRect(l, t, w, h));
        return frame;
    };
    auto makeCombo = [](QWidget* parent, const char* name) {
        auto* box = new QComboBox(parent);
        box->setObjectName(QString::fromUtf8(name));
        box->setEditable(true);
        // Enter must not add the typed text to the drop-down entries: these mirror the history in
        // the options and are filled by SetComboQuietly.
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setMaxVisibleItems(10);
        PlaceTwips(box, 240, 240, 4215, 300);
        return box;
    };
    auto makeButton = [](QWidget* parent, const char* name, const char* caption, int l, int t,
                         int w, int h) {
        auto* button = new QPushButton(QString::fromUtf8(caption), parent);
        button->setObjectName(QString::fromUtf8(name));
        button->setAutoDefault(false);
        PlaceTwips(button, l, t, w, h);
        return button;
    };

    m_folderFrame = makeFrame("フォルダの指定(&F)", 120, 120, 5295, 855);
    m_folderFrame->setObjectName(QStringLiteral("fraFolder"));
    m_folder = makeCombo(m_folderFrame, "cmbFolder");
    auto* cmdFolder = m_folderButton =
        makeButton(m_folderFrame, "cmdFolder", "参照", 4560, 240, 615, 300);
    m_subdir = new QCheckBox(QStringLiteral("サブディレクトリを検索(&S)"), m_folderFrame);
    m_subdir->setObjectName(QStringLiteral("chkSubdir"));
    PlaceTwips(m_subdir, 360, 600, 2295, 180);

    auto* fileFrame = m_fileFrame =
        makeFrame("リストを出力するファイル名(&L)", 120, 1080, 5295, 855);
    fileFrame->setObjectName(QStringLiteral("fraFileName"));
    m_fileName = makeCombo(fileFrame, "cmbFileName");
    auto* cmdFileName = m_fileNameButton =
        makeButton(fileFrame, "cmdFileName", "参照", 4560, 240, 615, 300);
    m_timeSymbol = new QCheckBox(QStringLiteral("日時記号を使う(&T)"), fileFrame);
    m_timeSymbol->setObjectName(QStringLiteral("chkTimeSymbol"));
    PlaceTwips(m_timeSymbol, 360, 600, 1695, 180);

    m_headsFrame = makeFrame("リストに出力する項目(&H)", 120, 2040, 4095, 1815);
    m_headsFrame->setObjectName(QStringLiteral("fraHeads"));
    m_heads = new QListWidget(m_headsFrame);
    m_heads->setObjectName(QStringLiteral("lstHead"));
    m_heads->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_heads->setGeometry(TwipsRect(240, 240, 3615, 960));
    const char* const headButtons[] = {"追加(&A)", "削除(&R)", "上へ(&U)", "下へ(&D)"};
    // The loop index is the command number of cmdButton_Click: 0 adds, 1 removes, 2 moves up, 3
    // moves down. The left edges are 360, 1200, 2040 and 2880.
    for (int i = 0; i < 4; ++i) {
        auto* b =
            makeButton(m_headsFrame, "cmdButton", headButtons[i], 360 + 840 * i, 1320, 855, 375);
        b->setObjectName(QStringLiteral("cmdButton_%1").arg(i));
        b->setProperty("Index", i);
        m_headButtons[std::size_t(i)] = b;
        connect(b, &QPushButton::clicked, this, [this, i] { cmdButton_Click(i); });
    }

    m_ok = makeButton(client, "cmdOK", "作成(&M)", 4440, 2160, 975, 495);
    m_ok->setDefault(true);
    auto* view = m_view = makeButton(client, "cmdView", "閲覧(&V)", 4440, 2760, 975, 495);
    m_close = makeButton(client, "cmdClose", "閉じる(&C)", 4440, 3360, 975, 495);
    // Needs every control to exist already, since it moves them in relation to each other.
    FitToFont();

    // The boxes edit the options in place.
    connect(m_folder, &QComboBox::editTextChanged, this,
            [this](const QString& t) { m_backend.Options().Folder = S(t); });
    connect(m_fileName, &QComboBox::editTextChanged, this,
            [this](const QString& t) { m_backend.Options().FileName = S(t); });
    // The options hold these switches as 0 or 1, and RefreshFromOptions compares with 1.
    connect(m_subdir, &QCheckBox::toggled, this,
            [this](bool on) { m_backend.Options().SubdirChk = on ? 1 : 0; });
    connect(m_timeSymbol, &QCheckBox::toggled, this,
            [this](bool on) { m_backend.Options().UseTimeSymbol = on ? 1 : 0; });
    // A dropped path goes through setEditText, so the editTextChanged handler above stores it in
    // the options just like typed text.
    new FileDropFilter(m_folder, m_folder->lineEdit(),
                       [this](const QString& path) { m_folder->setEditText(path); });
    new FileDropFilter(m_fileName, m_fileName->lineEdit(),
                       [this](const QString& path) { m_fileName->setEditText(path); });
    // The check box is watched for the right click of the name preview and, like the frames, for
    // access keys; eventFilter tells them apart.
    m_timeSymbol->installEventFilter(this);
    m_folderFrame->installEventFilter(this);
    m_fileFrame->installEventFilter(this);
    m_headsFrame->installEventFilter(this);

    connect(cmdFolder, &QPushButton::clicked, this, &frmMain::BrowseFolder);
    connect(cmdFileName, &QPushButton::clicked, this, &frmMain::BrowseListFile);
    connect(m_ok, &QPushButton::clicked, this, &frmMain::MakeListCommand);
    connect(view, &QPushButton::clicked, this, [this] { m_backend.OpenListFile(); });
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
}

// The layout is drawn for a font of 12-pixel lines; a taller font moves the
// controls down as far as needed, so that no caption is covered or cut.
void frmMain::FitToFont() {
    // Goes from top to bottom, because each part is placed by the final position of the one above
    // it. The std::max calls keep the designed value as the minimum, so controls move down or grow
    // but never shrink.
    QWidget* client = centralWidget();
    auto fitFrame = [](QGroupBox* frame, QComboBox* box, QPushButton* button, QCheckBox* check) {
        // The box starts below the frame's title even if the title is taller than the design
        // allowed for, and the button beside it takes over the same top and height.
        const int top = std::max(box->y(), GroupContentTop(frame));
        box->move(box->x(), top);
        button->setGeometry(button->x(), top, button->width(), box->height());
        KeepBelow(check, box, Pixels(3));
        // bottom() is the last pixel row inside a rectangle, hence the + 1: a check box at y 50
        // with height 18 has bottom 67 and ends at 68.
        frame->resize(frame->width(),
                      std::max(frame->height(), check->geometry().bottom() + 1 + Pixels(5)));
    };
    fitFrame(m_folderFrame, m_folder, m_folderButton, m_subdir);
    fitFrame(m_fileFrame, m_fileName, m_fileNameButton, m_timeSymbol);
    const int frameGap = Twips(105);
    KeepBelow(m_fileFrame, m_folderFrame, frameGap);
    KeepBelow(m_headsFrame, m_fileFrame, frameGap);

    m_heads->move(m_heads->x(), std::max(m_heads->y(), GroupContentTop(m_headsFrame)));
    // Four whole rows stay in view when a long head brings the horizontal
    // scroll bar: its room is part of the list's height.
    int row = m_heads->count() ? m_heads->sizeHintForRow(0) : 0;
    // The list is still empty when the window is being built and has no row to measure, so a
    // sample row is added for a moment.
    if (row <= 0) {
        m_heads->addItem(QStringLiteral("項目"));  // a row as the list draws it
        row = m_heads->sizeHintForRow(0);
        // takeItem hands the item over to the caller, who has to delete it.
        delete m_heads->takeItem(0);
    }
    row = std::max(row, m_heads->fontMetrics().lineSpacing());
    const int bar = m_heads->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_heads);
    // With rows of 12 pixels, a frame of 1 and a scroll bar of 16, this is 48 + 2 + 16 = 66
    // pixels.
    const int rows = 4 * row + 2 * m_heads->frameWidth() + bar;
    m_heads->resize(m_heads->width(), std::max(m_heads->height(), rows));
    // The frame must enclose the lowest of the four buttons, so the largest bottom edge is
    // collected while they are placed.
    int buttonsBottom = 0;
    for (QPushButton* b : m_headButtons) {
        KeepBelow(b, m_heads, Pixels(6));
        buttonsBottom = std::max(buttonsBottom, b->geometry().bottom());
    }
    m_headsFrame->resize(m_headsFrame->width(),
                         std::max(m_headsFrame->height(), buttonsBottom + 1 + Pixels(6)));

    const int okTop = m_headsFrame->y() + Twips(120);
    // The three buttons on the right follow the head frame down. The offsets 600 and 1200 are the
    // designed distances from 作成 (2760 - 2160 and 3360 - 2160), so the spacing stays the same.
    m_ok->move(m_ok->x(), std::max(m_ok->y(), okTop));
    m_view->move(m_view->x(), std::max(m_view->y(), m_ok->y() + Twips(600)));
    m_close->move(m_close->x(), std::max(m_close->y(), m_ok->y() + Twips(1200)));
    // Either the head frame or the close button may reach lower, depending on the font, and the
    // lower one sets the height.
    const int bottom = std::max(m_headsFrame->geometry().bottom() + 1 + Twips(105),
                                m_close->geometry().bottom() + 1 + Twips(105));
    client->setFixedSize(client->width(), std::max(client->height(), bottom));
}

// An item that stands for an option changes it in the backend and then calls a refresh, so the
// marks and captions come from the options alone.
void frmMain::BuildMenus() {
    QMenuBar* bar = menuBar();
    auto add = [this](QMenu* menu, const char* name, const char* text, auto&& slot) {
        QAction* a = menu->addAction(QString::fromUtf8(text));
        a->setObjectName(QString::fromUtf8(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };

    m_fileMenu = bar->addMenu(QStringLiteral("ﾌｧｲﾙ(&F)"));
    m_fileMenu->setObjectName(QStringLiteral("mnuFile"));
    add(m_fileMenu, "mnuFileSave", "設定の書き出し(&S)...", [this] {
        SaveSettingFileCommand();
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    add(m_fileMenu, "mnuFileLoad", "設定の読み込み(&L)...", [this] {
        LoadSettingFileCommand();
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    m_fileMenu->addSeparator();
    add(m_fileMenu, "mnuFileMake", "ﾘｽﾄの作成(&M)", [this] { MakeListCommand(); });
    m_fileMenu->addSeparator();
    add(m_fileMenu, "mnuFileDelete", "ﾚｼﾞｽﾄﾘを削除して終了(&R)", [this] { DeleteStoreCommand(); });
    m_fileMenu->addSeparator();
    add(m_fileMenu, "mnuFileExit", "終了(&X)", [this] { close(); });

    QMenu* edit = bar->addMenu(QStringLiteral("編集(&E)"));
    edit->setObjectName(QStringLiteral("mnuEdit"));
    // The edit menu uses the same command numbers as the buttons under the head list.
    add(edit, "mnuEditAdd", "項目を追加(&A)...", [this] { cmdButton_Click(0); });
    add(edit, "mnuEditRemove", "項目を削除(&R)", [this] { cmdButton_Click(1); });

    m_toolMenu = bar->addMenu(QStringLiteral("ﾂｰﾙ(&T)"));
    m_toolMenu->setObjectName(QStringLiteral("mnuTool"));
    // With no tools registered, the two separators below are neighbours, and Qt would merge them
    // if collapsing were left on.
    m_toolMenu->setSeparatorsCollapsible(false);
    add(m_toolMenu, "mnuToolOpen", "関連付けられたｿﾌﾄで開く(&V)",
        [this] { m_backend.OpenListFile(); });
    m_toolMenu->addSeparator();
    // Kept as the anchor: RebuildToolsMenu inserts the tools in front of it, which puts them
    // between the two separators.
    m_toolsEnd = m_toolMenu->addSeparator();
    add(m_toolMenu, "mnuToolRegister", "ﾂｰﾙの登録(&R)...", [this] {
        OpenToolDialog();
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));

    QMenu* options = bar->addMenu(QStringLiteral("ｵﾌﾟｼｮﾝ(&O)"));
    options->setObjectName(QStringLiteral("mnuOption"));
    // The search name prompt is followed by the full refresh, which covers the boxes and the head
    // list as well as the menus.
    add(options, "mnuWildCard", "検索ﾌｧｲﾙ名を設定(&W)...", [this] {
        m_backend.PromptWildCard();
        RefreshFromOptions();
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));

    QMenu* attributes = options->addMenu(QStringLiteral("無視する検索ﾌｧｲﾙの属性(&A)"));
    attributes->setObjectName(QStringLiteral("mnuAttribute"));
    const char* const attrCaptions[] = {"読み取り専用(&R)", "隠しﾌｧｲﾙ(&H)", "ｼｽﾃﾑ(&S)",
                                        "ﾎﾞﾘｭｰﾑﾗﾍﾞﾙ(&V)",   "ﾃﾞｨﾚｸﾄﾘ(&D)",  "ｱｰｶｲﾌﾞ(&A)"};
    // Entry i stands for bit i of ExclusionAttributes, the same numbering as in RefreshMenus.
    for (int i = 0; i < 6; ++i) {
        m_attr[std::size_t(i)] = AddCheckable(attributes, "mnuAttr", attrCaptions[i]);
        m_attr[std::size_t(i)]->setObjectName(QStringLiteral("mnuAttr_%1").arg(i));
        connect(m_attr[std::size_t(i)], &QAction::triggered, this, [this, i] {
            ToggleAttribute(m_backend.Options(), i);
            RefreshMenus();
        });
    }
    // The action is hidden and not left out, so that the entries after it keep the index of their
    // bit.
    m_attr[3]->setVisible(false);  // the volume-label bit has no item of its own
    attributes->addSeparator();
    m_attrChecked = AddCheckable(attributes, "mnuAttrChecked", "ﾁｪｯｸされた属性のみ検索(&C)");
    connect(m_attrChecked, &QAction::triggered, this, [this] {
        auto& o = m_backend.Options();
        o.SearchCheckedAttributes = !o.SearchCheckedAttributes;
        RefreshMenus();
    });

    QMenu* fileTime = options->addMenu(QStringLiteral("ﾌｧｲﾙﾀｲﾑによる絞り込み(&T)"));
    fileTime->setObjectName(QStringLiteral("mnuFileTime"));
    m_timeEnable = AddCheckable(fileTime, "mnuTimeEnable", "以下の設定を有効にする(&E)");
    connect(m_timeEnable, &QAction::triggered, this, [this] {
        m_backend.Options().Enable = !m_backend.Options().Enable;
        RefreshMenus();
    });
    fileTime->addSeparator();
    // The three captions show current values; they are empty here and RefreshMenus fills them in.
    m_timeKind = add(fileTime, "mnuTimeKind", "", [this] {
        StepKind(m_backend.Options());
        RefreshMenus();
    });
    m_timeTime = add(fileTime, "mnuTimeTime", "", [this] {
        m_backend.PromptTime();
        RefreshMenus();
    });
    m_timeWay = add(fileTime, "mnuTimeWay", "", [this] {
        StepWay(m_backend.Options());
        RefreshMenus();
    });

    options->addSeparator();
    QMenu* separator = options->addMenu(QStringLiteral("区切り文字(&S)"));
    separator->setObjectName(QStringLiteral("mnuSeparator"));
    const char* const sepCaptions[] = {"ｶﾝﾏ(&K)", "ﾀﾌﾞ(&T)", "ｽﾍﾟｰｽ(&S)", "ﾕｰｻﾞｰ指定文字列(&Y)"};
    // Only one separator is marked at a time, although the items form no action group:
    // RefreshMenus marks the one whose index equals SeparaterChar.
    for (int i = 0; i < 4; ++i) {
        m_sep[std::size_t(i)] = AddCheckable(separator, "mnuSep", sepCaptions[i]);
        m_sep[std::size_t(i)]->setObjectName(QStringLiteral("mnuSep_%1").arg(i));
        connect(m_sep[std::size_t(i)], &QAction::triggered, this, [this, i] {
            mnuSep_Click(m_backend.Options(), i);
            RefreshMenus();
        });
    }
    separator->addSeparator();
    add(separator, "mnuSepCustom", "ﾕｰｻﾞｰ指定文字列を指定(&C)...", [this] {
        m_backend.PromptCustomizedSeparater();
        RefreshMenus();
    });
    QMenu* encoding = options->addMenu(QStringLiteral("ﾘｽﾄの文字ｺｰﾄﾞ(&E)"));
    encoding->setObjectName(QStringLiteral("mnuEncoding"));
    const char* const encodingCaptions[] = {"ｼｽﾃﾑの既定(&S)", "UTF-8(&U)", "UTF-8 (BOM付き)(&B)",
                                            "Shift_JIS (CP932)(&J)", "UTF-16 (BOM付き)(&W)"};
    // The index is cast straight to ListTextEncoding, so the captions must stay in the order of
    // that enum's values.
    for (int i = 0; i < 5; ++i) {
        QAction*& item = m_encoding[std::size_t(i)];
        item = AddCheckable(encoding, "mnuEncoding", encodingCaptions[i]);
        item->setObjectName(QStringLiteral("mnuEncoding_%1").arg(i));
        // A click on the encoding already in use makes Qt take its mark away. The option stays the
        // same and RefreshMenus puts the mark back.
        connect(item, &QAction::triggered, this, [this, i] {
            m_backend.Options().ListEncoding = static_cast<ListTextEncoding>(i);
            RefreshMenus();
        });
    }
    m_append = AddCheckable(options, "mnuAppend", "ﾘｽﾄを追加保存(&P)");
    connect(m_append, &QAction::triggered, this, [this] {
        m_backend.Options().Append = !m_backend.Options().Append;
        RefreshMenus();
    });
    m_doubleQuate = AddCheckable(options, "mnuDoubleQuate", "すべてのﾃﾞｰﾀをﾀﾞﾌﾞﾙｺｰﾃｰｼｮﾝで囲む(&D)");
    connect(m_doubleQuate, &QAction::triggered, this, [this] {
        m_backend.Options().DoubleQuate = !m_backend.Options().DoubleQuate;
        RefreshMenus();
    });
    m_notWriteHeader = AddCheckable(options, "mnuNotWriteHeader", "ﾍｯﾀﾞを書き込まない(&H)");
    connect(m_notWriteHeader, &QAction::triggered, this, [this] {
        m_backend.Options().NotWriteHeader = !m_backend.Options().NotWriteHeader;
        RefreshMenus();
    });
    m_formulaGuard = AddCheckable(options, "mnuFormulaGuard", "数式として解釈させない(&G)");
    connect(m_formulaGuard, &QAction::triggered, this, [this] {
        m_backend.Options().FormulaGuard = !m_backend.Options().FormulaGuard;
        RefreshMenus();
    });
    // The one checksum option, apart from how the list is written.
    options->addSeparator();
    m_rememberChecksums =
        AddCheckable(options, "mnuRememberChecksums", "チェックサムを記憶する(&K)");
    connect(m_rememberChecksums, &QAction::triggered, this, [this] {
        m_backend.Options().RememberChecksums = !m_backend.Options().RememberChecksums;
        RefreshMenus();
    });

    m_helpMenu = bar->addMenu(QStringLiteral("ﾍﾙﾌﾟ(&H)"));
    m_helpMenu->setObjectName(QStringLiteral("mnuHelp"));
    add(m_helpMenu, "mnuHelpContents", "目次(&H)...", [this] { ShowHelpContents(); });
    // Without a web page there is no command for it, and no separator of its own.
    const bool webPage = !m_backend.WebPage().empty();
    m_helpMenu->addSeparator();
    // The item is always created and only hidden without a page, so its name can be looked up in
    // both cases.
    add(m_helpMenu, "mnuHelpWeb", "作者のサイトへ(&W)...", [this] {
        OpenWebPage();
    })->setVisible(webPage);
    m_helpMenu->addSeparator()->setVisible(webPage);
    add(m_helpMenu, "mnuHelpAbout", "ﾊﾞｰｼﾞｮﾝ情報(&A)...", [this] { ShowAbout(); });

    // F10 opens the menu bar, as in the other desktop programs here.
    auto* menuKey = new QAction(this);
    menuKey->setObjectName(QStringLiteral("actMenuBar"));
    menuKey->setShortcut(QKeySequence(Qt::Key_F10));
    menuKey->setShortcutContext(Qt::WindowShortcut);
    connect(menuKey, &QAction::triggered, this,
            [this] { menuBar()->setActiveAction(m_fileMenu->menuAction()); });
    // The action is in no menu, and its shortcut works only once it belongs to a widget.
    addAction(menuKey);

    // The name preview's pop-up menu: it only shows the name.
    m_preview = new QMenu(this);
    m_preview->setObjectName(QStringLiteral("mnuPreview"));
    // The caption is a placeholder; ShowTimeSymbolPreview replaces it before the menu pops up.
    m_previewItem = m_preview->addAction(QStringLiteral("（なし）"));
    m_previewItem->setObjectName(QStringLiteral("mnuPreviewItem"));
}

// Carries the options into the menus and changes nothing else. setChecked emits toggled but not
// triggered, and the handlers listen to triggered, so no option is flipped again from here.
void frmMain::RefreshMenus() {
    const ListOptions& o = m_backend.Options();
    // Bit i marks entry i: a value of 6 is binary 110 and marks entries 1 and 2.
    for (int i = 0; i < 6; ++i)
        m_attr[std::size_t(i)]->setChecked((o.ExclusionAttributes >> i) & 1);
    m_attrChecked->setChecked(o.SearchCheckedAttributes);
    m_timeEnable->setChecked(o.Enable);
    m_timeKind->setText(Q(o.Kind));
    m_timeTime->setText(Literal(o.Time));
    m_timeWay->setText(Q(o.Way));
    for (int i = 0; i < 4; ++i) m_sep[std::size_t(i)]->setChecked(o.SeparaterChar == i);
    m_append->setChecked(o.Append);
    m_doubleQuate->setChecked(o.DoubleQuate);
    m_notWriteHeader->setChecked(o.NotWriteHeader);
    for (int i = 0; i < 5; ++i)
        m_encoding[std::size_t(i)]->setChecked(o.ListEncoding == static_cast<ListTextEncoding>(i));
    m_formulaGuard->setChecked(o.FormulaGuard);
    m_rememberChecksums->setChecked(o.RememberChecksums);
}

// Brings every widget in line with the options. It has to follow each command that may change them
// behind the widgets, such as a run or the loading of a setting file.
void frmMain::RefreshFromOptions() {
    const ListOptions& o = m_backend.Options();
    SetComboQuietly(m_folder, o.FolderHistory, o.Folder);
    SetComboQuietly(m_fileName, o.FileNameHistory, o.FileName);
    {
        // Without the blockers setChecked would run the handlers and write to the options. A value
        // other than 0 or 1 would be overwritten just by showing it.
        const QSignalBlocker b1(m_subdir), b2(m_timeSymbol);
        m_subdir->setChecked(o.SubdirChk == 1);
        m_timeSymbol->setChecked(o.UseTimeSymbol == 1);
    }
    QStringList shown;
    for (int i = 0; i < m_heads->count(); ++i) shown << m_heads->item(i)->text();
    QStringList wanted;
    for (const auto& h : o.Heads) wanted << Q(h);
    // An unchanged list is not refilled, because clearing it would lose the user's selection and
    // scroll position.
    if (shown != wanted) {
        m_heads->clear();
        m_heads->addItems(wanted);
    }
    RefreshMenus();
    RebuildToolsMenu();
}

// Throws away the old entries and makes one for each tool, in the order of the list, in front of
// the closing separator.
void frmMain::RebuildToolsMenu() {
    for (QAction* a : m_toolActions) {
        m_toolMenu->removeAction(a);
        // deleteLater keeps the action alive until control is back in the event loop, in case one
        // of its signals is still being handled.
        a->deleteLater();
    }
    m_toolActions.clear();
    const auto& tools = m_backend.Tools();
    for (std::size_t n = 0; n < tools.size(); ++n) {
        auto* a = new QAction(Literal(tools[n].Name), m_toolMenu);
        // Tools are numbered from 1 outside this loop: entry 0 is named mnuTool_1 and is launched
        // with number 1.
        a->setObjectName(QStringLiteral("mnuTool_%1").arg(n + 1));
        connect(a, &QAction::triggered, this, [this, n] { m_backend.LaunchTool(int(n) + 1); });
        m_toolMenu->insertAction(m_toolsEnd, a);
        m_toolActions.push_back(a);
    }
}

// The counterpart of the refresh: the widget holds the valid order here, and the options are
// rewritten from it completely, with duplicates kept. It must run after every change to the list,
// or the next refresh would undo that change.
void frmMain::HeadsFromList() {
    auto& heads = m_backend.Options().Heads;
    heads.clear();
    for (int i = 0; i < m_heads->count(); ++i) heads.push_back(S(m_heads->item(i)->text()));
}

void frmMain::cmdButton_Click(int index) {
    const int count = m_heads->count();
    // Swaps the texts and leaves the items in place, so the caller has to move the selection along
    // itself.
    auto swapTexts = [this](int a, int b) {
        const QString t = m_heads->item(a)->text();
        m_heads->item(a)->setText(m_heads->item(b)->text());
        m_heads->item(b)->setText(t);
    };
    switch (index) {
        case 0:
            // Returns at once, since the dialog's callback copies the list to the options when
            // heads were added.
            OpenAddHeadDialog();
            return;
        case 1:
            // Runs from the end, because removing a row shifts the rows after it, and those have
            // been dealt with already.
            for (int i = count - 1; i >= 0; --i)
                if (m_heads->item(i)->isSelected()) delete m_heads->takeItem(i);
            break;
        case 2:
            // Starts at 1, as the first row has nowhere to go, and runs downwards so that a
            // selected block stays together. With A, B, C and the last two selected, row 1 gives
            // B, A, C and row 2 gives B, C, A, with B and C still selected.
            for (int i = 1; i < count; ++i) {
                if (!m_heads->item(i)->isSelected()) continue;
                swapTexts(i - 1, i);
                m_heads->item(i)->setSelected(false);
                m_heads->item(i - 1)->setSelected(true);
            }
            break;
        case 3:
            // The mirror image, run from the bottom: with A, B, C and the first two selected, row
            // 1 gives A, C, B and row 0 gives C, A, B. The last row cannot move, so the loop
            // starts one above it.
            for (int i = count - 2; i >= 0; --i) {
                if (!m_heads->item(i)->isSelected()) continue;
                swapTexts(i, i + 1);
                m_heads->item(i)->setSelected(false);
                m_heads->item(i + 1)->setSelected(true);
            }
            break;
        default:
            return;
    }
    // Reached after removing or moving only; this is where the options learn of the change.
    HeadsFromList();
}

// The dialog inserts into m_heads directly, so the callback only has to copy the result to the
// options.
void frmMain::OpenAddHeadDialog() {
    frmAddHead dialog(this, m_heads, m_backend.HeadCatalog(), m_backend.Capabilities(),
                      [this] { HeadsFromList(); });
    dialog.exec();
}

// The menu entries carry the numbers of their tools, which go stale when the list is edited; the
// callback therefore rebuilds them.
void frmMain::OpenToolDialog() {
    frmTool dialog(this, m_backend.Tools(), m_backend.ToolsChanged(),
                   [this] { RebuildToolsMenu(); });
    dialog.exec();
}

// A second start is ignored while one is under way, as events can reach the window during a run.
// The flag also tells closeEvent to put off a close.
void frmMain::MakeListCommand() {
    if (m_running) return;
    m_running = true;
    m_backend.MakeListCommand();
    // Has to be reset before close() is called, or closeEvent would take the run to be still
    // active and refuse again.
    m_running = false;
    if (m_closePending) {
        close();
        return;
    }
    RefreshFromOptions();
}

void frmMain::BrowseFolder() {
    clsFolderDialog dialog;
    dialog.OwnerWindow = this;
    dialog.SetFolderPath(S(m_folder->currentText()));
    dialog.Prompt = "ファイルのリストを作成するフォルダを選択してください。";
    dialog.Caption = "フォルダの参照";
    // A cancelled browser leaves the box untouched. A chosen folder reaches the options through
    // the handler of the box.
    if (dialog.Browse()) m_folder->setEditText(Q(dialog.FolderPath()));
}

// Prepares the dialog without showing it. The entry follows the separator: SeparaterChar 1 gives
// FilterIndex 2, the tab entry, and "*.txt" as DefaultExt.
cCommonDlg frmMain::ListFileDialog() const {
    cCommonDlg dialog;
    dialog.SetForm(const_cast<frmMain*>(this));
    dialog.CancelError = true;
    dialog.DialogTitle = "リストを出力するファイルを選択";
    dialog.SetFilter(kListFileFilter);
    const int sep = m_backend.Options().SeparaterChar;
    dialog.FilterIndex = int16_t(sep + 1);
    const auto entries = ParseFilter(kListFileFilter);
    // A separator number outside the entries leaves DefaultExt empty, and BuildDialog then falls
    // back to the first entry.
    if (sep >= 0 && std::size_t(sep) < entries.size())
        dialog.DefaultExt = entries[std::size_t(sep)].pattern;
    // There is no kOfnOverwritePrompt, so an existing file is accepted without a question.
    dialog.flags = kOfnHideReadOnly;
    dialog.FileName.clear();
    return dialog;
}

void frmMain::BrowseListFile() {
    cCommonDlg dialog = ListFileDialog();
    dialog.ShowSave();
    // CancelError was set, which is what makes CancelButton() report a cancel.
    if (dialog.CancelButton() || dialog.FileName.empty()) return;
    m_fileName->setEditText(Q(dialog.FileName));
}

void frmMain::LoadSettingFileCommand() {
    cCommonDlg dialog;
    dialog.SetForm(this);
    dialog.CancelError = true;
    dialog.DialogTitle = "設定を読み込むファイルを選択";
    dialog.SetFilter(kSettingFileFilter);
    dialog.FilterIndex = 1;
    dialog.DefaultExt = "*.ini";
    // PickerDialog::accept enforces the two existence flags, so a missing file is reported while
    // the dialog is still open.
    dialog.flags = kOfnHideReadOnly | kOfnPathMustExist | kOfnFileMustExist;
    dialog.FileName = m_backend.CurrentSettingFile();
    // The current folder, where a relative /s is looked for too: the program's
    // folder is a read-only system folder once installed.
    dialog.ShowOpen();
    activateWindow();
    if (dialog.CancelButton() || dialog.FileName.empty()) return;
    m_backend.ImportSettingFile(dialog.FileName);
    RefreshFromOptions();  // a failed load may have replaced the recent entries
}

void frmMain::SaveSettingFileCommand() {
    cCommonDlg dialog;
    dialog.SetForm(this);
    dialog.CancelError = true;
    dialog.DialogTitle = "設定を書き出すファイルを選択";
    dialog.SetFilter(kSettingFileFilter);
    dialog.FilterIndex = 1;
    dialog.DefaultExt = "*.ini";
    dialog.flags = kOfnHideReadOnly | kOfnOverwritePrompt;
    // Proposes the file in use, or a name for a new one; with kOfnOverwritePrompt,
    // PickerDialog::accept asks before an existing file is taken.
    dialog.FileName = m_backend.CurrentSettingFile().empty() ? std::string("新規設定.ini")
                                                             : m_backend.CurrentSettingFile();
    // The current folder, where a relative /s is looked for too: the program's
    // folder is a read-only system folder once installed.
    dialog.ShowSave();
    activateWindow();
    if (dialog.CancelButton() || dialog.FileName.empty()) return;
    m_backend.ExportSettingFile(dialog.FileName);
}

void frmMain::DeleteStoreCommand() {
    // Once the store is gone the program ends, without writing it again.
    if (m_backend.DeleteSettings()) close();
}

// Opens the manual from the program's folder and, if that fails, shows its path in a message.
void frmMain::ShowHelpContents() {
    cCommonDlg dialog;
    dialog.SetForm(this);
    dialog.HelpFile = HelpFilePath(m_backend.ProgramFolder());
    // ShowHelp does nothing for a command of 0, so a value other than 0 is needed here.
    dialog.HelpCommand = 15;
    dialog.HelpContext = 0;
    // No browser that opens it (none installed, one that will not start as
    // root): the user can still open the file by hand.
    dialog.ShowHelp([window = QPointer<frmMain>(this), path = dialog.HelpFile] {
        // This may run from the event loop long after the command ended. The QPointer is null if
        // the window is gone by then, and path is a copy because the dialog object no longer
        // exists.
        if (window && window->m_ui)
            window->m_ui->ShowMessage(
                "マニュアルを開けませんでした。次のファイルをブラウザで開いてください。\r\n" + path,
                kAppTitle, MessageIcon::Information, MessageButtons::Ok);
    });
}

void frmMain::OpenWebPage() {
    const std::string page = m_backend.WebPage();
    if (!page.empty()) OpenUrl(QUrl(Q(page)));
}

void frmMain::ShowAbout() {
    if (m_ui)
        m_ui->ShowMessage(AboutText(), "ゾルテムのバージョン情報", MessageIcon::None,
                          MessageButtons::Ok);
}

// Shows the name that the date symbols currently produce. An empty name opens no menu, and popup()
// returns at once without waiting for the menu to close.
void frmMain::ShowTimeSymbolPreview(const QPoint& globalPos) {
    const std::string name = m_backend.TimeSymbolFileName();
    if (name.empty()) return;
    m_previewItem->setText(Literal(name));
    m_preview->popup(globalPos);
}

// Handles the preview click on the check box and the access keys of the watched controls.
// Returning true ends the event here; everything else goes on to the base class.
bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_timeSymbol && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The button must be released inside the check box, so dragging the pointer away calls the
        // preview off.
        if (mouse->button() == Qt::RightButton &&
            m_timeSymbol->rect().contains(mouse->position().toPoint())) {
            ShowTimeSymbolPreview(mouse->globalPosition().toPoint());
            return true;
        }
    }
    if (event->type() == QEvent::Shortcut) {
        // An access key shared with a menu title opens the menu, as the menu
        // bar comes first on the system these keys were chosen for.
        if (static_cast<QShortcutEvent*>(event)->isAmbiguous()) {
            // Alt+F belongs to both the folder frame and ﾌｧｲﾙ, Alt+H to the head frame and ﾍﾙﾌﾟ,
            // Alt+T to the check box and ﾂｰﾙ. The file name frame shares its key with no menu
            // title, so it yields null and goes on to the focus step below.
            QMenu* menu = watched == m_folderFrame  ? m_fileMenu
                          : watched == m_headsFrame ? m_helpMenu
                          : watched == m_timeSymbol ? m_toolMenu
                                                    : nullptr;
            if (menu) {
                menuBar()->setActiveAction(menu->menuAction());
                return true;
            }
        }
        // A frame's access key goes to the box it labels, not to whichever
        // control of the frame had the focus last.
        QWidget* labelled = watched == m_folderFrame  ? static_cast<QWidget*>(m_folder)
                            : watched == m_fileFrame  ? static_cast<QWidget*>(m_fileName)
                            : watched == m_headsFrame ? static_cast<QWidget*>(m_heads)
                                                      : nullptr;
        // The check box is not among the labelled frames: its key, when unambiguous, goes through
        // to it and works as usual.
        if (labelled) {
            labelled->setFocus(Qt::ShortcutFocusReason);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Sees only keys that the focused control did not use up. The keypad's Enter arrives with
// KeypadModifier and counts as plain; combinations with Ctrl, Alt or Shift are left to the base
// class.
void frmMain::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            // Enter presses a focused button, else the default button 作成(&M).
            if (auto* b = qobject_cast<QPushButton*>(QApplication::focusWidget()))
                b->click();
            else
                m_ok->click();
            return;
        }
        if (event->key() == Qt::Key_Escape) {
            // Escape goes through the close button, so it takes the same way through closeEvent,
            // also during a run.
            m_close->click();
            return;
        }
    }
    QMainWindow::keyPressEvent(event);
}

// Centres the window the first time it is shown. Later shows leave it where the user moved it.
void frmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (m_placed) return;
    m_placed = true;
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        // Half the frame size is taken off the centre: on an area of 1920 x 1040 at the origin,
        // the centre is (959, 519), and a frame of 400 x 300 goes to (759, 369).
        move(area.center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
    }
}

// Either refuses the close and asks the run to stop, or shuts the backend down and accepts.
void frmMain::closeEvent(QCloseEvent* event) {
    // A run holds the stack below this window (it is disabled meanwhile):
    // it is asked to stop, and whoever started it closes the window then.
    if (m_running || !isEnabled()) {
        // MakeListCommand reads this when the run returns and closes the window then, so the user
        // need not ask twice.
        m_closePending = true;
        m_backend.RequestCancel();
        event->ignore();
        return;
    }
    if (!m_shutDown) {
        // Set before the call, so that another close event, even one that arrives during
        // Shutdown(), does not run it a second time.
        m_shutDown = true;
        m_backend.Shutdown();
    }
    event->accept();
}

}  // namespace kelvane::ui
