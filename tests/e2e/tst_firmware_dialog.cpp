// The firmware dialog against zova-sim on a real pseudo-terminal: package checks with the lines
// the user sees, the two-phase upload with its progress, failures and the device's files after.
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "console_rig.h"
#include "file_store.h"
#include "firmware_dialog.h"
#include "package_builder.h"
#include "transport.h"

using namespace zova;
using test::ConsoleRig;
using test::lines_of;
using test::PackageMember;

namespace {

// The same phrase is put into the environment in initTestCase and used to encrypt the test
// packages, so the dialog can open them.
const QString PASSWORD = QStringLiteral("test-pass-phrase-0123456");
const QString MARKER = QStringLiteral(".test_validity_marker_1");

// Two modules inside a folder, a data file at the root, and the marker. The upload headers show
// the files written without their folder, and the marker is not written at all.
const QList<PackageMember> THREE_FILES{
    {QStringLiteral("fw/a.pyo"), lines_of('a', 40)},
    {QStringLiteral("fw/B.PYC"), lines_of('b', 50)},
    {QStringLiteral("config"), lines_of('c', 30)},
    {MARKER, QByteArray("ok")},
};

// The dialog's log is split into lines with the empty ones dropped, so comparisons see only the
// text lines.
QStringList lines_of_log(const FirmwareDialog& dialog)
{
    return dialog.log->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class TestFirmwareDialog : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    // Each package is written inside the test's temporary directory and encrypted with PASSWORD
    // unless another phrase is given.
    QString package(const QString& name, const QList<PackageMember>& members,
                    const QString& password = PASSWORD)
    {
        QString path = dir.filePath(name);
        test::write_package(path, members, password);
        return path;
    }

    // Runs one attempt from the select button to the end of the upload, if one starts.
    static void attempt(ConsoleRig& rig, FirmwareDialog& dialog, const QString& path)
    {
        // The rig returns file_choice when the dialog asks for a file; an empty path stands for a
        // cancelled picker.
        rig.file_choice = path;
        dialog.btn_select->click();
        // The wait allows up to 90 seconds for the whole two-phase upload to finish.
        QVERIFY(rig.wait_idle(90000));
    }

private slots:
    void initTestCase()
    {
        // Both variables are set once for every test. nothing_happens_before_a_package_is_chosen
        // removes ZOVA_ZIP_PASSWORD for one click and then restores it.
        qputenv("ZOVA_ZIP_PASSWORD", PASSWORD.toUtf8());
        qputenv("ZOVA_VALIDITY_FILE", MARKER.toUtf8());
    }

    void successful_update()
    {
        ConsoleRig rig({});
        FirmwareDialog dialog(rig.window.get());
        dialog.show();
        // The spy is attached before the attempt, so it records every progress change of the
        // upload.
        QSignalSpy progress(dialog.progress, &QProgressBar::valueChanged);
        attempt(rig, dialog, package(QStringLiteral("ok.zip"), THREE_FILES));

        QCOMPARE(lines_of_log(dialog),
                 (QStringList{QStringLiteral("File selezionato: ok.zip"),
                              QStringLiteral("Pacchetto valido."),
                              QStringLiteral("Avvio caricamento..."),
                              QStringLiteral("Aggiornamento completato con successo!"),
                              QStringLiteral("Tutti i file verificati e committati. Riavviare il "
                                             "dispositivo.")}));
        QList<int> values;
        for (const QList<QVariant>& call : std::as_const(progress))
            values.append(call.at(0).toInt());
        // Three files in two phases make six steps, and each value is 100·k/6 truncated: 16, 33,
        // 50, 66, 83, 100.
        QCOMPARE(values, (QList<int>{16, 33, 50, 66, 83, 100}));
        QVERIFY(dialog.btn_select->isEnabled());
        QVERIFY(rig.log_lines().contains(QStringLiteral("[FW] Caricamento completato!")));

        Transport& link = *rig.window->transport();
        // The file read back is compared with the member's data minus its last byte.
        QCOMPARE(read_script(link, QStringLiteral("a.pyo"), 5.0),
                 THREE_FILES.at(0).data.chopped(1));
        QVERIFY(!list_scripts(link, 5.0).contains(QStringLiteral(".tmp\"")));
        // Final writes: modules read-only whatever their letter case, data files writable;
        // temporary copies always writable.
        const QStringList headers = rig.sim.commands().filter(QStringLiteral("AT#WSCRIPT"));
        // All three temporary copies are written before any final file. The ",1" flag appears on
        // both module finals, including the upper-case B.PYC, and not on config or on any
        // temporary copy.
        QCOMPARE(headers, (QStringList{QStringLiteral("b'AT#WSCRIPT=\"a.pyo.tmp\",800'"),
                                       QStringLiteral("b'AT#WSCRIPT=\"B.PYC.tmp\",1000'"),
                                       QStringLiteral("b'AT#WSCRIPT=\"config.tmp\",600'"),
                                       QStringLiteral("b'AT#WSCRIPT=\"a.pyo\",800,1'"),
                                       QStringLiteral("b'AT#WSCRIPT=\"B.PYC\",1000,1'"),
                                       QStringLiteral("b'AT#WSCRIPT=\"config\",600'")}));
    }

    void failed_uploads_data()
    {
        QTest::addColumn<QStringList>("sim_args");
        QTest::addColumn<QStringList>("last_lines");
        QTest::addColumn<QStringList>("finals"); // final files present afterwards
        // The rows fail at three points: the third temporary write, a size misreported by 2 bytes
        // on the second file, and the second final write.
        QTest::newRow("temporary write refused at file 3")
            << QStringList{QStringLiteral("--error-on"),
                           QStringLiteral("AT#WSCRIPT=\"config.tmp\"")}
            << QStringList{QStringLiteral("ERRORE: config - temp_write_failed"),
                           QStringLiteral("Upload annullato. Nessun file modificato.")}
            << QStringList{};
        QTest::newRow("size mismatch at file 2")
            << QStringList{QStringLiteral("--misreport-file"), QStringLiteral("B.PYC.tmp"),
                           QStringLiteral("--misreport-size"), QStringLiteral("2")}
            << QStringList{QStringLiteral("ERRORE: B.PYC - size_mismatch:diff=2"),
                           QStringLiteral("Upload annullato. Nessun file modificato.")}
            << QStringList{};
        // a.pyo is committed before B.PYC's final write is refused, so it is the only final file
        // left.
        QTest::newRow("final write refused at file 2")
            << QStringList{QStringLiteral("--error-on"), QStringLiteral("AT#WSCRIPT=\"B.PYC\",")}
            << QStringList{QStringLiteral("Avvio caricamento..."),
                           QStringLiteral("ERRORE: B.PYC - final_write_failed")}
            << QStringList{QStringLiteral("a.pyo")};
    }
    void failed_uploads()
    {
        QFETCH(QStringList, sim_args);
        QFETCH(QStringList, last_lines);
        QFETCH(QStringList, finals);
        ConsoleRig rig(sim_args);
        FirmwareDialog dialog(rig.window.get());
        dialog.show();
        attempt(rig, dialog, package(QStringLiteral("three.zip"), THREE_FILES));

        // Only the tail of the log is compared, as many lines as the row lists.
        QCOMPARE(lines_of_log(dialog).mid(lines_of_log(dialog).size() - last_lines.size()),
                 last_lines);
        // After any failure the progress bar is back at 0.
        QCOMPARE(dialog.progress->value(), 0);
        QVERIFY(dialog.btn_select->isEnabled());
        const QString listing = list_scripts(*rig.window->transport(), 5.0);
        // Only the final-write row names a final file; the phase-1 rows name none.
        const bool final_write_failed = finals.size() == 1;
        // Phase 1 failures leave no temporary copy; a failed commit leaves those not committed.
        QCOMPARE(listing.contains(QStringLiteral(".tmp\"")), final_write_failed);
        // Each module's final file must be present exactly when the row lists it.
        for (const QString& name : {QStringLiteral("a.pyo"), QStringLiteral("B.PYC")})
            QCOMPARE(listing.contains(QLatin1Char('"') + name + QLatin1Char('"')),
                     finals.contains(name));
    }

    void link_dropped_in_phase_two()
    {
        // Phase 1 sends about 2,700 bytes; the link goes in the first commit.
        ConsoleRig rig({QStringLiteral("--drop-after"), QStringLiteral("3000")});
        FirmwareDialog dialog(rig.window.get());
        dialog.show();
        attempt(rig, dialog, package(QStringLiteral("drop.zip"), THREE_FILES));
        const auto* box = rig.last(QStringLiteral("box"));
        QVERIFY(box);
        QCOMPARE(box->title, QStringLiteral("Operazione"));
        QVERIFY(dialog.btn_select->isEnabled());
        // The bar stays at 50: the three phase-1 steps of six completed before the drop.
        QCOMPARE(dialog.progress->value(), 50);
        QCOMPARE(lines_of_log(dialog).constLast(), QStringLiteral("Avvio caricamento..."));
        // The console log reports the failure, while the dialog's own log ends at the start line.
        QVERIFY(rig.log_lines().constLast().startsWith(QStringLiteral("Errore: ")));
    }

    void script_mode_unreachable()
    {
        // A silent device never enters Script mode, so the dialog must stop before writing
        // anything.
        ConsoleRig rig({QStringLiteral("--silent")});
        FirmwareDialog dialog(rig.window.get());
        dialog.show();
        attempt(rig, dialog, package(QStringLiteral("silent.zip"), THREE_FILES));
        const auto* box = rig.last(QStringLiteral("box"));
        QVERIFY(box);
        QCOMPARE(box->texts.at(0), QStringLiteral("Impossibile entrare in modalità Script"));
        QVERIFY(dialog.btn_select->isEnabled());
        // No write command of any kind reached the simulator.
        QVERIFY(rig.sim.commands().filter(QStringLiteral("WSCRIPT")).isEmpty());
    }

    void refused_packages_send_nothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("lines"); // after "File selezionato: ..."
        const QString invalid = QStringLiteral("Firmware non valido.");
        // Each row builds a different flawed package, and the lines are what the dialog must log
        // after the selection line.
        QTest::newRow("not a zip")
            << QStringLiteral("text")
            << QStringList{QStringLiteral("Errore: il file non è un archivio ZIP valido.")};
        QTest::newRow("nothing encrypted")
            << QStringLiteral("plain") << QStringList{QStringLiteral("Firmware non compatibile.")};
        // Only the marker is encrypted and the module is not. The package passes the first check
        // but is then judged invalid.
        QTest::newRow("only the marker encrypted")
            << QStringLiteral("marker only")
            << QStringList{QStringLiteral("Pacchetto valido."), invalid};
        QTest::newRow("marker in a folder")
            << QStringLiteral("nested marker") << QStringList{invalid};
        QTest::newRow("marker only and folders")
            << QStringLiteral("no files")
            << QStringList{QStringLiteral("Errore: nessun file firmware trovato nel pacchetto.")};
        // The package is encrypted with a different phrase: it still counts as a package, but its
        // content check fails.
        QTest::newRow("wrong pass phrase")
            << QStringLiteral("wrong") << QStringList{QStringLiteral("Pacchetto valido."), invalid};
    }
    void refused_packages_send_nothing()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, lines);
        QString path = dir.filePath(kind + QStringLiteral(".zip"));
        const QByteArray module = lines_of('m', 10);
        // A plain text file written under a .zip name.
        if (kind == QStringLiteral("text")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a package\n");
        } else if (kind == QStringLiteral("plain")) {
            package(kind + QStringLiteral(".zip"),
                    {{QStringLiteral("m.pyo"), module, false}, {MARKER, "x", false}});
        } else if (kind == QStringLiteral("marker only")) {
            package(kind + QStringLiteral(".zip"),
                    {{QStringLiteral("m.pyo"), module, false}, {MARKER, "x", true}});
        } else if (kind == QStringLiteral("nested marker")) {
            package(kind + QStringLiteral(".zip"),
                    {{QStringLiteral("m.pyo"), module}, {QStringLiteral("d/") + MARKER, "x"}});
        } else if (kind == QStringLiteral("no files")) {
            package(kind + QStringLiteral(".zip"), {{QStringLiteral("d/"), {}}, {MARKER, "x"}});
        } else {
            package(kind + QStringLiteral(".zip"),
                    {{QStringLiteral("m.pyo"), module}, {MARKER, "x"}},
                    QStringLiteral("some-other-pass-phrase-99"));
        }
        ConsoleRig rig({});
        FirmwareDialog dialog(rig.window.get());
        dialog.show();
        attempt(rig, dialog, path);
        QCOMPARE(lines_of_log(dialog),
                 QStringList{QStringLiteral("File selezionato: %1.zip").arg(kind)} + lines);
        QVERIFY(dialog.btn_select->isEnabled());
        // Whatever the refusal, no command reaches the simulator.
        QVERIFY(rig.sim.commands().isEmpty());
    }

    void nothing_happens_before_a_package_is_chosen()
    {
        ConsoleRig rig({});
        FirmwareDialog dialog(rig.window.get());
        dialog.show();
        // 42 is set first, so an unchanged value later shows the cancelled attempt did not touch
        // the bar.
        dialog.progress->setValue(42);
        attempt(rig, dialog, QString()); // the picker is cancelled
        const auto* picker = rig.last(QStringLiteral("file"));
        QVERIFY(picker);
        QCOMPARE(picker->title, QStringLiteral("Seleziona pacchetto firmware"));
        QCOMPARE(picker->texts, QStringList{QStringLiteral("File ZIP (*.zip)")});
        QVERIFY(lines_of_log(dialog).isEmpty());
        QCOMPARE(dialog.progress->value(), 42);

        // Settings missing: said plainly, and no picker.
        qunsetenv("ZOVA_ZIP_PASSWORD");
        // The rig's record is cleared, so an empty one afterwards proves no picker was opened.
        rig.seen.clear();
        dialog.btn_select->click();
        // The variable is restored right after the click, so the rest of the test and later tests
        // still have it.
        qputenv("ZOVA_ZIP_PASSWORD", PASSWORD.toUtf8());
        QVERIFY(rig.seen.isEmpty());
        QCOMPARE(lines_of_log(dialog).size(), 1);
        // The one line explaining the missing settings must not echo the pass phrase.
        QVERIFY(!lines_of_log(dialog).at(0).contains(PASSWORD));

        // With the transport closed, a click must end with a plain error and leave the button
        // usable.
        rig.window->close_transport();
        dialog.btn_select->click();
        QCOMPARE(lines_of_log(dialog).constLast(),
                 QStringLiteral("Errore: aprire prima la porta seriale."));
        QVERIFY(dialog.btn_select->isEnabled());
    }
};

QTEST_MAIN(TestFirmwareDialog)
#include "tst_firmware_dialog.moc"
