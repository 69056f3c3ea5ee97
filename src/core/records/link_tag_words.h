#pragma once

#include <QString>
#include <QStringList>

// Link tags as the user reads them: the stored names ("ProjectTask", "Parent Org") are kept for
// the files and the index, and shown as words ("Project task", "Parent organization").
namespace link_tag_words {

// The words of one tag; a tag the program does not know is shown as stored.
QString wordsFor(const QString& tag);
// The words of each tag, joined with ", ".
QString wordsFor(const QStringList& tags);

} // namespace link_tag_words
