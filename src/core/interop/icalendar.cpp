/*
 * Reads iCalendar text into plain event and to-do structs and writes such structs as text, with
 * libical handling the syntax both ways. For reading, scanText notes where each calendar's parts
 * lie, nextPart rebuilds small calendars from those ranges, and _readCalendars turns libical's
 * tree into structs; text that does not nest cleanly is parsed in one go. For writing, addEvent
 * and addTodo grow the tree in _calendar, which text() prints whole and takeItemsText() empties
 * batch by batch. Items that were read stay in the lists and do not enter _calendar, so text()
 * does not print them.
 */
#include "core/interop/icalendar.h"

#include <QBuffer>
#include <QIODevice>
#include <QStringDecoder>
#include <QTimeZone>

#include <algorithm>

#include <libical/ical.h>

namespace {

const char* kProductId = "-//Orlyth//Orlyth//EN";

// libical gives null for a missing value, which becomes an empty string here. The decoded copy
// does not depend on the libical tree staying alive.
QString textOf(const char* value)
{
    return value ? QString::fromUtf8(value) : QString();
}

// Gives nothing for a null time or an impossible date such as 30 February, so callers need no
// check of their own.
std::optional<CalendarTime> calendarTimeOf(icaltimetype time)
{
    if (icaltime_is_null_time(time))
        return std::nullopt;
    const QDate date(time.year, time.month, time.day);
    if (!date.isValid())
        return std::nullopt;
    if (time.is_date)
        return CalendarTime { date, std::nullopt };
    QDateTime local;
    if (time.zone) {
        // Going through epoch seconds can change the day: 23:30 UTC on 1 March is 01:30 on 2 March
        // at UTC+2. The day returned below is therefore taken from the local time, not from the
        // fields of the property.
        local = QDateTime::fromSecsSinceEpoch(icaltime_as_timet_with_zone(time, time.zone)).toLocalTime();
    } else {
        // A floating time is the same clock time wherever it is read.
        local = QDateTime(date, QTime(time.hour, time.minute, time.second));
    }
    return CalendarTime { local.date(), local };
}

icaltimetype dayValue(const QDate& day)
{
    // The null date already carries the is_date mark, which makes libical write a day without a
    // clock time.
    icaltimetype time = icaltime_null_date();
    time.year = day.year();
    time.month = day.month();
    time.day = day.day();
    return time;
}

// No zone is set, so the value is written as a bare clock time, without a Z or TZID.
icaltimetype floatingValue(const QDateTime& local)
{
    icaltimetype time = icaltime_null_time();
    time.year = local.date().year();
    time.month = local.date().month();
    time.day = local.date().day();
    time.hour = local.time().hour();
    time.minute = local.time().minute();
    time.second = local.time().second();
    return time;
}

icaltimetype utcValue(const QDateTime& moment)
{
    return icaltime_from_timet_with_zone(moment.toSecsSinceEpoch(), 0, icaltimezone_get_utc_timezone());
}

icaltimetype timeValue(const CalendarTime& time)
{
    return time.localTime ? floatingValue(*time.localTime) : dayValue(time.day);
}

// An empty value adds no property at all. The UTF-8 bytes live until the end of the statement,
// long enough because libical copies the string.
void addText(icalcomponent* component, icalproperty* (*make)(const char*), const QString& value)
{
    if (!value.isEmpty())
        icalcomponent_add_property(component, make(value.toUtf8().constData()));
}

void addCommon(icalcomponent* component, const QString& uid, const QString& summary,
               const QString& description)
{
    addText(component, icalproperty_new_uid, uid);
    // iCalendar requires DTSTAMP in events and to-dos. It is the moment of writing, so the same
    // data written twice can differ in this line.
    icalcomponent_add_property(component,
                               icalproperty_new_dtstamp(utcValue(QDateTime::currentDateTimeUtc())));
    addText(component, icalproperty_new_summary, summary);
    addText(component, icalproperty_new_description, description);
}

// The line each component of the kind begins on, in the order of the text.
QList<int> beginLines(const QByteArray& bytes, const QByteArray& kind)
{
    // Lines count from 1: a text of BEGIN:VCALENDAR followed by BEGIN:VEVENT gives 2 for VEVENT.
    // Trimming drops the CR and any spaces around the line.
    QList<int> lines;
    const QByteArray begin = "BEGIN:" + kind;
    int line = 1;
    for (qsizetype start = 0; start < bytes.size();) {
        qsizetype end = bytes.indexOf('\n', start);
        // A last line without a line end runs to the end of the text; start then passes the size
        // and the loop stops.
        if (end < 0)
            end = bytes.size();
        if (bytes.mid(start, end - start).trimmed().compare(begin, Qt::CaseInsensitive) == 0)
            lines.append(line);
        start = end + 1;
        ++line;
    }
    return lines;
}

// How many items libical reads at a time: a calendar of any size is never held whole as its tree.
constexpr qsizetype kItemsAtOnce = 256;

// A run of whole lines of the text: bytes from `begin` to `end`, the first of them line `line`.
struct TextSpan
{
    // The end is exclusive, so the length is end minus begin.
    qsizetype begin = 0;
    qsizetype end = 0;
    int line = 0;
    QByteArray component; // the component the span holds, upper case; empty for property lines
};

// Where one VCALENDAR's parts lie in the text.
struct CalendarLayout
{
    QList<TextSpan> properties; // the calendar's own property lines
    QList<TextSpan> zones; // its VTIMEZONE components
    QList<TextSpan> items; // every other component, in order
};

// Where the calendars of a text lie, found in one pass over its lines.
struct TextLayout
{
    // Nothing when its BEGIN and END lines do not nest or something other than blank lines stands
    // outside a calendar: libical then reads the text whole, as best it can.
    std::optional<QList<CalendarLayout>> calendars;
};

// Reads the device's text line by line, refusing what is no calendar text at all (the reasons are
// checked in the order: empty, binary, not UTF-8, no VCALENDAR), and finds where its calendars' own
// lines, time zones and items lie.
TextLayout scanText(QIODevice& device)
{
    device.seek(0);
    bool sawText = false;
    bool sawZero = false;
    bool sawCalendar = false;
    int notUtf8Line = 0;
    std::optional<QList<CalendarLayout>> calendars = QList<CalendarLayout>();
    // The names of the components now open, outermost first. Its size is the nesting depth that
    // decides where a line belongs.
    QList<QByteArray> open;
    TextSpan component;
    for (int line = 1; !device.atEnd(); ++line) {
        const qint64 start = device.pos();
        const QByteArray raw = device.readLine();
        // A blank line still holds its line end, so an empty result means that nothing more could
        // be read.
        if (raw.isEmpty())
            break;
        const TextSpan span { start, start + raw.size(), line, {} };
        sawZero = sawZero || raw.contains('\0');
        if (notUtf8Line == 0) {
            // A new decoder for each line ties an error to that line, and the first bad line is
            // the one kept. Decoding happens when the result is converted to a QString, hence the
            // otherwise unused variable.
            QStringDecoder decoder(QStringDecoder::Utf8);
            [[maybe_unused]] const QString text = decoder(raw);
            if (decoder.hasError())
                notUtf8Line = line;
        }
        const QByteArray text = raw.trimmed();
        sawText = sawText || !text.isEmpty();
        sawCalendar = sawCalendar || raw.contains("BEGIN:VCALENDAR") || raw.contains("begin:vcalendar");
        // With the layout given up, the remaining lines are still read for the checks above.
        if (!calendars)
            continue;
        if (text.size() > 6 && qstrnicmp(text.constData(), "BEGIN:", 6) == 0) {
            open.append(text.mid(6).toUpper());
            // Depth 1 must be a calendar and depth 2 starts a span. Deeper components, such as an
            // alarm in an event, start none, as they lie within the span of the one around them.
            if (open.size() == 1 && open.front() != "VCALENDAR") {
                calendars.reset();
            } else if (open.size() == 1) {
                calendars->append(CalendarLayout());
            } else if (open.size() == 2) {
                component = span;
                component.component = open.back();
            }
            continue;
        }
        if (text.size() > 4 && qstrnicmp(text.constData(), "END:", 4) == 0) {
            // An END must close the innermost open component; otherwise the ranges could not be
            // relied on and libical gets the whole text.
            if (open.isEmpty() || open.back() != text.mid(4).toUpper()) {
                calendars.reset();
                continue;
            }
            open.removeLast();
            if (open.size() == 1) {
                component.end = span.end;
                (component.component == "VTIMEZONE" ? calendars->back().zones : calendars->back().items)
                    .append(component);
            }
            continue;
        }
        // At depth 2 or more nothing is recorded, because the component's span already covers the
        // line.
        if (open.isEmpty() && !text.isEmpty())
            calendars.reset();
        else if (open.size() == 1)
            calendars->back().properties.append(span);
    }
    if (!sawText)
        throw CalendarFormatError("the file is empty");
    if (sawZero)
        throw CalendarFormatError("the file is binary, not an iCalendar text");
    if (notUtf8Line > 0)
        throw CalendarFormatError(
            QStringLiteral("line %1 is not UTF-8 text, as iCalendar requires").arg(notUtf8Line).toStdString());
    if (!sawCalendar)
        throw CalendarFormatError("the file holds no calendar (BEGIN:VCALENDAR)");
    // A component still open at the end of the text also rules out reading by ranges.
    if (!open.isEmpty())
        calendars.reset();
    return { calendars };
}

// The ranges come from the earlier scan, so a read that yields fewer bytes than the range is
// refused instead of passing cut text to libical.
QByteArray readSpan(QIODevice& device, const TextSpan& span)
{
    if (!device.seek(span.begin))
        throw CalendarFormatError(device.errorString().toStdString());
    const QByteArray bytes = device.read(span.end - span.begin);
    if (bytes.size() != span.end - span.begin)
        throw CalendarFormatError("the file changed while it was read");
    return bytes;
}

// libical keeps what it could not read as X-LIC-ERROR properties of the component.
QStringList parseErrorsOf(icalcomponent* component)
{
    // Looks at the component's own properties; errors inside nested components are not collected.
    QStringList errors;
    for (icalproperty* error = icalcomponent_get_first_property(component, ICAL_XLICERROR_PROPERTY); error;
         error = icalcomponent_get_next_property(component, ICAL_XLICERROR_PROPERTY))
        errors.append(textOf(icalproperty_get_xlicerror(error)));
    return errors;
}

QList<std::pair<QString, QString>> extrasOf(icalcomponent* component)
{
    QList<std::pair<QString, QString>> extras;
    for (icalproperty* extra = icalcomponent_get_first_property(component, ICAL_X_PROPERTY); extra;
         extra = icalcomponent_get_next_property(component, ICAL_X_PROPERTY))
        extras.append({ textOf(icalproperty_get_x_name(extra)), textOf(icalproperty_get_x(extra)) });
    return extras;
}

void addExtras(icalcomponent* component, const QList<std::pair<QString, QString>>& extras)
{
    for (const auto& [name, value] : extras) {
        icalproperty* property = icalproperty_new_x(value.toUtf8().constData());
        // An X- property is created from its value alone, so its name has to be set separately.
        // The component then owns the property.
        icalproperty_set_x_name(property, name.toUtf8().constData());
        icalcomponent_add_property(component, property);
    }
}

// The component has a single property cursor that each get_first call resets, so the property
// loops here and in extrasOf must run one after the other, not nested.
CalendarEvent eventOf(icalcomponent* component)
{
    CalendarEvent event;
    event.uid = textOf(icalcomponent_get_uid(component));
    event.summary = textOf(icalcomponent_get_summary(component));
    event.description = textOf(icalcomponent_get_description(component));
    // Without the check, a missing DTSTART would have to be told from a null time. libical
    // resolves a TZID through the enclosing calendar's time zones, so the item must still be in
    // its tree here.
    if (icalcomponent_get_first_property(component, ICAL_DTSTART_PROPERTY))
        event.start = calendarTimeOf(icalcomponent_get_dtstart(component));
    for (icalproperty* attendee = icalcomponent_get_first_property(component, ICAL_ATTENDEE_PROPERTY);
         attendee; attendee = icalcomponent_get_next_property(component, ICAL_ATTENDEE_PROPERTY)) {
        CalendarAttendee one;
        one.address = textOf(icalproperty_get_attendee(attendee));
        if (icalparameter* name = icalproperty_get_first_parameter(attendee, ICAL_CN_PARAMETER))
            one.name = textOf(icalparameter_get_cn(name));
        event.attendees.append(one);
    }
    // The first RRULE is taken; further ones are not read.
    if (icalproperty* rule = icalcomponent_get_first_property(component, ICAL_RRULE_PROPERTY))
        event.recurrenceRule = textOf(icalproperty_get_value_as_string(rule));
    event.extras = extrasOf(component);
    return event;
}

CalendarTodo todoOf(icalcomponent* component)
{
    CalendarTodo todo;
    todo.uid = textOf(icalcomponent_get_uid(component));
    todo.summary = textOf(icalcomponent_get_summary(component));
    todo.description = textOf(icalcomponent_get_description(component));
    if (icalcomponent_get_first_property(component, ICAL_DUE_PROPERTY))
        todo.due = calendarTimeOf(icalcomponent_get_due(component));
    if (icalproperty* priority = icalcomponent_get_first_property(component, ICAL_PRIORITY_PROPERTY))
        todo.priority = icalproperty_get_priority(priority);
    todo.completed = icalcomponent_get_status(component) == ICAL_STATUS_COMPLETED;
    // A COMPLETED property marks the to-do done whatever STATUS says. If its time cannot be read,
    // completedAt stays empty, and a bare date counts as the start of that day.
    if (icalproperty* completed = icalcomponent_get_first_property(component, ICAL_COMPLETED_PROPERTY)) {
        todo.completed = true;
        if (const auto time = calendarTimeOf(icalproperty_get_completed(completed)))
            todo.completedAt = time->localTime ? *time->localTime : time->day.startOfDay();
    }
    if (icalproperty* related = icalcomponent_get_first_property(component, ICAL_RELATEDTO_PROPERTY))
        todo.relatedTo = textOf(icalproperty_get_relatedto(related));
    todo.extras = extrasOf(component);
    return todo;
}

} // namespace

