/*
 * Holds literal JSON texts that serve the record tests both as input and as expected output. A
 * sample is joined from commonPart(), which opens the object and ends after a comma, and a tail
 * for its kind that closes it. Where a tail takes notes, they are kNotesText, the escaped form of
 * what notesValue() returns, so those two must change together. text() finds a sample by name in
 * the list that all() builds anew on each call.
 */
#pragma once

#include <QList>
#include <QString>

// Stored forms written exactly as the program writes them, one or more per kind.
namespace samples {

// The notes document of a record: escaped inner JSON, non-ASCII and control characters.
inline const QString kNotesText = QStringLiteral(
    R"json("[{\"insert\":\"Line one\\n\"},{\"insert\":\"Zoë\",\"attributes\":{\"bold\":true}}]\t\u0001\u001f\b\f\r\n")json");
inline QString notesValue()
{
    return QString::fromUtf8(
        "[{\"insert\":\"Line one\\n\"},{\"insert\":\"Zoë\",\"attributes\":{\"bold\":true}}]"
        "\t\x01\x1f\b\f\r\n");
}

// Must equal the _recordId inside commonPart(), because loaded links are compared with it.
inline const char* kLinkedRecordId = "1a2b3c4d-5e6f-4a7b-8c9d-0e1f2a3b4c5d";

// The type comes first here, yet %1 below is the title and %2 the type.
inline QString commonPart(const QString& type, const QString& title, bool withLink)
{
    const QString links = withLink ? QStringLiteral(R"json([
    {
      "_id": "9d8c7b6a-5f4e-4d3c-8b2a-1f0e9d8c7b6a",
      "_recordId": "1a2b3c4d-5e6f-4a7b-8c9d-0e1f2a3b4c5d",
      "_title": "Task",
      "_type": "task",
      "_description": "",
      "_tags": [
        "MeetingTask",
        "Link"
      ],
      "_createDate": 1714564800001
    }
  ])json")
                                   : QStringLiteral("[]");
    // The arg() with several arguments fills %1 to %3 in one pass, so a percent sign in a title is
    // not taken for a later place marker.
    return QStringLiteral(R"json({
  "_id": "0b6f7c1e-3a4d-4f5e-9a8b-1c2d3e4f5a6b",
  "_title": "%1",
  "_type": "%2",
  "_path": "",
  "_createDate": 1714564800000,
  "_lastUpdateDate": 1714568400000,
  "_createYear": 2024,
  "_createMonth": 5,
  "_createDay": 1,
  "_active": 1,
  "_links": %3,
)json")
        .arg(title, type, links);
}

// Two samples may share a kind: "task" and "openTask" are both of kind task.
struct Sample
{
    // Also becomes the suffix of a parameterized test's name, so it must be unique and made of
    // letters, digits or underscores.
    QString name;
    QString kind;
    QString text;
};

inline QList<Sample> all()
{
    // Each arg() applies to the tail literal alone, before the + joins it to the common part.
    return {
        { QStringLiteral("note"), QStringLiteral("note"),
          commonPart(QStringLiteral("note"), QStringLiteral(R"json(Zoë – “plan” \"quoted\" \\ 📎)json"), true)
              + QStringLiteral("  \"notes\": %1\n}").arg(kNotesText) },
        { QStringLiteral("task"), QStringLiteral("task"),
          commonPart(QStringLiteral("task"), QStringLiteral("Task"), true)
              + QStringLiteral(R"json(  "completed": true,
  "dueDate": "2024-03-01T00:00:00.000",
  "notes": %1,
  "priority": 2,
  "completedDate": "2024-05-02T09:30:15.123456",
  "estimatedDurationDays": 4,
  "description": "Ship it 🚀"
})json")
                    .arg(kNotesText) },
        { QStringLiteral("openTask"), QStringLiteral("task"),
          commonPart(QStringLiteral("task"), QStringLiteral("Open task"), false)
              + QStringLiteral(R"json(  "completed": false,
  "dueDate": null,
  "notes": "",
  "priority": 3,
  "completedDate": null,
  "estimatedDurationDays": 0,
  "description": ""
})json") },
        { QStringLiteral("meeting"), QStringLiteral("meeting"),
          commonPart(QStringLiteral("meeting"), QStringLiteral("Weekly"), true)
              + QStringLiteral(R"json(  "agenda": "1. Budget\n2. Hiring",
  "notes": %1,
  "actionItems": [
    {
      "id": "5e4d3c2b-1a09-4f8e-9d7c-6b5a4f3e2d1c",
      "isComplete": false,
      "actionName": "Send minutes",
      "dueDate": 1714651200000,
      "isPriority": true
    }
  ]
})json")
                    .arg(kNotesText) },
        { QStringLiteral("project"), QStringLiteral("project"),
          commonPart(QStringLiteral("project"), QStringLiteral("Roadmap"), true)
              + QStringLiteral(R"json(  "completed": false,
  "description": "Q3 roadmap",
  "notes": %1,
  "projectTasks": [
    {
      "id": "6f5e4d3c-2b1a-4098-8e7d-6c5b4a3f2e1d",
      "isComplete": true,
      "name": "Draft",
      "dueDate": 1714737600000,
      "isPriority": false
    }
  ]
})json")
                    .arg(kNotesText) },
        { QStringLiteral("person"), QStringLiteral("person"),
          commonPart(QStringLiteral("person"), QStringLiteral("Smith, Ann"), true)
              + QStringLiteral(R"json(  "firstName": "Ann",
  "lastName": "Smith",
  "middleName": "",
  "workTitle": "Engineer",
  "company": "Acme GmbH",
  "email": "ann@example.com",
  "workPhone": "+49 30 1234",
  "mobilePhone": "",
  "website": "https://example.com",
  "birthday": "1 May",
  "notes": %1
})json")
                    .arg(kNotesText) },
        { QStringLiteral("org"), QStringLiteral("org"),
          commonPart(QStringLiteral("org"), QStringLiteral("Müller & Söhne"), false)
              + QStringLiteral(R"json(  "description": "Family business",
  "notes": %1
})json")
                    .arg(kNotesText) },
    };
}

// An unknown name gives a null string and no failure of its own.
inline QString text(const QString& name)
{
    for (const Sample& sample : all()) {
        if (sample.name == name)
            return sample.text;
    }
    return {};
}

} // namespace samples
