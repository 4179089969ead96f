#include "ModelFixture.h"

#include <atomic>
#include <set>
#include <thread>

namespace {

using ModelThreads = ModelFixture;
using Access = RegisterRecorder::Access;

// Exchanges from two threads must reach the wire one after the other: an
// interleaved bit stream decodes into accesses no setter ever makes.
TEST_F(ModelThreads, LinkExchangesFromTwoThreadsNeverInterleave)
{
    box.Resonator().SetResonance(100000.0);
    model.SetInputAutoGain(0);
    OpenAndSettle();

    std::set<std::uint64_t> frequencyWords;
    for (int i = 0; i < 100; ++i)
        frequencyWords.insert(Word(Quantised(100000.0 + i)));

    std::atomic<bool> stop{false};
    std::atomic<int> otherRounds{0};
    std::thread other([&] {
        for (unsigned gain = 0; !stop.load(); ++gain) {
            model.SetInputGain(gain % 5);
            (void)model.GetStatus();
            (void)model.GetSettings();
            ++otherRounds;
        }
    });
    // Both sides keep going until each has done a fair share.
    for (int i = 0; i < 300 || otherRounds.load() < 300; ++i) {
        model.OnTimer(CTarvik::TimerStatus);
        model.SetCenterFrq(100000.0 + i % 100);
    }
    stop = true;
    other.join();

    const std::set<std::uint64_t> gainCodes = {0x0, 0x1, 0x3, 0x7, 0xF};
    for (const Access& a : wire.Accesses()) {
        switch (a.address) {
        case 0:
            EXPECT_TRUE(a.value >= 1 && a.value <= 5) << a.value;
            break;
        case 1:
            EXPECT_EQ(a.value & 0x2809u, 0x2808u) << std::hex << a.value;
            break;
        case 2:
            break;
        case 3:
            EXPECT_TRUE(gainCodes.count(a.value)) << a.value;
            break;
        case 4:
            EXPECT_TRUE(frequencyWords.count(a.value)) << a.value;
            break;
        case 13:
        case 14:
            break;
        default:
            ADD_FAILURE() << "access to address " << a.address;
        }
    }
    EXPECT_EQ(box.InputGainIndex(), model.GetInputGain());
    EXPECT_EQ(box.RegisterValue(4), Word(model.GetCenterFrq()));
}

// Calls back into the model from inside every notification; a notification
// sent with the model's lock held would deadlock here.
class ReentrantObserver {
public:
    explicit ReentrantObserver(CTarvik& model) : m_model(model) {}

    int OnEvent(const EventRecord& event)
    {
        if (event.id == CTarvik::EventChange) {
            (void)m_model.GetSettings();
            (void)m_model.GetStatus();
            (void)m_model.GetCurrentFrq();
            ++m_calls;
        }
        return 0;
    }

    int Calls() const { return m_calls; }

private:
    CTarvik& m_model;
    int m_calls = 0;
};

TEST_F(ModelThreads, ObserversMayCallBackIntoTheModel)
{
    ReentrantObserver observer(model);
    model.Subscribe(CLink::To<&ReentrantObserver::OnEvent>(&observer));
    box.Resonator().SetResonance(100000.0);
    box.Resonator().SetDriveAmplitude(100.0);

    ASSERT_TRUE(model.OpenPort("1"));  // ApplySettings burst
    clock.Advance(1000);               // status checks and auto gain
    model.SetSearchStartFrq(20000.0);
    model.SetRefFrq(12000000.0);  // reopen
    model.LoadSettings("Threads");
    box.Unplug();
    clock.Advance(300);
    EXPECT_GT(observer.Calls(), 30);
    model.Unsubscribe(CLink::To<&ReentrantObserver::OnEvent>(&observer));
}

}  // namespace
