#include "core/records/search_text.h"

#include <QStringList>

#include <array>
#include <string_view>
#include <utility>
#include <vector>

namespace {

struct KindTexts
{
    std::string_view type;
    std::vector<const char*> texts;
    std::vector<const char*> notes;
    // An array of objects, and the member of each object that is searched.
    const char* items = nullptr;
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
    return &found->get_ref<const std::string&>();
}

QString stringMember(const OrderedJson& object, const char* key)
{
    const std::string* text = stringMemberText(object, key);
    return text ? QString::fromStdString(*text) : QString();
}

// Works on the UTF-8 text as stored, converting only the result: notes are most of what a rebuild
// reads.
QString notesPlainTextOf(const std::string& notes)
{
    if (notes.empty())
        return {};
    const OrderedJson operations = OrderedJson::parse(notes, nullptr, false);
    if (!operations.is_array())
        return QString::fromStdString(notes);
    std::string text;
    for (const auto& operation : operations) {
        if (!operation.is_object())
            continue;
        const auto insert = operation.find("insert");
        if (insert != operation.end() && insert->is_string())
            text += insert->get_ref<const std::string&>();
    }
    return QString::fromStdString(text);
}

void appendPart(QStringList& parts, QString part)
{
    if (!part.trimmed().isEmpty())
        parts.append(std::move(part));
}

bool isWordCharacter(char32_t character)
{
    return QChar::isLetterOrNumber(character) || QChar::isMark(character);
}

} // namespace

namespace search_text {

QString notesPlainText(const QString& notes)
{
    return notesPlainTextOf(notes.toStdString());
}

QString ofStoredForm(const OrderedJson& form)
{
    if (!form.is_object())
        return {};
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
        return parts.join(QLatin1Char('\n'));
    }
    return {};
}

QString ofStoredForm(const QString& json)
{
    return ofStoredForm(OrderedJson::parse(json.toStdString(), nullptr, false));
}

QString matchQuery(const QString& words)
{
    QStringList terms;
    std::u32string word;
    const auto endWord = [&] {
        if (!word.empty())
            terms.append(QLatin1Char('"') + QString::fromStdU32String(std::exchange(word, {}))
                         + QStringLiteral("\"*"));
    };
    for (const char32_t character : words.toStdU32String()) {
        if (isWordCharacter(character))
            word += character;
        else
            endWord();
    }
    endWord();
    return terms.join(QLatin1Char(' '));
}

} // namespace search_text
