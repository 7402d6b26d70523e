// Reading and writing the desktop settings file through QSettings' INI format.
#include "shell/desktop_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <system_error>

#include "ui/editor/languages.h"

namespace kestrio::shell {
namespace {

// A file carries this mark and number, or it is not ours.
constexpr char kFormatKey[] = "Kestrio/DesktopSettingsFormat";
// ReadDesktopSettings takes a file only when its number equals this one, so raising it makes every
// file written before read as defaults.
constexpr int kFormat = 1;
// Far above what the settings of any tree take; a larger file is not ours.
constexpr qint64 kLargestFile = 1 << 20;
// Far beyond any desktop's coordinates, and far enough inside int that no sum overflows.
constexpr int kLargestCoordinate = 1'000'000;

// Reader and writer share these names. Renaming one leaves the value in existing files unfound, so
// it reads as absent while the rest still loads.
constexpr char kWindowGeometry[] = "MainWindow/Geometry";
constexpr char kWindowMaximised[] = "MainWindow/Maximised";
constexpr char kLeftPaneSplitter[] = "MainWindow/LeftPaneSplitter";
constexpr char kArticleListSplitter[] = "MainWindow/ArticleListSplitter";
constexpr char kExpandedTopics[] = "Topics/Expanded";
constexpr char kLastTopic[] = "Topics/Last";
constexpr char kLastArticle[] = "Articles/Last";
constexpr char kLanguage[] = "Interface/Language";

QString Key(const char* key) {
    return QString::fromLatin1(key);
}

// The whole trimmed text must be a decimal number that fits 64 bits: " 42 " gives 42, while "",
// "12x" and "1.5" give nullopt. A missing key therefore looks the same to the callers as a damaged
// value.
std::optional<int64_t> NumberFrom(const QString& text) {
    bool ok = false;
    const qlonglong number = text.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

std::optional<int64_t> NumberAt(const QSettings& file, const char* key) {
    return NumberFrom(file.value(Key(key)).toString());
}

// A list of numbers; an entry that is not one is left out.
std::vector<int64_t> NumbersAt(const QSettings& file, const char* key) {
    std::vector<int64_t> numbers;
    // QSettings reads a list of one entry back as a plain string; toStringList makes it a list
    // again, so a single expanded topic is not lost.
    for (const QString& entry : file.value(Key(key)).toStringList()) {
        if (std::optional<int64_t> number = NumberFrom(entry))
            numbers.push_back(*number);
    }
    return numbers;
}

// Numbers that fit an int, all of them or none.
std::optional<QList<int>> IntsAt(const QSettings& file, const char* key) {
    QList<int> ints;
    for (int64_t number : NumbersAt(file, key)) {
        if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
            return std::nullopt;
        ints << static_cast<int>(number);
    }
    // NumbersAt drops what is not a number, so a shorter result betrays a bad entry.
    // "10,x,800,600" gives three numbers for four entries and is refused, instead of letting 800
    // slip into the place of y.
    if (ints.size() != file.value(Key(key)).toStringList().size())
        return std::nullopt;
    return ints;
}

// As texts the numbers are stored as a readable comma list, which toStringList can take apart
// again; a QList<int> in a QVariant would be stored in serialized form.
QStringList Texts(const QList<int>& numbers) {
    QStringList texts;
    for (int number : numbers)
        texts << QString::number(number);
    return texts;
}

}  // namespace

QString DesktopSettingsFile() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("kestrio/desktop.ini"));
}

std::string StartLanguage(const TDesktopSettings& settings) {
    const std::string remembered = settings.language.toStdString();
    return editor::FindLanguage(remembered) >= 0 ? remembered : std::string("中文(简)");
}

