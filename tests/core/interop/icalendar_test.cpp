/*
 * Checks the calendar format by itself, without a store: what ICalendar reads from text, what it
 * writes, and how task priorities map onto the calendar's scale. The reading tests build their
 * text with calendarText and event, which supply a time zone and the surrounding lines, and then
 * compare times as moments so that they hold in any local zone. The writing tests parse the output
 * again or compare it byte for byte.
 */
#include "core/interop/calendar_records.h"
#include "core/interop/icalendar.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::HasSubstr;

namespace {

QByteArray calendarText(QByteArray items)
{
    QByteArray text = "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Example//Calendar//EN\n"
                      "BEGIN:VTIMEZONE\nTZID:Europe/Berlin\n"
                      "BEGIN:DAYLIGHT\nTZOFFSETFROM:+0100\nTZOFFSETTO:+0200\nDTSTART:19700329T020000\n"
                      "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=3\nEND:DAYLIGHT\n"
                      "BEGIN:STANDARD\nTZOFFSETFROM:+0200\nTZOFFSETTO:+0100\nDTSTART:19701025T030000\n"
                      "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10\nEND:STANDARD\nEND:VTIMEZONE\n"
        + items + "END:VCALENDAR\n";
    return text.replace("\n", "\r\n");
}

// The start is a whole property line without its line break. The UID comes directly after the
// BEGIN line, which the test of the long calendar relies on when it checks line numbers.
QByteArray event(const QByteArray& uid, const QByteArray& start)
{
    return "BEGIN:VEVENT\nUID:" + uid + "\nDTSTAMP:20240301T101700Z\nSUMMARY:" + uid + "\n" + start
        + "\nEND:VEVENT\n";
}

// The text has to end in Z: without it, Qt would read the time as local.
QDateTime utc(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}

struct StartCase
{
    const char* property;
    // The moment the start is, for a time with a zone; the clock time, for a floating one.
    std::optional<QDateTime> moment;
    QDate day; // of a whole-day event
};

TEST(ICalendarRead, StartsInAZoneInUtcFloatingAndAllDayAreLocalTimes)
{
    // The first case crosses midnight: 00:30 in Berlin in March is 23:30 UTC on the day before. In
    // July the offset is two hours, so 09:00 is 07:00 UTC.
    const QList<StartCase> cases {
        { "DTSTART;TZID=Europe/Berlin:20240311T003000", utc("2024-03-10T23:30:00Z"), {} },
        // Summer time in Berlin.
        { "DTSTART;TZID=Europe/Berlin:20240701T090000", utc("2024-07-01T07:00:00Z"), {} },
        { "DTSTART:20240402T030000Z", utc("2024-04-02T03:00:00Z"), {} },
        { "DTSTART:20240501T091500", QDateTime(QDate(2024, 5, 1), QTime(9, 15)), {} },
        { "DTSTART;VALUE=DATE:20240401", std::nullopt, QDate(2024, 4, 1) },
    };
    QByteArray items;
    // The events are expected in the order of the file, so the index of a case is also the index
    // of its event.
    for (qsizetype i = 0; i < cases.size(); ++i)
        items += event("e" + QByteArray::number(i), cases[i].property);
    const ICalendar calendar = ICalendar::parse(calendarText(items));
    ASSERT_EQ(calendar.events().size(), cases.size());
    EXPECT_TRUE(calendar.problems().isEmpty());
    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].property);
        const auto& start = calendar.events()[i].start;
        ASSERT_TRUE(start);
        if (!cases[i].moment) {
            EXPECT_FALSE(start->localTime);
            EXPECT_EQ(start->day, cases[i].day);
            continue;
        }
        ASSERT_TRUE(start->localTime);
        // Compared as moments, because the two may be expressed in different zones.
        EXPECT_EQ(start->localTime->toMSecsSinceEpoch(), cases[i].moment->toMSecsSinceEpoch());
        EXPECT_EQ(start->day, cases[i].moment->toLocalTime().date()) << "the day is the local one";
    }
}

