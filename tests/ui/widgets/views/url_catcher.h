#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

// Takes the place of the desktop when a test registers it as the handler of a URL scheme.
class UrlCatcher final : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened << url; }
};
