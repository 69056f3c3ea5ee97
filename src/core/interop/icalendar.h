#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QIODevice;
struct icalcomponent_impl;

// Raised for bytes that hold no calendar at all; the message says why.
class CalendarFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A time of a calendar item as Orlyth reads it: a day, or a local date and time (zones resolved).
struct CalendarTime
{
    QDate day;
    // Absent for a whole day (VALUE=DATE).
    std::optional<QDateTime> localTime;

    bool operator==(const CalendarTime&) const = default;
};

struct CalendarAttendee
{
    QString name; // CN
    QString address; // the calendar address: "mailto:..." or another URI

    bool operator==(const CalendarAttendee&) const = default;
};

struct CalendarEvent
{
    QString uid;
    QString summary;
    QString description;
    std::optional<CalendarTime> start; // absent only in a damaged file
    QList<CalendarAttendee> attendees;
    QString recurrenceRule; // the RRULE value, empty when the event does not repeat
    QList<std::pair<QString, QString>> extras; // X- properties, name and text
    int line = 0;
};

struct CalendarTodo
{
    QString uid;
    QString summary;
    QString description;
    std::optional<CalendarTime> due;
    int priority = 0; // 0 undefined, 1 highest to 9 lowest
    bool completed = false; // STATUS:COMPLETED
    std::optional<QDateTime> completedAt; // local time
    QString relatedTo; // the parent's UID
    QList<std::pair<QString, QString>> extras; // X- properties, name and text
    int line = 0;
};

struct CalendarProblem
{
    int line = 0;
    QString reason;
};

// One iCalendar (RFC 5545) calendar, read or written by libical. Writing builds the calendar item by
// item; reading takes every VEVENT and VTODO of every VCALENDAR in the bytes and reports what libical
// could not read, and keeps only what it took. Not thread-safe (libical keeps its error state per
// process).
class ICalendar final
{
public:
    // An empty calendar with VERSION and PRODID.
    ICalendar();
    ~ICalendar();
    ICalendar(ICalendar&&) noexcept;
    ICalendar& operator=(ICalendar&&) noexcept;
    ICalendar(const ICalendar&) = delete;
    ICalendar& operator=(const ICalendar&) = delete;

    // Throws CalendarFormatError for bytes that are empty, binary, not UTF-8 or hold no VCALENDAR.
    // Once `stopped` says so, what was read until then.
    static ICalendar parse(const QByteArray& bytes, const std::function<bool()>& stopped = {});

    void addEvent(const CalendarEvent& event);
    void addTodo(const CalendarTodo& todo);

    // The calendar's text: CRLF line ends, folded lines.
    QByteArray text() const;
    // For writing a calendar item by item with bounded memory: the lines before the items, the text
    // of the items added since the last call (which leave the calendar), and the closing line. The
    // three in turn give the bytes text() gives.
    QByteArray openingText() const;
    QByteArray takeItemsText();
    static QByteArray closingText();

    // The items as read, with the line each begins on; damaged ones are in problems().
    const QList<CalendarEvent>& events() const { return _events; }
    const QList<CalendarTodo>& todos() const { return _todos; }
    const QList<CalendarProblem>& problems() const { return _problems; }

private:
    friend class CalendarReader;

    struct FreeComponent
    {
        void operator()(icalcomponent_impl* component) const;
    };
    using ComponentPtr = std::unique_ptr<icalcomponent_impl, FreeComponent>;

    // The line each item begins on, taken in the order libical gives the items.
    struct ItemLines;

    // Takes the items of every VCALENDAR under the root; false when there is none.
    bool _readCalendars(icalcomponent_impl* root, ItemLines& lines, bool withCalendarErrors);

    ComponentPtr _calendar;
    QList<CalendarEvent> _events;
    QList<CalendarTodo> _todos;
    QList<CalendarProblem> _problems;
};

// Reads a calendar from a device a part at a time, each part a few hundred of its items with the
// calendar's own lines and time zones, so that neither its text, nor libical's tree, nor the items
// of a large calendar are ever held whole (only where each item lies). The device must allow seeking
// and outlive the reader. Not thread-safe, as ICalendar.
class CalendarReader final
{
public:
    // Reads the text once to check it; throws CalendarFormatError for text that is empty, binary, not
    // UTF-8 or holds no VCALENDAR.
    explicit CalendarReader(QIODevice& device);
    ~CalendarReader();
    CalendarReader(CalendarReader&&) noexcept;
    CalendarReader& operator=(CalendarReader&&) noexcept;

    // The items of the next part and the problems met in it, in the order of the text; nothing once
    // every part is read. Throws CalendarFormatError when libical cannot read the text at all.
    std::optional<ICalendar> nextPart();

private:
    struct State;
    std::unique_ptr<State> _state;
};
