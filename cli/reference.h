#pragma once

#include <vector>

#include <QString>
#include <QStringList>

#include "options.h"

namespace cli {

// An environment variable the program reads, as the manual page lists it.
// An entry that belongs to an option is listed only while the option table
// has that option.
struct EnvironmentEntry {
    QString name;
    QString option;       // long name of the option that reads it; empty for any run
    QString description;
};

const std::vector<EnvironmentEntry>& EnvironmentTable();

// A command line the manual page shows as an example, without the program
// name, and what it does.
struct ExampleEntry {
    QStringList arguments;
    QString description;
};

const std::vector<ExampleEntry>& ExampleTable();

// The manual page quorvane(1) in roff, made from the option table. `date`
// goes into its header (the date of the release it describes).
QString ManualPage(const QString& date);

// A bash completion script for the program, made from the option table:
// option names, PNG files for picture options, monitor names for screens.
QString BashCompletion();
QString BashCompletion(const std::vector<OptionEntry>& options);

}  // namespace cli
