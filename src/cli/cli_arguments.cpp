/*
 * Turns the command line of orlyth-cli into an Invocation and builds the help texts, both from one
 * table of command definitions. parse reads the program options, finds the command through
 * findCommand, then sorts the remaining arguments into flags, values and positionals as that
 * command's definition says. What does not fit the definition ends in UsageError, whose text is
 * meant for the user. Nothing here runs a command or opens a record set. The table is built once,
 * on first use, and the pointers and references handed out point into it.
 */
#include "cli/cli_arguments.h"

#include "cli/group_commands.h"
#include "cli/interop_commands.h"
#include "cli/time_commands.h"
#include "core/app/date_time.h"
#include "core/records/field_rules.h"

#include <algorithm>

namespace {

// Closes both the general help and the help of each command, so it must hold true for every
// command in the table. It ends with its own newline because nothing is added after it.
const QString kWhileTheAppIsOpen = QStringLiteral(
    "orlyth-cli works on the same files as Orlyth: the configuration, store.json, the entry files and\n"
    "the index database of the record set. Every command may run while Orlyth is open. Orlyth shows\n"
    "what add and edit save within a second. edit changes only the fields it names: when another\n"
    "program saved the record meanwhile, the change is applied to that newer version, never written\n"
    "over it. rebuild-index hands the rebuild to the open Orlyth, which shows its progress, and waits\n"
    "for it. Each command first reads the entry files that other programs (a sync engine, a restored\n"
    "backup) changed since the index last read them.\n");

// Shared ending of the details of the listing commands day, tasks and projects. It has no final
// newline, since commandHelp adds one after the details.
const QString kLeftOut = QStringLiteral(
    "A record that cannot be read or printed is named on standard error; the others are still listed,\n"
    "and the exit status is then 1.");

// The commands defined in this file; commandDefinitions adds those of the other groups. Parsing
// reads the name, the two positional limits and the options, while the argument text, summary and
// details only serve the help. A change to the limits therefore needs the same change in the
// argument text: day has "[YYYY-MM-DD]" with 0 and 1, link has "ID TARGET" with 2 and 2.
QList<CommandDefinition> makeCommandDefinitions()
{
    // The values are positional: name, arguments, summary, details, fewest and most positionals,
    // options. An option is its name without dashes, the name of its value and its help. An empty
    // value name makes it a flag, so parse then refuses a value for it. Words such as "repeatable"
    // or "required" in the help are not read by parse, which neither limits repeats nor asks for
    // an absent option.
    return {
        { "sets",
          "",
          "List the record sets of the configuration.",
          "Prints one line per record set: its id, name and directory, and whether it is the current one.",
          0,
          0,
          {} },
        { "day",
          "[YYYY-MM-DD]",
          "List the records of a journal day as the journal does, newest first.",
          "Prints the stored form of every record the journal lists for the day (default: today), newest\n"
          "first, one record per line: the active records of the day without the tasks that an active\n"
          "project or meeting holds.\n"
              + kLeftOut,
          0,
          1,
          { { "all", "", "every active record of the day, the tasks of projects and meetings too" } } },
        { "tasks",
          "",
          "List the tasks of the Tasks page, oldest first.",
          "Prints the stored form of every open task that stands on its own (no active project or meeting\n"
          "holds it), oldest first, one record per line.\n"
              + kLeftOut,
          0,
          0,
          { { "completed", "", "the completed tasks instead of the open ones" } } },
        { "projects",
          "",
          "List the projects of the Projects page, oldest first.",
          "Prints the stored form of every open project, oldest first, one record per line.\n" + kLeftOut,
          0,
          0,
          { { "completed", "", "the completed projects instead of the open ones" } } },
        { "show",
          "ID",
          "Print the stored form of one record.",
          "Prints the stored form of the record with the id ID on one line; fails when there is none.",
          1,
          1,
          {} },
        { "search",
          "TEXT",
          "Find records by title, or by every word they hold.",
          "Prints the id, title and kind of every active record whose title contains TEXT, ordered by "
          "title.\n"
          "Letters A to Z match in either case; \"%\" and \"_\" in TEXT match any text and any one "
          "character.\n"
          "With --text, finds the records holding every word of TEXT (or a word starting with it) in "
          "their title,\n"
          "notes, description, agenda or a person's fields, best matches first (at most 200), each with "
          "a snippet.",
          1,
          1,
          { { "archived", "", "search the archived (inactive) records instead" },
            { "text", "", "search every word of the records, not only titles" } } },
        { "add",
          "KIND",
          "Create a record.",
          "Creates a record of KIND (note, task, meeting, project, person or org) on a journal day and "
          "prints\n"
          "its stored form. A person is named by --first-name and --last-name, every other kind by --title.\n"
          "--set FIELD=VALUE sets a field as edit does.",
          1,
          1,
          { { "title", "TEXT", "the title of the record" },
            { "first-name", "NAME", "the first name of a person" },
            { "last-name", "NAME", "the last name of a person" },
            { "day", "YYYY-MM-DD", "the journal day (default: today; 1900-01-01 to 2100-12-31)" },
            { "set", "FIELD=VALUE", "set a member of the kind's stored form, as edit does; repeatable" } } },
        { "edit",
          "ID",
          "Change the title, the archive state or members of a record.",
          "Changes the record with the id ID, saves it as Orlyth does and prints its new stored form.\n"
          "--set FIELD=VALUE sets a member of the kind's stored form (such as description, priority or\n"
          "completed) that holds a text, a number or true/false; VALUE must be of that type. --set may be\n"
          "given several times. Values follow the rules of the cards: priority is 1 (High), 2 (Medium) or\n"
          "3 (Low); estimatedDurationDays is 0 to 36500; a task's dueDate is a day (YYYY-MM-DD) from\n"
          "2000-01-01 to 2100-01-01, or empty for none. notes=TEXT stores TEXT as a notes document;\n"
          "notes-json=DOCUMENT stores a notes document (a JSON list of insert operations) as it is.\n"
          "A field the kind does not have, or a value it cannot hold, is refused and nothing is written.\n"
          "--manager and --parent set a person's manager and an organization's parent: the one before\n"
          "loses that tag (its other tags stay). A record cannot be its own manager or parent, and a\n"
          "parent cannot be one of the organization's own children.",
          1,
          1,
          { { "title", "TEXT", "the new title (a person's title follows firstName and lastName)" },
            { "archive", "", "archive the record: it leaves the lists" },
            { "restore", "", "restore an archived record" },
            { "set", "FIELD=VALUE", "set a member of the kind's stored form; repeatable" },
            { "manager", "PERSON", "make PERSON (an id) the person's manager" },
            { "no-manager", "", "clear the person's manager" },
            { "parent", "ORG", "make ORG (an id) the organization's parent" },
            { "no-parent", "", "clear the organization's parent" } } },
        { "links",
          "ID",
          "List the records linked with a record.",
          "Prints the id, title and kind of every active record linked with ID, in either direction.",
          1,
          1,
          { { "tag", "TAG", "only links carrying TAG, such as Attendee, Member or Link" } } },
        { "link",
          "ID TARGET",
          "Link a record to another one.",
          "Links the record ID to the record TARGET with a tag (default \"Link\") and prints ID's new stored\n"
          "form. A link to TARGET that exists already takes the tag; nothing is added when it carries it.\n"
          "The tag must fit the kinds: an Attendee is a person of a meeting, a Member a person of a project or\n"
          "an organization, a Manager a person of a person, a Parent Org an organization of an organization,\n"
          "a MeetingTask or ProjectTask a task of a meeting or project. Manager and Parent Org hold one\n"
          "target: the one before loses the tag. A record cannot link to itself, and an organization's\n"
          "parent cannot be one of its own children.",
          2,
          2,
          { { "tag", "TAG", "the link's tag (default Link)" } } },
        { "unlink",
          "ID TARGET",
          "Take a tag off a record's link to another one.",
          "Takes the tag (default \"Link\") off the links of ID to TARGET and prints ID's new stored form; a\n"
          "link left without a tag goes. With --all every link of ID to TARGET goes, whatever its tags.\n"
          "TARGET need not exist any more. Fails when no link of ID to TARGET carries the tag.",
          2,
          2,
          { { "tag", "TAG", "the tag to take off (default Link)" },
            { "all", "", "remove every link to TARGET, whatever its tags" } } },
        { "rebuild-index",
          "",
          "Rebuild the index database from the entry files.",
          "Deletes the index database of the current record set, indexes every entry file again, waits for\n"
          "every insert and prints how many records were indexed. Entry files that cannot be read are named\n"
          "on standard error.\n"
          "When Orlyth is open on the configuration, the database it has open is not deleted under it:\n"
          "Orlyth rebuilds the index itself, as Settings > \"Build Index\" does, showing its progress.\n"
          "orlyth-cli says so on standard error, waits, and prints the count Orlyth reports. It fails when\n"
          "Orlyth refuses (it is still starting, or already rebuilding) or closes before it has finished.",
          0,
          0,
          {} },
        { "conflicts",
          "",
          "List the second versions that a sync engine kept beside records.",
          "When two computers change one record before their sync engine (Syncthing, Dropbox, Nextcloud)\n"
          "brings them together, one version wins and the other is kept beside it as a conflict copy.\n"
          "Prints one line per conflict copy: the record's id, kind and current title, the copy's path and\n"
          "the copy's title, or \"readable\": false when the copy cannot be read. A copy whose record is not\n"
          "in the set has a null title. Decide with resolve.",
          0,
          0,
          {} },
        { "resolve",
          "ID COPY",
          "Decide between a record and one of its conflict copies.",
          "COPY is a path that conflicts lists (absolute, or below the record directory). --keep current\n"
          "keeps the record as it is; --keep copy makes the copy's version the record; --keep both keeps the\n"
          "record and makes the copy a new record on the same day, titled \"... (other version)\" and linked\n"
          "to it; --keep merge keeps the changes of both when they changed different fields since the\n"
          "version this computer last started from, and fails when both changed the same field. Nothing is\n"
          "deleted: the copy, and with --keep copy or merge the version it replaced, are moved into the\n"
          "record set's conflicts-resolved folder, which keeps them for 30 days. Prints the stored form of\n"
          "each resulting record, one per line. Fails, changing nothing, when COPY is not a conflict copy\n"
          "of ID. A record with several copies is resolved one copy at a time.",
          2,
          2,
          { { "keep", "current|copy|both|merge", "what to keep (required)" } } },
    };
}

// Writes the one-line syntax for the help and for the error about a wrong number of arguments. The
// definition of links gives "orlyth-cli [--config NAME] links ID [--tag TAG]", and sets, without
// arguments or options, ends after its name.
QString usageLine(const CommandDefinition& command)
{
    QString line = QStringLiteral("orlyth-cli [--config NAME] ") + command.name;
    if (!command.arguments.isEmpty())
        line += QLatin1Char(' ') + command.arguments;
    for (const auto& option : command.options) {
        line += QStringLiteral(" [--") + option.name;
        if (!option.valueName.isEmpty())
            line += QLatin1Char(' ') + option.valueName;
        line += QLatin1Char(']');
    }
    return line;
}

// Takes the argument after the option as its value and moves the caller's i onto it, so that the
// loop's own ++i then steps past it. The value may itself start with dashes: "--title --draft"
// gives the title "--draft". Only an option at the very end of the line has no value. The option
// name is passed without dashes.
QString takeValue(const QStringList& arguments, qsizetype& i, const QString& option)
{
    if (i + 1 >= arguments.size())
        throw UsageError(QStringLiteral("--%1 needs a value").arg(option).toStdString());
    return arguments[++i];
}

} // namespace

