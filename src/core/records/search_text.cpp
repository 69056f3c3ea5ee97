/*
 * Turns a record's stored JSON into the plain text that full-text search reads, and a user's words
 * into a query. A table says which members count for each record type; ofStoredForm looks the type
 * up, collects those members in a fixed order and joins them with newlines. Notes take a further
 * step: a streaming parser pulls the inserted texts out of their JSON. Queries are built from
 * searchWords, which splits text by isWordCharacter.
 */
#include "core/records/search_text.h"

#include <QStringList>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// What is searched in one record type. The result follows the order texts, items, notes, so when
// indexedLength keeps only the start of a long text, the end of the notes is the first to go.
struct KindTexts
{
    std::string_view type;
    std::vector<const char*> texts;
    std::vector<const char*> notes;
    // An array of objects, and the member of each object that is searched.
    const char* items = nullptr;
    // Must be set whenever items is, because ofStoredForm passes it on without a check.
    const char* itemText = nullptr;
};

const std::array<KindTexts, 6>& kindTexts()
{
    static const std::array<KindTexts, 6> kinds { {
        { "note", {}, { "notes" } },
        { "task", { "description" }, { "notes" } },
        { "meeting", { "agenda" }, { "notes" }, "actionItems", "actionName" },
        { "project", { "description" }, { "notes" }, "projectTasks", "name" },
        { "person",
          { "firstName", "middleName", "lastName", "workTitle", "company", "email", "workPhone",
            "mobilePhone", "website", "birthday" },
          { "notes" } },
        { "org", { "description" }, { "notes" } },
    } };
    return kinds;
}

const std::string* stringMemberText(const OrderedJson& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return nullptr;
    // Points into the object, so a long notes text is not copied; it holds only while the object
    // is unchanged.
    return &found->get_ref<const std::string&>();
}

QString stringMember(const OrderedJson& object, const char* key)
{
    const std::string* text = stringMemberText(object, key);
    return text ? QString::fromStdString(*text) : QString();
}

// Collects the texts that the objects of a top-level array insert, without building the document as
// a tree: notes are most of what a rebuild reads. As when reading the tree, the last "insert" member
// of an object counts, and only when it is a text.
class InsertedTexts final
{
public:
    using Json = OrderedJson;

    std::string text;
    bool topLevelIsArray = false;

    bool null() { return scalar(); }
    bool boolean(bool) { return scalar(); }
    bool number_integer(Json::number_integer_t) { return scalar(); }
    bool number_unsigned(Json::number_unsigned_t) { return scalar(); }
    bool number_float(Json::number_float_t, const Json::string_t&) { return scalar(); }
    bool binary(Json::binary_t&) { return scalar(); }
    bool string(Json::string_t& value)
    {
        // Only the operation's own insert counts: in [{"insert":"a"},{"insert":{"insert":"b"}}]
        // the inner one sits at depth 3 and is ignored, so the text is "a".
        if (isOperationMember() && _key == "insert")
            _insert = std::move(value);
        return _depth > 0;
    }
    bool start_object(std::size_t)
    {
        takeNonText();
        if (_depth == 1)
            _inOperation = true;
        return enter();
    }
    bool key(Json::string_t& key)
    {
        if (isOperationMember())
            _key = std::move(key);
        return true;
    }
    bool end_object()
    {
        // The text is added only when the operation closes, as a later insert member may still
        // replace the one held.
        if (--_depth == 1 && _inOperation) {
            if (_insert)
                text += *_insert;
            _insert.reset();
            _inOperation = false;
        }
        return true;
    }
    bool start_array(std::size_t)
    {
        if (_depth == 0)
            topLevelIsArray = true;
        takeNonText();
        return enter();
    }
    bool end_array()
    {
        --_depth;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    bool isOperationMember() const { return _depth == 2 && _inOperation; }
    bool scalar()
    {
        takeNonText();
        return _depth > 0;
    }
    // A value that is not a text, given as an operation's insert, replaces a text given before it.
    void takeNonText()
    {
        if (isOperationMember() && _key == "insert")
            _insert.reset();
    }
    bool enter()
    {
        // Returning false ends the parse, which makes notesPlainTextOf take the whole input as
        // plain text.
        if (_depth == 0 && !topLevelIsArray)
            return false;
        ++_depth;
        return true;
    }

    // Open arrays and objects around the current value: 1 inside the top-level array, 2 inside one
    // of its objects, where the operation's own members stand.
    int _depth = 0;
    bool _inOperation = false;
    std::string _key;
    std::optional<std::string> _insert;
};

// Works on the UTF-8 text as stored, converting only the result.
QString notesPlainTextOf(const std::string& notes)
{
    if (notes.empty())
        return {};
    InsertedTexts inserted;
    // sax_parse also fails on anything after the array, so "[1] buy milk" is returned whole.
    if (!OrderedJson::sax_parse(notes, &inserted) || !inserted.topLevelIsArray)
        return QString::fromStdString(notes);
    return QString::fromStdString(inserted.text);
}

void appendPart(QStringList& parts, QString part)
{
    if (!part.trimmed().isEmpty())
        parts.append(std::move(part));
}

} // namespace

