#pragma once

#include <map>
#include <mutex>

#include <QString>

#include "cli_output.h"

// The firmware upload's progress as one line on a terminal's stderr: a bar for one port, the
// percentages side by side for many.
namespace zova::cli {

class ProgressBar
{
public:
    explicit ProgressBar(Output& out) : out_(out) {}
    ~ProgressBar();

    // value from 0 to 100; any thread.
    void set(const QString& port, int value);

private:
    Output& out_;
    std::mutex mutex_;
    std::map<QString, int> values_;
};

// "[##########----------]  50%": width marks, filled in proportion.
QString progress_text(int value, int width = 30);

} // namespace zova::cli
