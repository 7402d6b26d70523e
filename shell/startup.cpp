// The start-up sequence of the kestrio program.
#include "shell/startup.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTimer>

#include <iostream>

#include "app/application_schema.h"
#include "app/article_data.h"
#include "shell/change_operator.h"
#include "shell/change_password.h"
#include "shell/desktop_settings.h"
#include "shell/error_report.h"
#include "shell/help_viewer.h"
#include "shell/interface_texts.h"
#include "shell/main_window.h"
#include "shell/password_dialog.h"
#include "shell/permissions_window.h"
#include "shell/refile_dialog.h"
#include "shell/splash.h"
#include "shell/topic_editor.h"
#include "ui/editor/editor_actions.h"
#include "ui/editor/languages.h"

namespace kestrio::shell {

namespace {

constexpr int kSplashMilliseconds = 1500;

// Platforms without a desktop (the offscreen one) know no icon directories, so the system's
// data directories are searched too.
void UseProgramIconTheme() {
    QStringList paths = QIcon::themeSearchPaths();
    const QStringList systemPaths =
        QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                  QStandardPaths::LocateDirectory);
    for (const QString& path : systemPaths) {
        if (!paths.contains(path))
            paths.append(path);
    }
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName(QString::fromLatin1(kProgramIconTheme));
}

}  // namespace

bool HoldsProgramData(const std::string& directory) {
    // One of the program's tables is enough: a damaged or partial directory is the engine's
    // to report, table by table.
    for (const char* table :
         {app::kTreeTable, app::kMainTable, app::kPowerTable, app::kPowerIdTable}) {
        if (QFileInfo::exists(QDir(QString::fromStdString(directory))
                                  .filePath(QString::fromLatin1(table) + QStringLiteral(".DAT")))) {
            return true;
        }
    }
    return false;
}

void InitialiseApplication() {
    // The name only, no display name: on a desktop Qt would append a display name to every
    // window title, and the captions are exactly the program's own.
    QCoreApplication::setApplicationName(QString::fromUtf8(app::kApplicationTitle));
    UseProgramIconTheme();
}

TProgram::TProgram(app::TStartupOptions options) : options_(std::move(options)) {}

TProgram::~TProgram() {
    // The windows, then the data module (the engine objects and comm) go before the password
    // request they may still use is restored.
    mainWindow_.reset();
    editorActions_.reset();
    data_.reset();
    splash_.reset();
    DestroyApplicationHelpViewer();
    engine::SetDefaultPasswordRequest(previousPasswordRequest_);
}

void TProgram::ShowSplash() {
    splash_ = std::make_unique<TFrmSplash>();
    splash_->ShowAndPaint();
    if (!options_.noSplashWait) {
        // The splash keeps painting while it waits.
        QEventLoop wait;
        QTimer::singleShot(kSplashMilliseconds, &wait, &QEventLoop::quit);
        wait.exec();
    }
}

void TProgram::CreateWindows() {
    // The editor's action module comes first; the main window sets it up and runs its
    // commands on the window's editor.
    app::TArticleDataOptions dataOptions;
    dataOptions.dataDirectory = options_.dataDirectory;
    dataOptions.articlePassword = app::ArticlePasswordSetting();
    dataOptions.operatorPassword = app::OperatorPasswordSetting();
    dataOptions.helpFile = app::kHelpFileName;
    data_ = std::make_unique<app::TArticleData>(std::move(dataOptions));
    editorActions_ = std::make_unique<editor::TEditorActions>();
    TForm3Options formOptions;
    formOptions.editorActions = editorActions_.get();
    formOptions.endProgram = [this] { ended_ = true; };
    formOptions.desktopSettingsFile = DesktopSettingsFile();
    mainWindow_ = std::make_unique<TForm3>(*data_, std::move(formOptions));
    mainWindow_->Load();

    // After the main window: the topic editor and the re-filing dialog (with the editing
    // windows), then the change-password, change-operator and permissions windows, whose
    // cursors need comm, connected by the login above.
    auto* frmMaintree = new TfrmMaintree(*data_, mainWindow_.get());
    auto* frmsetpara = new Tfrmsetpara(*data_, mainWindow_.get());
    mainWindow_->SetTopicWindows(frmMaintree, frmsetpara);
    CreateOperatorWindows();
}

void TProgram::CreateOperatorWindows() {
    // Children of the main window: they live until it goes at exit.
    auto* frmpwd = new Tfrmpwd(*data_, mainWindow_.get());
    auto* frmworker = new Tfrmworker(*data_, mainWindow_.get());
    auto* frmmanager = new Tfrmmanager(*data_, mainWindow_.get());
    mainWindow_->SetOperatorWindows(frmpwd, frmworker, frmmanager);
}

bool TProgram::Start() {
    InitialiseApplication();
    // The messages before the main window (no data, an engine error, the login's) have Qt's
    // buttons in the language the windows are going to speak.
    editor::SelectLanguage(StartLanguage(ReadDesktopSettings(DesktopSettingsFile())));
    FollowInterfaceLanguage();
    app::SetDataDirectorySetting(options_.dataDirectory);
    previousPasswordRequest_ = InstallPasswordDialogAsDefaultRequest();

    if (!HoldsProgramData(options_.dataDirectory)) {
        // The engine would only say that table "tree" does not exist.
        const QString folder = QDir::toNativeSeparators(
            QFileInfo(QString::fromStdString(options_.dataDirectory)).absoluteFilePath());
        QMessageBox::critical(
            nullptr, QString::fromUtf8(app::kApplicationTitle),
            QString::fromUtf8("文件夹 %1 中没有 Kestrio 的数据。\n"
                              "请先用以下命令创建数据: kestrio-admin init-data %2")
                .arg(folder, QString::fromStdString(options_.dataDirectory)));
        ended_ = true;
        exitCode_ = 1;
        return false;
    }
    ShowSplash();
    try {
        CreateWindows();
    } catch (const std::exception& error) {
        // The splash would stand over the message.
        splash_.reset();
        ReportError(nullptr, error);
        ended_ = true;
        exitCode_ = 1;
        return false;
    }
    splash_.reset();
    return !ended_;
}

int TProgram::Run() {
    if (ended_)
        return exitCode_;
    mainWindow_->show();
    return QApplication::exec();
}

int RunKestrio(const std::vector<std::string>& arguments) {
    std::string error;
    std::optional<app::TStartupOptions> options = app::ParseStartupOptions(arguments, error);
    if (!options) {
        std::cerr << "kestrio: " << error << "\n";
        return 2;
    }
    TProgram program(*options);
    if (!program.Start())
        return program.ExitCode();
    return program.Run();
}

}  // namespace kestrio::shell
