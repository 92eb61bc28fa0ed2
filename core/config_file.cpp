#include "config_file.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include "errors.h"

namespace zova {

namespace {

// Files are UTF-8; one leading byte-order mark is an editor's artefact, not part of the text.
QString decode_config_file(QByteArray bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom |
                                                       QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw Error(QStringLiteral("il file non contiene testo UTF-8 valido"));
    return text;
}

} // namespace

Config read_config_file(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("impossibile aprire %1 (%2)").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("impossibile leggere %1 (%2)").arg(path, file.errorString()));
    return parse_config(decode_config_file(bytes));
}

void write_text_file(const QString& path, const QByteArray& bytes)
{
    // Written beside the target and renamed over it at commit, so a failed write never leaves a
    // truncated file behind. Unbuffered: Qt 6.4's commit() ignores a failure of its final flush
    // and would rename a truncated file over the old one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw Error(QStringLiteral("impossibile scrivere %1 (%2)").arg(path, file.errorString()));
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw Error(QStringLiteral("impossibile scrivere %1 (%2)").arg(path, file.errorString()));
}

void write_config_file(const QString& path, const Config& config)
{
    write_text_file(path, config.build_text().toUtf8());
}

} // namespace zova