// Freeing a component frees its properties and children too, so whatever was added to a calendar
// must not be freed again.
void ICalendar::FreeComponent::operator()(icalcomponent_impl* component) const
{
    icalcomponent_free(component);
}

// The argument list has to end with nullptr, as this is how libical finds its end. The new
// component owns both properties.
ICalendar::ICalendar()
    : _calendar(icalcomponent_vanew(ICAL_VCALENDAR_COMPONENT, icalproperty_new_version("2.0"),
                                    icalproperty_new_prodid(kProductId), nullptr))
{ }

ICalendar::~ICalendar() = default;
ICalendar::ICalendar(ICalendar&&) noexcept = default;
ICalendar& ICalendar::operator=(ICalendar&&) noexcept = default;

// Events and to-dos have separate counters: the n-th VEVENT libical gives takes the n-th entry of
// events, however many to-dos lie between.
struct ICalendar::ItemLines
{
    QList<int> events;
    QList<int> todos;
    qsizetype nextEvent = 0;
    qsizetype nextTodo = 0;
};

namespace {

// A text with one calendar has it as the root; with several, libical puts them under a root of its
// own. The pointers belong to that root and are valid only while it lives.
QList<icalcomponent*> calendarsOf(icalcomponent* root)
{
    QList<icalcomponent*> calendars;
    if (icalcomponent_isa(root) == ICAL_VCALENDAR_COMPONENT) {
        calendars.append(root);
        return calendars;
    }
    for (icalcomponent* one = icalcomponent_get_first_component(root, ICAL_VCALENDAR_COMPONENT); one;
         one = icalcomponent_get_next_component(root, ICAL_VCALENDAR_COMPONENT))
        calendars.append(one);
    return calendars;
}

} // namespace

