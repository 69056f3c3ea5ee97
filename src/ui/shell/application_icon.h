#pragma once

#include <QApplication>
#include <QIcon>

// Gives every window of the application its icon, unless it has one. Decoding the image and
// handing it to the window system takes a few milliseconds, so the main window does it once its
// first page is shown rather than before its first paint.
inline void setApplicationIcon()
{
    if (QApplication::windowIcon().isNull())
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/images/orlyth.png")));
}
