/*
 * Draws the import preview and the export dialog in two themes and saves a picture of each. The
 * preview is fed hand-made items, so no file is read and no import runs; ScreenshotTest supplies
 * the saving and skips the test when no output directory is set.
 */
#include "core/app/app_themes.h"
#include "core/records/person_record.h"
#include "ui/interop/export_dialog.h"
#include "ui/interop/import_preview_dialog.h"
#include "ui/screenshot_test.h"
#include "ui/theme/theme_style.h"

#include <QComboBox>

namespace {

class InteropScreenshots : public ScreenshotTest
{ };

// Makes 19 items: 12 + 3 + 1 people, one organisation and two failures from different files. The
// failed items have no kind or title, just a message and a line number, so they show the preview's
// failure list beside its counts.
QList<FileImportItem> previewItems()
{
    const auto item = [](const QString& kind, ImportAction action) {
        return FileImportItem { QStringLiteral("/home/ann/contacts.vcf"),
                                { QStringLiteral("id"), kind, QStringLiteral("Ann"), action, QString(), 1 } };
    };
    QList<FileImportItem> items;
    for (int i = 0; i < 12; ++i)
        items.append(item(RecordKind::Person, ImportAction::Created));
    for (int i = 0; i < 3; ++i)
        items.append(item(RecordKind::Person, ImportAction::Updated));
    items.append(item(RecordKind::Person, ImportAction::Skipped));
    items.append(item(RecordKind::Org, ImportAction::Created));
    items.append({ QStringLiteral("/home/ann/calendar.ics"), { {}, {}, {}, ImportAction::Failed, QStringLiteral("line 41: the event has no start (DTSTART)"), 41 } });
    items.append({ QStringLiteral("/home/ann/contacts.vcf"), { {}, {}, {}, ImportAction::Failed, QStringLiteral("line 230: the card ends without END:VCARD"), 230 } });
    return items;
}

TEST_F(InteropScreenshots, ImportPreviewAndExportDialogInBlueAndDark)
{
    for (const QString& theme : { QStringLiteral("blue"), QStringLiteral("dark") }) {
        applyTheme(*findTheme(theme));
        QWidget window;
        window.resize(900, 700);
        window.show();
        auto* preview = new ImportPreviewDialog(previewItems(), &window);
        save(*preview, QStringLiteral("import_preview_") + theme);
        delete preview;
        auto* dialog = new ExportDialog(ExportScope {}, &window);
        // Index 1 is the second format, which is icalendar for an empty scope.
        dialog->formatBox()->setCurrentIndex(1);
        save(*dialog, QStringLiteral("export_dialog_") + theme);
        delete dialog;
    }
}

} // namespace
