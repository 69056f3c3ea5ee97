#pragma once

#include <QString>

#include <string>
#include <string_view>
#include <vector>

// The snippet of a full-text hit: about kWords words of the searchable text around the first word
// that starts with one of the search's words, compared as the full-text index compares them (case
// and diacritics aside). Each matching word in it stands between TextSearchHit::kHitStart and
// kHitEnd, and "…" marks where the text goes on. A text without such a word gives its first words.
// Made in one pass over the text that stops at the end of the snippet, so a huge text costs no more
// than reading it once.
class SearchSnippet final
{
public:
    static constexpr int kWords = 12;

    // The words as search_text::matchQuery reads them: runs of letters, digits and marks.
    explicit SearchSnippet(const QString& words);

    QString of(std::string_view utf8Text) const;

private:
    bool _matches(const std::u32string& foldedWord) const;

    std::vector<std::u32string> _terms;
};
