#include "core/records/search_snippet.h"

#include "core/records/search_record.h"
#include "core/records/search_text.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <utility>

namespace {

// Separators longer than this (a row of dashes, a pasted table's spaces) are shown as "…".
constexpr std::size_t kMaxSeparatorBytes = 40;
const QString kEllipsis = QStringLiteral("…");

// Case folded, without diacritics: what the index's tokenizer (remove_diacritics 2) compares.
void appendFolded(std::u32string& folded, char32_t character)
{
    if (character < 0x80) {
        folded += character >= U'A' && character <= U'Z' ? static_cast<char32_t>(character + (U'a' - U'A')) : character;
        return;
    }
    if (QChar::isMark(character))
        return;
    character = QChar::toCaseFolded(character);
    while (QChar::decompositionTag(character) == QChar::Canonical) {
        const QString parts = QChar::decomposition(character);
        const char32_t base = parts.size() > 1 && parts.at(0).isHighSurrogate()
            ? QChar::surrogateToUcs4(parts.at(0), parts.at(1))
            : parts.at(0).unicode();
        if (base == character)
            break;
        character = QChar::toCaseFolded(base);
    }
    folded += character;
}

std::u32string folded(const std::u32string& word)
{
    std::u32string result;
    for (const char32_t character : word)
        appendFolded(result, character);
    return result;
}

// Reads one character of valid UTF-8 (the index only holds valid UTF-8); a stray byte reads as
// itself, so nothing loops.
char32_t decode(std::string_view text, std::size_t& at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
    if (at + length > text.size())
        length = 1;
    char32_t character = length == 1 ? lead : lead & (0x7F >> length);
    for (int i = 1; i < length; ++i)
        character = (character << 6) | (byte(at + i) & 0x3F);
    at += length;
    return character;
}

struct Word
{
    std::size_t begin = 0;
    std::size_t end = 0;
    bool hit = false;
};

QString textOf(std::string_view text, std::size_t begin, std::size_t end)
{
    return QString::fromUtf8(text.data() + begin, static_cast<qsizetype>(end - begin));
}

} // namespace

SearchSnippet::SearchSnippet(const QString& words)
{
    for (const std::u32string& word : search_text::searchWords(words))
        _terms.push_back(folded(word));
}

bool SearchSnippet::_matches(const std::u32string& foldedWord) const
{
    return std::any_of(_terms.begin(), _terms.end(),
                       [&](const std::u32string& term) { return foldedWord.starts_with(term); });
}

QString SearchSnippet::of(std::string_view text) const
{
    constexpr std::size_t kOthers = kWords - 1;
    // Before the first hit: the last kOthers words (`before`) and the text's first kWords (`head`,
    // the snippet when nothing matches). Then the hit and up to kOthers words after it.
    std::deque<Word> before;
    std::vector<Word> head;
    std::size_t wordsBefore = 0;
    std::optional<Word> first;
    std::vector<Word> after;
    bool moreAfter = false;

    std::u32string word;
    bool inWord = false;
    std::size_t wordBegin = 0;
    const auto endWord = [&](std::size_t end) {
        const Word found { wordBegin, end, _matches(word) };
        word.clear();
        inWord = false;
        if (first) {
            after.push_back(found);
            return;
        }
        if (head.size() < kWords)
            head.push_back(found);
        if (found.hit) {
            first = found;
            return;
        }
        ++wordsBefore;
        before.push_back(found);
        if (before.size() > kOthers)
            before.pop_front();
    };
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t characterBegin = at;
        const char32_t character = decode(text, at);
        if (search_text::isWordCharacter(character)) {
            if (!inWord) {
                if (first && after.size() == kOthers) {
                    moreAfter = true;
                    break;
                }
                inWord = true;
                wordBegin = characterBegin;
            }
            appendFolded(word, character);
        } else if (inWord) {
            endWord(characterBegin);
        }
    }
    if (inWord)
        endWord(text.size());

    std::vector<Word> window;
    bool moreBefore = false;
    if (first) {
        // The hit near the middle, unless the text ends sooner after it.
        const std::size_t kept = std::min(before.size(), std::max(kOthers / 2, kOthers - after.size()));
        moreBefore = wordsBefore > kept;
        window.assign(before.end() - static_cast<std::ptrdiff_t>(kept), before.end());
        window.push_back(*first);
        const std::size_t following = std::min(after.size(), kOthers - kept);
        moreAfter = moreAfter || following < after.size();
        window.insert(window.end(), after.begin(), after.begin() + static_cast<std::ptrdiff_t>(following));
    } else {
        window = head;
        moreAfter = wordsBefore > head.size();
    }
    if (window.empty())
        return {};

    QString snippet;
    if (moreBefore)
        snippet += kEllipsis;
    for (std::size_t i = 0; i < window.size(); ++i) {
        const Word& current = window[i];
        if (i > 0) {
            const std::size_t gapBegin = window[i - 1].end;
            snippet += current.begin - gapBegin > kMaxSeparatorBytes ? QStringLiteral(" … ")
                                                                     : textOf(text, gapBegin, current.begin);
        }
        if (current.hit)
            snippet += TextSearchHit::kHitStart;
        snippet += textOf(text, current.begin, current.end);
        if (current.hit)
            snippet += TextSearchHit::kHitEnd;
    }
    if (moreAfter) {
        snippet += kEllipsis;
    } else {
        // A snippet that reaches the end of the text keeps what follows its last word, as the
        // index's own snippets did (a note's closing line break).
        const std::size_t tailBegin = window.back().end;
        if (text.size() - tailBegin <= kMaxSeparatorBytes)
            snippet += textOf(text, tailBegin, text.size());
    }
    return snippet;
}
