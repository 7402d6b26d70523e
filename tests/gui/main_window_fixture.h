// The fixture the GUI tests of the main window share: the application's tables made by
// init-data in a scratch directory, the program started over them as kestrio_main starts it
// (without the splash's wait) with Manager logged in through the real login window, and the
// steps those tests take on the window: topics and articles added, a topic chosen in the
// tree, the title prompt and the Save As dialog answered, the stored article read back, a
// screenshot taken. A test class derives from QObject and from TMainWindowFixture.
#pragma once

#include <QFileDialog>
#include <QImage>
#include <QInputDialog>
#include <QLineEdit>
#include <QSet>
#include <QString>
#include <QTest>

#include <memory>
#include <optional>
#include <string>

#include "app/app_settings.h"
#include "app/application_schema.h"
#include "app/article_data.h"
#include "engine/varozi_table.h"
#include "platform/dataset/field.h"
#include "platform/os/scratch_directory.h"
#include "shell/login_window.h"
#include "shell/main_window.h"
#include "shell/startup.h"
#include "tests/gui/gui_test_support.h"
#include "tests/gui/main_window_parts.h"
#include "tools/init_data.h"
#include "ui/editor/article_editor.h"
#include "ui/widgets/db_tree_list.h"

namespace kestrio::testing {

inline constexpr char kManagerPassword[] = "mgr-pass";

// Makes the application's tables in `directory` with the table passwords the program reads
// from its settings, Manager's password being kManagerPassword.
inline void MakeDataDirectory(const std::string& directory) {
    tools::TInitDataRequest request;
    request.directory = directory;
    request.managerPassword = kManagerPassword;
    request.articlePassword = app::ArticlePasswordSetting();
    request.operatorPassword = app::OperatorPasswordSetting();
    tools::InitData(request);
}

// The options of a start over `directory` that does not wait for the splash.
inline app::TStartupOptions StartupOptionsFor(const std::string& directory) {
    app::TStartupOptions options;
    options.dataDirectory = directory;
    options.noSplashWait = true;
    return options;
}

// Logs in as Manager when the login window opens: the name and the password put in, then OK.
inline std::shared_ptr<bool> LogInAsManager() {
    return WhenModalOpens<shell::Tfrmpower>([](shell::Tfrmpower& login) {
        login.TeThemeComboBox1->setEditText("Manager");
        login.TeThemeEdit1->setText(kManagerPassword);
        login.TeThemeButton1->click();
    });
}

// What the title prompt showed, and how the test answered it.
struct TPromptSeen {
    bool shown = false;
    QString caption;
    QString label;
    QString prefilled;
};

// Answers the next title prompt: `answer` typed over the suggestion and OK, or Cancel when
// there is no answer.
inline std::shared_ptr<TPromptSeen> AnswerTitlePrompt(std::optional<QString> answer,
                                                      int timeoutMs = 10000) {
    auto seen = std::make_shared<TPromptSeen>();
    WhenModalOpens<QInputDialog>(
        [seen, answer](QInputDialog& prompt) {
            seen->shown = true;
            seen->caption = prompt.windowTitle();
            seen->label = prompt.labelText();
            seen->prefilled = prompt.textValue();
            if (answer) {
                prompt.setTextValue(*answer);
                prompt.accept();
            } else {
                prompt.reject();
            }
        },
        timeoutMs);
    return seen;
}

// Declines the next file dialog, as the operator declines the Save As that follows Save.
inline std::shared_ptr<bool> RejectSaveAs() {
    return WhenModalOpens<QFileDialog>([](QFileDialog& dialog) { dialog.reject(); });
}

// Names `path` in the next file dialog and accepts it.
inline std::shared_ptr<bool> ChooseFileName(const QString& path) {
    return WhenModalOpens<QFileDialog>([path](QFileDialog& dialog) {
        // The name edit takes the path at once; selectFile waits for the directory to load.
        if (auto* name = dialog.findChild<QLineEdit*>("fileNameEdit"))
            name->setText(path);
        else
            dialog.selectFile(path);
        static_cast<QDialog&>(dialog).accept();
    });
}

class TMainWindowFixture {
  protected:
    // A fresh scratch directory whose "data" folder holds the application's tables, and
    // whose "config" folder is the user's configuration folder: each test starts with
    // nothing remembered, and a restart within it finds what the run before left.
    void MakeData() {
        scratch_ = std::make_unique<os::ScratchDirectory>();
        data_ = *scratch_ / "data";
        MakeDataDirectory(data_);
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(*scratch_ / "config"));
    }

