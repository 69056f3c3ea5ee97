#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

// Icons drawn from the embedded "Material Icons" font by ligature name ("book", "search", ...).
namespace icons {

// The icon font at that pixel size. Registers the font with the application on first use.
QFont font(int pixelSize = 24);

// A TrueType font's bytes with the "Material Icons" family renamed in its naming table, so that
// a copy of that font installed on the system is never taken for the embedded one.
QByteArray withOwnFamilyName(QByteArray font);

// A scalable icon of one glyph. An invalid colour means the application palette's text colour
// at the time the icon is drawn, so such icons follow theme changes; selected, such an icon takes
// the palette's highlighted-text colour. The disabled mode is drawn faded.
QIcon icon(const QString& ligature, const QColor& color = QColor(), int pixelSize = 24);

// The icon of a record kind key in result rows: "person", "note", "org", "meeting", "task",
// "project"; an error sign for any other key.
QString ligatureForRecordType(const QString& type);

} // namespace icons