// The device reference makes State unassignable; the reader can still be moved because it just
// hands over the pointer.
struct CalendarReader::State
{
    explicit State(QIODevice& input)
        : device(input)
    { }
    QIODevice& device;
    // Absent when libical reads the text whole.
    std::optional<QList<CalendarLayout>> layouts;
    qsizetype calendar = 0; // the layout the next part comes from
    qsizetype firstItem = 0; // of that calendar, in the next part
    QByteArray head; // the calendar's own lines and time zones, once made
    bool ended = false;
};

CalendarReader::CalendarReader(QIODevice& device)
    : _state(std::make_unique<State>(device))
{
    _state->layouts = scanText(device).calendars;
    if (_state->layouts && _state->layouts->isEmpty())
        throw CalendarFormatError("the file holds no calendar (BEGIN:VCALENDAR)");
}

// Defined here, where State is complete, since unique_ptr needs the full type to delete it.
CalendarReader::~CalendarReader() = default;
CalendarReader::CalendarReader(CalendarReader&&) noexcept = default;
CalendarReader& CalendarReader::operator=(CalendarReader&&) noexcept = default;

std::optional<ICalendar> CalendarReader::nextPart()
{
    State& state = *_state;
    if (state.ended)
        return std::nullopt;
    // Keeps libical from aborting the process on an error. The setting is global to libical, not
    // tied to this reader.
    icalerror_set_errors_are_fatal(0);
    ICalendar part;
    if (!state.layouts) {
        // Set before the work, so a call after a failure returns nothing instead of trying again.
        state.ended = true;
        state.device.seek(0);
        const QByteArray bytes = state.device.readAll();
        // libical stops at the first zero byte; scanText refused texts that hold one.
        ICalendar::ComponentPtr root(icalparser_parse_string(bytes.constData()));
        if (!root)
            throw CalendarFormatError("libical cannot read the file as iCalendar");
        ICalendar::ItemLines lines { beginLines(bytes, "VEVENT"), beginLines(bytes, "VTODO") };
        if (!part._readCalendars(root.get(), lines, true))
            throw CalendarFormatError("the file holds no calendar (BEGIN:VCALENDAR)");
        return part;
    }
    // A part is a calendar's own lines and time zones, then a run of its items.
    const CalendarLayout& layout = state.layouts->at(state.calendar);
    const qsizetype first = state.firstItem;
    // The head is built with a calendar's first part and reused for its later ones, which need the
    // time zones again to resolve their items' times. The scan keeps no span for the BEGIN line,
    // so it is written out here.
    if (first == 0) {
        state.head = "BEGIN:VCALENDAR\r\n";
        for (const QList<TextSpan>* spans : { &layout.properties, &layout.zones }) {
            for (const TextSpan& span : *spans)
                state.head += readSpan(state.device, span);
        }
    }
    // 600 items give the runs 0 to 256, 256 to 512 and 512 to 600. A calendar without items still
    // makes one part, which carries the errors of its own lines.
    const qsizetype end = std::min(first + kItemsAtOnce, layout.items.size());
    QByteArray text = state.head;
    ICalendar::ItemLines lines;
    for (qsizetype i = first; i < end; ++i) {
        const TextSpan& item = layout.items[i];
        if (!text.endsWith('\n'))
            text += "\r\n";
        text += readSpan(state.device, item);
        // Line numbers are noted in the order the items enter the text, since _readCalendars hands
        // them out in that order. Other components get none, and are skipped there as well.
        if (item.component == "VEVENT")
            lines.events.append(item.line);
        else if (item.component == "VTODO")
            lines.todos.append(item.line);
    }
    if (!text.endsWith('\n'))
        text += "\r\n";
    text += "END:VCALENDAR\r\n";
    ICalendar::ComponentPtr root(icalparser_parse_string(text.constData()));
    // Every part repeats the calendar's own lines, so their errors are taken from the first part
    // alone; otherwise each would be reported once per part.
    if (!root || !part._readCalendars(root.get(), lines, first == 0))
        throw CalendarFormatError("libical cannot read the file as iCalendar");
    // The position moves on after the part has been read, so a call that throws leaves it
    // unchanged.
    state.firstItem = end;
    if (end >= layout.items.size()) {
        state.firstItem = 0;
        // With two calendars, the counter goes to 1 after the first and reading continues; at 2 it
        // ends.
        state.ended = ++state.calendar >= state.layouts->size();
    }
    return part;
}

