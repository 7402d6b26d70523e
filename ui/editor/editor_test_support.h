// Test support for the Edit and Insert command tests: the application object, an editable
// article editor under the action module, and small documents built with the editor's sheet.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <memory>
#include <string>

#include "document/rv_data.h"
#include "document/rv_item.h"
#include "document/rv_style.h"
#include "ui/editor/article_editor.h"
#include "ui/editor/editor_actions.h"

namespace kestrio::editor::testing {

inline void EnsureApplication() {
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "kestrio_editor_command_test";
        static char* argv[] = {name, nullptr};
        // Never destroyed: widgets of other suites may still refer to it at exit.
        new QApplication(argc, argv);
    }
}

inline std::u16string Wide(const QString& text) {
    return text.toStdU16String();
}

inline QString TextOf(const doc::TCustomRVData& data, int itemNo) {
    return QString::fromStdU16String(data.GetItemTextW(itemNo));
}

// The text items of a document joined, paragraphs separated by "|".
inline QString Paragraphs(const doc::TCustomRVData& data) {
    QString out;
    for (int i = 0; i < data.ItemCount(); ++i) {
        if (i > 0 && data.IsParaStart(i)) {
            out += u'|';
        }
        if (data.GetItem(i).IsText()) {
            out += TextOf(data, i);
        }
    }
    return out;
}

// A picture file's bytes in `format` ("BMP", "PNG").
inline std::string PictureBytes(const char* format, QColor colour, int width = 5, int height = 3) {
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(colour);
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    EXPECT_TRUE(writer.write(image));
    return std::string(encoded.constData(), static_cast<size_t>(encoded.size()));
}

// An editable article editor (no data set) that the action module's commands run on.
class TEditorFixture : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { EnsureApplication(); }

    void SetUp() override {
        editor_ = std::make_unique<TArticleEditor>();
        editor_->setReadOnly(false);
        editor_->resize(900, 500);
        actions_ = std::make_unique<TEditorActions>();
        actions_->SetDefaultEditor(editor_.get());
    }

    void TearDown() override {
        actions_.reset();
        editor_.reset();
    }

    QAction& Action(TEditorCommand command) { return *actions_->Action(command); }

    // Replaces the editor's content by the paragraphs of `build`, which fills a document
    // with the editor's style sheet.
    template <class Build>
    void Show(Build build) {
        editor_->selectAll();
        doc::TCustomRVData piece;
        editor_->AdoptDocumentSettings(piece);
        build(piece);
        editor_->InsertDocument(piece);
    }

    void AddText(doc::TCustomRVData& data, int styleNo, int paraNo, const QString& text,
                 std::string tag = {}) {
        data.AddTextW(styleNo, paraNo, std::move(tag), Wide(text));
    }

    // Selects characters [from, to) of the QTextDocument.
    void Select(int from, int to) {
        QTextCursor cursor = editor_->textCursor();
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        editor_->setTextCursor(cursor);
    }

    doc::TCustomRVData& Synced() {
        editor_->SyncDocument();
        return editor_->RVData();
    }

    std::unique_ptr<TArticleEditor> editor_;
    std::unique_ptr<TEditorActions> actions_;
};

}  // namespace kestrio::editor::testing