const QList<CommandDefinition>& commandDefinitions()
{
    // Static, so the list is built once and its elements stay where they are; findCommand hands
    // out pointers to them. The order of the sum is also the order in the general help.
    static const QList<CommandDefinition> definitions = makeCommandDefinitions() + groupCommandDefinitions()
        + interopCommandDefinitions() + timeCommandDefinitions();
    return definitions;
}

// Compares the whole name, case included, and returns the first match or nullptr. The result
// points into the static list and must not be deleted.
const CommandDefinition* findCommand(const QString& name)
{
    for (const auto& definition : commandDefinitions()) {
        if (definition.name == name)
            return &definition;
    }
    return nullptr;
}

// Tells an option that was not given (nullopt) from one given with an empty value, as "--title="
// does. For a repeated option this is the last value; valueLists keeps them all. Flags are not
// found here, they are in flags.
std::optional<QString> Invocation::value(const QString& option) const
{
    const auto found = values.constFind(option);
    if (found == values.constEnd())
        return std::nullopt;
    return found.value();
}

// Works in two passes over one index: program options up to the first argument without a dash,
// which is the command, then the command's own arguments. The definition must be known before the
// second pass, because only it tells whether an option takes the next argument as its value.
// Values are kept as text; their content is not checked here, apart from the configuration name,
// which must not be empty.
Invocation Invocation::parse(const QStringList& arguments)
{
    Invocation invocation;
    qsizetype i = 0;
    // Options before the command.
    for (; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // Only noted, so the rest of the line is still read: "--help day" asks for the help of
        // day, and an unknown option after --help is still an error.
        if (argument == QStringLiteral("--help") || argument == QStringLiteral("-h")) {
            invocation.help = true;
        } else if (argument == QStringLiteral("--version")) {
            invocation.version = true;
        } else if (argument == QStringLiteral("--verbose")) {
            invocation.verbose = true;
        } else if (argument == QStringLiteral("--config")) {
            invocation.configName = takeValue(arguments, i, QStringLiteral("config")).trimmed();
        } else if (argument.startsWith(QStringLiteral("--config="))) {
            // 9 is the length of "--config=", so "--config=test" leaves "test".
            invocation.configName = argument.mid(9).trimmed();
        } else if (argument.startsWith(QLatin1Char('-'))) {
            // Before the command every other argument with a leading dash is refused, even a lone
            // "-" or "--".
            throw UsageError(QStringLiteral("Unknown option %1").arg(argument).toStdString());
        } else {
            // Leaves the loop with i on the command, which is read below.
            break;
        }
    }
    // Checked after trimming and for both spellings, so "--config=" and a name of blanks are
    // refused instead of standing for a default.
    if (invocation.configName && invocation.configName->isEmpty())
        throw UsageError("--config needs a configuration name");
    if (i >= arguments.size()) {
        // Help and version are complete without a command; any other line needs one.
        if (invocation.help || invocation.version)
            return invocation;
        throw UsageError("No command given");
    }

    invocation.command = arguments[i++];
    const CommandDefinition* definition = findCommand(invocation.command);
    if (!definition)
        throw UsageError(QStringLiteral("Unknown command \"%1\"").arg(invocation.command).toStdString());

    // Set by the first "--", after which everything is a positional: "search -- --draft" searches
    // for "--draft".
    bool onlyPositionals = false;
    for (; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // Only two dashes start an option here, so "-5" or "-h" after the command is a positional.
        // The first "--" is dropped, a second one is kept as a positional.
        if (onlyPositionals || !argument.startsWith(QStringLiteral("--"))
            || argument == QStringLiteral("--")) {
            if (!onlyPositionals && argument == QStringLiteral("--"))
                onlyPositionals = true;
            else
                invocation.positionals.append(argument);
            continue;
        }
        // The only program option also taken after the command. Others, such as --verbose, are
        // looked up among the command's own options from here on.
        if (argument == QStringLiteral("--help")) {
            invocation.help = true;
            continue;
        }
        QString name = argument.mid(2);
        std::optional<QString> inlineValue;
        // Splits at the first "=" only, so "--set=title=A=B" gives the name "set" and the value
        // "title=A=B". The value is copied out before the name is cut, which would lose it.
        if (const auto equals = name.indexOf(QLatin1Char('=')); equals >= 0) {
            inlineValue = name.mid(equals + 1);
            name.truncate(equals);
        }
        // The name must match in full; there are no abbreviations.
        const auto option = std::find_if(definition->options.cbegin(), definition->options.cend(),
                                         [&](const OptionDefinition& o) { return o.name == name; });
        if (option == definition->options.cend()) {
            throw UsageError(
                QStringLiteral("%1 has no option --%2").arg(invocation.command, name).toStdString());
        }
        if (option->valueName.isEmpty()) {
            // Even an empty value is refused: "--all=" is an error for a flag.
            if (inlineValue)
                throw UsageError(QStringLiteral("--%1 takes no value").arg(name).toStdString());
            invocation.flags.insert(name);
        } else {
            // takeValue moves i, so it is called only without an inline value; otherwise the next
            // argument would be lost.
            const QString value = inlineValue ? *inlineValue : takeValue(arguments, i, name);
            // values keeps the last value and valueLists each one in order: after "--set a=1 --set
            // b=2" the first holds "b=2", the second both.
            invocation.values.insert(name, value);
            invocation.valueLists[name].append(value);
        }
    }
    // Comes before the count, so that "show --help" works without the ID that show needs.
    if (invocation.help)
        return invocation;
    const auto count = invocation.positionals.size();
    // Both limits are inclusive: link takes exactly 2, day takes none or 1.
    if (count < definition->minPositionals || count > definition->maxPositionals) {
        throw UsageError(QStringLiteral("Usage: %1").arg(usageLine(*definition)).toStdString());
    }
    return invocation;
}

