#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

class FileWriteError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Replaces the whole file at path with bytes: written to a temporary file, flushed, then renamed
// over the old one, so a crash never leaves a truncated file. Throws FileWriteError.
void writeFileAtomically(const QString& path, const QByteArray& bytes);

// Reads a whole file; throws FileWriteError naming the file when it cannot be read.
QByteArray readWholeFile(const QString& path);
