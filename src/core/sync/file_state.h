#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// What identifies one version of a file without reading it: any writer that replaces or rewrites
// the file changes at least one of these.
struct FileState
{
    qint64 size = 0;
    qint64 modifiedNs = 0;
    quint64 inode = 0;

    bool operator==(const FileState&) const = default;

    // Absent when the path names nothing, or something that is not a regular file.
    static std::optional<FileState> of(const QString& path);
    static std::optional<FileState> ofDescriptor(int fd);
};
