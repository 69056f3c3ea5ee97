#pragma once

#include <QString>
#include <QTemporaryDir>

// A configuration loaded under a temporary documents directory, so tests never touch the real one.
class TempConfig final
{
public:
    explicit TempConfig(const QString& name = QStringLiteral("test"));
    ~TempConfig();

    QString documentsPath() const { return _dir.path(); }
    QString configPath() const;

private:
    QTemporaryDir _dir;
};