    // Starts the program over the data with Manager logging in; false when it did not start.
    bool StartAsManager() {
        LogInAsManager();
        program_ = std::make_unique<shell::TProgram>(StartupOptionsFor(data_));
        if (!program_->Start())
            return false;
        form_ = program_->MainWindow();
        return true;
    }

    bool ShowMainWindow() {
        form_->show();
        return QTest::qWaitForWindowExposed(form_);
    }

    // The data made, the program started over it with Manager logged in and its main window
    // shown; false, with the step that failed in the test's log, when one of them did not
    // happen.
    bool OpenMainWindowAsManager() {
        MakeData();
        if (!StartAsManager()) {
            qWarning("the program did not start");
            return false;
        }
        if (!ShowMainWindow()) {
            qWarning("the main window was not exposed");
            return false;
        }
        return true;
    }

    // The window goes without a pending article, so no prompt outlives the test, and the
    // program and its files go with it.
    void CloseProgram() {
        if (form_ != nullptr && program_ != nullptr &&
            Data().tabmain().State() != dataset::dsBrowse)
            Data().tabmain().Cancel();
        program_.reset();
        scratch_.reset();
        form_ = nullptr;
    }

    // A topic appended to tabtree; without a parent the field stays empty.
    void AddTopic(int id, const char* name, std::optional<int> parent = std::nullopt) {
        Data().tabtree().Append();
        Data().tabtree().FieldByName(app::kTreeId)->SetAsInteger(id);
        Data().tabtree().FieldByName(app::kTreeName)->SetAsString(name);
        if (parent)
            Data().tabtree().FieldByName(app::kTreeParent)->SetAsInteger(*parent);
        Data().tabtree().Post();
    }

    // An article under `topic` started with New, its body (if any) typed into the editor as
    // an operator would, then posted with its title.
    void AddArticle(int topic, const char* title, const char* body = nullptr) {
        QVERIFY(Data().tabtree().Locate(app::kTreeId, {dataset::TVariant(topic)}));
        actNew(*form_)->trigger();
        Data().tabmain().FieldByName(app::kMainTitle)->SetAsString(title);
        if (body != nullptr)
            ArticleEdit1(*form_)->insertPlainText(QString::fromUtf8(body));
        Data().tabmain().Post();
    }

    // Makes the top-level topic shown as `name` current in the main window's tree.
    void SelectTopic(const char* name) {
        auto& tree = dxDBTreeList1(*form_)->Model();
        for (int row = 0; row < tree.rowCount(); ++row) {
            const QModelIndex node = tree.index(row, 0);
            if (node.data().toString() == QString::fromUtf8(name)) {
                dxDBTreeList1(*form_)->setCurrentIndex(node);
                return;
            }
        }
        QFAIL(name);
    }

    // The RVF stream the current article's content field holds.
    std::string StoredContent() const {
        const dataset::TBytes bytes = Data().tabmain().FieldByName(app::kMainContent)->AsBytes();
        return std::string(bytes.begin(), bytes.end());
    }

    // Grabs the window at 900 x 560 and checks that something besides the background was
    // drawn: the list, the tree and the editor. With KESTRIO_UPDATE_SCREENSHOTS set, the shot
    // is also written to `savedAs`, a path below the source tree.
    void CheckScreenshot(const char* savedAs) {
        form_->resize(900, 560);
        QTest::qWait(50);
        const QImage shot = form_->grab().toImage();
        QCOMPARE(shot.size(), form_->size() * form_->devicePixelRatio());
        QSet<QRgb> colours;
        for (int y = 0; y < shot.height(); y += 7)
            for (int x = 0; x < shot.width(); x += 7)
                colours.insert(shot.pixel(x, y));
        QVERIFY(colours.size() > 8);
        if (qEnvironmentVariableIsSet("KESTRIO_UPDATE_SCREENSHOTS")) {
            QVERIFY(shot.save(QString(KESTRIO_SOURCE_DIR) + "/" + savedAs));
        }
    }

    // The started program's data module.
    app::TArticleData& Data() const { return *program_->Data(); }

    std::unique_ptr<os::ScratchDirectory> scratch_;
    std::string data_;
    std::unique_ptr<shell::TProgram> program_;
    shell::TForm3* form_ = nullptr;
};

}  // namespace kestrio::testing
