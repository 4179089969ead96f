#include "CTimerChannels.h"

#include <mutex>
#include <set>
#include <vector>

// Receives the shared service's ticks and passes each to its channel's owner.
struct CTimerChannels::Hub final : ITimerOwner {
    std::mutex mutex;
    ITimerService* shared = nullptr;   // null once the channels object is gone
    std::vector<ITimerOwner*> owners;  // by channel number; null: none (yet)
    std::vector<unsigned> unused;      // numbers of closed channels, for reuse

    void OnTimer(unsigned id) override
    {
        ITimerOwner* owner = nullptr;
        {
            std::lock_guard lock(mutex);
            const unsigned channel = id / IdsPerChannel;
            if (channel < owners.size())
                owner = owners[channel];
        }
        if (owner != nullptr)
            owner->OnTimer(id % IdsPerChannel);
    }
};

class CTimerChannels::Channel final : public ITimerService {
public:
    Channel(std::shared_ptr<Hub> hub, unsigned number) : m_hub(std::move(hub)), m_number(number) {}

    // What the channel left armed stops, so its number is free for reuse.
    ~Channel() override
    {
        std::lock_guard lock(m_hub->mutex);
        if (m_hub->shared == nullptr)
            return;
        for (unsigned id : m_armed)
            m_hub->shared->Kill(m_number * IdsPerChannel + id);
        m_hub->owners[m_number] = nullptr;
        m_hub->unused.push_back(m_number);
    }

    void SetOwner(ITimerOwner* owner) override
    {
        std::lock_guard lock(m_hub->mutex);
        m_hub->owners[m_number] = owner;
    }

    // The shared service never calls its owner while it holds its own lock,
    // so calling it under the hub's lock cannot deadlock.
    bool Arm(unsigned id, unsigned ms) override
    {
        std::lock_guard lock(m_hub->mutex);
        if (id >= IdsPerChannel || m_hub->shared == nullptr || m_hub->owners[m_number] == nullptr)
            return false;
        if (!m_hub->shared->Arm(m_number * IdsPerChannel + id, ms))
            return false;
        m_armed.insert(id);
        return true;
    }

    void Kill(unsigned id) override
    {
        std::lock_guard lock(m_hub->mutex);
        if (id < IdsPerChannel && m_hub->shared != nullptr)
            m_hub->shared->Kill(m_number * IdsPerChannel + id);
        m_armed.erase(id);
    }

private:
    std::shared_ptr<Hub> m_hub;
    unsigned m_number;
    std::set<unsigned> m_armed;  // guarded by the hub's mutex
};

CTimerChannels::CTimerChannels(ITimerService& shared) : m_hub(std::make_shared<Hub>())
{
    m_hub->shared = &shared;
    shared.SetOwner(m_hub.get());
}

CTimerChannels::~CTimerChannels()
{
    std::lock_guard lock(m_hub->mutex);
    m_hub->shared->SetOwner(nullptr);
    m_hub->shared = nullptr;
}

std::unique_ptr<ITimerService> CTimerChannels::Open()
{
    std::lock_guard lock(m_hub->mutex);
    unsigned number = static_cast<unsigned>(m_hub->owners.size());
    if (m_hub->unused.empty())
        m_hub->owners.push_back(nullptr);
    else {
        number = m_hub->unused.back();
        m_hub->unused.pop_back();
    }
    return std::make_unique<Channel>(m_hub, number);
}
