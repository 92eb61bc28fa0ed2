/*
 * Stands in for the modem's script store behind a ScriptedTransport: the constructor installs
 * answer as the transport's responder, so every write from the code under test is answered with
 * timed chunks. A write-script header switches the store into body mode, where the following
 * writes are collected as file content until the announced size has arrived, and then finish
 * commits or refuses the file. The public fields are set by a test before the exchange to shape
 * the replies, and read afterwards to check files, commands sent and script starts.
 */
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include "protocol.h"
#include "scripted_transport.h"

namespace zova::test {

using Chunks = QList<ScriptedTransport::Chunk>;

// The modem's file store as the console sees it: writes with prompt and answer, read-only files
// that refuse to be overwritten, read-back with a configurable size error, deletes, listing and
// the script start.
class FakeStore
{
public:
    // The responder captures this, so the store must outlive every exchange on the transport.
    explicit FakeStore(ScriptedTransport& t)
    {
        t.set_responder([this](const QByteArray& w) { return answer(w); });
    }

    QMap<QString, QByteArray> files;
    QSet<QString> read_only;
    QHash<QString, int> refuse_writes; // name -> how many writes to answer with an error
    // A positive value pads each read-back with that many z bytes, and a negative one cuts bytes
    // off; with -3, a 10-byte file reads back as 7 bytes.
    int readback_delta = 0;
    // When false, no >>> prompt is sent after a write header.
    bool prompt = true;
    // When set, a completed write gets no answer at all, so the writer must end by its own
    // timeout.
    bool silent_answer = false;
    int starts = 0;
    QList<QByteArray> commands; // everything written but file content

private:
    // Body mode comes first: while bytes are still owed, every write counts as file content and is
    // kept out of commands; the store answers only once the count reaches exactly zero.
    Chunks answer(const QByteArray& w)
    {
        if (remaining_ > 0) {
            body_ += w;
            remaining_ -= w.size();
            return remaining_ == 0 ? finish() : Chunks{};
        }
        commands.append(w);
        const QString cmd = QString::fromLatin1(w);
        static const QRegularExpression header(
            QStringLiteral("^AT#WSCRIPT=\"([^\"]*)\",(\\d+)(,1)?\\r$"));
        static const QRegularExpression named(QStringLiteral("^AT#([RD])SCRIPT=\"([^\"]*)\"\\r$"));
        if (const auto m = header.match(cmd); m.hasMatch()) {
            target_ = m.captured(1);
            remaining_ = m.captured(2).toLongLong();
            target_ro_ = m.hasCaptured(3);
            body_.clear();
            Chunks out;
            if (prompt)
                out.append({">>>", 0.02});
            // A zero-length file has no body to wait for, so it is committed right after the
            // prompt.
            if (remaining_ == 0)
                out.append(finish());
            return out;
        }
        if (const auto m = named.match(cmd); m.hasMatch()) {
            const QString name = m.captured(2);
            // Reading or deleting a file that does not exist answers ERROR.
            if (!files.contains(name))
                return {{"ERROR\r\n", 0.05}};
            if (m.captured(1) == QLatin1String("D")) {
                files.remove(name);
                read_only.remove(name);
                return {{"OK\r\n", 0.05}};
            }
            QByteArray content = files.value(name);
            if (readback_delta >= 0)
                content += QByteArray(readback_delta, 'z');
            else
                content.chop(-readback_delta);
            // The content is framed by <<< and OK, each on its own line.
            return {{"<<<\r\n" + content + "\r\nOK\r\n", 0.05}};
        }
        if (w == CMD_LSCRIPT) {
            QByteArray listing;
            for (auto it = files.cbegin(); it != files.cend(); ++it)
                listing += "#LSCRIPT: \"" + it.key().toLatin1() + "\"," +
                           QByteArray::number(it.value().size()) + "\r\n";
            return {{listing + "#LSCRIPT: free bytes: 900000\r\nOK\r\n", 0.05}};
        }
        if (w == CMD_START) {
            ++starts;
            return {{"--->start\r\n", 0.1}};
        }
        return {{"ERROR\r\n", 0.05}};
    }

    // A refusal leaves any earlier content of the file in place; only a write that is accepted
    // replaces it.
    Chunks finish()
    {
        if (silent_answer)
            return {};
        // operator[] adds a zero count for a name never listed, so an unlisted file is never
        // refused on that account.
        int& refusals = refuse_writes[target_];
        if (refusals > 0 || read_only.contains(target_)) {
            // Clamping at zero keeps a read-only refusal from driving the count below zero.
            refusals = std::max(0, refusals - 1);
            return {{"ERROR\r\n", 0.05}};
        }
        files[target_] = body_;
        // The read-only mark is set only after a successful write, so the file's first write with
        // ,1 still goes through.
        if (target_ro_)
            read_only.insert(target_);
        return {{"OK\r\n", 0.05}};
    }

    QString target_;
    bool target_ro_ = false;
    qsizetype remaining_ = 0;
    QByteArray body_;
};

// Repeats the alphabet; with size 28 it gives a to z followed by ab.
inline QByteArray sample(int size)
{
    QByteArray data;
    for (int i = 0; i < size; ++i)
        data.append(char('a' + i % 26));
    return data;
}

} // namespace zova::test
