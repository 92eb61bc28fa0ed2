// firmware: the firmware dialog's checks and two-phase upload, on every port at once.
#include <memory>

#include <unistd.h>

#include <QFileInfo>
#include <QJsonArray>

#include "cli_commands.h"
#include "firmware_package.h"
#include "firmware_settings.h"
#include "firmware_upload.h"
#include "multi_port.h"
#include "progress_bar.h"

namespace zova::cli {

namespace {

// The package is read once, before any port is touched: a refused package is a usage error.
QList<FirmwareFile> read_package(const QString& path, Output& out)
{
    // The checks run in order: settings, file existence, open, check, extract. Each stage runs
    // only if the previous ones gave no fault, and the first fault found is the one reported.
    const FirmwareSettings settings = read_firmware_settings();
    const QString missing = missing_firmware_settings_line(settings);
    if (!missing.isEmpty())
        throw UsageError(missing);
    if (!QFileInfo::exists(path))
        throw UsageError(QStringLiteral("Errore lettura file: %1 non esiste").arg(path));
    // Messages that are not tied to any port go through out.error with an empty port, apart from
    // the per-port result lines.
    out.error(QString(), QStringLiteral("File selezionato: %1").arg(QFileInfo(path).fileName()));
    FirmwarePackage package;
    std::optional<PackageFault> fault = package.open(path);
    if (!fault)
        fault = package.check(*settings.validity_file);
    if (!fault) {
        out.error(QString(), QStringLiteral("Pacchetto valido."));
        fault = package.extract(*settings.zip_password);
    }
    if (fault)
        throw UsageError(package_fault_line(*fault));
    return package.files();
}

int upload(PortContext& c, const QList<FirmwareFile>& files, ProgressBar* bar)
{
    FirmwareHooks hooks;
    // With a progress bar, the upload's progress updates this port's bar; without one, the
    // upload's info messages are logged for this port instead.
    if (bar) {
        hooks.progress = [bar, port = c.port](int value) { bar->set(port, value); };
    } else {
        hooks.log_info = [&out = c.out, port = c.port](const QString& text) {
            out.error(port, text);
        };
    }
    const FirmwareResult result = upload_firmware(c.link, files, hooks);
    if (bar)
        bar->set(c.port, result.ok ? 100 : 0);
    const QStringList lines = firmware_result_lines(result);
    for (const QString& line : lines) {
        if (result.ok)
            c.out.line(c.port, line);
        else
            c.out.error(c.port, line);
    }
    QJsonArray failures;
    for (const auto& [name, reason] : result.failures)
        failures.append(
            QJsonObject{{QStringLiteral("file"), name}, {QStringLiteral("reason"), reason}});
    c.data.insert(QStringLiteral("failures"), failures);
    c.data.insert(QStringLiteral("lines"), QJsonArray::fromStringList(lines));
    c.summary = lines.join(QLatin1Char(' '));
    return result.ok ? EXIT_OK : EXIT_FAILED;
}

} // namespace

int run_firmware(const CliArgs& args, Output& out)
{
    const QList<FirmwareFile> files = read_package(args.positional.at(0), out);
    out.error(QString(), QStringLiteral("Avvio caricamento..."));
    std::unique_ptr<ProgressBar> bar;
    // A progress bar is drawn only when standard error is a terminal; otherwise, the per-port info
    // messages stand in for it.
    if (isatty(STDERR_FILENO))
        bar = std::make_unique<ProgressBar>(out);
    const QList<PortReport> reports = run_on_ports(
        args.ports, out, [&files, &bar](PortContext& c) { return upload(c, files, bar.get()); });
    // The bar is destroyed before finish_ports prints the reports.
    bar.reset();
    return finish_ports(reports, out);
}

} // namespace zova::cli
