#pragma once

#include "core/interop/import_items.h"

#include <QFile>
#include <QFuture>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

// Reads a file for an import a part at a time off the UI thread, so that only the part being
// imported is held: the file stays open and its reader keeps its place between the parts. One part
// is read at a time; the caller waits for each before asking for the next.
template<typename Reader, typename Part> class ImportFileParts final
{
public:
    // `readPart` reads the next part with the reader (an empty part at the end), may end it early
    // once the stop is requested, and may throw.
    using ReadPart = std::function<Part(Reader&, const ImportStop&)>;
    ImportFileParts(const QString& filePath, ImportStop stop, ReadPart readPart)
        : _state(std::make_shared<State>(filePath, std::move(stop), std::move(readPart)))
    { }

    // The next part; an empty one at the end of the file, once the import is stopped, or when the
    // file cannot be read any more (error() then says why).
    QFuture<Part> next()
    {
        return QtConcurrent::run([state = _state]() -> Part {
            if (state->stop.requested() || !state->error.isEmpty())
                return Part();
            try {
                if (!state->reader) {
                    if (!state->file.open(QIODevice::ReadOnly))
                        throw std::runtime_error(cannotRead(state->filePath, state->file).toStdString());
                    state->reader.emplace(state->file);
                }
                Part part = state->readPart(*state->reader, state->stop);
                if (state->file.error() != QFileDevice::NoError)
                    throw std::runtime_error(cannotRead(state->filePath, state->file).toStdString());
                return part;
            } catch (const std::exception& error) {
                state->error = QString::fromUtf8(error.what());
            }
            return Part();
        });
    }

    // Why the file could not be read, once a part found it could not.
    QString error() const { return _state->error; }

private:
    static QString cannotRead(const QString& filePath, const QFile& file)
    {
        return QStringLiteral("Cannot read %1: %2").arg(filePath, file.errorString());
    }

    struct State
    {
        State(const QString& path, ImportStop importStop, ReadPart read)
            : filePath(path)
            , stop(std::move(importStop))
            , readPart(std::move(read))
            , file(path)
        { }
        QString filePath;
        ImportStop stop;
        ReadPart readPart;
        QFile file;
        std::optional<Reader> reader;
        QString error;
    };
    std::shared_ptr<State> _state;
};