TEST(ICalendarRead, AttendeesRulesToDosAndTheirLines)
{
    const ICalendar calendar = ICalendar::parse(calendarText(
        "BEGIN:VEVENT\nUID:sync\nDTSTART;VALUE=DATE:20240311\nSUMMARY:Sync\\, weekly\n"
        "ATTENDEE;CN=\"Smith, Ann\";RSVP=TRUE:mailto:ann@example.com\nATTENDEE:mailto:bo@example.com\n"
        "RRULE:FREQ=WEEKLY;COUNT=10;BYDAY=MO\nEND:VEVENT\n"
        "BEGIN:VTODO\nUID:t1\nSUMMARY:Pay\nDUE;VALUE=DATE:20240405\nPRIORITY:5\nSTATUS:COMPLETED\n"
        "COMPLETED:20240404T100000Z\nRELATED-TO:sync\nDESCRIPTION:line one\\nline two\nEND:VTODO\n"
        "BEGIN:VTODO\nUID:t2\nSUMMARY:Later\nEND:VTODO\n"));
    ASSERT_EQ(calendar.events().size(), 1);
    const CalendarEvent& sync = calendar.events().first();
    EXPECT_EQ(sync.summary, QStringLiteral("Sync, weekly"));
    EXPECT_EQ(sync.recurrenceRule, QStringLiteral("FREQ=WEEKLY;COUNT=10;BYDAY=MO"));
    // The quotes around the first name are needed for its comma and are not part of it; an
    // attendee without a name gets an empty one.
    EXPECT_EQ(
        sync.attendees,
        (QList<CalendarAttendee> { { QStringLiteral("Smith, Ann"), QStringLiteral("mailto:ann@example.com") },
                                   { QString(), QStringLiteral("mailto:bo@example.com") } }));
    // Lines are counted from one and an item's line is that of its BEGIN, the first after the
    // header and the zone.
    EXPECT_EQ(sync.line, 19);

    ASSERT_EQ(calendar.todos().size(), 2);
    const CalendarTodo& pay = calendar.todos()[0];
    EXPECT_EQ(pay.due, (CalendarTime { QDate(2024, 4, 5), std::nullopt }));
    EXPECT_EQ(pay.priority, 5);
    EXPECT_TRUE(pay.completed);
    ASSERT_TRUE(pay.completedAt);
    EXPECT_EQ(pay.completedAt->toMSecsSinceEpoch(), utc("2024-04-04T10:00:00Z").toMSecsSinceEpoch());
    EXPECT_EQ(pay.relatedTo, QStringLiteral("sync"));
    EXPECT_EQ(pay.description, QStringLiteral("line one\nline two"));
    const CalendarTodo& later = calendar.todos()[1];
    EXPECT_FALSE(later.due);
    // Zero is how iCalendar says that no priority is set.
    EXPECT_EQ(later.priority, 0);
    EXPECT_FALSE(later.completed);
    EXPECT_GT(later.line, pay.line);
}

TEST(ICalendarRead, AnEventWithoutStartIsReadWithoutOne)
{
    const ICalendar calendar
        = ICalendar::parse(calendarText("BEGIN:VEVENT\nUID:x\nSUMMARY:No start\nEND:VEVENT\n"));
    ASSERT_EQ(calendar.events().size(), 1);
    // The event is kept instead of dropped, and counts as no problem of the format here; the
    // import is what reports it as failed.
    EXPECT_FALSE(calendar.events().first().start);
}

