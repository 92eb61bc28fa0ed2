/*
 * Holds the rich-text strings of the about box and of the user guide; the about text gets the
 * program version filled in each time it is built.
 */
#include "help_texts.h"

#include "version.h"

namespace zova {

namespace {

// A UTF-16 literal keeps the accented letters, bullets and arrow as written, with no dependence on
// the narrow execution character set.
constexpr char16_t GUIDE_TEXT[] =
    u"<b>Guida completa all'utilizzo del configuratore ZOVA LTE</b><br>"
    u"<br>"
    u"<b>CONNESSIONE AL DISPOSITIVO</b><br>"
    u"Prima di eseguire qualsiasi operazione, collegare il dispositivo ZOVA LTE al computer "
    u"tramite cavo RS232 (tramite convertitore USB o connessione diretta) e premere <i>Apri</i> "
    u"per stabilire la connessione. Al termine delle operazioni, premere <i>Chiudi</i> per "
    u"disconnettersi in modo sicuro.<br>"
    u"<br>"
    u"<b>CONFIGURAZIONE DEI PARAMETRI</b><br>"
    u"Il menu <i>File → Modifica parametri</i> consente di impostare:<br>"
    u"• Codice POD (identificativo utenza)<br>"
    u"• Numeri di telefono autorizzati all'invio di comandi SMS<br>"
    u"• Messaggi di comando e risposta personalizzati (SOLO SE NECESSARIO)<br>"
    u"• I messaggi di comando preimpostati sono già conformi alle specifiche CEI-016<br>"
    u"<b>COMUNICAZIONE CON IL DISPOSITIVO</b><br>"
    u"<i>Leggi configurazione</i>: scarica la configurazione attualmente memorizzata sul "
    u"dispositivo.<br>"
    u"<i>Invia configurazione</i>: trasferisce la configurazione corrente al dispositivo.<br>"
    u"<i>Modalità di test</i>: visualizza in tempo reale lo stato degli ingressi, delle uscite, "
    u"del segnale di rete e consente di eseguire comandi di distacco/ripristino manuali.<br>"
    u"<br>"
    u"<b>GESTIONE DEI LOG</b><br>"
    u"<i>Lettura log</i>: scarica e visualizza lo storico degli eventi:<br>"
    u"• Log SMS: tutti i messaggi ricevuti e le risposte inviate<br>"
    u"• Log Sistema: operazioni eseguite, riavvii e modifiche di configurazione<br>"
    u"• Log Errori: eventuali anomalie durante l'avvio del dispositivo<br>"
    u"<i>Azzera log</i>: cancella selettivamente uno o più registri.<br>"
    u"<br>"
    u"<b>GESTIONE FIRMWARE</b><br>"
    u"Consente di aggiornare il firmware del dispositivo.<br>"
    u"• Solo i pacchetti firmware ufficiali Calvestra s.r.l. possono essere utilizzati.<br>"
    u"<br>"
    u"<b>CONSOLE DI DIAGNOSTICA</b><br>"
    u"L'area nera nella parte inferiore della finestra mostra i dettagli tecnici di ogni "
    u"operazione, utile per la diagnosi di eventuali problemi di comunicazione.";

} // namespace

QString about_text()
{
    // The %1 placeholder is filled by version(); the markup is shown as rich text by the message
    // box's automatic format detection.
    return QStringLiteral(
               "<b>ZOVA LTE config</b> v%1<br>Console di configurazione e diagnostica per "
               "dispositivo ZOVA LTE, sviluppata da Calvestra s.r.l.<br>Dispositivo di "
               "teledistacco LTE/SMS conforme CEI-016: controllo relè DB6, ingresso "
               "digitale, log e file /usr, comandi via SMS/AT Telit.")
        .arg(version());
}

QString guide_text()
{
    // With no length given, fromUtf16 reads up to the literal's terminating null and builds a new
    // string on each call.
    return QString::fromUtf16(GUIDE_TEXT);
}

} // namespace zova
