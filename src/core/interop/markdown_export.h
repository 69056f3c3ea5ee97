#pragma once

#include "core/interop/export_selection.h"

// Writes each selected note, meeting and project as a Markdown file in a folder per kind ("notes",
// "meetings", "projects") under `directory`: a YAML front matter (title, kind, journal day, created,
// updated, archived, the titles of its links as [[Title]]) and the notes as Markdown, after a
// meeting's agenda or a project's description. A file is named after the record's title, made safe
// as a file name; records of one title get " 2", " 3"... A record's attachments are copied into the
// folder "<file name> attachments" beside its file and linked at its end. Each file is replaced
// atomically. Throws
// FileWriteError when a folder or file cannot be written and what the store throws for a failed
// query. UI thread; asynchronous.
QCoro::Task<ExportReport> exportMarkdown(std::shared_ptr<Store> store, ExportSelection selection,
                                         QString directory);

namespace markdown_export {

// The title as a file name without extension: no path separators, no characters that file systems
// refuse, no leading dot, at most 100 characters; the kind key when nothing is left.
QString fileNameOf(const QString& title, const QString& kind);

} // namespace markdown_export