TEST(ICalendarRead, ALongCalendarIsReadInPartsWithItsZonesLinesAndProblemsIntact)
{
    // The time zone comes last, after more items than libical is given at a time.
    QByteArray items;
    for (int i = 0; i < 700; ++i) {
        // Every seventh item is a to-do, which gives 100 of them and 600 events; number 699 is an
        // event and comes last.
        items += i % 7 == 0 ? "BEGIN:VTODO\nUID:t" + QByteArray::number(i) + "\nSUMMARY:Todo\nEND:VTODO\n"
                            : event("e" + QByteArray::number(i), "DTSTART;TZID=Europe/Berlin:20240701T090000");
    }
    QByteArray zoneLast = calendarText({});
    const qsizetype zoneStart = zoneLast.indexOf("BEGIN:VTIMEZONE");
    const QByteArray zone = zoneLast.mid(zoneStart, zoneLast.indexOf("END:VCALENDAR") - zoneStart);
    // The zone is cut from its place near the top and put back just before the end. It already has
    // its carriage returns, the items still need theirs.
    zoneLast.remove(zoneStart, zone.size());
    zoneLast.insert(zoneLast.indexOf("END:VCALENDAR"), QByteArray(items).replace("\n", "\r\n") + zone);
    // A damaged line of the calendar's own, which every part read repeats.
    zoneLast.insert(zoneLast.indexOf("PRODID"), "DTSTART:garbage\r\n");

    // The second round adds text after the calendar's end, so the components no longer cover the
    // whole file; the result has to be the same either way.
    for (const bool wellFormed : { true, false }) {
        SCOPED_TRACE(wellFormed ? "components that nest" : "text after the calendar");
        const QByteArray text = wellFormed ? zoneLast : zoneLast + "stray text\r\n";
        const ICalendar calendar = ICalendar::parse(text);
        ASSERT_EQ(calendar.events().size(), 600);
        ASSERT_EQ(calendar.todos().size(), 100);
        const QList<QByteArray> lines = text.split('\n');
        for (const CalendarEvent& one : calendar.events()) {
            // Lines count from one and the list from zero, so line - 1 is the BEGIN line and line
            // itself the UID after it. Trimming takes off the carriage return that splitting at
            // the line feed leaves.
            ASSERT_EQ(lines.value(one.line - 1).trimmed(), "BEGIN:VEVENT");
            ASSERT_EQ(lines.value(one.line).trimmed(), "UID:" + one.uid.toUtf8());
            ASSERT_TRUE(one.start && one.start->localTime);
            // Only correct if the zone at the end of the file was known when this event was read,
            // however far apart the two are.
            ASSERT_EQ(one.start->localTime->toUTC(), utc("2024-07-01T07:00:00Z")) << one.uid.toStdString();
        }
        for (const CalendarTodo& one : calendar.todos())
            ASSERT_EQ(lines.value(one.line).trimmed(), "UID:" + one.uid.toUtf8());
        EXPECT_EQ(calendar.events().back().uid, QStringLiteral("e699"));
        // The damaged line is reported once, not once for each part.
        ASSERT_EQ(calendar.problems().size(), 1);
        EXPECT_THAT(calendar.problems().front().reason.toStdString(), HasSubstr("DATE-TIME"));
    }
}

TEST(ICalendarRead, BytesThatAreNoCalendarAreRefusedWithTheReason)
{
    // The binary case gives its length of 16 because it contains zero bytes; without it, the text
    // would end at the first of them. White space alone counts as empty, and the line named for
    // the bad byte is counted from one.
    const QList<std::pair<QByteArray, const char*>> cases {
        { QByteArray(), "the file is empty" },
        { QByteArray(" \r\n\r\n"), "the file is empty" },
        { QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "binary" },
        { QByteArray("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nX-NAME:caf\xe9\r\nEND:VCALENDAR\r\n"),
          "line 3 is not UTF-8" },
        { QByteArray("BEGIN:VCARD\r\nFN:Ann\r\nEND:VCARD\r\n"), "no calendar" },
    };
    for (const auto& [bytes, reason] : cases) {
        SCOPED_TRACE(reason);
        try {
            ICalendar::parse(bytes);
            // Unlike FAIL, this lets the loop go on to the remaining cases.
            ADD_FAILURE() << "read as a calendar";
        } catch (const CalendarFormatError& error) {
            EXPECT_THAT(error.what(), HasSubstr(reason));
        }
    }
}

