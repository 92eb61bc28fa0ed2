/*
 * Draws upload progress through Output's transient line. set records each port's latest percentage
 * under its own lock and redraws the whole line. The destructor erases the line.
 */
#include "progress_bar.h"

#include <algorithm>

#include <QStringList>

namespace zova::cli {

QString progress_text(int value, int width)
{
    const int clamped = std::clamp(value, 0, 100);
    // Integer division rounds down: 50 with width 30 fills 15 marks. Clamping keeps the filled
    // count between 0 and width.
    const int filled = clamped * width / 100;
    return QLatin1Char('[') + QString(filled, QLatin1Char('#')) +
           QString(width - filled, QLatin1Char('-')) + QLatin1Char(']') +
           QStringLiteral(" %1%").arg(clamped, 3);
}

ProgressBar::~ProgressBar()
{
    out_.transient(QString());
}

void ProgressBar::set(const QString& port, int value)
{
    std::lock_guard lock(mutex_);
    values_[port] = value;
    QString line;
    if (values_.size() == 1 && !out_.many_ports()) {
        line = progress_text(value);
    } else {
        QStringList parts;
        for (const auto& [name, percent] : values_)
            parts.append(QStringLiteral("%1 %2%").arg(name).arg(percent));
        line = parts.join(QStringLiteral("  "));
    }
    out_.transient(line);
}

} // namespace zova::cli