namespace search_text {

bool isWordCharacter(char32_t character)
{
    // Marks count so that a letter followed by a combining accent stays in one word.
    return QChar::isLetterOrNumber(character) || QChar::isMark(character);
}

std::vector<std::u32string> searchWords(const QString& text)
{
    std::vector<std::u32string> words;
    std::u32string word;
    // Works on whole code points, so a letter stored as two UTF-16 units is judged once. "don't
    // stop" gives don, t and stop.
    for (const char32_t character : text.toStdU32String()) {
        if (isWordCharacter(character))
            word += character;
        else if (!word.empty())
            words.push_back(std::exchange(word, {}));
    }
    if (!word.empty())
        words.push_back(std::move(word));
    return words;
}

std::size_t indexedLength(std::string_view utf8)
{
    constexpr auto limit = static_cast<std::size_t>(kMaxIndexedBytes);
    if (utf8.size() <= limit)
        return utf8.size();
    // A three-byte character starting at limit - 1 has a continuation byte at limit, so the length
    // drops by one and the character is left out whole.
    std::size_t length = limit;
    // Back up over continuation bytes (10xxxxxx) to the start of the character cut through; a
    // character has at most three of them.
    for (int i = 0; i < 3 && (static_cast<unsigned char>(utf8[length]) & 0xC0) == 0x80; ++i)
        --length;
    return length;
}

bool isCut(const OrderedJson& form)
{
    return ofStoredForm(form).toUtf8().size() > kMaxIndexedBytes;
}

QString notesPlainText(const QString& notes)
{
    return notesPlainTextOf(notes.toStdString());
}

QString ofStoredForm(const OrderedJson& form)
{
    if (!form.is_object())
        return {};
    // A missing type reads as empty and matches no kind.
    const std::string type = stringMember(form, "_type").toStdString();
    for (const auto& kind : kindTexts()) {
        if (kind.type != type)
            continue;
        QStringList parts;
        for (const char* key : kind.texts)
            appendPart(parts, stringMember(form, key));
        if (kind.items) {
            const auto items = form.find(kind.items);
            if (items != form.end() && items->is_array()) {
                for (const auto& item : *items) {
                    if (item.is_object())
                        appendPart(parts, stringMember(item, kind.itemText));
                }
            }
        }
        for (const char* key : kind.notes) {
            if (const std::string* notes = stringMemberText(form, key))
                appendPart(parts, notesPlainTextOf(*notes));
        }
        // The newline keeps the last word of one member from running into the first word of the
        // next.
        return parts.join(QLatin1Char('\n'));
    }
    return {};
}

QString ofStoredForm(const QString& json)
{
    // With exceptions off, malformed JSON parses to a discarded value, which is not an object and
    // so gives an empty text.
    return ofStoredForm(OrderedJson::parse(json.toStdString(), nullptr, false));
}

QString matchQuery(const QString& words)
{
    QStringList terms;
    // "red car" becomes "red"* "car"*, where the space means that both must occur. A word cannot
    // contain a quote, so nothing needs escaping, and a quoted OR is an ordinary term.
    for (const std::u32string& word : searchWords(words))
        terms.append(QLatin1Char('"') + QString::fromStdU32String(word) + QStringLiteral("\"*"));
    return terms.join(QLatin1Char(' '));
}

} // namespace search_text
