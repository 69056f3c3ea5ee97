#pragma once

#include "core/interop/import_items.h"
#include "core/store/store.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>

// Imports Markdown files as notes: the journal day from the front matter's "day" (or "date"), else
// the file's modification day; the title from the front matter, the first heading or the file name;
// the text converted to the notes format. A file that an export wrote for a meeting or a project
// is skipped. The id follows from the file's path and title, so a second import of the same file
// updates the note. With dryRun nothing is written. UI thread; asynchronous.
class MarkdownImport final
{
public:
    MarkdownImport(std::shared_ptr<Store> store, bool dryRun);

    // One item for the file; never throws for the file's failure.
    QCoro::Task<QList<ImportItem>> importFile(QString path);

private:
    std::shared_ptr<Store> _store;
    bool _dryRun = false;
};