// Checks a day in two steps, first its form and then the range the field rules allow, so that the
// user learns which of the two is wrong.
QDate journalDayArgument(const QString& value)
{
    const auto day = date_time::parseDate(value, date_time::kIsoDate);
    if (!day)
        throw UsageError(QStringLiteral("\"%1\" is not a day of the form YYYY-MM-DD").arg(value).toStdString());
    // The problem text opens the message, so it must read well before ", not" and the value. Both
    // are filled in by one arg call, which leaves a "%1" inside the typed value alone.
    if (const auto problem = field_rules::journalDayProblem(*day))
        throw UsageError(QStringLiteral("%1, not %2").arg(*problem, value).toStdString());
    return *day;
}

QString generalHelp()
{
    QString text = QStringLiteral(
        "Usage: orlyth-cli [--config NAME] [--verbose] COMMAND [ARGUMENTS]\n"
        "\n"
        "Reads and changes the records of Orlyth from the command line, for scripts and quick capture.\n"
        "It opens the current record set of the configuration NAME (default \"prod\") the way Orlyth does.\n"
        "Results go to standard output, one JSON object per line; errors go to standard error and end\n"
        "the program with a non-zero exit status (2 for a command line it cannot understand).\n"
        "\n"
        "Commands:\n");
    // The negative width pads the name on the right to 16 characters, so that the summaries line
    // up: "rebuild-index" has 13 and gets 3 spaces.
    for (const auto& definition : commandDefinitions())
        text += QStringLiteral("  %1%2\n").arg(definition.name, -16).arg(definition.summary);
    text += QStringLiteral("\n"
                           "Options:\n"
                           "  --config NAME   the configuration to use (default \"prod\")\n"
                           "  --verbose       also show the log lines, on standard error\n"
                           "  --help          this help; COMMAND --help shows the help of a command\n"
                           "  --version       the version of orlyth-cli, which is Orlyth's\n"
                           "\n");
    return text + kWhileTheAppIsOpen;
}

// Puts together the usage line, the details, the option table if there are options, and the
// closing text that all commands share.
QString commandHelp(const CommandDefinition& command)
{
    // One arg call with both texts, so that a percent sign in the usage line is not taken for a
    // place to fill with the details.
    QString text = QStringLiteral("Usage: %1\n\n%2\n").arg(usageLine(command), command.details);
    if (!command.options.isEmpty()) {
        text += QStringLiteral("\nOptions:\n");
        for (const auto& option : command.options) {
            // The value name is joined on before padding, so that the width of 20 counts the whole
            // "--tag TAG".
            QString name = QStringLiteral("--") + option.name;
            if (!option.valueName.isEmpty())
                name += QLatin1Char(' ') + option.valueName;
            text += QStringLiteral("  %1%2\n").arg(name, -20).arg(option.help);
        }
    }
    return text + QLatin1Char('\n') + kWhileTheAppIsOpen;
}
