#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

// Raised for a command line that cannot be understood; the message says what is wrong.
class UsageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct OptionDefinition
{
    QString name; // without the leading "--"
    QString valueName; // empty for a flag
    QString help;
};

struct CommandDefinition
{
    QString name;
    QString arguments; // as shown in the usage line
    QString summary;
    QString details;
    int minPositionals = 0;
    int maxPositionals = 0;
    QList<OptionDefinition> options;
};

// The commands orlyth-cli knows, in the order its help lists them.
const QList<CommandDefinition>& commandDefinitions();
const CommandDefinition* findCommand(const QString& name);

// One parsed command line: `orlyth-cli [--config NAME] [--verbose] COMMAND [ARGUMENTS]`.
struct Invocation
{
    std::optional<QString> configName;
    bool verbose = false;
    bool help = false; // help for the command, or the general help when there is no command
    bool version = false;
    QString command;
    QStringList positionals;
    QHash<QString, QString> values; // the last value of each option
    QHash<QString, QStringList> valueLists; // every value of each option, in order
    QSet<QString> flags;

    // Throws UsageError.
    static Invocation parse(const QStringList& arguments);
    std::optional<QString> value(const QString& option) const;
    QStringList allValues(const QString& option) const { return valueLists.value(option); }
};

QString generalHelp();
// The journal day a command line names ("YYYY-MM-DD"); UsageError when it names none.
QDate journalDayArgument(const QString& value);
QString commandHelp(const CommandDefinition& command);
