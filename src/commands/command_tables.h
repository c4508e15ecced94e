// The command tables of the areas, one function per area, each defined in
// its own commands_<area>.cpp. The dispatcher's program table is their
// concatenation (program_commands in dispatcher.cpp); a new area adds its
// function here and to that list.
#pragma once

#include "commands/command_table.h"

namespace vk::commands {

// init_app, get_location_warning, dismiss_location_warning, get_setting,
// set_setting, delete_setting, get_database_path.
CommandTable app_commands();
// accounts, transactions, transfers, transaction count, calendar events, categorisation.
CommandTable money_commands();
// categories, category rules, the user's own rules.
CommandTable structure_commands();
// budgets and savings goals.
CommandTable planning_commands();
// spending by category, monthly trends, cash flow, budget status.
CommandTable reports_commands();
// recurring items, detection, cancelled subscriptions, savings summary, bill reminders.
CommandTable recurring_commands();
// bill notifications on the desktop.
CommandTable notifications_commands();
// statement import: columns, preview, import.
CommandTable import_commands();
// backup export, inspection and restore.
CommandTable backup_commands();
// the password lock.
CommandTable encryption_commands();

}  // namespace vk::commands
