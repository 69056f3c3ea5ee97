#pragma once

#include "core/records/ks_record.h"

#include <QString>

#include <optional>

// Reading and writing members of stored forms. Every reader throws RecordFormatError naming the
// member (and, through `owner`, the object holding it, such as "a link") when it is wrong.
namespace stored_form {

OrderedJson text(const QString& value);

QString requireString(const OrderedJson& map, const char* key, const char* owner = nullptr);
std::optional<QString> optionalString(const OrderedJson& map, const char* key, const char* owner = nullptr);

bool requireBool(const OrderedJson& map, const char* key, const char* owner = nullptr);
std::optional<bool> optionalBool(const OrderedJson& map, const char* key, const char* owner = nullptr);

// JSON integers only.
qint64 requireInteger(const OrderedJson& map, const char* key, const char* owner = nullptr);
int requireInt(const OrderedJson& map, const char* key, const char* owner = nullptr);
std::optional<qint64> optionalInteger(const OrderedJson& map, const char* key, const char* owner = nullptr);
std::optional<int> optionalInt(const OrderedJson& map, const char* key, const char* owner = nullptr);

// A JSON integer or a string holding a decimal integer.
std::optional<qint64> optionalLenientInteger(const OrderedJson& map, const char* key,
                                             const char* owner = nullptr);
std::optional<int> optionalLenientInt(const OrderedJson& map, const char* key, const char* owner = nullptr);

// The array under the key, or null when the member is absent; throws when it is not an array.
const OrderedJson* optionalArray(const OrderedJson& map, const char* key, const char* owner = nullptr);
// An element of an array that must be an object.
const OrderedJson& requireObjectElement(const OrderedJson& element, const char* key);

[[noreturn]] void fail(const char* key, const char* owner, const char* problem);

} // namespace stored_form
