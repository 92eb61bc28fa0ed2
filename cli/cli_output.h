#pragma once

#include <mutex>

#include <QJsonObject>
#include <QList>
#include <QString>

// Everything zova-cli prints goes through one Output, from any port's thread: each line is
// written whole, and a transient line on stderr (the progress bar) is cleared before and redrawn
// after, so the lines never mix.
namespace zova::cli {

class Output
{
public:
    // With many ports each human line is prefixed by its port.
    Output(bool json, bool many_ports);

    bool json() const { return json_; }
    bool many_ports() const { return many_ports_; }

    // A human line on stdout; nothing in JSON mode.
    void line(const QString& port, const QString& text);
    // Text on stdout as it is (a document); with many ports, every line is prefixed.
    void text(const QString& port, const QString& text);
    // One line on stderr, in every mode.
    void error(const QString& port, const QString& text);
    // One compact JSON object and a line end on stdout.
    void json_object(const QJsonObject& object);
    // The progress line on stderr, replacing the previous one; empty removes it.
    void transient(const QString& text);

private:
    void write(FILE* stream, const QByteArray& bytes);
    QString prefixed(const QString& port, const QString& text) const;

    const bool json_;
    const bool many_ports_;
    std::mutex mutex_;
    QString transient_;
};

// One row of the closing table of a run on many ports.
struct PortReport
{
    QString port;
    int code = 0;
    QString result;
    double seconds = 0.0;
};

// Porta / Esito / Secondi, aligned columns, one row per port in the order given.
QString result_table(const QList<PortReport>& reports);

} // namespace zova::cli
