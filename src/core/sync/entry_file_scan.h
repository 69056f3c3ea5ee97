#pragma once

#include "core/sync/file_state.h"

#include <QString>

#include <string>
#include <vector>

// An entry file found below a record directory.
struct ScannedFile
{
    // Below the record directory, in the file system's bytes: "note/ID.dat".
    std::string relativePath;
    FileState state;
};

// A "*.dat" path below the record directory that is not an entry file Orlyth reads.
struct SkippedPath
{
    // Below the record directory, with "/" separators.
    QString relativePath;
    // Why it was skipped: "it is a symbolic link", "it is a directory", ...
    QString reason;
};

// Every entry file (a regular "*.dat" file) below the record directory, with one stat each, in the
// byte order of their relative paths (the order of the index's file states). Hidden temporaries
// never end in ".dat" and are not listed. A directory that cannot be read lists nothing. Links are
// never followed; "*.dat" paths that are links, directories or other non-regular files are not
// listed but added to `skipped` when it is given.
std::vector<ScannedFile> scanEntryFiles(const QString& recordDirectory, std::vector<SkippedPath>* skipped = nullptr);

// Why a path of this mode is no entry file; empty for a regular file.
QString nonRegularFileReason(unsigned int mode);

// The path below the record directory, with "/" separators ("note/ID.dat").
QString relativeEntryPath(const QString& recordDirectory, const QString& filePath);
QString absoluteEntryPath(const QString& recordDirectory, const std::string& relativePath);
