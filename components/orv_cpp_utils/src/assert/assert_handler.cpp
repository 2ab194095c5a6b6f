/*
 * Reports failed conditions through one handler shared by the whole process and, if so set, ends
 * the process afterwards. The short check form passes an empty message to the full one, which
 * returns at once when the condition holds. Otherwise the report and the stack trace are both
 * built first, then written in that order, and the abort comes last. The setters change the shared
 * instance, so a setting affects later checks from any caller.
 */
#include "orv/cpp_utils/assert_handler.h"

#include <cstdlib>
#include <iostream>
#include <mutex>

namespace Orv::CppUtil {

namespace {

AssertHandler* g_instance = nullptr;
std::mutex g_instanceMutex;

}  // namespace

AssertHandler* AssertHandler::instance()
{
    // Held across test and creation, so that two first calls at the same time cannot make two
    // handlers.
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (g_instance == nullptr) {
        g_instance = new AssertHandler();  // lives until the process ends, also for checks during exit
    }
    return g_instance;
}

void AssertHandler::setAbortOnFailure(bool abortOnFailure)
{
    m_AbortOnFailure = abortOnFailure;
}

void AssertHandler::setOutputHandler(const std::function<void(const std::string&)>& handler)
{
    m_OutputHandler = handler;
}

void AssertHandler::setStacktraceProvider(const std::function<std::string()>& provider)
{
    m_StacktraceProvider = provider;
}

void AssertHandler::check(bool condition, const std::string& expression, const std::string& file, unsigned int line)
{
    check(condition, expression, std::string(), file, line);
}

void AssertHandler::check(bool condition, const std::string& expression, const std::string& message,
                          const std::string& file, unsigned int line)
{
    if (condition) {
        return;
    }
    const std::string reportText = report(expression, message, file, line);
    const std::string stacktrace = stacktraceText();
    output(reportText, stacktrace);
    if (m_AbortOnFailure) {
        std::abort();
    }
}

std::string AssertHandler::report(const std::string& expression, const std::string& message, const std::string& file,
                                  unsigned int line) const
{
    std::string text = "Assertion failed: [" + expression + "] \nat:" + file + ":" + std::to_string(line) + "\n";
    if (!message.empty()) {
        text += message + "\n";
    }
    // Announced here because nothing more can be written once check() has called std::abort().
    if (m_AbortOnFailure) {
        text += "Aborting process!";
    }
    return text;
}

std::string AssertHandler::stacktraceText() const
{
    // An empty std::function tests false; calling it would throw std::bad_function_call.
    if (m_StacktraceProvider) {
        return "Stacktrace:\n" + m_StacktraceProvider();
    }
    return "Stacktrace: Not available";
}

void AssertHandler::output(const std::string& reportText, const std::string& stacktrace) const
{
    if (m_OutputHandler) {
        m_OutputHandler(reportText);
        m_OutputHandler(stacktrace);
        return;
    }
    std::cerr << reportText << std::endl;
    std::cerr << stacktrace << std::endl;
}

}  // namespace Orv::CppUtil
