#include "ui/theme/icons.h"

#include "core/app/app_logger.h"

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

QString fontFamily()
{
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) {
            getLogger(QStringLiteral("Main"))
                .error(QStringLiteral("The Material Icons font could not be loaded"));
            return QStringLiteral("Material Icons");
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
