// Every device operation of the console against every fault zova-sim can show, over a real
// pseudo-terminal: each ends within the bound its timeouts give, reports what the user would see
// (or a clear error), never crashes, and leaves no thread behind. Where the emulator survives
// the fault, a file the operation writes holds its old content or its new one, never a mixture,
// and the new one whenever success was reported. Rows run side by side; the table is printed.
#include <QDir>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "config.h"
#include "device_tasks.h"
#include "errors.h"
#include "file_store.h"
#include "firmware_upload.h"
#include "modes.h"
#include "serial_transport.h"
#include "sim_process.h"
#include "status.h"
#include "text.h"

using namespace zova;

namespace {

// This is the number of worker threads taking rows from the shared work list. Each row starts its
// own zova-sim process, so parallel rows never share a device.
constexpr int PARALLEL_ROWS = 12;

// The content uses \r\n line ends, which is why the state check compares the file read back
// against strip_ascii(NEW_CONFIG) and not against these bytes.
const QByteArray NEW_CONFIG = QByteArrayLiteral(
    "codice POD = IT009E00000042\r\nnumeri = +393330000009\r\nstato = 1\r\ncase = 1\r\n"
    "comando distacco = D\r\ncomando ripristino = R\r\ncomando stato = S\r\n"
    "comando reset = X\r\nrisposta distacco = d\r\nrisposta ripristino = r\r\n"
    "risposta stato = s\r\nrisposta reset = x\r\n");

// The list is rebuilt on each call, so run_row can index it for the expected new content: index 0
// for "m1.pyo" and index 1 for any other name.
QList<FirmwareFile> firmware_files()
{
    return {{QStringLiteral("m1.pyo"), QByteArray(700, 'a')},
            {QStringLiteral("m2.pyo"), QByteArray(700, 'b')}};
}

struct Operation
{
    QString name;
    double bound; // seconds: the sum of the timeouts on its longest path, and a margin
    // Returns the outcome text that expected() patterns are matched against. Errors it does not
    // catch itself propagate to run_row, which turns them into outcome text.
    std::function<QString(Transport&)> run;
    QStringList written; // device files it writes
};

// Flattens a message for the table: the text is stripped with strip_ascii, CR and LF become
// spaces, and anything longer than 60 characters is cut to 57 plus "...". For example, an
// 80-character reply becomes exactly 60 characters.
QString short_text(const QString& text)
{
    QString one_line = strip_ascii(text).replace(QLatin1Char('\r'), QLatin1Char(' '));
    one_line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return one_line.size() > 60 ? one_line.left(57) + QStringLiteral("...") : one_line;
}

QList<Operation> operations()
{
    return {
        {QStringLiteral("lettura configurazione"),
         45,
         [](Transport& link) {
             // A ConfigError from parsing becomes a "default (...)" outcome, matching the "lettura
             // configurazione|ERROR" row. Other Error types still reach run_row and gain the
             // "errore: " prefix.
             try {
                 parse_config(task_read_config(link));
                 return QStringLiteral("applicata");
             } catch (const ConfigError& e) {
                 return QStringLiteral("default (%1)").arg(e.message());
             }
         },
         {}},
        {QStringLiteral("invio configurazione"),
         35,
         [](Transport& link) { return short_text(task_send_config(link, NEW_CONFIG, {}).message); },
         {QStringLiteral("config")}},
        {QStringLiteral("lettura log"),
         45,
         [](Transport& link) {
             task_read_log(link, LogKind::Complete);
             return QStringLiteral("letto");
         },
         {}},
        {QStringLiteral("azzeramento log"),
         55,
         [](Transport& link) {
             // The three log kinds are reset in one call, and its bool is mapped to the two
             // messages the table expects.
             return task_reset_log(link, {QStringLiteral("sms"), QStringLiteral("complete"),
                                          QStringLiteral("boot")})
                        ? QStringLiteral("Log azzerati correttamente")
                        : QStringLiteral("Errore durante l'azzeramento dei log");
         },
         {}},
        {QStringLiteral("informazioni"),
         50,
         [](Transport& link) {
             const InfoRecord info = task_info(link);
             return QStringLiteral("%1 / %2").arg(
                 short_text(info.firmware.value_or(QStringLiteral("--"))),
                 info.numero_sim.value_or(QStringLiteral("--")));
         },
         {}},
        {QStringLiteral("lettura stato"),
         50,
         [](Transport& link) {
             // Script mode is entered only when the link is not already in it. A failure to enter
             // returns plain text instead of throwing, which is why this operation's silenzio
             // entry lacks the "errore: " prefix.
             if (!is_script_mode(link) && !enter_script(link))
                 return QStringLiteral("Impossibile entrare in Script");
             const StatusRecord status = read_status(link, 3.0);
             return QStringLiteral("%1 / %2").arg(status.ingresso.value_or(QStringLiteral("--")),
                                                  status.uscita.value_or(QStringLiteral("--")));
         },
         {}},
        {QStringLiteral("relè"), 45, [](Transport& link) { return task_relay(link, true); }, {}},
        {QStringLiteral("firmware"),
         200,
         [](Transport& link) {
             // On failure the result lines are joined with spaces, so two lines such as "ERRORE:
             // m1.pyo - temp_write_failed" and "Upload annullato. Nessun file modificato." form
             // the single expected string.
             const FirmwareResult result = upload_firmware(link, firmware_files());
             return result.ok ? QStringLiteral("completato")
                              : firmware_result_lines(result).join(QLatin1Char(' '));
         },
         {QStringLiteral("m1.pyo"), QStringLiteral("m2.pyo")}},
    };
}

struct Fault
{
    // name is the column shown in the table and the second half of each expected() key; args are
    // passed unchanged to zova-sim.
    QString name;
    QStringList args;
    bool device_survives; // the emulator can still be asked for its files afterwards
};

QList<Fault> faults()
{
    return {
        {QStringLiteral("nessuno"), {}, true},
        {QStringLiteral("silenzio"), {QStringLiteral("--silent")}, false},
        {QStringLiteral("rumore"), {QStringLiteral("--garbage"), QStringLiteral("5")}, true},
        {QStringLiteral("ERROR"), {QStringLiteral("--error-on"), QStringLiteral("*")}, false},
        {QStringLiteral("cade dopo 10 B"),
         {QStringLiteral("--drop-after"), QStringLiteral("10")},
         false},
        {QStringLiteral("cade dopo 150 B"),
         {QStringLiteral("--drop-after"), QStringLiteral("150")},
         false},
        {QStringLiteral("cade dopo 1200 B"),
         {QStringLiteral("--drop-after"), QStringLiteral("1200")},
         false},
        // The device takes nothing more: what is written stays in the line, nothing answers.
        {QStringLiteral("linea bloccata"), {QStringLiteral("--stall-reading")}, false},
        {QStringLiteral("prompt in ritardo"),
         {QStringLiteral("--prompt-delay"), QStringLiteral("3")},
         true},
    };
}

// What each operation must end with under each fault; rows not named here must succeed as on a
// healthy device. Serial failures carry the system's text, so only their kind is compared.
QString expected(const QString& operation, const QString& fault)
{
    // One message is shared by the operations whose failure to reach Script mode throws an Error;
    // run_row adds the "errore: " prefix.
    static const QString no_script = QStringLiteral("errore: Impossibile entrare in Script");
    // Keys are "operation|fault", and values are wildcard patterns for matches(); for example, the
    // trailing "(*" accepts any detail after the fixed text.
    static const QHash<QString, QString> table{
        {QStringLiteral("lettura configurazione|silenzio"), no_script},
        {QStringLiteral("invio configurazione|silenzio"),
         QStringLiteral("errore: Impossibile entrare in AT")},
        {QStringLiteral("lettura log|silenzio"), no_script},
        {QStringLiteral("azzeramento log|silenzio"), no_script},
        {QStringLiteral("informazioni|silenzio"), no_script},
        {QStringLiteral("lettura stato|silenzio"), QStringLiteral("Impossibile entrare in Script")},
        {QStringLiteral("relè|silenzio"), no_script},
        {QStringLiteral("firmware|silenzio"),
         QStringLiteral("errore: Impossibile entrare in modalità Script")},
        // "ERROR" is a reply: the probes pass, and each operation meets the refusal.
        {QStringLiteral("lettura configurazione|ERROR"),
         QStringLiteral("default (Campo mancante o vuoto: codice pod)")},
        {QStringLiteral("invio configurazione|ERROR"),
         QStringLiteral("Configurazione inviata, ma risposta inattesa: b'ERROR\\r\\n...")},
        {QStringLiteral("azzeramento log|ERROR"),
         QStringLiteral("Errore durante l'azzeramento dei log")},
        {QStringLiteral("informazioni|ERROR"), QStringLiteral("ERROR / --")},
        {QStringLiteral("lettura stato|ERROR"), QStringLiteral("-- / --")},
        {QStringLiteral("relè|ERROR"), QStringLiteral("Distacco: ERRORE")},
        {QStringLiteral("firmware|ERROR"),
         QStringLiteral(
             "ERRORE: m1.pyo - temp_write_failed Upload annullato. Nessun file modificato.")},
        {QStringLiteral("invio configurazione|cade dopo 150 B"), QStringLiteral("errore seriale")},
        {QStringLiteral("firmware|cade dopo 150 B"), QStringLiteral("errore seriale")},
        {QStringLiteral("invio configurazione|cade dopo 1200 B"),
         QStringLiteral("Configurazione inviata con successo (*")},
        {QStringLiteral("firmware|cade dopo 1200 B"), QStringLiteral("errore seriale")},
    };
    // The link drops after 10 bytes for every operation, so all of them must report a serial error
    // and the table needs no rows for this fault.
    if (fault == QStringLiteral("cade dopo 10 B"))
        return QStringLiteral("errore seriale");
    // A stalled line answers nothing, so it is held to the same outcomes as silenzio by reusing
    // those keys.
    if (fault == QStringLiteral("linea bloccata"))
        return table.value(operation + QStringLiteral("|silenzio"));
    // A missing key yields an empty QString, which the caller replaces with healthy(operation).
    return table.value(operation + QLatin1Char('|') + fault);
}

// These are the outcomes against the simulator's default state. Rows under "nessuno", and any row
// without an entry in expected(), must match them.
QString healthy(const QString& operation)
{
    static const QHash<QString, QString> table{
        {QStringLiteral("lettura configurazione"), QStringLiteral("applicata")},
        {QStringLiteral("invio configurazione"),
         QStringLiteral("Configurazione inviata con successo (*")},
        {QStringLiteral("lettura log"), QStringLiteral("letto")},
        {QStringLiteral("azzeramento log"), QStringLiteral("Log azzerati correttamente")},
        {QStringLiteral("informazioni"), QStringLiteral("FW 1.4.2 / +393331234567")},
        {QStringLiteral("lettura stato"), QStringLiteral("0 / 0")},
        {QStringLiteral("relè"), QStringLiteral("Distacco: OK")},
        {QStringLiteral("firmware"), QStringLiteral("completato")},
    };
    return table.value(operation);
}

// The wildcard is converted unanchored and "$" is appended, and the match must start at offset 0,
// so the whole outcome has to fit the pattern. "Distacco: OK" therefore rejects "Distacco: OK!",
// while "Configurazione inviata con successo (*" accepts any ending. capturedStart() is -1 when
// nothing matches.
bool matches(const QString& outcome, const QString& pattern)
{
    return QRegularExpression(QRegularExpression::wildcardToRegularExpression(
                                  pattern, QRegularExpression::UnanchoredWildcardConversion) +
                              QStringLiteral("$"))
               .match(outcome)
               .capturedStart() == 0;
}

// Counts the entries in /proc/self/task, one per thread of this process, so it works only on
// Linux.
int thread_count()
{
    return int(QDir(QStringLiteral("/proc/self/task"))
                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                   .size());
}

struct Row
{
    QString operation;
    QString fault;
    QString outcome;
    QString expected;
    double seconds = 0.0;
    // bound is copied from the Operation so each row can be checked alone after the pool ends.
    double bound = 0.0;
    QString state; // what the written files hold afterwards, where it can be asked
    // Starts true, so rows whose device does not survive, and operations that write no files, pass
    // the file check.
    bool state_ok = true;
};

// Writes only into its own Row, so workers need no lock for results. Files are read before and
// after the operation only when the emulator survives the fault.
void run_row(const Operation& op, const Fault& fault, Row& row)
{
    test::SimProcess sim(QStringLiteral(ZOVA_SIM_PATH), fault.args);
    // The simulator failed to start: the error becomes the outcome and seconds stays 0, since the
    // function returns before the fallback timing.
    if (sim.port().isEmpty()) {
        row.outcome = QStringLiteral("zova-sim: ") + sim.error();
        return;
    }
    QHash<QString, QByteArray> before;
    const auto start = std::chrono::steady_clock::now();
    try {
        SerialTransport link(sim.port());
        link.open();
        // Old contents are read only where the emulator still answers afterwards, so they can be
        // compared with what is there after the operation.
        if (fault.device_survives) {
            for (const QString& name : op.written)
                before.insert(name, read_script(link, name, 5.0));
        }
        // Timing starts after the setup reads, so the bound covers the operation alone.
        const auto op_start = std::chrono::steady_clock::now();
        try {
            // Serial failures are reduced to "errore seriale" because their text comes from the
            // system; other Error types keep their message.
            row.outcome = op.run(link);
        } catch (const SerialPortError&) {
            row.outcome = QStringLiteral("errore seriale");
        } catch (const Error& e) {
            row.outcome = QStringLiteral("errore: ") + e.message();
        }
        row.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - op_start).count();
        if (fault.device_survives) {
            // An outcome counts as success unless it starts with lower-case "errore" or contains
            // "ERRORE", as the firmware failure text does.
            const bool succeeded = !row.outcome.startsWith(QStringLiteral("errore")) &&
                                   !row.outcome.contains(QStringLiteral("ERRORE"));
            QStringList held;
            for (const QString& name : op.written) {
                // A document read back drops its line ends; compare the same way.
                const QByteArray now = read_script(link, name, 5.0);
                const QByteArray fresh =
                    name == QStringLiteral("config")
                        ? strip_ascii(NEW_CONFIG)
                        : firmware_files().at(name == QStringLiteral("m1.pyo") ? 0 : 1).data;
                // If old and new contents are equal, both flags hold and the label says "nuovo".
                const bool is_new = now == fresh;
                const bool is_old = now == before.value(name);
                held.append(name + (is_new   ? QStringLiteral(": nuovo")
                                    : is_old ? QStringLiteral(": vecchio")
                                             : QStringLiteral(": MISTO")));
                // The row fails if the file holds neither version (a mixture), or if success was
                // reported but the new content is missing.
                if (!(is_new || is_old) || (succeeded && !is_new))
                    row.state_ok = false;
            }
            row.state = held.join(QStringLiteral(", "));
        }
        link.close();
    } catch (const std::exception& e) {
        row.outcome = QStringLiteral("errore del banco: ") + QString::fromUtf8(e.what());
    }
    // seconds is still 0 only when the operation was never timed, so the time since the start,
    // setup included, is recorded instead.
    if (row.seconds == 0.0)
        row.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

class TestFaultMatrix : public QObject
{
    Q_OBJECT

private slots:
    void every_operation_under_every_fault()
    {
        // The baseline is taken before any link or worker exists, so the final comparison sees
        // only the threads left behind.
        const int threads_before = thread_count();
        const QList<Operation> ops = operations();
        const QList<Fault> all_faults = faults();

        // rows and work are filled completely before the pool starts, and rows[i] belongs to
        // work[i]. With 9 faults and 8 operations that makes 72 rows.
        std::deque<Row> rows;
        // The pointers refer to elements of ops and all_faults, which stay alive and unchanged
        // until every worker has joined.
        std::deque<std::pair<const Operation*, const Fault*>> work;
        for (const Fault& fault : all_faults) {
            for (const Operation& op : ops) {
                QString want = expected(op.name, fault.name);
                // A row without its own expectation falls back to the healthy outcome of its
                // operation.
                rows.push_back({op.name,
                                fault.name,
                                {},
                                want.isEmpty() ? healthy(op.name) : want,
                                0.0,
                                op.bound,
                                {},
                                true});
                work.emplace_back(&op, &fault);
            }
        }

        std::mutex mutex;
        // next is the shared claim counter guarded by mutex, so each index is taken exactly once
        // and each worker returns when all have been handed out.
        std::size_t next = 0;
        std::vector<std::thread> pool;
        pool.reserve(PARALLEL_ROWS);
        for (int i = 0; i < PARALLEL_ROWS; ++i) {
            pool.emplace_back([&] {
                for (;;) {
                    std::size_t mine = 0;
                    {
                        std::lock_guard lock(mutex);
                        if (next == work.size())
                            return;
                        mine = next++;
                    }
                    // The row runs outside the lock, so up to 12 rows run at once, each writing a
                    // different element of rows.
                    run_row(*work[mine].first, *work[mine].second, rows[mine]);
                }
            });
        }
        for (std::thread& t : pool)
            t.join();

        QString table = QStringLiteral("\n%1 | %2 | %3 | %4 | %5\n")
                            .arg(QStringLiteral("operazione").leftJustified(22),
                                 QStringLiteral("guasto").leftJustified(17),
                                 QStringLiteral("s").rightJustified(6), QStringLiteral("esito"),
                                 QStringLiteral("file"));
        QStringList failures;
        for (const Row& row : rows) {
            table += QStringLiteral("%1 | %2 | %3 | %4 | %5\n")
                         .arg(row.operation.leftJustified(22), row.fault.leftJustified(17),
                              QString::number(row.seconds, 'f', 1).rightJustified(6), row.outcome,
                              row.state);
            // The three checks are independent and collected together, so a single run reports
            // every failing row and not just the first one.
            if (!matches(row.outcome, row.expected))
                failures.append(QStringLiteral("%1 / %2: \"%3\", expected \"%4\"")
                                    .arg(row.operation, row.fault, row.outcome, row.expected));
            if (row.seconds > row.bound)
                failures.append(QStringLiteral("%1 / %2: %3 s, bound %4 s")
                                    .arg(row.operation, row.fault)
                                    .arg(row.seconds)
                                    .arg(row.bound));
            if (!row.state_ok)
                failures.append(QStringLiteral("%1 / %2: files %3 after \"%4\"")
                                    .arg(row.operation, row.fault, row.state, row.outcome));
        }
        // The table is printed before the verdict, so it appears even when QVERIFY2 fails and
        // returns.
        std::printf("%s", qPrintable(table));
        std::fflush(stdout);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
        // Every link's I/O thread ended with its link.
        QTRY_COMPARE_WITH_TIMEOUT(thread_count(), threads_before, 5000);
    }
};

QTEST_GUILESS_MAIN(TestFaultMatrix)
#include "tst_fault_matrix.moc"
