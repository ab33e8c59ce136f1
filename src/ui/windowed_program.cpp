#include "ui/windowed_program.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "app/lifecycle.h"
#include "app/startup.h"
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
                       const std::vector<std::string>& tokens) {
    QApplication app(argc, argv);
    SetUpApplication(app);

    SystemShellAction shell;
    AppBackend backend(state, store, shell);
    frmMain main(backend);
    QtUserInterface ui(&main, [&state] { state.CancelRequested = true; });
    backend.SetUserInterface(&ui);
    main.SetUserInterface(&ui);

    // The start-up order: settings and tools, caption, window, command line.
    InstallHooks(state, ui, shell);
    LoadSettings(store, state.options, state.tools, state.ToolsChanged);
    ui.OptionsChanged();  // the boxes, the marks and the tool commands
    kelvane::UpdateCaption(state, ui);
    main.show();
    // The switches act with the window visible; with AutoMode the program
    // closes once the last list is made.
    if (!tokens.empty()) {
        const bool closeNow = CarryOutCommandLine(state, ui, tokens);
        main.RefreshFromOptions();
        // Closed by the user while the command line ran.
        if (closeNow || main.ClosePending()) {
            main.close();
            return ExitStatus(state);
        }
    }
    app.exec();
    return ExitStatus(state);
}

}  // namespace kelvane::ui
