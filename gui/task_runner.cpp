/*
 * Turns a caught exception into a user message and a diagnostic description. It also runs a Task
 * for Worker, catching whatever the task throws into a TaskOutcome that finished carries back to
 * the GUI thread.
 */
#include "task_runner.h"

#include <typeinfo>

#include <QCoreApplication>
#include <QThread>

#if defined(__GNUG__)
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#endif

#include "errors.h"

namespace zova {

namespace {

QString type_name(const std::type_info& type)
{
#if defined(__GNUG__)
    int status = 0;
    // The name is demangled through the GCC/Clang ABI when that is available; on failure the raw
    // name is used.
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    if (status == 0 && name)
        return QString::fromUtf8(name.get());
#endif
    return QString::fromUtf8(type.name());
}

} // namespace

QString error_message(const std::exception_ptr& error)
{
    if (!error)
        return {};
    try {
        // Rethrowing lets the catch clauses choose by type; zova's Error comes first, so its
        // message() is used for it.
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Errore sconosciuto");
    }
}

QString error_description(const std::exception_ptr& error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        // This gives text such as "std::runtime_error: timeout"; anything not derived from
        // std::exception gives error_message alone.
        return type_name(typeid(e)) + QStringLiteral(": ") + error_message(error);
    } catch (...) {
        return error_message(error);
    }
}

Worker::Worker(Task fn) : fn(std::move(fn))
{
    qRegisterMetaType<zova::TaskOutcome>();
}

void Worker::run()
{
    TaskOutcome outcome;
    try {
        outcome.result = fn();
    } catch (...) {
        // A throwing task leaves result empty, and failed() then reports true.
        outcome.error = std::current_exception();
        outcome.message = error_message(outcome.error);
        outcome.description = error_description(outcome.error);
    }
    // Back to the GUI thread before the task thread ends, so the completion can deleteLater() it:
    // a deferred delete posted to a finished thread would never run.
    moveToThread(QCoreApplication::instance()->thread());
    emit finished(outcome);
}

} // namespace zova