TDesktopSettings ReadDesktopSettings(const QString& file) {
    const QFileInfo info(file);
    // Turns away a missing path, a folder or an oversized file before QSettings parses anything. A
    // file of exactly 1,048,576 bytes is still read.
    if (!info.isFile() || info.size() > kLargestFile)
        return {};
    const QSettings stored(file, QSettings::IniFormat);
    // Without the mark NumberAt gives nullopt, which is unequal to kFormat, so a foreign INI file
    // fails the same test as another format number.
    if (stored.status() != QSettings::NoError || NumberAt(stored, kFormatKey) != kFormat)
        return {};
    TDesktopSettings settings;
    // The size test must stay ahead of the indexing, which needs four entries: x, y, width,
    // height. If a test fails, windowGeometry stays unset and the other values are still read.
    if (std::optional<QList<int>> geometry = IntsAt(stored, kWindowGeometry);
        geometry && geometry->size() == 4 &&
        std::all_of(geometry->begin(), geometry->end(),
                    [](int value) { return std::abs(value) <= kLargestCoordinate; }) &&
        (*geometry)[2] > 0 && (*geometry)[3] > 0) {
        settings.windowGeometry =
            QRect((*geometry)[0], (*geometry)[1], (*geometry)[2], (*geometry)[3]);
    }
    // QSettings writes a bool as "true" or "false". Anything else, such as "1" or a missing key,
    // counts as not maximised.
    settings.windowMaximised = stored.value(Key(kWindowMaximised)).toString() == u"true";
    settings.leftPaneSplitter = IntsAt(stored, kLeftPaneSplitter).value_or(QList<int>());
    settings.articleListSplitter = IntsAt(stored, kArticleListSplitter).value_or(QList<int>());
    settings.expandedTopics = NumbersAt(stored, kExpandedTopics);
    settings.lastTopic = NumberAt(stored, kLastTopic);
    settings.lastArticle = NumberAt(stored, kLastArticle);
    // An unquoted comma in the file makes QSettings return a list; that, like a missing key,
    // leaves the language empty.
    const QVariant language = stored.value(Key(kLanguage));
    if (language.typeId() == QMetaType::QString)
        settings.language = language.toString();
    return settings;
}

bool WriteDesktopSettings(const QString& file, const TDesktopSettings& settings) {
    const QFileInfo target(file);
    if (!QDir().mkpath(target.absolutePath()))
        return false;
    // Written beside the old file and renamed over it: a reader never meets half a file, and
    // a damaged old one, which QSettings would not write over, is simply replaced.
    QTemporaryFile fresh(target.absoluteFilePath() + QStringLiteral(".XXXXXX"));
    if (!fresh.open())
        return false;
    // The name is known only once open() has chosen it. The file is closed for QSettings to write
    // by name, but the object lives on and removes the file on an early return.
    const QString freshName = fresh.fileName();
    fresh.close();
    {
        // The inner block destroys this object before the rename, so nothing of it can still write
        // to the temporary name.
        QSettings stored(freshName, QSettings::IniFormat);
        stored.setValue(Key(kFormatKey), kFormat);
        if (const std::optional<QRect>& geometry = settings.windowGeometry) {
            stored.setValue(Key(kWindowGeometry), Texts({geometry->x(), geometry->y(),
                                                         geometry->width(), geometry->height()}));
        }
        stored.setValue(Key(kWindowMaximised), settings.windowMaximised);
        stored.setValue(Key(kLeftPaneSplitter), Texts(settings.leftPaneSplitter));
        stored.setValue(Key(kArticleListSplitter), Texts(settings.articleListSplitter));
        QStringList expanded;
        for (int64_t topic : settings.expandedTopics)
            expanded << QString::number(topic);
        stored.setValue(Key(kExpandedTopics), expanded);
        // An unset value gets no key at all, and the reader turns the missing key back into
        // nullopt.
        if (settings.lastTopic)
            stored.setValue(Key(kLastTopic), QString::number(*settings.lastTopic));
        if (settings.lastArticle)
            stored.setValue(Key(kLastArticle), QString::number(*settings.lastArticle));
        stored.setValue(Key(kLanguage), settings.language);
        // Writes now, so that status() can tell a failure; left to the destructor, the error would
        // go unseen and the rename would go ahead.
        stored.sync();
        if (stored.status() != QSettings::NoError)
            return false;
    }
    std::error_code error;
    // The temporary file lies in the target's folder, so the rename stays within one file system.
    // The error_code form reports a failure through the return value instead of throwing.
    std::filesystem::rename(QFile::encodeName(freshName).toStdString(),
                            QFile::encodeName(file).toStdString(), error);
    return !error;
}

}  // namespace kestrio::shell
