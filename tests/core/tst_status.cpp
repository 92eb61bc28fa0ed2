/*
 * Exercises the status parsers and the two reading routines with table-driven Qt tests. Each
 * *_data slot builds rows pairing a raw device reply with the field value expected after parsing,
 * and the paired slot feeds that reply to one parser and compares through shown(), so an unset
 * field and an empty text stay distinct. The later slots drive read_status and read_info against a
 * mock device with a virtual clock or a scripted transport whose queued replies carry delays. They
 * check the record returned, the commands written, and how far the transport's clock moved when
 * nothing answers.
 */
#include <QtTest>

#include "mock_transport.h"
#include "scripted_transport.h"
#include "status.h"

using namespace zova;
using zova::test::ScriptedTransport;

namespace {

// Tables mark an unset field with this; an empty text is a value of its own.
const QString UNSET = QStringLiteral("<unset>");

// Renders an optional field for comparison: the held text when set, otherwise UNSET, so one
// QString column can expect either case.
QString shown(const std::optional<QString>& field)
{
    return field ? *field : UNSET;
}

} // namespace

class TestStatus : public QObject
{
    Q_OBJECT
private slots:
    // Rows for _strip_ok: the text is cut at its first "OK" and trimmed of surrounding whitespace
    // and control characters, so "aOKbOK" gives "a" and "\tline\x1f" loses both its tab and its
    // 0x1F; lower-case "ok" does not end the text.
    void strip_ok_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("reply") << QStringLiteral("\r\n x \r\nOK\r\n") << QStringLiteral("x");
        QTest::newRow("first OK") << QStringLiteral("aOKbOK") << QStringLiteral("a");
        QTest::newRow("no OK") << QStringLiteral("\tline\x1f") << QStringLiteral("line");
        QTest::newRow("lower case kept") << QStringLiteral("ok\r\n") << QStringLiteral("ok");
        QTest::newRow("empty") << QString() << QString();
    }
    void strip_ok()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(_strip_ok(text), expected);
    }

    // Rows for parse_io_reply: the text is cut at "OK" before searching, so an Output after it is
    // lost. The line holding "Input" must carry its own " - " separator. The first dash splits the
    // two sides, and each side keeps what follows its last "=". Only LF ends the line, and the
    // keywords are case-sensitive.
    void input_output_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("ingresso");
        QTest::addColumn<QString>("uscita");
        QTest::newRow("device") << QStringLiteral("Input=1 - Output=0\r\nOK\r\n")
                                << QStringLiteral("1") << QStringLiteral("0");
        QTest::newRow("echo before") << QStringLiteral("check\r\nInput = 0 - Output = 1\r\nOK")
                                     << QStringLiteral("0") << QStringLiteral("1");
        QTest::newRow("no dash") << QStringLiteral("Input=1 Output=0\r\nOK") << UNSET << UNSET;
        QTest::newRow("dash only on a later line")
            << QStringLiteral("Input=1 Output=0\r\nx - y\r\nOK") << UNSET << UNSET;
        QTest::newRow("empty output")
            << QStringLiteral("Input=1 - Output=\r\nOK") << QStringLiteral("1") << QString();
        QTest::newRow("last = of each side") << QStringLiteral("Input=a=b - Output=c=d")
                                             << QStringLiteral("b") << QStringLiteral("d");
        // Without "=" the two sides come out differently: the input side loses its keyword but the
        // output side keeps its whole text.
        QTest::newRow("no =") << QStringLiteral("Input on - Output off") << QStringLiteral("on")
                              << QStringLiteral("Output off");
        QTest::newRow("first dash splits")
            << QStringLiteral("Input=1 - Output=-3") << QStringLiteral("1") << QStringLiteral("-3");
        // A bare CR does not end the line, so "0\rjunk" survives as the output value.
        QTest::newRow("CR kept until LF") << QStringLiteral("Input=1 - Output=0\rjunk\nOK")
                                          << QStringLiteral("1") << QStringLiteral("0\rjunk");
        QTest::newRow("Output after OK is cut")
            << QStringLiteral("Input=1 - OK Output=0") << UNSET << UNSET;
        QTest::newRow("case matters") << QStringLiteral("input=1 - output=0") << UNSET << UNSET;
        QTest::newRow("silent") << QString() << UNSET << UNSET;
    }
    // Parses into a fresh record and checks both fields; gestore must stay unset, showing this
    // parser fills only ingresso and uscita.
    void input_output()
    {
        QFETCH(QString, reply);
        QFETCH(QString, ingresso);
        QFETCH(QString, uscita);
        StatusRecord r;
        parse_io_reply(reply, r);
        QCOMPARE(shown(r.ingresso), ingresso);
        QCOMPARE(shown(r.uscita), uscita);
        QCOMPARE(shown(r.gestore), UNSET);
    }

    // Rows for parse_cops_reply: after the text's first colon, the name runs from the next quote
    // to the following quote or to the line end. With a colon but no quote the field stays unset.
    // Without a colon the first non-empty line is taken, ended by LF, CR, VT, FF or 0x1E, but not
    // by 0x1F or tab. A lone OK in any letter case leaves it unset, and empty quotes give an empty
    // name.
    void network_operator_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("gestore");
        QTest::newRow("device") << QStringLiteral("+COPS: 0,\"DemoOperator\",0\r\nOK\r\n")
                                << QStringLiteral("DemoOperator");
        QTest::newRow("single quote")
            << QStringLiteral("+COPS: 0,\"Demo Op\r\n") << QStringLiteral("Demo Op");
        QTest::newRow("no quotes") << QStringLiteral("+COPS: 0\r\nOK\r\n") << UNSET;
        QTest::newRow("empty name") << QStringLiteral("+COPS: 0,\"\",0\r\nOK") << QString();
        QTest::newRow("plain line")
            << QStringLiteral("\r\nVodafone IT\r\nOK\r\n") << QStringLiteral("Vodafone IT");
        QTest::newRow("line ends at VT") << QStringLiteral("TIM\vx") << QStringLiteral("TIM");
        QTest::newRow("line ends at FF") << QStringLiteral("TIM\fx") << QStringLiteral("TIM");
        QTest::newRow("line ends at 0x1E") << QStringLiteral("TIM\x1ex") << QStringLiteral("TIM");
        QTest::newRow("0x1F does not end it")
            << QStringLiteral("TIM\x1fx") << QStringLiteral("TIM\x1fx");
        QTest::newRow("tab does not end it")
            << QStringLiteral("TIM\tx") << QStringLiteral("TIM\tx");
        QTest::newRow("only OK") << QStringLiteral("OK\r\n") << UNSET;
        QTest::newRow("only ok") << QStringLiteral("ok\r\n") << UNSET;
        QTest::newRow("only Ok") << QStringLiteral(" Ok ") << UNSET;
        QTest::newRow("okay is a name") << QStringLiteral("okay") << QStringLiteral("okay");
        // The reply is cut at its first "OK" before the name is sought, so "BROKER" yields "BR".
        QTest::newRow("name holding OK")
            << QStringLiteral("+COPS: 0,\"BROKER\",0\r\nOK") << QStringLiteral("BR");
        // The first colon of the whole text decides, so an echoed line ahead of the "+COPS:" line
        // supplies the name.
        QTest::newRow("first colon of the text")
            << QStringLiteral("cops: \"echo\"\r\n+COPS: 0,\"Iliad\",0") << QStringLiteral("echo");
        QTest::newRow("silent") << QString() << UNSET;
    }
    void network_operator()
    {
        QFETCH(QString, reply);
        QFETCH(QString, gestore);
        StatusRecord r;
        parse_cops_reply(reply, r);
        QCOMPARE(shown(r.gestore), gestore);
    }

    // Rows for parse_csq_reply: livello reads "<dBm> dBm - <bars>", with dBm = -113 + 2·n. The
    // bars are "-" for 0–1, O for 2–4, OO for 5–9, OOO for 10–15, OOOO for 16–19 and OOOOO from 20
    // on. For example, n = 15 gives -113 + 30 = -83 dBm with three bars, matching the "device"
    // row.
    void quality_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("livello");
        // Each entry pairs a value with its expected bars; the values sit on both sides of every
        // threshold.
        const struct
        {
            int n;
            const char* bars;
        } edges[] = {{0, "-"},     {1, "-"},     {2, "O"},      {4, "O"},
                     {5, "OO"},    {9, "OO"},    {10, "OOO"},   {15, "OOO"},
                     {16, "OOOO"}, {19, "OOOO"}, {20, "OOOOO"}, {31, "OOOOO"}};
        for (const auto& e : edges) {
            QTest::addRow("+CSQ:%d", e.n)
                << QStringLiteral("+CSQ: %1,99\r\nOK\r\n").arg(e.n)
                << QStringLiteral("%1 dBm - %2").arg(-113 + 2 * e.n).arg(QLatin1String(e.bars));
        }
        QTest::newRow("device") << QStringLiteral("+CSQ:15,99\r\nOK\r\n")
                                << QStringLiteral("-83 dBm - OOO");
        // 99 leaves the field unset whether or not it follows "+CSQ:".
        QTest::newRow("99 in +CSQ form") << QStringLiteral("+CSQ: 99,99\r\nOK") << UNSET;
        QTest::newRow("99 bare") << QStringLiteral("99\r\nOK") << UNSET;
        // After "+CSQ:" a negative value is accepted: -1 gives -113 - 2 = -115 dBm with the "-"
        // bar. The same value bare is rejected.
        QTest::newRow("-1 in +CSQ form")
            << QStringLiteral("+CSQ: -1,99") << QStringLiteral("-115 dBm - -");
        QTest::newRow("-1 bare") << QStringLiteral("-1\r\nOK") << UNSET;
        // Without "+CSQ:" the first word of the reply is read: 17 gives -113 + 34 = -79 dBm, four
        // bars.
        QTest::newRow("bare 17") << QStringLiteral("17\r\nOK") << QStringLiteral("-79 dBm - OOOO");
        QTest::newRow("bare first word")
            << QStringLiteral("17 dBm\r\n") << QStringLiteral("-79 dBm - OOOO");
        QTest::newRow("plus sign")
            << QStringLiteral("+CSQ: +12") << QStringLiteral("-89 dBm - OOO");
        QTest::newRow("no comma") << QStringLiteral("+CSQ: 20\r\nOK")
                                  << QStringLiteral("-73 dBm - OOOOO");
        // Values above 31 still compute: 40 gives -113 + 80 = -33 dBm with five bars.
        QTest::newRow("above the scale")
            << QStringLiteral("+CSQ: 40,0") << QStringLiteral("-33 dBm - OOOOO");
        QTest::newRow("garbage") << QStringLiteral("+CSQ: abc,99") << UNSET;
        QTest::newRow("garbage bare") << QStringLiteral("ERROR\r\n") << UNSET;
        // The field must be a whole integer with an optional sign. Trailing letters, a lone sign,
        // an empty field or a value too large to convert all leave livello unset.
        QTest::newRow("digits then letters") << QStringLiteral("+CSQ: 1x,0") << UNSET;
        QTest::newRow("sign alone") << QStringLiteral("+CSQ: -,0") << UNSET;
        QTest::newRow("empty field") << QStringLiteral("+CSQ: ,99") << UNSET;
        QTest::newRow("too large") << QStringLiteral("+CSQ: 99999999999999999999999") << UNSET;
        QTest::newRow("only OK") << QStringLiteral("OK\r\n") << UNSET;
        QTest::newRow("silent") << QString() << UNSET;
    }
    // Parses into a fresh record; only livello is compared.
    void quality()
    {
        QFETCH(QString, reply);
        QFETCH(QString, livello);
        StatusRecord r;
        parse_csq_reply(reply, r);
        QCOMPARE(shown(r.livello), livello);
    }

    // Rows for parse_firmware_reply: leading whitespace is skipped, and the value runs to the
    // first LF, so a CR before it stays and "OK" is not removed. A whitespace-only reply gives an
    // empty text, while an empty reply gives no value.
    void firmware_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("firmware");
        QTest::newRow("device") << QStringLiteral("FW 1.0.0\r\nOK\r\n")
                                << QStringLiteral("FW 1.0.0\r");
        QTest::newRow("LF only") << QStringLiteral("\n FW 2\nOK") << QStringLiteral("FW 2");
        QTest::newRow("no line end") << QStringLiteral("FW 3 OK") << QStringLiteral("FW 3 OK");
        QTest::newRow("only OK") << QStringLiteral("OK\r\n") << QStringLiteral("OK");
        QTest::newRow("blank") << QStringLiteral(" \r\n") << QString();
        QTest::newRow("silent") << QString() << UNSET;
    }
    void firmware()
    {
        QFETCH(QString, reply);
        QFETCH(QString, firmware);
        QCOMPARE(shown(parse_firmware_reply(reply)), firmware);
    }

    // Rows for parse_cnum_reply: "+CNUM:" and a comma are required. The value comes from the field
    // between the first and second comma, or to the end of the text, and must contain a quote. It
    // runs from that quote to the next quote inside the field, or to the field's end.
    void sim_number_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("numero");
        QTest::newRow("device") << QStringLiteral("+CNUM: ,\"+391234567890\",\r\nOK\r\n")
                                << QStringLiteral("+391234567890");
        QTest::newRow("with name and type")
            << QStringLiteral("+CNUM: \"Mio\",\"+393331112222\",145\r\nOK")
            << QStringLiteral("+393331112222");
        QTest::newRow("no second comma")
            << QStringLiteral("+CNUM: ,\"+3912\"") << QStringLiteral("+3912");
        QTest::newRow("one quote")
            << QStringLiteral("+CNUM: ,\"+3912\r\nOK") << QStringLiteral("+3912\r\nOK");
        // The comma inside the name starts the field at " Mario\"", whose only quote is its last
        // character, so the number is empty.
        QTest::newRow("comma inside quoted name")
            << QStringLiteral("+CNUM: \"Rossi, Mario\",\"+393331112222\",145") << QString();
        // The field here is "\"B\"x\"", so the text between its first two quotes, "B", is taken.
        QTest::newRow("comma inside quoted name, text after")
            << QStringLiteral("+CNUM: \"A,\"B\"x\",\"+39\"") << QStringLiteral("B");
        QTest::newRow("number without quotes")
            << QStringLiteral("+CNUM: ,+391234567890,145") << UNSET;
        QTest::newRow("no comma") << QStringLiteral("+CNUM: \"+39\"") << UNSET;
        QTest::newRow("no +CNUM") << QStringLiteral(",\"+391234567890\",\r\nOK") << UNSET;
        QTest::newRow("only OK") << QStringLiteral("OK\r\n") << UNSET;
        QTest::newRow("silent") << QString() << UNSET;
    }
    void sim_number()
    {
        QFETCH(QString, reply);
        QFETCH(QString, numero);
        QCOMPARE(shown(parse_cnum_reply(reply)), numero);
    }

    // read_status against the mock device on a virtual clock fills all four fields from the mock's
    // own replies.
    void status_from_simulated_device()
    {
        MockTransport mock(std::make_shared<VirtualClock>());
        const StatusRecord r = read_status(mock);
        QCOMPARE(r,
                 (StatusRecord{QStringLiteral("1"), QStringLiteral("0"),
                               QStringLiteral("DemoOperator"), QStringLiteral("-83 dBm - OOO")}));
    }

    void status_exchanges()
    {
        // Stale input before each query (here a late line after the operator's "OK") is drained.
        ScriptedTransport t;
        // Waits in the transport before the first query; none of its values may reach the record,
        // which ends with 31 (-113 + 62 = -51 dBm) from the real csq reply.
        t.inject("+CSQ: 2,0\r\nOK\r\n");
        t.queue_reply("Input=0 - Output=1\r\nOK\r\n", 0.1);
        // The second chunk comes 0.12 s after the reply starts, after the operator's OK, and is
        // the late line the existing note refers to.
        t.queue_reply({{"+COPS: 0,\"TIM\",0\r\nOK", 0.1}, {"\r\n+CSQ: 2,0\r\n", 0.12}});
        t.queue_reply("+CSQ: 31,99\r\nOK\r\n", 0.1);
        const StatusRecord r = read_status(t, 3.0);
        QCOMPARE(r, (StatusRecord{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("TIM"),
                                  QStringLiteral("-51 dBm - OOOOO")}));
        const QList<QByteArray> expected{"check\r", "cops\r", "csq\r"};
        QCOMPARE(t.written(), expected);
        // The first command goes out no earlier than 0.05 s, the time spent draining the injected
        // input.
        QVERIFY(t.writes[0].at >= 0.05);
    }

    // An ERROR reply to the operator query becomes gestore "ERROR" through the plain-line rule,
    // and the other fields still parse: 10 gives -93 dBm, three bars.
    void status_one_bad_reply_keeps_others()
    {
        ScriptedTransport t;
        t.queue_reply("Input=1 - Output=0\r\nOK\r\n", 0.1);
        t.queue_reply("ERROR\r\n", 0.1);
        t.queue_reply("+CSQ: 10,0\r\nOK\r\n", 0.1);
        const StatusRecord r = read_status(t, 3.0);
        QCOMPARE(r, (StatusRecord{QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("ERROR"),
                                  QStringLiteral("-93 dBm - OOO")}));
    }

    // With no replies every query waits out its timeout. All three commands are still written, and
    // the clock ends between 9.15 and 9.185 s, so each query costs at least 3.05 s.
    void status_silent()
    {
        ScriptedTransport t;
        QCOMPARE(read_status(t, 3.0), StatusRecord{});
        QCOMPARE(t.writes.size(), 3);
        QVERIFY(t.now() >= 3 * 3.05);
        QVERIFY(t.now() <= 3 * 3.05 + 0.035);
    }

    // The mock device answers the firmware and number queries; the firmware keeps its CR, as
    // parse_firmware_reply leaves it.
    void info_from_simulated_device()
    {
        MockTransport mock(std::make_shared<VirtualClock>());
        QCOMPARE(read_info(mock),
                 (InfoRecord{QStringLiteral("FW 1.0.0\r"), QStringLiteral("+391234567890")}));
    }

    void info_exchanges()
    {
        ScriptedTransport t;
        t.queue_reply("FW 2.1\r\nOK\r\n", 0.1);
        t.queue_reply("+CNUM: \"\",\"+393330000000\",145\r\nOK\r\n", 0.1);
        QCOMPARE(read_info(t, 5.0),
                 (InfoRecord{QStringLiteral("FW 2.1\r"), QStringLiteral("+393330000000")}));
        const QList<QByteArray> expected{"firmware\r", "numero\r"};
        QCOMPARE(t.written(), expected);
        QCOMPARE(t.writes[0].at, 0.0); // no pause or drain before these
    }

    // Both queries time out at 5.0 s each, so the clock ends at 10 s with at most 0.025 s more,
    // with none of read_status's per-query extra.
    void info_silent()
    {
        ScriptedTransport t;
        QCOMPARE(read_info(t, 5.0), InfoRecord{});
        QVERIFY(t.now() >= 10.0 && t.now() <= 10.025);
    }
};

// Runs the slots without creating an application object.
QTEST_APPLESS_MAIN(TestStatus)
#include "tst_status.moc"
