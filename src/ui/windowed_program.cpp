#include "ui/windowed_program.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "app/console_user_interface.h"
#include "app/lifecycle.h"
#include "app/startup.h"
#include "app/unattended_user_interface.h"
#include "os/shell_action.h"
#include "settings/stored_settings.h"
#include "ui/app_backend.h"
#include "ui/main_window.h"
#include "ui/qt_user_interface.h"
#include "ui/ui_metrics.h"

namespace kelvane::ui {

void SetUpApplication(QApplication& app) {
    // No display name: the window system would append it to every title
    // ("確認 — ゾルテム"), and the titles are the captions alone.
    QApplication::setApplicationName(QStringLiteral("kelvane"));
    auto* texts = new QTranslator(&app);
    if (texts->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                    QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(texts);
    QApplication::setFont(DialogFont());
}

int RunWindowedProgram(int& argc, char** argv, AppState& state, SettingsStore& store,
                       const CommandLine& commandLine, bool unattended) {
    // The desktop entry's name, so that a desktop shows its icon and name
    // for our windows.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.kelvane.Kelvane"));
    QApplication app(argc, argv);
    SetUpApplication(app);
    QApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("io.github.kelvane.Kelvane"),
                         QIcon(QStringLiteral(":/icons/io.github.kelvane.Kelvane.svg"))));

    SystemShellAction shell;
    AppBackend backend(state, store, shell);
    frmMain main(backend);
    QtUserInterface ui(&main, [&state] { state.CancelRequested = true; });
    backend.SetUserInterface(&ui);
    main.SetUserInterface(&ui);

    // An unattended job keeps the windows but writes its messages to stderr.
    ConsoleUserInterface console(stderr, nullptr, false);
    console.SetLanguage(state.language);
    UnattendedUserInterface jobUi(ui, console);
    UserInterface& commandUi = unattended ? static_cast<UserInterface&>(jobUi) : ui;

    // The start-up order: settings and tools, caption, window, command line.
    InstallHooks(state, commandUi, shell);
    LoadSettings(store, state.options, state.tools, state.ToolsChanged);
    ui.OptionsChanged();  // the boxes, the marks and the tool commands
    kelvane::UpdateCaption(state, ui);
    main.show();
    // The switches act with the window visible; with AutoMode the program
    // closes once the last list is made.
    if (!commandLine.tokens.empty() || !commandLine.cut.empty()) {
        const bool closeNow = CarryOutCommandLine(state, commandUi, commandLine);
        main.RefreshFromOptions();
        // Closed by the user while the command line ran.
        if (closeNow || main.ClosePending()) {
            main.close();
            return ExitStatus(state);
        }
    }
    // The window's own commands ask the user again.
    InstallHooks(state, ui, shell);
    app.exec();
    return ExitStatus(state);
}

}  // namespace kelvane::ui
