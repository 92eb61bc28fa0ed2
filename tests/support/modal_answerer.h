#pragma once

#include <functional>

#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace zova::test {

// Answers modal widgets from a zero-time timer while it lives: each modal widget that becomes
// active is handed to the handler once, which records what it needs and then closes or answers
// it. The handler must not check anything itself: a failing check inside it would leave the
// modal open and hang the test, so record first and check after.
class ModalAnswerer
{
public:
    using Handler = std::function<void(QWidget*)>;

    explicit ModalAnswerer(Handler handler);

    // No further widget is handed to the handler; safe to call from inside it.
    void stop();

private:
    void poll();

    Handler handler;
    QTimer timer;
    // Guarded pointers, so a new widget at a freed address still counts as new.
    QList<QPointer<QWidget>> handled;
};

} // namespace zova::test
