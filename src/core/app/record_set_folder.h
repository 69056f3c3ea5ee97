#pragma once

#include <QString>
#include <QStringList>

// The folder a new record set is proposed in: named after the set, so a user browsing the disk
// recognises it. The name is made safe as one path segment (no separators, no leading dot, no
// control characters) and unique: a folder already on disk or already used by another record set
// gets " 2", " 3", ... appended.
QString recordSetFolderFor(const QString& name, const QString& parentDirectory, const QStringList& usedPaths);

// The name alone, made safe as one path segment; "Record Set" when nothing usable is left.
QString safeFolderName(const QString& name);
