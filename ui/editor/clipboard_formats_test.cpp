// Copying and pasting between article editors: formatting, tables and pictures survive the
// "RVF Document" format, pasting prefers RVF to RTF to a picture to text, and pictures from
// outside keep their bytes or become bitmaps.
#include "ui/editor/clipboard_formats.h"

#include <QClipboard>
#include <QMimeData>

#include "document/rtf_writer.h"
#include "document/rv_table.h"
#include "ui/editor/editor_test_support.h"

namespace kestrio::editor {
namespace {

using namespace kestrio::doc;
using testing::Paragraphs;
using testing::PictureBytes;
using testing::TextOf;

// Checks the clipboard formats mostly from end to end: a document is shown in one editor, copied,
// pasted into a second one, and the second document is compared item by item. Other tests hand
// over a QMimeData built by hand, so that a chosen set of formats, or a damaged one, meets the
// paste code. The last test needs no editor and feeds picture files straight to GraphicFromBytes.
// Tests that use the application's clipboard replace its content first, so none depends on what
// another left there.
constexpr int kHeading = 1;
// Text style numbers: the tests put them in with AddText and expect the same numbers from
// GetItemStyle after a paste.
constexpr int kKeywords = 3;

// Adds a second, writable editor as the paste target. It is made after the base fixture is set up
// and destroyed before that is torn down, so it never outlives what the base provides.
class ClipboardFormats : public testing::TEditorFixture {
  protected:
    void SetUp() override {
        TEditorFixture::SetUp();
        other_ = std::make_unique<TArticleEditor>();
        other_->setReadOnly(false);
    }
    void TearDown() override {
        other_.reset();
        TEditorFixture::TearDown();
    }

    std::unique_ptr<TArticleEditor> other_;
};

std::shared_ptr<TGraphic> Bitmap(QColor colour) {
    auto bitmap = std::make_shared<TBitmap>();
    // EXPECT rather than ASSERT, because a fatal assertion cannot stand in a function that returns
    // a value.
    EXPECT_TRUE(bitmap->LoadFromBytes(PictureBytes("BMP", colour)));
    return bitmap;
}

TEST_F(ClipboardFormats, CopiedTableAndPictureKeepTheirFormattingInAnotherEditor) {
    const std::shared_ptr<TGraphic> picture = Bitmap(Qt::red);
    Show([&](TCustomRVData& data) {
        AddText(data, kHeading, 1, QStringLiteral("标题 Heading"));
        auto table = std::make_unique<TRVTableItemInfo>(&data, 2, 2);
        for (int r = 0; r < 2; ++r) {
            for (int c = 0; c < 2; ++c) {
                // Column 1 gets the keyword style and column 0 style 0, so cell (1, 1) must come
                // back as "c11" in kKeywords.
                AddText(*table->Cells(r, c), c == 1 ? kKeywords : 0, 0,
                        QStringLiteral("c%1%2").arg(r).arg(c));
            }
        }
        // Only this cell is coloured; the later check that cell (0, 0) has clNone shows that the
        // colour did not spread.
        table->Cells(0, 1)->Color = 0xFFFF;
        table->Tag = std::string();
        data.AddItem("", std::move(table));
        AddText(data, 0, 0, QStringLiteral("before "));
        auto item = std::make_unique<TRVGraphicItemInfo>(&data);
        item->Picture = picture;
        // The -1 continues the current paragraph, which puts the picture between "before " and "
        // after" on one line.
        item->ParaNo = -1;
        item->Tag = std::string();
        data.AddItem("", std::move(item));
        AddText(data, kKeywords, -1, QStringLiteral(" after"));
    });
    editor_->selectAll();
    editor_->copy();
    other_->paste();

    TCustomRVData& pasted = other_->RVData();
    other_->SyncDocument();
    // The empty part between the bars is the table, and the two spaces in the last paragraph
    // surround the picture, which adds no character. The items are therefore 0 heading, 1 table, 2
    // "before ", 3 picture, 4 " after".
    ASSERT_EQ(Paragraphs(pasted), QStringLiteral("标题 Heading||before  after"));
    EXPECT_EQ(pasted.GetItemStyle(0), kHeading);
    ASSERT_EQ(pasted.GetItemStyle(1), kindTable);
    const auto& table = ItemAs<TRVTableItemInfo>(pasted.GetItem(1));
    ASSERT_EQ(table.RowCount(), 2);
    ASSERT_EQ(table.ColCount(), 2);
    EXPECT_EQ(TextOf(*table.Cells(1, 1), 0), QStringLiteral("c11"));
    EXPECT_EQ(table.Cells(1, 1)->GetItemStyle(0), kKeywords);
    EXPECT_EQ(table.Cells(0, 1)->Color, 0xFFFF);
    EXPECT_EQ(table.Cells(0, 0)->Color, clNone);
    ASSERT_EQ(pasted.GetItemStyle(3), kindPicture);
    // Comparing file bytes, not pixels, also catches a picture that was encoded anew on the way.
    EXPECT_EQ(ItemAs<TRVGraphicItemInfo>(pasted.GetItem(3)).Picture->Bytes(), picture->Bytes());
    EXPECT_EQ(pasted.GetItemStyle(4), kKeywords);
}

TEST_F(ClipboardFormats, APieceOfAParagraphKeepsItsTextStyle) {
    Show([&](TCustomRVData& data) { AddText(data, kHeading, 1, QStringLiteral("Heading")); });
    // Positions 1 up to but not including 4 of "Heading" are "ead", a piece that touches neither
    // end of the paragraph.
    Select(1, 4);
    editor_->copy();
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), QStringLiteral("ead"));
    EXPECT_TRUE(data->hasFormat(RVFMimeType()));
    EXPECT_TRUE(data->hasFormat(QString::fromLatin1(kRTFMimeType)));
    EXPECT_TRUE(data->hasFormat(QString::fromLatin1(kRTFApplicationMimeType)));
    EXPECT_FALSE(data->hasImage());

