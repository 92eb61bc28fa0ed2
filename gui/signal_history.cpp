/*
 * Keeps the bar counts of the latest readings, at most CAPACITY of them, and paints each as a
 * column in a fixed slot so the newest always sits at the right edge. bars_of turns a level text
 * into a count or none; add appends one and drops the oldest, clear empties the list, and both ask
 * for a repaint. A reading with no count is drawn as a small hollow mark on the baseline.
 */
#include "signal_history.h"

#include <QPainter>

namespace zova {

SignalHistory::SignalHistory(QWidget* parent) : QWidget(parent)
{
    setToolTip(
        QStringLiteral("Andamento del livello di segnale (ultime %1 letture)").arg(CAPACITY));
    setMinimumHeight(28);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Takes what follows the last " - ": "-77 dBm - OOOO" gives 4 and a lone "-" gives 0. An absent
// text, no separator, or anything but one to MAX_BARS letters O gives none.
std::optional<int> SignalHistory::bars_of(const std::optional<QString>& livello)
{
    if (!livello)
        return std::nullopt;
    const qsizetype dash = livello->lastIndexOf(QStringLiteral(" - "));
    if (dash < 0)
        return std::nullopt;
    const QString marks = livello->mid(dash + 3).trimmed();
    if (marks == QStringLiteral("-"))
        return 0;
    if (marks.isEmpty() || marks.size() > MAX_BARS || marks.count(QLatin1Char('O')) != marks.size())
        return std::nullopt;
    return int(marks.size());
}

void SignalHistory::add(std::optional<int> bars)
{
    _readings.append(bars);
    while (_readings.size() > CAPACITY)
        _readings.removeFirst();
    update();
}

void SignalHistory::clear()
{
    _readings.clear();
    update();
}

QSize SignalHistory::sizeHint() const
{
    return {CAPACITY * 4, 32};
}

void SignalHistory::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect area = rect().adjusted(1, 1, -1, -1);
    painter.setPen(palette().color(QPalette::Mid));
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawRect(area);

    // With 10 readings, first_slot is 50, so they fill slots 50 to 59.
    const double slot = double(area.width()) / CAPACITY;
    const int height = area.height() - 4;
    const QColor bar_colour = palette().color(QPalette::Highlight);
    // Newest at the right edge.
    const qsizetype first_slot = CAPACITY - _readings.size();
    for (qsizetype i = 0; i < _readings.size(); ++i) {
        const int left = area.left() + int((first_slot + i) * slot) + 1;
        const int width = qMax(1, int(slot) - 1);
        const std::optional<int>& bars = _readings.at(i);
        if (!bars) {
            painter.setPen(palette().color(QPalette::Mid));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(left, area.bottom() - 3, width - 1, 2);
            continue;
        }
        // At the hinted height of 32 the area is 30 tall and height is 26, so 3 bars draw 26*3/5 =
        // 15 pixels, and 0 bars still draws 1.
        const int bar_height = qMax(1, height * *bars / MAX_BARS);
        painter.fillRect(left, area.bottom() - 1 - bar_height, width, bar_height, bar_colour);
    }
}

} // namespace zova
