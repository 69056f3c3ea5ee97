/*
 * Turns stored link tags into translated words by comparing each tag with the LinkTag constants;
 * the list form sends every tag through the single form and joins the results.
 */
#include "core/records/link_tag_words.h"

#include "core/records/ks_record.h"

#include <QCoreApplication>

namespace link_tag_words {

QString wordsFor(const QString& tag)
{
    // Each text stands as a literal inside its translate() call because Qt's lupdate collects
    // literals; passed as a variable, it would not reach the translation files.
    if (tag == LinkTag::Attendee)
        return QCoreApplication::translate("LinkTag", "Attendee");
    if (tag == LinkTag::Member)
        return QCoreApplication::translate("LinkTag", "Member");
    if (tag == LinkTag::Manager)
        return QCoreApplication::translate("LinkTag", "Manager");
    if (tag == LinkTag::ParentOrg)
        return QCoreApplication::translate("LinkTag", "Parent organization");
    if (tag == LinkTag::MeetingTask)
        return QCoreApplication::translate("LinkTag", "Meeting task");
    if (tag == LinkTag::ProjectTask)
        return QCoreApplication::translate("LinkTag", "Project task");
    if (tag == LinkTag::Link)
        return QCoreApplication::translate("LinkTag", "Link");
    return tag;
}

QString wordsFor(const QStringList& tags)
{
    QStringList words;
    words.reserve(tags.size());
    for (const QString& tag : tags)
        words.append(wordsFor(tag));
    return words.join(QStringLiteral(", "));
}

} // namespace link_tag_words
