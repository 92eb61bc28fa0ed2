/*
 * Checks command-line handling and the diagnostic log of the console program, partly by calling
 * _parse_args and partly by running the built program as a child process. run_console starts it in
 * a temporary folder with the offscreen Qt platform, optionally sends a quit signal after a delay,
 * and collects exit status and output. read_all and verify_records then inspect
 * zova_gui_debug.log, which debug runs write into the working folder. Each process test uses its
 * own temporary folder, so no log file carries over between tests.
 */
#include <QtTest>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <sys/types.h>

#include "startup.h"
#include "version.h"

using namespace zova;

namespace {

// Path of the built program, fixed at compile time by the ZOVA_CONSOLE_PATH macro.
const QString CONSOLE = QStringLiteral(ZOVA_CONSOLE_PATH);
const QString LOG_FILE = QStringLiteral("zova_gui_debug.log");

// The defaults, -1 and CrashExit, stay when the process does not finish in time, so any check on
// them fails.
struct Run
{
    int exit_code = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QByteArray out;
    QByteArray err;
};

// Runs the console in dir; quit_after_ms >= 0 sends it quit_signal after that long, as a user's
// Ctrl+C or a session's shutdown would.
Run run_console(const QString& dir, const QStringList& args, int quit_after_ms,
                int quit_signal = SIGTERM)
{
    QProcess process;
    process.setWorkingDirectory(dir);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the window start without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.start(CONSOLE, args);
    Run run;
    // The signal is sent only if the process started within 5 seconds; otherwise everything is
    // left to the 30-second wait.
    if (quit_after_ms >= 0 && process.waitForStarted(5000)) {
        QTest::qWait(quit_after_ms);
        ::kill(pid_t(process.processId()), quit_signal);
    }
    // A process still running after 30 seconds is killed and reported with the default Run values.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exit_code = process.exitCode();
    run.status = process.exitStatus();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

QByteArray read_all(const QString& path)
{
    QFile file(path);
    // A missing file reads as empty, which verify_records rejects.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Every line of a run's records must be one whole record in the diagnostic format.
void verify_records(const QByteArray& bytes)
{
    // A record starts with a timestamp with milliseconds, a level among DEBUG, INFO and ERROR, and
    // the logger name zova.gui or zova.gui.transport, followed by ": ".
    static const QRegularExpression record(QStringLiteral(
        R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} \[(DEBUG|INFO|ERROR)\] zova\.gui(\.transport)?: )"));
    // Empty parts are skipped, so the newline after the last record adds no line.
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(!lines.isEmpty());
    for (const QString& line : lines)
        QVERIFY2(record.match(line).hasMatch(), qPrintable(line));
    QVERIFY2(
        lines.first().endsWith(QStringLiteral(" [DEBUG] zova.gui: Avvio GUI in modalità DEBUG")),
        qPrintable(lines.first()));
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    // Any unambiguous prefix of --debug, from --d up, turns debug on and is removed; every other
    // argument, including -d, a bare --, --debugx and help options, goes to Qt unchanged and in
    // its original order.
    void parse_args_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("debug");
        QTest::addColumn<QStringList>("to_qt");
        const auto s = [](const char* text) { return QString::fromUtf8(text); };
        QTest::newRow("nothing") << QStringList() << false << QStringList();
        QTest::newRow("--debug") << QStringList{s("--debug")} << true << QStringList();
        QTest::newRow("--d") << QStringList{s("--d")} << true << QStringList();
        QTest::newRow("--de") << QStringList{s("--de")} << true << QStringList();
        QTest::newRow("--debu") << QStringList{s("--debu")} << true << QStringList();
        QTest::newRow("-d reaches Qt") << QStringList{s("-d")} << false << QStringList{s("-d")};
        QTest::newRow("-- alone reaches Qt")
            << QStringList{s("--")} << false << QStringList{s("--")};
        QTest::newRow("--debugx reaches Qt")
            << QStringList{s("--debugx")} << false << QStringList{s("--debugx")};
        // A repeated flag is accepted and still removed.
        QTest::newRow("twice") << QStringList{s("--debug"), s("--debug")} << true << QStringList();
        QTest::newRow("help passes through")
            << QStringList{s("--help"), s("-h")} << false << QStringList{s("--help"), s("-h")};
        QTest::newRow("before and after, in order")
            << QStringList{s("-style"), s("fusion"), s("--de"), s("-platform"), s("offscreen")}
            << true << QStringList{s("-style"), s("fusion"), s("-platform"), s("offscreen")};
    }

    void parse_args()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, debug);
        QFETCH(QStringList, to_qt);
        const Options options = _parse_args(args);
        QCOMPARE(options.debug, debug);
        QCOMPARE(options.qt_args, to_qt);
    }

