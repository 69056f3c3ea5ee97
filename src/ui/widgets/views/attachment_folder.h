#pragma once

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <stdexcept>

class KSRecord;

// Raised when an attachment cannot be copied, listed or deleted; the message says what and why.
class AttachmentError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The directory of the files attached to one record: the record set's directory, then
// "/attachments/", the record's kind key, "/" and the record's id. Its entries are the list of
// attachments; nothing else records them. UI thread; copies run on a worker thread.
class AttachmentFolder final
{
public:
    // Throws AttachmentError when the kind or id could name a place outside the attachments
    // directory (a separator, "." or ".."), or is empty.
    AttachmentFolder(const QString& recordSetPath, const QString& kind, const QString& id);
    // The folder of the record in the current record set.
    static AttachmentFolder forRecord(const KSRecord& record);

    const QString& path() const { return _path; }
    bool exists() const;
    // Creates the directory with its missing parents; throws AttachmentError when it cannot.
    void create() const;
    // The names of the entries (files and any sub-directories), by name.
    QStringList entries() const;
    QString entryPath(const QString& name) const;

    // Copies a file in under its own name, replacing an entry of that name; the copy is written
    // to a temporary file first, so a failed copy never leaves a partial attachment. Throws
    // AttachmentError for a folder, a missing file or a failed copy.
    QCoro::Task<void> copyIn(QString sourcePath) const;
    // Deletes the entry (a sub-directory with its contents); throws AttachmentError when it cannot.
    void remove(const QString& name) const;

private:
    QString _path;
};
