#include "CRealTimeGrant.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

std::string LimitText(rlim_t value)
{
    return value == RLIM_INFINITY ? std::string("unlimited") : std::to_string(value);
}

// mlockall is process-wide: tried once, the outcome kept for every thread.
struct MemoryLock {
    bool locked = false;
    std::string refusal;
};

const MemoryLock& LockMemoryOnce()
{
    static MemoryLock result;
    static std::once_flag once;
    std::call_once(once, [] {
        rlimit limit{};
        ::getrlimit(RLIMIT_MEMLOCK, &limit);
        // With a finite limit, MCL_FUTURE would make later allocations fail
        // once it is reached: only an unlimited allowance (or root) locks.
        if (limit.rlim_cur != RLIM_INFINITY && ::geteuid() != 0) {
            result.refusal = "RLIMIT_MEMLOCK " + LimitText(limit.rlim_cur);
            return;
        }
        if (::mlockall(MCL_CURRENT | MCL_FUTURE | MCL_ONFAULT) != 0) {
            result.refusal = std::string("mlockall: ") + std::strerror(errno);
            return;
        }
        result.locked = true;
    });
    return result;
}

}  // namespace

CRealTimeGrant CRealTimeGrant::ApplyToCurrentThread()
{
    CRealTimeGrant grant;

    rlimit limit{};
    ::getrlimit(RLIMIT_RTPRIO, &limit);
    // Root may exceed the limit; anyone else gets at most what it allows.
    const int allowed = limit.rlim_cur == RLIM_INFINITY
                            ? kWantedPriority
                            : static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 99));
    const int priority = ::geteuid() == 0 ? kWantedPriority : std::min(allowed, kWantedPriority);
    if (priority > 0) {
        sched_param param{};
        param.sched_priority = priority;
        const int error = ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &param);
        if (error == 0)
            grant.m_priority = priority;
        else
            grant.m_fifoRefusal = std::string("SCHED_FIFO: ") + std::strerror(error);
    } else {
        grant.m_fifoRefusal = "RLIMIT_RTPRIO " + LimitText(limit.rlim_cur);
    }

    // Real-time threads run without slack on recent kernels whatever is set;
    // the slack reported is what the kernel says it applies.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    grant.m_timerSlackNs = ::prctl(PR_GET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL);

    const MemoryLock& memory = LockMemoryOnce();
    grant.m_memoryLocked = memory.locked;
    grant.m_memoryRefusal = memory.refusal;
    return grant;
}

std::string CRealTimeGrant::Describe(const std::string& threadName) const
{
    std::string text = threadName + ": ";
    text += Fifo() ? "SCHED_FIFO priority " + std::to_string(m_priority)
                   : "normal priority (" + m_fifoRefusal + ")";
    text += ", timer slack " + std::to_string(m_timerSlackNs) + " ns";
    text += m_memoryLocked ? ", memory locked" : ", memory not locked (" + m_memoryRefusal + ")";
    return text;
}
