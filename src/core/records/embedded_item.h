#pragma once

#include "core/app/date_time.h"
#include "core/records/ks_record.h"
#include "core/records/stored_form.h"

#include <QUuid>

// The shape shared by a meeting's action items and a project's tasks: the same members under the
// same keys, except the name, whose key and field each item gives (kNameKey, nameField()).
template<typename Item> struct EmbeddedItem
{
    EmbeddedItem()
        : id(QUuid::createUuid().toString(QUuid::WithoutBraces))
        , dueDate(date_time::nowMillis())
    { }

    QString id;
    bool isComplete = false;
    qint64 dueDate; // milliseconds since the Unix epoch
    bool isPriority = false;

    OrderedJson toMap() const
    {
        OrderedJson map = OrderedJson::object();
        map["id"] = stored_form::text(id);
        map["isComplete"] = isComplete;
        map[Item::kNameKey] = stored_form::text(static_cast<const Item&>(*this).nameField());
        map["dueDate"] = dueDate;
        map["isPriority"] = isPriority;
        return map;
    }

    // Every member is required; throws RecordFormatError naming the one that is wrong.
    void fromMap(const OrderedJson& map)
    {
        using namespace stored_form;
        id = requireString(map, "id", Item::kOwner);
        isComplete = requireBool(map, "isComplete", Item::kOwner);
        static_cast<Item&>(*this).nameField() = requireString(map, Item::kNameKey, Item::kOwner);
        dueDate = requireInteger(map, "dueDate", Item::kOwner);
        isPriority = requireBool(map, "isPriority", Item::kOwner);
    }

    bool operator==(const EmbeddedItem&) const = default;

    // The list stored under the key, or the given list when the member is absent.
    static QList<Item> listFrom(const OrderedJson& map, const char* key, const QList<Item>& absent)
    {
        const OrderedJson* stored = stored_form::optionalArray(map, key);
        if (!stored)
            return absent;
        QList<Item> items;
        for (const OrderedJson& element : *stored) {
            Item item;
            item.fromMap(stored_form::requireObjectElement(element, key));
            items.append(std::move(item));
        }
        return items;
    }

    static OrderedJson listToJson(const QList<Item>& items)
    {
        OrderedJson array = OrderedJson::array();
        for (const Item& item : items)
            array.push_back(item.toMap());
        return array;
    }
};
