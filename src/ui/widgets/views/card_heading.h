#pragma once

#include <QFont>
#include <QLabel>

// The heading at the top of a tab's card: 18 points, bold.
inline QLabel* createCardHeading(const QString& text, QWidget* parent)
{
    auto* heading = new QLabel(text, parent);
    QFont font = heading->font();
    font.setPointSize(18);
    font.setBold(true);
    heading->setFont(font);
    return heading;
}
