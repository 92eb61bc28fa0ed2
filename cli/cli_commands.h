#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include "cli_args.h"
#include "cli_output.h"
#include "config.h"

// The sub-commands of zova-cli. Each checks what it can before touching a port (a file, a
// package, the settings: EXIT_USAGE), then runs the console's own core operation on every port.
namespace zova::cli {

// Runs a parsed command line; the exit code.
int run_command(const CliArgs& args);

int run_ports(const CliArgs& args, Output& out);
int run_config(const CliArgs& args, Output& out);
int run_firmware(const CliArgs& args, Output& out);

// The fields that differ, as (text-format key, device value, file value), in the format's order;
// values as the configuration text writes them (numbers joined by ";", flags 1/0).
struct ConfigDifference
{
    QString field;
    QString device;
    QString file;
    friend bool operator==(const ConfigDifference&, const ConfigDifference&) = default;
};
QList<ConfigDifference> config_differences(const Config& device, const Config& file);

} // namespace zova::cli
