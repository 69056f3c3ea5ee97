/*
 * Stacks a header over a styled, empty body; the body's stretch of 1 gives it the height the
 * header leaves.
 */
#include "ui/frames/titled_page.h"

#include "ui/frames/frame_header.h"

#include <QFrame>
#include <QVBoxLayout>

TitledPage::TitledPage(const QString& title, QWidget* parent)
    : QWidget(parent)
    , _header(new FrameHeader(title, this))
    , _body(new QFrame(this))
{
    _body->setProperty("orlythRole", QStringLiteral("pageBody"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_header);
    layout->addWidget(_body, 1);
}
