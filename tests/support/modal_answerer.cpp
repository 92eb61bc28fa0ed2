/*
 * Checks for an active modal widget on each zero-interval timer tick and gives each new one to the
 * handler once. Guarded pointers let entries for destroyed widgets drop out of the handled list.
 */
#include "modal_answerer.h"

#include <QApplication>

namespace zova::test {

ModalAnswerer::ModalAnswerer(Handler handler) : handler(std::move(handler))
{
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, &timer, [this] { poll(); });
    timer.start();
}

void ModalAnswerer::stop()
{
    timer.stop();
}

void ModalAnswerer::poll()
{
    QWidget* widget = QApplication::activeModalWidget();
    if (!widget)
        return;
    handled.removeIf([](const QPointer<QWidget>& seen) { return seen.isNull(); });
    if (handled.contains(widget))
        return;
    // The widget is recorded before the handler runs, so a nested event loop inside the handler
    // cannot hand it over again.
    handled.append(widget);
    handler(widget);
}

} // namespace zova::test
