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

// Every entry file (a regular "*.dat" file) below the record directory, with one stat each, in no
// particular order. Hidden temporaries never end in ".dat" and are not listed. A directory that
// cannot be read lists nothing.
std::vector<ScannedFile> scanEntryFiles(const QString& recordDirectory);

// The path below the record directory, with "/" separators ("note/ID.dat").
QString relativeEntryPath(const QString& recordDirectory, const QString& filePath);
QString absoluteEntryPath(const QString& recordDirectory, const std::string& relativePath);
