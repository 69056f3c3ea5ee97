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

QString stringMember(const OrderedJson& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return {};
    return QString::fromStdString(found->get<std::string>());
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
    if (notes.isEmpty())
        return {};
    const OrderedJson operations = OrderedJson::parse(notes.toStdString(), nullptr, false);
    if (!operations.is_array())
        return notes;
    QString text;
    for (const auto& operation : operations) {
        if (!operation.is_object())
            continue;
        const auto insert = operation.find("insert");
        if (insert != operation.end() && insert->is_string())
            text += QString::fromStdString(insert->get<std::string>());
    }
    return text;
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
        for (const char* key : kind.notes)
            appendPart(parts, notesPlainText(stringMember(form, key)));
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
