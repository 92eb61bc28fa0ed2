#pragma once

#include <optional>

#include <QList>
#include <QWidget>

namespace zova {

// The signal bars of the latest readings, newest at the right, so a technician moving the
// antenna sees the trend at a glance. A reading without a level shows an empty mark.
class SignalHistory : public QWidget
{
    Q_OBJECT
public:
    static constexpr int CAPACITY = 60;
    static constexpr int MAX_BARS = 5;

    explicit SignalHistory(QWidget* parent = nullptr);

    // The bars (0..5) of a "livello" text such as "-77 dBm - OOOO"; none when it gives none.
    static std::optional<int> bars_of(const std::optional<QString>& livello);

    void add(std::optional<int> bars);
    void clear();
    const QList<std::optional<int>>& readings() const { return _readings; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<std::optional<int>> _readings;
};

} // namespace zova
