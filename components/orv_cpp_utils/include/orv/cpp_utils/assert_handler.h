#pragma once

#include <functional>
#include <string>

namespace Orv::CppUtil {

// The one process-wide receiver of ORVEL_ASSERT checks. A failed check is
// reported as two texts (report, stack trace) and, with abort-on-failure set,
// ends the process. Configure it from main before any other thread exists:
// the setters take no lock.
class AssertHandler {
public:
    static AssertHandler* instance();

    AssertHandler(const AssertHandler&) = delete;
    AssertHandler& operator=(const AssertHandler&) = delete;

    void setAbortOnFailure(bool abortOnFailure);
    // An empty function brings back the output to standard error.
    void setOutputHandler(const std::function<void(const std::string&)>& handler);
    void setStacktraceProvider(const std::function<std::string()>& provider);

    void check(bool condition, const std::string& expression, const std::string& file, unsigned int line);
    void check(bool condition, const std::string& expression, const std::string& message, const std::string& file,
               unsigned int line);

private:
    AssertHandler() = default;

    std::string report(const std::string& expression, const std::string& message, const std::string& file,
                       unsigned int line) const;
    std::string stacktraceText() const;
    void output(const std::string& reportText, const std::string& stacktrace) const;

    bool m_AbortOnFailure = true;
    std::function<void(const std::string&)> m_OutputHandler;
    std::function<std::string()> m_StacktraceProvider;
};

}  // namespace Orv::CppUtil

// Evaluates condition once; passes its source text and the checking file's path.
// A holding check must cost nothing on per-packet paths, so the handler (a
// mutex) and its string arguments are reached only when the check fails.
#define ORVEL_ASSERT(condition)                                                                                        \
    (static_cast<bool>(condition)                                                                                      \
         ? static_cast<void>(0)                                                                                        \
         : ::Orv::CppUtil::AssertHandler::instance()->check(false, #condition, __FILE__, __LINE__))