ICalendar ICalendar::parse(const QByteArray& bytes, const std::function<bool()>& stopped)
{
    QByteArray text = bytes;
    QBuffer buffer(&text);
    buffer.open(QIODevice::ReadOnly);
    CalendarReader reader(buffer);
    ICalendar read;
    // Asked before each part, so a stop takes effect between parts, not within one. The reader's
    // constructor has by then scanned the whole text.
    while (!(stopped && stopped())) {
        std::optional<ICalendar> part = reader.nextPart();
        if (!part)
            break;
        read._events += std::move(part->_events);
        read._todos += std::move(part->_todos);
        read._problems += std::move(part->_problems);
    }
    return read;
}

bool ICalendar::_readCalendars(icalcomponent_impl* root, ItemLines& lines, bool withCalendarErrors)
{
    const QList<icalcomponent*> calendars = calendarsOf(root);
    for (icalcomponent* calendar : calendars) {
        if (withCalendarErrors) {
            for (const QString& error : parseErrorsOf(calendar))
                _problems.append({ 0, error });
        }
        for (icalcomponent* item = icalcomponent_get_first_component(calendar, ICAL_ANY_COMPONENT); item;
             item = icalcomponent_get_next_component(calendar, ICAL_ANY_COMPONENT)) {
            const icalcomponent_kind kind = icalcomponent_isa(item);
            int line = 0;
            if (kind == ICAL_VEVENT_COMPONENT) {
                CalendarEvent event = eventOf(item);
                // value() gives 0 when the list is too short, so a mismatch between the counted
                // lines and libical's items leaves the line unknown rather than reading out of
                // range.
                line = event.line = lines.events.value(lines.nextEvent++);
                _events.append(std::move(event));
            } else if (kind == ICAL_VTODO_COMPONENT) {
                CalendarTodo todo = todoOf(item);
                line = todo.line = lines.todos.value(lines.nextTodo++);
                _todos.append(std::move(todo));
            } else {
                continue;
            }
            // An item with errors stays in its list with what could be read, and each error is
            // reported under the item's line.
            for (const QString& error : parseErrorsOf(item))
                _problems.append({ line, error });
        }
    }
    return !calendars.isEmpty();
}

