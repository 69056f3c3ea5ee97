#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// Every file and directory under root: relative path to the SHA-256 of the file's bytes (empty for a
// directory). Two equal snapshots mean nothing was added, removed or changed.
QMap<QString, QByteArray> snapshotTree(const QString& root);

// The inode of a file, to tell a file rewritten with the same bytes from one left alone.
quint64 inodeOf(const QString& path);
