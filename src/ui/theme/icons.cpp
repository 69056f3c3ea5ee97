/*
 * Draws icons as text: a ligature name such as "book" is written in the icon font, which shows one
 * glyph for the whole word. fontFamily() registers the embedded font once, after
 * withOwnFamilyName() has patched its name, and font() and the icon engine both build on that
 * family. The engine picks its colour at the moment of drawing and keeps finished pixmaps in the
 * application-wide QPixmapCache. Registering fonts needs a running QGuiApplication, so no icon may
 * be drawn before there is one.
 */
#include "ui/theme/icons.h"

#include "core/app/app_logger.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPixmapCache>

namespace icons {
namespace {

// Systems with the Material Icons package installed have the same family as a WOFF2 file, which
// font matching prefers to the embedded copy; opening it means decompressing the whole font (about
// 10 ms at every start). The embedded copy is registered under a family name of its own, written
// over the name in its naming table (the same length, so no offset moves).
constexpr char kSystemFamily[] = "Material Icons";
// Both names have 14 characters; a new one must keep that length or the assertion below stops the
// build.
constexpr char kOwnFamily[] = "Orlyth Symbols";
static_assert(sizeof(kSystemFamily) == sizeof(kOwnFamily));

// Reads up to four bytes, most significant first: 0x01 0x02 gives 258. The caller makes sure they
// lie inside the data. The cast to quint8 matters where char is signed, as a byte from 0x80 up
// would otherwise spread its sign over the higher bits.
quint32 bigEndianAt(const QByteArray& data, qsizetype offset, int bytes)
{
    quint32 value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | static_cast<quint8>(data.at(offset + i));
    return value;
}

// Both texts must have the same length: the data then keeps its size and `end` stays right while
// the loop runs. A match that reaches past `end` belongs to another table and is left alone.
void replaceAll(QByteArray& data, qsizetype begin, qsizetype end, const QByteArray& from, const QByteArray& to)
{
    for (qsizetype at = data.indexOf(from, begin); at >= 0 && at + from.size() <= end;
         at = data.indexOf(from, at + from.size()))
        data.replace(at, to.size(), to);
}

// "M" becomes the bytes 00 4D. This holds for Latin-1 characters only, whose code points fit into
// the low byte.
QByteArray utf16BigEndian(const char* latin1)
{
    QByteArray result;
    for (const char* c = latin1; *c; ++c)
        result.append('\0').append(*c);
    return result;
}

} // namespace

// Walks the table directory of the font to the "name" table and renames the family there. Data
// that is too short, has no such table or points outside itself comes back unchanged.
QByteArray withOwnFamilyName(QByteArray font)
{
    constexpr qsizetype kTableDirectory = 12;
    constexpr qsizetype kTableRecord = 16;
    if (font.size() < kTableDirectory)
        return font;
    // The header holds the number of tables at byte 4. The 16-byte records follow from byte 12,
    // each with its tag first, the table's offset at 8 and its length at 12; the third record thus
    // starts at 12 + 2 * 16 = 44.
    const auto tables = static_cast<qsizetype>(bigEndianAt(font, 4, 2));
    for (qsizetype table = 0; table < tables; ++table) {
        const qsizetype record = kTableDirectory + table * kTableRecord;
        if (record + kTableRecord > font.size())
            break;
        if (font.mid(record, 4) != "name")
            continue;
        const qsizetype begin = bigEndianAt(font, record + 8, 4);
        const qsizetype end = begin + static_cast<qsizetype>(bigEndianAt(font, record + 12, 4));
        if (end > font.size())
            break;
        // A naming table may hold the same name in single-byte and in UTF-16 form, so both are
        // replaced.
        replaceAll(font, begin, end, QByteArray(kSystemFamily), QByteArray(kOwnFamily));
        replaceAll(font, begin, end, utf16BigEndian(kSystemFamily), utf16BigEndian(kOwnFamily));
        break;
    }
    return font;
}

namespace {

QString fontFamily()
{
    // Runs once, so the font is registered and a failure logged a single time. An id of -1 has no
    // families, which leads to the system's font name as the fallback.
    static const QString family = [] {
        QFile file(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"));
        const int id = file.open(QIODevice::ReadOnly)
            ? QFontDatabase::addApplicationFontFromData(withOwnFamilyName(file.readAll()))
            : -1;
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) {
            getLogger(QStringLiteral("Main"))
                .error(QStringLiteral("The Material Icons font could not be loaded"));
            return QString::fromLatin1(kSystemFamily);
        }
        return families.first();
    }();
    return family;
}

class GlyphIconEngine final : public QIconEngine
{
public:
    GlyphIconEngine(QString ligature, QColor color, int pixelSize)
        : _ligature(std::move(ligature))
        , _color(std::move(color))
        , _pixelSize(pixelSize)
    { }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        // The smaller side sets the glyph's size, so it fits a rectangle that is not square.
        const int size = std::min(rect.width(), rect.height());
        painter->save();
        painter->setRenderHint(QPainter::TextAntialiasing);
        painter->setFont(font(size));
        painter->setPen(colorFor(mode));
        painter->drawText(rect, Qt::AlignCenter, _ligature);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        const QColor color = colorFor(mode);
        const QSize deviceSize = size * scale;
        // The key holds the resolved colour, not the mode: after a theme change an icon that
        // follows the palette gets a new key instead of its old pixmap. A 24 x 24 icon at scale 2
        // is stored as 48 x 48.
        const QString cacheKey = QStringLiteral("orlyth-icon:%1:%2x%3:%4:%5")
                                     .arg(_ligature)
                                     .arg(deviceSize.width())
                                     .arg(deviceSize.height())
                                     .arg(color.rgba(), 8, 16)
                                     .arg(scale);
        QPixmap result;
        if (QPixmapCache::find(cacheKey, &result))
            return result;
        result = QPixmap(deviceSize);
        result.fill(Qt::transparent);
        {
            // Painted in device pixels, before the ratio is set; the block ends the painter before
            // the pixmap goes into the cache.
            QPainter painter(&result);
            paint(&painter, QRect(QPoint(0, 0), deviceSize), mode, state);
        }
        result.setDevicePixelRatio(scale);
        QPixmapCache::insert(cacheKey, result);
        return result;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min(size.width(), size.height());
        return { side, side };
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return { QSize(_pixelSize, _pixelSize) };
    }
    QString iconName() override { return _ligature; }
    QString key() const override { return QStringLiteral("orlyth-glyph"); }
    QIconEngine* clone() const override { return new GlyphIconEngine(_ligature, _color, _pixelSize); }

private:
    QColor colorFor(QIcon::Mode mode) const
    {
        const QPalette palette = QGuiApplication::palette();
        // A colour of the icon's own is faded here to 38% of its alpha. The palette's disabled
        // colour is taken as it is, since paletteFor() has already faded it.
        if (mode == QIcon::Disabled) {
            QColor faded
                = _color.isValid() ? _color : palette.color(QPalette::Disabled, QPalette::WindowText);
            faded.setAlphaF(_color.isValid() ? faded.alphaF() * 0.38f : faded.alphaF());
            return faded;
        }
        if (_color.isValid())
            return _color;
        // Selected rows of lists are drawn on the highlight colour.
        if (mode == QIcon::Selected)
            return palette.color(QPalette::Active, QPalette::HighlightedText);
        return palette.color(QPalette::Active, QPalette::WindowText);
    }

    QString _ligature;
    QColor _color;
    int _pixelSize;
};

} // namespace

QFont font(int pixelSize)
{
    QFont result(fontFamily());
    // An empty rectangle asks for size 0, which QFont does not accept.
    result.setPixelSize(std::max(pixelSize, 1));
    result.setStyleStrategy(QFont::PreferAntialias);
    return result;
}

QIcon icon(const QString& ligature, const QColor& color, int pixelSize)
{
    // QIcon takes ownership of its engine.
    return QIcon(new GlyphIconEngine(ligature, color, pixelSize));
}

QString ligatureForRecordType(const QString& type)
{
    static const QHash<QString, QString> ligatures = {
        { QStringLiteral("person"), QStringLiteral("person") },
        { QStringLiteral("note"), QStringLiteral("note") },
        { QStringLiteral("org"), QStringLiteral("business") },
        { QStringLiteral("meeting"), QStringLiteral("meeting_room") },
        { QStringLiteral("task"), QStringLiteral("task") },
        { QStringLiteral("project"), QStringLiteral("work") },
    };
    return ligatures.value(type, QStringLiteral("error"));
}

} // namespace icons