    other_->paste();
    TCustomRVData& pasted = other_->RVData();
    other_->SyncDocument();
    ASSERT_EQ(Paragraphs(pasted), QStringLiteral("ead"));
    EXPECT_EQ(pasted.GetItemStyle(0), kHeading);
    // The paragraph style travels too, although only the middle of the paragraph was copied.
    EXPECT_EQ(pasted.GetItemPara(0), 1);
}

TEST_F(ClipboardFormats, OnePictureGoesOnTheClipboardAsAnImageToo) {
    Show([&](TCustomRVData& data) {
        auto item = std::make_unique<TRVGraphicItemInfo>(&data);
        item->Picture = Bitmap(Qt::blue);
        item->Tag = std::string();
        data.AddItem("", std::move(item));
    });
    // The picture takes up one position, so this selects it and nothing else, the condition for
    // adding an image.
    Select(0, 1);
    std::unique_ptr<QMimeData> data(editor_->SelectionMimeData());
    ASSERT_TRUE(data->hasImage());
    const QImage image = qvariant_cast<QImage>(data->imageData());
    // 5 by 3 is the size PictureBytes gives when none is asked for, and (2, 1) is the middle
    // pixel.
    EXPECT_EQ(image.size(), QSize(5, 3));
    EXPECT_EQ(image.pixelColor(2, 1), QColor(Qt::blue));
}

TEST_F(ClipboardFormats, PlainTextIsPastedAsParagraphsOfTheCaretStyle) {
    QMimeData data;
    data.setText(QStringLiteral("one\ntwo"));
    // PasteAs takes the data directly, so the clipboard and the order of preference play no part
    // here.
    ASSERT_TRUE(editor_->PasteAs(data, TClipboardFormat::Text));
    TCustomRVData& document = Synced();
    EXPECT_EQ(Paragraphs(document), QStringLiteral("one|two"));
    EXPECT_EQ(document.GetItemStyle(0), 0);
}

