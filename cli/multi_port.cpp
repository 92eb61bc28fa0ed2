/*
 * Runs one PortOperation on several ports at once and collects one PortReport per port.
 * run_on_ports starts a thread per port. Each thread's run_one opens its own SerialTransport, runs
 * the operation with a PortContext and closes the port. It also times the whole sequence, prints
 * any error and, in JSON mode, prints the port's object. report_result and save_output are helpers
 * that operations use to fill the context's summary and data. finish_ports prints the closing
 * table and folds the per-port codes into one exit code.
 */
#include "multi_port.h"

#include <exception>
#include <thread>
#include <vector>

#include <QElapsedTimer>

#include "cli_args.h"
#include "config_file.h"
#include "errors.h"
#include "serial_transport.h"

namespace zova::cli {

namespace {

// Rethrows the exception to recover its concrete type. SerialPortError is tested first and gets
// its own prefix. Anything that is not a std::exception becomes a fixed text.
QString exception_text(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const SerialPortError& e) {
        return QStringLiteral("Errore seriale: ") + e.message();
    } catch (const Error& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QStringLiteral("Errore: ") + QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Errore sconosciuto");
    }
}

PortReport run_one(const QString& port, Output& out, const PortOperation& op)
{
    PortReport report{port, EXIT_OK, QString(), 0.0};
    QJsonObject data;
    QString error;
    QElapsedTimer timer;
    timer.start();
    SerialTransport link(port);
    bool opened = false;
    // An open failure gives EXIT_PORT and skips the operation entirely. The timer is already
    // running, so the reported seconds include the failed open.
    try {
        link.open();
        opened = true;
    } catch (const Error& e) {
        report.code = EXIT_PORT;
        error = QStringLiteral("Errore apertura %1: %2").arg(port, e.message());
    } catch (...) {
        report.code = EXIT_PORT;
        error = QStringLiteral("Errore apertura %1: %2")
                    .arg(port, exception_text(std::current_exception()));
    }
    if (opened) {
        PortContext context{port, link, out, {}};
        try {
            // Any exception from op counts as EXIT_FAILED, replacing whatever code op would have
            // returned. context.data is copied afterwards in every case, so data added before the
            // throw still reaches the JSON object.
            report.code = op(context);
            report.result = context.summary;
        } catch (...) {
            report.code = EXIT_FAILED;
            error = exception_text(std::current_exception());
        }
        data = context.data;
        // Close errors are swallowed, so they never change the code the operation already
        // produced.
        try {
            link.close();
        } catch (...) {
            // A port that vanished has nothing left to close.
        }
    }
    report.seconds = timer.elapsed() / 1000.0;
    if (!error.isEmpty()) {
        report.result = error;
        out.error(port, error);
    }
    if (out.json()) {
        // The operation's own data is copied first. port, ok, exit, seconds and error are inserted
        // afterwards and overwrite any keys with the same names.
        QJsonObject object = data;
        object.insert(QStringLiteral("port"), port);
        object.insert(QStringLiteral("ok"), report.code == EXIT_OK);
        object.insert(QStringLiteral("exit"), report.code);
        object.insert(QStringLiteral("seconds"), report.seconds);
        if (!error.isEmpty())
            object.insert(QStringLiteral("error"), error);
        out.json_object(object);
    }
    return report;
}

} // namespace

int report_result(PortContext& c, bool ok, const QString& result)
{
    if (ok)
        c.out.line(c.port, result);
    else
        c.out.error(c.port, result);
    c.summary = result;
    c.data.insert(QStringLiteral("result"), result);
    return ok ? EXIT_OK : EXIT_FAILED;
}

int save_output(PortContext& c, const QString& path, const QByteArray& bytes,
                const QString& saved_line)
{
    try {
        write_text_file(path, bytes);
    } catch (const Error& e) {
        const QString message = QStringLiteral("Errore scrittura file: ") + e.message();
        c.out.error(c.port, message);
        c.summary = message;
        // A file write failure returns EXIT_USAGE, not EXIT_FAILED. The message also becomes the
        // summary, so it shows in the table.
        return EXIT_USAGE;
    }
    c.out.line(c.port, saved_line);
    return EXIT_OK;
}

QList<PortReport> run_on_ports(const QStringList& ports, Output& out, const PortOperation& op)
{
    std::vector<PortReport> results(size_t(ports.size()));
    std::vector<std::thread> threads;
    threads.reserve(size_t(ports.size()));
    for (qsizetype i = 0; i < ports.size(); ++i)
        threads.emplace_back([&, i] { results[size_t(i)] = run_one(ports.at(i), out, op); });
    for (std::thread& thread : threads)
        thread.join();
    return QList<PortReport>(results.begin(), results.end());
}

int finish_ports(const QList<PortReport>& reports, Output& out)
{
    // A single port, or JSON mode, gets no table.
    if (reports.size() > 1 && !out.json())
        out.text(QString(), QLatin1Char('\n') + result_table(reports));
    return combined_exit(reports);
}

int combined_exit(const QList<PortReport>& reports)
{
    // Codes are ordered by severity: ports ending with 0, 1 and 3 give 3. An empty list gives
    // EXIT_OK.
    int code = EXIT_OK;
    for (const PortReport& report : reports)
        code = std::max(code, report.code);
    return code;
}

} // namespace zova::cli
