/*
 * Builds the help texts zova-cli prints. The general page lists every command, common option and
 * exit code, with the program version filled in. A shorter page exists for each command.
 * command_help looks a command name up in a table that is built once, on the first call. Any name
 * it does not know, including an empty one, falls back to the general page, so a mistyped command
 * still gets help.
 */
#include <QHash>

#include "cli_args.h"
#include "version.h"

namespace zova::cli {

// The text is plain data. The only computed part is the %1 placeholder, which takes the string
// returned by version().
QString general_help()
{
    // The exit codes listed here are ordered by severity. With many ports, combined_exit takes the
    // highest code, which is why the last line says the highest code across ports applies.
    return QStringLiteral(
               "zova-cli %1 - console a riga di comando per la centralina ZOVA LTE\n"
               "\n"
               "Uso: zova-cli COMANDO [ARGOMENTI] --port PERCORSO [--json]\n"
               "\n"
               "Comandi:\n"
               "  ports [--probe]                      porte seriali (e ZOVA_EXTRA_PORTS);\n"
               "                                       --probe dice quali rispondono (Script o "
               "AT)\n"
               "  info                                 versione firmware e numero SIM\n"
               "  status [--watch [--interval S]]      stato I/O e rete; --watch una riga per "
               "lettura\n"
               "  config read [-o FILE]                legge la configurazione\n"
               "  config send FILE [--yes]             invia la configurazione del file\n"
               "  config diff FILE                     campi diversi tra dispositivo e file\n"
               "  log read sms|complete|boot [-o FILE] legge un log\n"
               "  log clear sms,complete,boot          azzera i log indicati\n"
               "  relay on|off                         distacco (on) o ripristino (off)\n"
               "  firmware PACCHETTO.zip               aggiornamento firmware in due fasi\n"
               "\n"
               "Opzioni comuni:\n"
               "  --port PERCORSO     porta seriale; ripetibile: il comando gira su ogni porta\n"
               "                      insieme e termina con una tabella porta/esito/secondi\n"
               "  --ports-from FILE   porte da un file, una per riga (# commenti)\n"
               "  --json              un oggetto JSON per porta su stdout, uno per riga\n"
               "  --help              aiuto (anche dopo un comando: zova-cli config --help)\n"
               "  --version           versione\n"
               "\n"
               "Codici di uscita:\n"
               "  0  tutto riuscito\n"
               "  1  un'operazione sul dispositivo non è riuscita (su una porta qualsiasi)\n"
               "  2  errore d'uso: argomenti errati, file mancante o non valido, pacchetto\n"
               "     firmware rifiutato, impostazioni firmware mancanti\n"
               "  3  una porta non si è potuta aprire\n"
               "  Con più porte vale il codice più alto tra le porte.\n")
        .arg(version());
}

// Keys are the exact command words, matched case-sensitively by QHash. The "config" and "log"
// pages each cover all their subcommands, so one key serves "config read", "config send" and
// "config diff".
QString command_help(const QString& command)
{
    // Function-local static: it is initialised once, on the first call, and C++ makes that
    // initialisation thread-safe. Later calls only perform lookups.
    static const QHash<QString, QString> texts{
        {QStringLiteral("ports"),
         QStringLiteral(
             "Uso: zova-cli ports [--probe] [--port PERCORSO ...] [--json]\n"
             "Elenca le porte seriali con descrizione e identità USB, più quelle di\n"
             "ZOVA_EXTRA_PORTS. Con --probe prova ogni porta (o solo quelle di --port) senza\n"
             "cambiare modalità: \"vivo\" per la modalità Script, \"AT\" per la modalità AT.\n"
             "Esce con 0 anche quando una porta non risponde o non si apre.\n")},
        {QStringLiteral("info"),
         QStringLiteral("Uso: zova-cli info --port PERCORSO [--json]\n"
                        "Versione firmware e numero di telefono della SIM.\n")},
        {QStringLiteral("status"),
         QStringLiteral(
             "Uso: zova-cli status --port PERCORSO [--watch [--interval S]] [--json]\n"
             "Una lettura di ingresso, uscita, gestore e livello del segnale. Con --watch una\n"
             "riga per lettura ogni S secondi (predefinito 2) fino a Ctrl-C o SIGTERM, che\n"
             "terminano con codice 0. Il relè non viene mai comandato.\n")},
        {QStringLiteral("config"),
         QStringLiteral(
             "Uso: zova-cli config read [-o FILE] --port PERCORSO\n"
             "     zova-cli config send FILE [--yes] --port PERCORSO\n"
             "     zova-cli config diff FILE --port PERCORSO [--json]\n"
             "read: la configurazione nel formato dei file della console (senza -o su stdout).\n"
             "send: il file è letto e controllato come nell'editor prima di inviare nulla;\n"
             "      senza numeri chiamanti serve --yes.\n"
             "diff: solo i campi diversi tra dispositivo e file; esce con 0 anche se ci sono\n"
             "      differenze (con --json: \"differences\", un oggetto per campo).\n")},
        {QStringLiteral("log"),
         QStringLiteral("Uso: zova-cli log read sms|complete|boot [-o FILE] --port PERCORSO\n"
                        "     zova-cli log clear sms,complete,boot --port PERCORSO\n"
                        "clear azzera i tipi indicati nell'ordine sms, complete, boot.\n")},
        {QStringLiteral("relay"), QStringLiteral("Uso: zova-cli relay on|off --port PERCORSO\n"
                                                 "on: distacco (relè attivo); off: ripristino.\n")},
        {QStringLiteral("firmware"),
         QStringLiteral(
             "Uso: zova-cli firmware PACCHETTO.zip --port PERCORSO [--port ...]\n"
             "Controlla il pacchetto, poi carica i file in due fasi come la console: prima\n"
             "copie temporanee verificate, poi i file definitivi. Impostazioni da zova.ini o\n"
             "dalle variabili ZOVA_ZIP_PASSWORD e ZOVA_VALIDITY_FILE.\n")},
    };
    // value() returns its second argument when the command is not a key, for example "foo" or an
    // empty string. The argument is evaluated before the lookup, so general_help() is built on
    // every call, even when the key is found.
    return texts.value(command, general_help());
}

} // namespace zova::cli