// A mime object offering the three document formats, each with its own text, so the text
// pasted shows which one was read.
std::unique_ptr<QMimeData> Offer(TArticleEditor& source, bool rvf, bool rtf, bool text) {
    auto data = std::make_unique<QMimeData>();
    TCustomRVData piece;
    source.AdoptDocumentSettings(piece);
    if (rvf) {
        piece.AddTextW(kHeading, 0, std::string(), u"from rvf");
        std::string stream;
        EXPECT_TRUE(piece.WriteRVF(stream, false, nullptr, nullptr, clNone));
        data->setData(RVFMimeType(), QByteArray(stream.data(), qsizetype(stream.size())));
        // Without this the RTF written next would also contain "from rvf", and the pasted text
        // would no longer tell the formats apart.
        piece.Clear();
    }
    if (rtf) {
        piece.AddTextW(0, 0, std::string(), u"from rtf");
        const std::string stream = WriteRTF(piece);
        data->setData(QString::fromLatin1(kRTFMimeType),
                      QByteArray(stream.data(), qsizetype(stream.size())));
    }
    if (text) {
        data->setText(QStringLiteral("from text"));
    }
    return data;
}

TEST_F(ClipboardFormats, PastingPrefersRVFThenRTFThenText) {
    struct TCase {
        bool Rvf, Rtf, Text;
        const char* Pasted;
    };
    // Each case withdraws the format that won the case before, so the next one in order must win.
    const TCase cases[] = {
        {true, true, true, "from rvf"},
        {false, true, true, "from rtf"},
        {false, false, true, "from text"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Pasted);
        // Selecting everything makes each paste replace the text of the previous case instead of
        // adding to it.
        other_->selectAll();
        // The clipboard takes ownership of the mime object, hence the release.
        QApplication::clipboard()->setMimeData(Offer(*editor_, c.Rvf, c.Rtf, c.Text).release());
        other_->paste();
        other_->SyncDocument();
        EXPECT_EQ(Paragraphs(other_->RVData()), QString::fromLatin1(c.Pasted));
    }
}

TEST_F(ClipboardFormats, DamagedRVFFallsBackToTheNextFormat) {
    auto data = std::make_unique<QMimeData>();
    // The RVF format is on offer, so it is tried first, but its stream cannot be read; the paste
    // must go on to the text.
    data->setData(RVFMimeType(), QByteArray("-8 1 2\r\n0 5 0"));
    data->setText(QStringLiteral("fallback"));
    QApplication::clipboard()->setMimeData(data.release());
    editor_->paste();
    EXPECT_EQ(Paragraphs(Synced()), QStringLiteral("fallback"));
}

TEST(PicturesFromOutside, KeepTheirBytesOrBecomeBitmaps) {
    testing::EnsureApplication();
    const std::string bmp = PictureBytes("BMP", Qt::green);
    const std::string jpeg = PictureBytes("JPEG", Qt::green, 16, 16);
    const std::string png = PictureBytes("PNG", Qt::green);
    struct TCase {
        const char* Name;
        std::string Bytes;
        const char* ClassName;  // nullptr: no picture
        bool SameBytes;
    };
    // The last entry begins with the bitmap signature, so it is tried as a TBitmap and then by Qt,
    // and both must refuse it.
    const TCase cases[] = {
        {"bmp", bmp, "TBitmap", true},
        {"jpeg", jpeg, "TJPEGImage", true},
        {"png", png, "TBitmap", false},
        {"not a picture", "BM but nothing else", nullptr, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::shared_ptr<TGraphic> graphic = GraphicFromBytes(c.Bytes);
        if (c.ClassName == nullptr) {
            EXPECT_EQ(graphic, nullptr);
            continue;
        }
        ASSERT_NE(graphic, nullptr);
        EXPECT_EQ(graphic->ClassName(), c.ClassName);
        // The comparison works both ways: the PNG case fails if its bytes were kept, the others if
        // they were changed.
        EXPECT_EQ(graphic->Bytes() == c.Bytes, c.SameBytes);
        const QImage shown = ImageOfGraphic(*graphic);
        EXPECT_EQ(shown.size(), QImage::fromData(QByteArray::fromStdString(c.Bytes)).size());
    }
}

}  // namespace
}  // namespace kestrio::editor
