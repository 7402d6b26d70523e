// HTML export: pictures as data URIs on a copy of the document, then Qt's HTML with its
// repeated attributes merged.
#include "ui/editor/html_export.h"

#include <QBuffer>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <algorithm>
#include <memory>
#include <vector>

namespace kestrio::editor {

namespace {

// A clone of the document gets its pictures renamed to data URIs, and Qt's HTML of that clone is
// then scanned for start tags with repeated attributes. The document passed in is only read, also
// as the source of the image resources. Pictures are listed in a first pass and renamed in a
// second, because a format change would disturb the fragments being walked. A tag the scanner
// cannot follow to its end is copied as it stands, so the merge does not lose text.
QString PngDataUri(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

// A picture Qt cannot decode (a metafile) is shown as an empty box of its size.
QImage ShownImage(const QTextDocument& document, const QTextImageFormat& format) {
    const QVariant resource = document.resource(QTextDocument::ImageResource, QUrl(format.name()));
    QImage image = resource.value<QImage>();
    if (image.isNull()) {
        // A side of 0 would make a null image with no PNG to write, so each side is at least 1: a
        // width of 0 and a height of 20 give a box of 1 by 20.
        image = QImage(std::max(1, static_cast<int>(format.width())),
                       std::max(1, static_cast<int>(format.height())), QImage::Format_ARGB32);
        // A new QImage holds undefined pixels until it is filled.
        image.fill(Qt::transparent);
    }
    return image;
}

// One parsed attribute. A bare attribute has an empty Value, which MergedTag writes as name="".
struct TAttribute {
    QString Name;
    QString Value;  // as written, without its quotes
};

// Writes a start tag's attributes back with each name once.
QString MergedTag(const QString& tagName, const std::vector<TAttribute>& attributes,
                  const QString& end) {
    std::vector<TAttribute> merged;
    for (const TAttribute& attribute : attributes) {
        auto same = std::find_if(merged.begin(), merged.end(), [&](const TAttribute& kept) {
            return kept.Name.compare(attribute.Name, Qt::CaseInsensitive) == 0;
        });
        // The first occurrence keeps its place and its spelling; a repeat that is not a style
        // matches neither branch and is dropped.
        if (same == merged.end()) {
            merged.push_back(attribute);
        } else if (attribute.Name.compare(u"style", Qt::CaseInsensitive) == 0) {
            // A semicolon is added only where it is missing: "margin:0" followed by "color:red;"
            // becomes "margin:0; color:red;". The later declarations stay last, so they win where
            // both set the same property.
            QString joined = same->Value.trimmed();
            if (!joined.isEmpty() && !joined.endsWith(u';')) {
                joined += u';';
            }
            same->Value = joined + u' ' + attribute.Value.trimmed();
        }
    }
    QString out = u'<' + tagName;
    for (const TAttribute& attribute : merged) {
        out += u' ' + attribute.Name + QStringLiteral("=\"") + attribute.Value + u'"';
    }
    return out + end;
}

}  // namespace

// Walks the text once. Each start tag is parsed in full before it is decided whether to rewrite it
// or copy it.
QString MergeRepeatedAttributes(const QString& html) {
    QString out;
    out.reserve(html.size());
    qsizetype i = 0;
    const qsizetype n = html.size();
    while (i < n) {
        // Closing tags, comments and the doctype have no letter after "<", so they pass through
        // character by character.
        const bool startTag = html[i] == u'<' && i + 1 < n && html[i + 1].isLetter();
        if (!startTag) {
            out += html[i++];
            continue;
        }
        // <name attr="value" attr2='value' bare ... [/]>
        const qsizetype tagStart = i;
        qsizetype p = i + 1;
        while (p < n && (html[p].isLetterOrNumber() || html[p] == u'-' || html[p] == u':')) {
            ++p;
        }
        const QString tagName = html.mid(i + 1, p - i - 1);
        std::vector<TAttribute> attributes;
        bool repeated = false;
        // Becomes true only when the tag's closing bracket is reached; every other way out of the
        // loop leaves it false and the tag unmerged.
        bool ok = false;
        QString end;
        while (p < n) {
            while (p < n && html[p].isSpace()) {
                ++p;
            }
            if (p < n && html[p] == u'>') {
                end = QStringLiteral(">");
                ok = true;
                ++p;
                break;
            }
            if (p + 1 < n && html[p] == u'/' && html[p + 1] == u'>') {
                end = QStringLiteral(" />");
                ok = true;
                p += 2;
                break;
            }
            const qsizetype nameStart = p;
            while (p < n && !html[p].isSpace() && html[p] != u'=' && html[p] != u'>' &&
                   html[p] != u'/') {
                ++p;
            }
            TAttribute attribute{html.mid(nameStart, p - nameStart), QString()};
            // An empty name means a stray "/" or "=", or the end of the text. Going on would not
            // move p forward, so the loop would not end.
            if (attribute.Name.isEmpty()) {
                break;
            }
            if (p < n && html[p] == u'=') {
                ++p;
                // At the end of the text this is a null character, which fails the quote test
                // below.
                const QChar quote = p < n ? html[p] : QChar();
                if (quote != u'"' && quote != u'\'') {
                    break;  // an unquoted value: Qt writes none, so the tag is left alone
                }
                // Searching for the matching quote lets a value contain ">" or spaces without
                // ending the tag.
                const qsizetype close = html.indexOf(quote, p + 1);
                if (close < 0) {
                    break;
                }
                attribute.Value = html.mid(p + 1, close - p - 1);
                if (quote == u'\'') {
                    // MergedTag writes double quotes around every value, so one inside a
                    // single-quoted value has to be escaped.
                    attribute.Value.replace(u'"', QStringLiteral("&quot;"));
                }
                p = close + 1;
            }
            for (const TAttribute& seen : attributes) {
                // Compared before the attribute is added to the list, or it would match itself.
                repeated = repeated || seen.Name.compare(attribute.Name, Qt::CaseInsensitive) == 0;
            }
            attributes.push_back(std::move(attribute));
        }
        if (ok && repeated) {
            out += MergedTag(tagName, attributes, end);
        } else {
            // Copies exactly what was scanned. After a failed parse the rest of the tag is handled
            // as ordinary text from p onwards.
            out += html.mid(tagStart, p - tagStart);
        }
        // p is at least one past the "<", so each round moves forward.
        i = p;
    }
    return out;
}

QString ExportHTML(const QTextDocument& document) {
    std::unique_ptr<QTextDocument> page(document.clone());
    struct TPicture {
        int Position;
        QTextImageFormat Format;
    };
    std::vector<TPicture> pictures;
    for (QTextBlock block = page->begin(); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || !fragment.charFormat().isImageFormat()) {
                continue;
            }
            const QTextImageFormat format = fragment.charFormat().toImageFormat();
            // A picture that is already a data URI needs no lookup and keeps its name.
            if (format.name().startsWith(u"data:")) {
                continue;
            }
            // One object character per picture, each with its own format.
            for (int k = 0; k < fragment.length(); ++k) {
                // Equal neighbouring pictures share a fragment: one at position 10 with length 3
                // stands for pictures at 10, 11 and 12.
                pictures.push_back({fragment.position() + k, format});
            }
        }
    }
    for (TPicture& picture : pictures) {
        // The image is looked up under the old name before setName replaces it. The number of
        // characters does not change, so the positions gathered earlier stay right.
        picture.Format.setName(PngDataUri(ShownImage(document, picture.Format)));
        QTextCursor cursor(page.get());
        cursor.setPosition(picture.Position);
        // Selects the single object character, so the new format reaches no neighbour.
        cursor.setPosition(picture.Position + 1, QTextCursor::KeepAnchor);
        cursor.setCharFormat(picture.Format);
    }
    return MergeRepeatedAttributes(page->toHtml());
}

}  // namespace kestrio::editor