TEST(ICalendarWrite, WhatIsWrittenReadsBackTheSame)
{
    CalendarEvent event;
    event.uid = QStringLiteral("f1b2");
    // Semicolon, comma, quote and backslash each have a meaning in the format, so the text only
    // survives if writing and reading escape them alike.
    event.summary = QStringLiteral("Plan; review, \"Q2\" \\ all");
    event.description
        = QStringLiteral("Agenda:\nfirst, second; third\n\nnotes with a very long line that is folded "
                         "by the writer because it runs past seventy-five octets: é ü 日本");
    event.start = CalendarTime { QDate(2024, 4, 2), std::nullopt };
    event.attendees = { { QStringLiteral("Ann Smith"), QStringLiteral("mailto:ann@example.com") },
                        { QStringLiteral("Bo"), QStringLiteral("urn:uuid:0c9a") } };
    // The value contains a line break and ends in a backslash, which must not swallow what the
    // writer puts after it.
    event.extras
        = { { QStringLiteral("X-ORLYTH-AGENDA"), QStringLiteral("first, second; third\nfourth\\") } };
    CalendarTodo todo;
    todo.uid = QStringLiteral("t9");
    todo.summary = QStringLiteral("Pay");
    todo.due = CalendarTime { QDate(2024, 4, 5), QDateTime(QDate(2024, 4, 5), QTime(17, 30)) };
    todo.priority = 5;
    todo.completed = true;
    todo.completedAt = utc("2024-04-04T10:00:00Z").toLocalTime();
    todo.relatedTo = QStringLiteral("f1b2");

    ICalendar written;
    written.addEvent(event);
    written.addTodo(todo);
    const QByteArray text = written.text();
    EXPECT_TRUE(text.contains("DTSTART;VALUE=DATE:20240402\r\n"));
    // The end date is exclusive in iCalendar, so an event on 2 April ends on 3 April.
    EXPECT_TRUE(text.contains("DTEND;VALUE=DATE:20240403\r\n")) << "an all-day event ends the next day";
    EXPECT_TRUE(text.contains("COMPLETED:20240404T100000Z\r\n"));
    for (const QByteArray& line : text.split('\n'))
        EXPECT_LE(line.size(), 76) << line.constData();

    const ICalendar read = ICalendar::parse(text);
    ASSERT_EQ(read.events().size(), 1);
    const CalendarEvent& back = read.events().first();
    EXPECT_EQ(back.uid, event.uid);
    EXPECT_EQ(back.summary, event.summary);
    EXPECT_EQ(back.description, event.description);
    EXPECT_EQ(back.start, event.start);
    EXPECT_EQ(back.attendees, event.attendees);
    EXPECT_EQ(back.extras, event.extras);
    ASSERT_EQ(read.todos().size(), 1);
    const CalendarTodo& todoBack = read.todos().first();
    EXPECT_EQ(todoBack.due, todo.due);
    EXPECT_EQ(todoBack.priority, 5);
    EXPECT_TRUE(todoBack.completed);
    EXPECT_EQ(todoBack.completedAt, todo.completedAt);
    EXPECT_EQ(todoBack.relatedTo, todo.relatedTo);
}

TEST(ICalendarWrite, ItemByItemGivesTheBytesOfTheWholeCalendar)
{
    CalendarEvent event;
    event.uid = QStringLiteral("e1");
    event.summary = QStringLiteral("Review");
    event.start = CalendarTime { QDate(2024, 4, 2), std::nullopt };
    CalendarTodo todo;
    todo.uid = QStringLiteral("t1");
    todo.summary = QStringLiteral("Pay");
    todo.relatedTo = event.uid;

    ICalendar whole;
    whole.addEvent(event);
    whole.addTodo(todo);
    // The calendar is written in pieces: opening, items as they are added, closing. Taking the
    // items empties the calendar, so none is written twice and a long export need not hold them
    // all.
    ICalendar streamed;
    QByteArray text = streamed.openingText();
    streamed.addEvent(event);
    text += streamed.takeItemsText();
    EXPECT_TRUE(streamed.takeItemsText().isEmpty()) << "taken items leave the calendar";
    streamed.addTodo(todo);
    text += streamed.takeItemsText() + ICalendar::closingText();
    EXPECT_EQ(text.toStdString(), whole.text().toStdString());
}

TEST(CalendarRecords, PrioritiesMapOntoTheCalendarsScaleAndBack)
{
    // The three task priorities become 1, 5 and 9, and each of these has to lead back to the
    // priority it came from.
    const QList<std::pair<int, int>> toCalendar { { 1, 1 }, { 2, 5 }, { 3, 9 } };
    for (const auto& [priority, calendar] : toCalendar) {
        EXPECT_EQ(calendar_records::calendarPriority(priority), calendar);
        EXPECT_EQ(calendar_records::taskPriority(calendar), priority);
    }
    // Other programs may use the values between: 2 and 4 count as high like 1, while 6 and 8 count
    // as low like 9. Zero, no priority set, becomes 3 as well.
    const QList<std::pair<int, int>> fromCalendar { { 0, 3 }, { 2, 1 }, { 4, 1 }, { 6, 3 }, { 8, 3 } };
    for (const auto& [calendar, priority] : fromCalendar)
        EXPECT_EQ(calendar_records::taskPriority(calendar), priority) << calendar;
}

} // namespace
