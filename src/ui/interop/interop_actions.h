#pragma once

#include "ui/interop/export_dialog.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

// What "Import…" and "Export…" do, wherever they are chosen. Dialogs are parented to `parent` and
// messages appear at the bottom of its window; the store's work runs on its worker, file parsing on
// a pool thread. One import or export at a time: a second request while one runs is refused.
namespace interop_actions {

// Asks for the files, then imports them as importWithPreview does.
QCoro::Task<void> chooseAndImport(QPointer<QWidget> parent);

// Asks for a folder (an Obsidian vault, say), then imports every file of a known format below it
// as importWithPreview does.
QCoro::Task<void> chooseFolderAndImport(QPointer<QWidget> parent);

// Reads the files (and every file of a known format below a folder among them) without writing (a progress bar when that takes a while), shows the preview and,
// on "Import", imports them and says how it went. True when the import ran.
QCoro::Task<bool> importWithPreview(QPointer<QWidget> parent, QStringList paths);

// Asks what to export and where (the export dialog), writes it and says how it went.
QCoro::Task<void> exportWithDialog(QPointer<QWidget> parent, ExportScope scope);

} // namespace interop_actions
