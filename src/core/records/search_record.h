#pragma once

#include <QString>

// A title search hit.
struct SearchRecord
{
    QString id;
    QString title;
    QString type;

    bool operator==(const SearchRecord&) const = default;
};

// A full-text search hit: the record and a snippet of its text around the words found, each found
// word between kHitStart and kHitEnd.
struct TextSearchHit
{
    static constexpr QChar kHitStart { 0x02 };
    static constexpr QChar kHitEnd { 0x03 };

    QString id;
    QString title;
    QString type;
    QString snippet;

    // The snippet without its marks.
    QString plainSnippet() const
    {
        QString plain = snippet;
        plain.remove(kHitStart);
        plain.remove(kHitEnd);
        return plain;
    }

    bool operator==(const TextSearchHit&) const = default;
};