void ICalendar::addEvent(const CalendarEvent& event)
{
    icalcomponent* component = icalcomponent_new_vevent();
    addCommon(component, event.uid, event.summary, event.description);
    if (event.start) {
        icalcomponent_add_property(component, icalproperty_new_dtstart(timeValue(*event.start)));
        // DTEND is exclusive, so an event on 31 January ends on 1 February. A timed event is
        // written without an end.
        if (!event.start->localTime)
            icalcomponent_add_property(component,
                                       icalproperty_new_dtend(dayValue(event.start->day.addDays(1))));
    }
    for (const CalendarAttendee& attendee : event.attendees) {
        icalproperty* property = icalproperty_new_attendee(attendee.address.toUtf8().constData());
        if (!attendee.name.isEmpty())
            icalproperty_add_parameter(property, icalparameter_new_cn(attendee.name.toUtf8().constData()));
        icalcomponent_add_property(component, property);
    }
    if (!event.recurrenceRule.isEmpty()) {
        // libical takes a rule in its parsed form, not as text.
        const icalrecurrencetype rule
            = icalrecurrencetype_from_string(event.recurrenceRule.toUtf8().constData());
        icalcomponent_add_property(component, icalproperty_new_rrule(rule));
    }
    addExtras(component, event.extras);
    // The calendar owns the component from here on.
    icalcomponent_add_component(_calendar.get(), component);
}