    // A value attached with "=" is refused, even on a prefix or when empty.
    void value_on_the_flag_is_a_usage_error_data()
    {
        QTest::addColumn<QString>("arg");
        QTest::newRow("--debug=x") << QStringLiteral("--debug=x");
        QTest::newRow("--de=1") << QStringLiteral("--de=1");
        QTest::newRow("--debug=") << QStringLiteral("--debug=");
    }

    void value_on_the_flag_is_a_usage_error()
    {
        QFETCH(QString, arg);
        // The leading unknown "-x" shows that other arguments do not stop the check.
        QVERIFY_THROWS_EXCEPTION(UsageError, _parse_args({QStringLiteral("-x"), arg}));
    }

    void program_rejects_a_value_on_the_flag()
    {
        QTemporaryDir dir;
        // No quit hook: a window that opened would keep the process alive past the wait.
        const Run run = run_console(dir.path(), {QStringLiteral("--debug=x")}, -1);
        QCOMPARE(run.status, QProcess::NormalExit);
        // Exit code 2, with a usage line naming --debug and an error line on standard error.
        QCOMPARE(run.exit_code, 2);
        const QStringList lines =
            QString::fromUtf8(run.err).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY2(lines.size() >= 2, run.err.constData());
        QVERIFY2(lines.at(0).startsWith(QStringLiteral("usage: ")) &&
                     lines.at(0).contains(QStringLiteral("--debug")),
                 run.err.constData());
        QVERIFY2(lines.at(1).contains(QStringLiteral("error: ")), run.err.constData());
        // Parsing fails before logging starts, so no log file is created.
        QVERIFY(!QFile::exists(QDir(dir.path()).filePath(LOG_FILE)));
    }

    void program_prints_its_version()
    {
        QTemporaryDir dir;
        const Run run = run_console(dir.path(), {QStringLiteral("--version")}, -1);
        QCOMPARE(run.exit_code, 0);
        // The version goes to standard output as "zova-console " plus version() and a newline.
        QCOMPARE(run.out, QByteArray("zova-console " + version().toLatin1() + "\n"));
        QVERIFY(!QFile::exists(QDir(dir.path()).filePath(LOG_FILE)));
    }

    void quit_signals_close_the_console_data()
    {
        QTest::addColumn<int>("quit_signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }

    // Both signals must end a debug run normally with code 0 after half a second, leaving a log in
    // which every line is a complete record.
    void quit_signals_close_the_console()
    {
        QFETCH(int, quit_signal);
        QTemporaryDir dir;
        const Run run = run_console(dir.path(), {QStringLiteral("--debug")}, 500, quit_signal);
        QCOMPARE(run.status, QProcess::NormalExit);
        QCOMPARE(run.exit_code, 0);
        // The diagnostic log is complete: every record whole.
        verify_records(read_all(QDir(dir.path()).filePath(LOG_FILE)));
    }

    // Without the flag, a run stopped by SIGTERM after 200 ms prints nothing on standard output
    // and creates no log file.
    void plain_run_writes_no_records()
    {
        QTemporaryDir dir;
        const Run run = run_console(dir.path(), {}, 200);
        QCOMPARE(run.status, QProcess::NormalExit);
        QCOMPARE(run.exit_code, 0);
        QCOMPARE(run.out, QByteArray());
        QVERIFY(!QFile::exists(QDir(dir.path()).filePath(LOG_FILE)));
    }

    // Two debug runs in one folder, the second using the --de prefix: the file must grow, keep the
    // first run's bytes at its start, and hold exactly two start records.
    void debug_runs_append_to_one_file()
    {
        QTemporaryDir dir;
        const QString log = QDir(dir.path()).filePath(LOG_FILE);

        const Run first = run_console(dir.path(), {QStringLiteral("--debug")}, 200);
        QCOMPARE(first.exit_code, 0);
        const QByteArray after_first = read_all(log);
        verify_records(after_first);
        // The startup message about the default configuration is logged at INFO.
        QVERIFY(after_first.contains(
            "[INFO] zova.gui: Configurazione di default caricata (modifica o apri un file per "
            "personalizzare)\n"));
        // Standard output gets the same records.
        verify_records(first.out);

        const Run second = run_console(dir.path(), {QStringLiteral("--de")}, 200);
        QCOMPARE(second.exit_code, 0);
        const QByteArray after_second = read_all(log);
        QVERIFY(after_second.size() > after_first.size());
        QVERIFY(after_second.startsWith(after_first)); // the older run first
        verify_records(after_second.mid(after_first.size()));
        QCOMPARE(after_second.count("Avvio GUI in modalità DEBUG"), 2);
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
