/*
 * Serialises all console output from the per-port threads through one mutex-guarded Output. Each
 * public method takes the lock, then hands a fully built byte string to write. write erases the
 * current progress line on stderr, writes and flushes the bytes, then redraws the progress line,
 * so a human line never lands inside a bar. In JSON mode line and text print nothing, while errors
 * and JSON objects still go out. result_table turns the per-port reports into the aligned closing
 * table.
 */
#include "cli_output.h"

#include <cstdio>

#include <QJsonDocument>

namespace zova::cli {

Output::Output(bool json, bool many_ports) : json_(json), many_ports_(many_ports) {}

QString Output::prefixed(const QString& port, const QString& text) const
{
    if (!many_ports_ || port.isEmpty())
        return text;
    return port + QStringLiteral(": ") + text;
}

// Always called with mutex_ held. "\r\033[K" returns to column 0 and erases to the end of the
// line, which clears the transient text before the real output is written.
void Output::write(FILE* stream, const QByteArray& bytes)
{
    // Only a terminal shows the transient line, and only stderr carries it.
    if (!transient_.isEmpty())
        std::fputs("\r\033[K", stderr);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
    if (!transient_.isEmpty()) {
        std::fputs(transient_.toUtf8().constData(), stderr);
        std::fflush(stderr);
    }
}

void Output::line(const QString& port, const QString& text)
{
    if (json_)
        return;
    std::lock_guard lock(mutex_);
    write(stdout, (prefixed(port, text) + QLatin1Char('\n')).toUtf8());
}

void Output::text(const QString& port, const QString& text)
{
    if (json_)
        return;
    QString shown = text;
    if (many_ports_) {
        QStringList lines = text.split(QLatin1Char('\n'));
        // Drops the empty piece that a trailing newline leaves, so "a\nb\n" yields two prefixed
        // lines rather than a third line holding only the prefix.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        shown.clear();
        for (const QString& line : std::as_const(lines))
            shown += prefixed(port, line) + QLatin1Char('\n');
    }
    std::lock_guard lock(mutex_);
    write(stdout, shown.toUtf8());
}

void Output::error(const QString& port, const QString& text)
{
    std::lock_guard lock(mutex_);
    write(stderr, (prefixed(port, text) + QLatin1Char('\n')).toUtf8());
}

void Output::json_object(const QJsonObject& object)
{
    std::lock_guard lock(mutex_);
    write(stdout, QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n');
}

void Output::transient(const QString& text)
{
    std::lock_guard lock(mutex_);
    std::fputs("\r\033[K", stderr);
    transient_ = text;
    std::fputs(transient_.toUtf8().constData(), stderr);
    std::fflush(stderr);
}

QString result_table(const QList<PortReport>& reports)
{
    const QString headers[] = {QStringLiteral("Porta"), QStringLiteral("Esito"),
                               QStringLiteral("Secondi")};
    QList<QStringList> rows;
    for (const PortReport& r : reports)
        rows.append({r.port, r.result, QString::number(r.seconds, 'f', 1)});
    // Only the first two columns are padded; the seconds column is last and left ragged. Example:
    // ports "COM3" and "/dev/ttyUSB0" make column 0 twelve characters wide, because the header
    // "Porta" is shorter.
    qsizetype widths[2] = {headers[0].size(), headers[1].size()};
    for (const QStringList& row : std::as_const(rows))
        for (int c = 0; c < 2; ++c)
            widths[c] = std::max(widths[c], row.at(c).size());
    auto format = [&](const QString& a, const QString& b, const QString& c) {
        return a.leftJustified(widths[0]) + QStringLiteral("  ") + b.leftJustified(widths[1]) +
               QStringLiteral("  ") + c + QLatin1Char('\n');
    };
    QString table = format(headers[0], headers[1], headers[2]);
    for (const QStringList& row : std::as_const(rows))
        table += format(row.at(0), row.at(1), row.at(2));
    return table;
}

} // namespace zova::cli