void ICalendar::addTodo(const CalendarTodo& todo)
{
    icalcomponent* component = icalcomponent_new_vtodo();
    addCommon(component, todo.uid, todo.summary, todo.description);
    if (todo.due)
        icalcomponent_add_property(component, icalproperty_new_due(timeValue(*todo.due)));
    if (todo.priority > 0)
        icalcomponent_add_property(component, icalproperty_new_priority(todo.priority));
    icalcomponent_add_property(
        component, icalproperty_new_status(todo.completed ? ICAL_STATUS_COMPLETED : ICAL_STATUS_NEEDSACTION));
    if (todo.completed && todo.completedAt)
        icalcomponent_add_property(component, icalproperty_new_completed(utcValue(*todo.completedAt)));
    addText(component, icalproperty_new_relatedto, todo.relatedTo);
    addExtras(component, todo.extras);
    icalcomponent_add_component(_calendar.get(), component);
}

QByteArray ICalendar::text() const
{
    // The _r form returns a buffer the caller owns, so it is copied and then released with
    // libical's own function.
    char* text = icalcomponent_as_ical_string_r(_calendar.get());
    QByteArray bytes(text);
    icalmemory_free_buffer(text);
    return bytes;
}

QByteArray ICalendar::closingText()
{
    // Must equal the last line libical prints, as openingText cuts off exactly this length, 15
    // bytes.
    return QByteArrayLiteral("END:VCALENDAR\r\n");
}

QByteArray ICalendar::openingText() const
{
    // Prints a fresh calendar instead of _calendar, so items already added do not appear in the
    // opening lines.
    ICalendar empty;
    QByteArray opening = empty.text();
    opening.chop(closingText().size());
    return opening;
}

QByteArray ICalendar::takeItemsText()
{
    // The items are listed first and removed afterwards, because removing them while iterating
    // would disturb the calendar's cursor.
    QList<icalcomponent*> items;
    for (icalcomponent* item = icalcomponent_get_first_component(_calendar.get(), ICAL_ANY_COMPONENT); item;
         item = icalcomponent_get_next_component(_calendar.get(), ICAL_ANY_COMPONENT))
        items.append(item);
    QByteArray bytes;
    for (icalcomponent* item : items) {
        char* text = icalcomponent_as_ical_string_r(item);
        bytes += text;
        icalmemory_free_buffer(text);
        // Removing only detaches the item, so it must also be freed. A second call with nothing
        // added in between returns empty bytes.
        icalcomponent_remove_component(_calendar.get(), item);
        icalcomponent_free(item);
    }
    return bytes;
}
