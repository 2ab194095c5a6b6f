#pragma once

#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <ctime>
#include <functional>
#include <stdexcept>

#include "orv/userspace_drivers/testsupport/fpga_memory.h"

namespace Orv::Testing {

// Plays the FPGA from another process: calls round(memory, n) for n = 1, 2, ...
// through the memory's shared mapping, without end, until destroyed (the
// process is killed and reaped). After every burstLength rounds it pauses for
// pauseMicroseconds, so that a reader gets quiet spells to settle in; a pause
// of 0 never lets up. The child only stores words and sleeps.
class WriterProcess {
public:
    using Round = std::function<void(Orv::Testing::FpgaMemory&, uint32_t)>;

    WriterProcess(Orv::Testing::FpgaMemory& memory, Round round, uint32_t burstLength, long pauseMicroseconds)
        : m_Parent(::getpid())
        , m_Pid(::fork())
    {
        if (m_Pid == -1) {
            throw std::runtime_error("fork failed");
        }
        if (m_Pid == 0) {
            // A test process that dies without unwinding (a failed check under
            // a sanitizer) must not leave a writer spinning for good.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != m_Parent) {
                ::_exit(0);
            }
            writeForEver(memory, round, burstLength, pauseMicroseconds);
        }
    }

    ~WriterProcess()
    {
        ::kill(m_Pid, SIGKILL);
        ::waitpid(m_Pid, nullptr, 0);
    }

    WriterProcess(const WriterProcess&) = delete;
    WriterProcess& operator=(const WriterProcess&) = delete;

private:
    [[noreturn]] static void writeForEver(Orv::Testing::FpgaMemory& memory, const Round& round, uint32_t burstLength,
                                          long pauseMicroseconds)
    {
        const timespec pause{0, pauseMicroseconds * 1000};
        for (uint32_t n = 1;; ++n) {
            round(memory, n);
            if (pauseMicroseconds > 0 && n % burstLength == 0) {
                ::nanosleep(&pause, nullptr);
            }
        }
    }

    pid_t m_Parent;
    pid_t m_Pid;
};

}  // namespace Orv::Testing
