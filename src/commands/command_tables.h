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
// The data operations on the local road, one command per row of the
// operation table (operations.h) in table order: accounts, transactions,
// transfers, the calendar, categories and rules, budgets and goals,
// recurring items, reports. Made in operations.cpp.
CommandTable data_commands();
// Bill notifications on the desktop.
CommandTable notifications_commands();
// Statement import: columns, preview, import.
CommandTable import_commands();
// Backup export, inspection and restore.
CommandTable backup_commands();
// The password lock.
CommandTable encryption_commands();

}  // namespace vk::commands
