#pragma once

#include <string>
#include <vector>

#include "options.h"

namespace cli {

// An environment variable the program reads, as the manual page lists it.
// An entry that belongs to an option is listed only while the option table
// has that option.
struct EnvironmentEntry {
    std::string name;
    std::string option;       // long name of the option that reads it; empty for any run
    std::string description;
};

const std::vector<EnvironmentEntry>& EnvironmentTable();

// A command line the manual page shows as an example, without the program
// name, and what it does.
struct ExampleEntry {
    std::vector<std::string> arguments;
    std::string description;
};

const std::vector<ExampleEntry>& ExampleTable();

// The manual page quorvane(1) in roff, made from the option table. `date`
// goes into its header (the date of the release it describes).
std::string ManualPage(const std::string& date);

// A bash completion script for the program, made from the option table:
// option names, files of each option's format, monitor names for screens.
std::string BashCompletion();
std::string BashCompletion(const std::vector<OptionEntry>& options);

}  // namespace cli
