/*
 * Shows a fixed warning while the record reports unreadable characters, checking again at each
 * save state notice.
 */
#include "ui/widgets/views/unreadable_characters_notice.h"

UnreadableCharactersNotice::UnreadableCharactersNotice(KSRecordPtr record, QWidget* parent)
    : QLabel(tr(kText), parent)
    , _record(std::move(record))
{
    setObjectName(QStringLiteral("unreadableCharactersNotice"));
    setProperty("orlythRole", QStringLiteral("notice"));
    setContentsMargins(12, 6, 8, 6);
    setToolTip(tr("The record's file holds bytes that are not UTF-8 text. They are shown as \xEF\xBF\xBD and left "
                  "untouched on disk until the record is saved."));
    const auto update = [this] { setVisible(_record->hasUnreadableCharacters()); };
    _saveStateSubscription = _record->addSaveStateListener(update);
    // Sets the first visibility, since the listener runs only on later notices; the same function
    // serves both so they cannot differ.
    update();
}
