#pragma once

#include <QString>

#include <optional>

// What the name of a sync engine's conflict copy says: a second version of an entry file that the
// engine kept beside the one it let win, because two computers changed the file before they met.
struct ConflictCopyName
{
    // The record whose entry file the copy is a version of.
    QString recordId;
    // The engine whose naming the copy follows: "Syncthing", "Dropbox", "Nextcloud", "ownCloud".
    QString engine;
    // The other computer, as the name gives it (Syncthing's short device id, a Dropbox computer
    // name); empty when the name does not say.
    QString device;
};

// What the name of any file's conflict copy says (an attachment's, say).
struct ConflictCopyOfFile
{
    // The name of the file the copy is a second version of ("report.pdf").
    QString originalName;
    QString engine;
    QString device;
};

// Absent for a name that follows no engine's naming of conflict copies, or a hidden one.
std::optional<ConflictCopyOfFile> recogniseConflictCopyOfFile(const QString& fileName);

// The record and engine a file name of a kind directory ("ID.sync-conflict-20261216-002519-6PVUTAB.dat")
// belongs to; absent for an entry file, a name with a path separator, or one that names no id.
std::optional<ConflictCopyName> recogniseConflictCopy(const QString& fileName);

inline bool isConflictCopyName(const QString& fileName)
{
    return recogniseConflictCopy(fileName).has_value();
}
