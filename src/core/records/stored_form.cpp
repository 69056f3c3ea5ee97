/*
 * Reads typed members out of a JSON object and reports a wrong one by throwing through fail. The
 * readers look the key up with member, check the JSON type and then convert. Optional readers
 * return nothing only when the key is absent; a value of the wrong type, JSON null included, still
 * throws. The int readers go through the 64-bit ones and narrow last, so a value too large for int
 * is refused, not truncated.
 */
#include "core/records/stored_form.h"

#include <QRegularExpression>

#include <limits>

namespace stored_form {
namespace {

// Null means that the key is absent; a stored JSON null gives a pointer to that null value. The
// pointer leads into the map and lasts no longer than the element does.
const OrderedJson* member(const OrderedJson& map, const char* key)
{
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &*it;
}

// The caller must have checked that the value is a string, as get_ref throws the JSON library's
// own error otherwise.
QString fromJsonString(const OrderedJson& value)
{
    return QString::fromStdString(value.get_ref<const std::string&>());
}

// The pattern wants an optional sign and digits: "+7" gives 7, "1.5" gives nothing.
// "9223372036854775808" fits the pattern but is one more than qint64 holds, so toLongLong clears
// ok and the result is empty too.
std::optional<qint64> parseDecimal(const std::string& text)
{
    static const QRegularExpression decimal(QStringLiteral(R"(^[+-]?\d+$)"));
    const QString value = QString::fromStdString(text);
    if (!decimal.match(value).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 parsed = value.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return parsed;
}

std::optional<qint64> integerValue(const OrderedJson& value)
{
    // This test must come first, because is_number_integer is also true for unsigned numbers.
    // Without the range check, 9223372036854775808 would turn negative in the conversion.
    // Floating-point numbers, even 1.0, pass neither test and give nothing.
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return static_cast<qint64>(unsignedValue);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    return std::nullopt;
}

int narrowToInt(qint64 value, const char* key, const char* owner)
{
    // Compared while still 64 bits wide: 2147483648 is reported as out of range, where a bare cast
    // would lose its value.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        fail(key, owner, "is out of range");
    return static_cast<int>(value);
}

} // namespace

// Builds messages such as: Member "url" of a link is not a string. It never returns, and the
// readers rely on that when they use a pointer or an optional right after their check.
void fail(const char* key, const char* owner, const char* problem)
{
    QString message = QStringLiteral("Member \"%1\"").arg(QString::fromUtf8(key));
    if (owner)
        message += QStringLiteral(" of %1").arg(QString::fromUtf8(owner));
    message += QLatin1Char(' ') + QString::fromUtf8(problem);
    throw RecordFormatError(message.toStdString());
}

OrderedJson text(const QString& value)
{
    // toStdString gives UTF-8, the encoding the JSON library expects in its strings.
    return value.toStdString();
}

QString requireString(const OrderedJson& map, const char* key, const char* owner)
{
    const OrderedJson* value = member(map, key);
    if (!value || !value->is_string())
        fail(key, owner, "is missing or not a string");
    return fromJsonString(*value);
}

std::optional<QString> optionalString(const OrderedJson& map, const char* key, const char* owner)
{
    const OrderedJson* value = member(map, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        fail(key, owner, "is not a string");
    return fromJsonString(*value);
}

bool requireBool(const OrderedJson& map, const char* key, const char* owner)
{
    const OrderedJson* value = member(map, key);
    if (!value || !value->is_boolean())
        fail(key, owner, "is missing or not true or false");
    return value->get<bool>();
}

std::optional<bool> optionalBool(const OrderedJson& map, const char* key, const char* owner)
{
    const OrderedJson* value = member(map, key);
    if (!value)
        return std::nullopt;
    if (!value->is_boolean())
        fail(key, owner, "is not true or false");
    return value->get<bool>();
}

qint64 requireInteger(const OrderedJson& map, const char* key, const char* owner)
{
    const OrderedJson* value = member(map, key);
    if (!value)
        fail(key, owner, "is missing or not an integer");
    const auto integer = integerValue(*value);
    if (!integer)
        fail(key, owner, "is missing or not an integer");
    return *integer;
}

int requireInt(const OrderedJson& map, const char* key, const char* owner)
{
    // Two different errors can come from here: missing or not an integer from the 64-bit reader,
    // out of range from the narrowing.
    return narrowToInt(requireInteger(map, key, owner), key, owner);
}

std::optional<qint64> optionalInteger(const OrderedJson& map, const char* key, const char* owner)
{
    const OrderedJson* value = member(map, key);
    if (!value)
        return std::nullopt;
    const auto integer = integerValue(*value);
    if (!integer)
        fail(key, owner, "is not an integer");
    return integer;
}

std::optional<int> optionalInt(const OrderedJson& map, const char* key, const char* owner)
{
    const auto value = optionalInteger(map, key, owner);
    if (!value)
        return std::nullopt;
    return narrowToInt(*value, key, owner);
}

std::optional<qint64> optionalLenientInteger(const OrderedJson& map, const char* key, const char* owner)
{
    const OrderedJson* value = member(map, key);
    if (!value)
        return std::nullopt;
    // The text form is only tried for JSON strings; both branches yield nothing on overflow, so
    // one check covers a wrong type, a malformed text and a value too large.
    std::optional<qint64> integer
        = value->is_string() ? parseDecimal(value->get_ref<const std::string&>()) : integerValue(*value);
    if (!integer)
        fail(key, owner, "is not an integer or a decimal text");
    return integer;
}

std::optional<int> optionalLenientInt(const OrderedJson& map, const char* key, const char* owner)
{
    const auto value = optionalLenientInteger(map, key, owner);
    if (!value)
        return std::nullopt;
    return narrowToInt(*value, key, owner);
}

// The result points into the map, so it must not outlive it. An empty array is returned as such
// and differs from the null of an absent key.
const OrderedJson* optionalArray(const OrderedJson& map, const char* key, const char* owner)
{
    const OrderedJson* value = member(map, key);
    if (value && !value->is_array())
        fail(key, owner, "is not an array");
    return value;
}

// Returns the same element it was given, so a loop over an array can check and use it in one
// expression.
const OrderedJson& requireObjectElement(const OrderedJson& element, const char* key)
{
    if (!element.is_object())
        fail(key, nullptr, "holds an element that is not an object");
    return element;
}

} // namespace stored_form
