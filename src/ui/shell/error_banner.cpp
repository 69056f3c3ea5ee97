/*
 * Shows one error message at a time in a red strip with a close button. The banner starts hidden,
 * and showError() fills and reveals it, replacing the message before. A click on the close button
 * only emits closeRequested, so hiding the banner is left to whoever listens.
 */
#include "ui/shell/error_banner.h"

#include "core/util/printable_text.h"
#include "ui/theme/icons.h"
#include "ui/widgets/snackbar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace {
// The same red as #E53935 in the style sheet below; change both together, or icons and text will
// differ.
const QColor kBannerRed(0xE5, 0x39, 0x35);
}

ErrorBanner::ErrorBanner(QWidget* parent)
    : QFrame(parent)
    , _text(new QLabel(this))
    , _closeButton(new QToolButton(this))
{
    setObjectName(QStringLiteral("errorBanner"));
    setProperty(Snackbar::kKeepClearProperty, true);
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("#errorBanner { background-color: #FFEBEE; }"
                                 "#errorBanner QLabel { color: #E53935; background: transparent; }"
                                 "#errorBanner QToolButton { border: none; background: transparent; }"));

    auto* icon = new QLabel(this);
    icon->setPixmap(icons::icon(QStringLiteral("error"), kBannerRed).pixmap(24, 24));

    _text->setObjectName(QStringLiteral("errorBannerText"));
    // Keeps markup inside a message from being interpreted, as a label otherwise detects rich text
    // by itself.
    _text->setTextFormat(Qt::PlainText);
    _text->setWordWrap(true);
    _text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    _closeButton->setIcon(icons::icon(QStringLiteral("close"), kBannerRed));
    _closeButton->setToolTip(tr("Close"));
    _closeButton->setAccessibleName(tr("Close error"));
    connect(_closeButton, &QToolButton::clicked, this, &ErrorBanner::closeRequested);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 8, 8);
    layout->setSpacing(0);
    layout->addWidget(icon);
    layout->addSpacing(8);
    layout->addWidget(_text, 1);
    layout->addWidget(_closeButton);
    hide();
}

void ErrorBanner::showError(const QString& message)
{
    // The label gets a version cut to the line and character limits, while the tooltip takes the
    // message without them.
    _text->setText(printable_text::elided(message, kMaxLines, kMaxCharacters));
    _text->setToolTip(printable_text::printable(message));
    show();
    raise();
}

// Yields the text as displayed, which may be shorter than the message given to showError().
QString ErrorBanner::text() const
{
    return _text->text();
}
