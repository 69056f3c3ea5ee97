/*
 * Runs the listing commands people, orgs and children and holds their help definitions.
 * runGroupCommand picks the listing by command name; each listing collects its records into a
 * RecordListing through the store held by AppState, then hands it to printListing. Nothing is
 * printed until the whole listing is collected, so a bad argument or unknown id fails before any
 * output.
 */
#include "cli/group_commands.h"

#include "cli/cli_commands.h"
#include "cli/json_lines.h"
#include "core/app/app_state.h"
#include "core/lists/group_lists.h"
#include "core/store/store.h"

#include <stdexcept>

namespace {

// Every group in rail order, or the one named by --group.
QList<int> groupsToList(const Invocation& invocation)
{
    // No --group means every index from 0 up, which is what gives the output its rail order.
    const auto label = invocation.value(QStringLiteral("group"));
    if (!label) {
        QList<int> all;
        for (int group = 0; group < lists::letterGroups().size(); ++group)
            all.append(group);
        return all;
    }
    // The label is matched trimmed and in upper case, so " abc " finds ABC. The error message
    // quotes it as typed.
    const auto group = lists::letterGroupIndex(label->trimmed().toUpper());
    if (!group) {
        throw UsageError(QStringLiteral("\"%1\" is no letter group; use one of %2")
                             .arg(*label, lists::letterGroups().join(QStringLiteral(", ")))
                             .toStdString());
    }
    return { *group };
}

// The parameters are taken by value, so they live in the coroutine's frame while it is suspended.
QCoro::Task<void> listGroups(Invocation invocation, JsonLines* output, QString kind)
{
    const QList<int> groups = groupsToList(invocation);
    const auto store = AppState::instance().store();
    RecordListing listing;
    for (const int group : groups)
        listing.records += co_await lists::recordsOfGroup(store, kind, group);
    printListing(listing, output);
}

QCoro::Task<void> listChildren(Invocation invocation, JsonLines* output)
{
    const QString id = invocation.positionals.first();
    const auto store = AppState::instance().store();
    // Looked up first so that an unknown id is an error and not just an empty listing.
    const auto known = co_await store->getIndexRecord(id);
    if (!known)
        throw std::runtime_error(QStringLiteral("No record has the id %1").arg(id).toStdString());
    const auto children = co_await lists::childrenOf(store, id);
    RecordListing listing;
    for (const auto& child : children) {
        KSRecordPtr record;
        // A record that cannot be loaded becomes a problem of the listing, and the loop goes on
        // with the next child. The pointer then stays null and is not appended.
        try {
            record = co_await store->getRecord(child->id());
        } catch (const std::exception& error) {
            listing.problems.append({ child->id(), QString::fromUtf8(error.what()) });
        }
        if (record)
            listing.records.append(record);
    }
    printListing(listing, output);
}

const OptionDefinition kGroupOption {
    "group", "LETTERS", "only the group with that label: ABC, DEF, GHI, JKL, MNO, PQR, STU, VWX or YZ"
};

} // namespace

// Built on the first call; the reference stays valid from then on. Each name here needs its own
// branch in runGroupCommand, or the command is recognized by isGroupCommand and then refused as
// unknown.
const QList<CommandDefinition>& groupCommandDefinitions()
{
    static const QList<CommandDefinition> definitions {
        { "people",
          "",
          "List the people by letter group, as the People page does.",
          "Prints the stored form of every active person whose title (last name first) starts with a letter\n"
          "of a group, one per line: group by group in the order of the page's rail, within a group letter\n"
          "by letter, and within a letter oldest first. Titles that do not start with A to Z are in no "
          "group.",
          0,
          0,
          { kGroupOption } },
        { "orgs",
          "",
          "List the organizations by letter group, as the Organizations page does.",
          "Prints the stored form of every active organization whose title starts with a letter of a group,\n"
          "one per line, in the order of the people command.",
          0,
          0,
          { kGroupOption } },
        { "children",
          "ID",
          "List the records that link to a record.",
          "Prints the stored form of every active record that holds a link to ID, whatever its tags, each\n"
          "once: an organization's \"Child Organizations\". Fails when there is no record ID.",
          1,
          1,
          {} },
    };
    return definitions;
}

bool isGroupCommand(const QString& name)
{
    for (const auto& definition : groupCommandDefinitions()) {
        if (definition.name == name)
            return true;
    }
    return false;
}

QCoro::Task<void> runGroupCommand(Invocation invocation, JsonLines* output)
{
    // Copied because the branches move the invocation away.
    const QString command = invocation.command;
    if (command == QStringLiteral("people"))
        co_await listGroups(std::move(invocation), output, RecordKind::Person);
    else if (command == QStringLiteral("orgs"))
        co_await listGroups(std::move(invocation), output, RecordKind::Org);
    else if (command == QStringLiteral("children"))
        co_await listChildren(std::move(invocation), output);
    else
        throw UsageError(QStringLiteral("Unknown command \"%1\"").arg(command).toStdString());
}
