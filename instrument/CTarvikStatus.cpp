/*
 * Dispatches the owner thread's timers and handles two of them here. The status check polls the
 * link and records detection, lock, amplitude status and either an averaged frequency shift or
 * amplitude and averaged phase. It collects each change as an event and sends the events only
 * after the mutex is released. The auto-gain step moves the input gain one notch per tick.
 */
#include "CTarvik.h"

#include "CPLLBasic.h"

// Status monitoring: the periodic status check (timer 1) and the automatic
// input-gain ranging (timer 4), both on the owner thread.

void CTarvik::OnTimer(unsigned id)
{
    switch (id) {
    case TimerStatus:
        CheckStatus();
        break;
    case TimerSearchCoarse:
        OnSearchCoarseTimer();
        break;
    case TimerSearchFine:
        OnSearchFineTimer();
        break;
    case TimerAutoGain:
        AutoGainStep();
        break;
    case TimerSweepEnd:
        OnSweepEndTimer();
        break;
    case TimerFind:
        OnFindTimer();
        break;
    default:
        break;
    }
}

void CTarvik::CheckStatus()
{
    bool wasDetected;
    bool detectionChanged = false;
    {
        std::lock_guard lock(m_mutex);
        wasDetected = m_status.Detected;
        if (m_status.PortOpen) {
            const bool detected = m_pLink->IsHardwarePresent();
            // Appeared or vanished: rewrite every register either way.
            if (detected != wasDetected) {
                m_pLink->InitRegisters();
                detectionChanged = true;
            }
            m_status.Detected = detected;
        }
    }
    // Runs after the lock is released, so the settings reach the freshly initialised registers.
    if (detectionChanged)
        ApplySettings();

    EventList events;
    {
        std::lock_guard lock(m_mutex);
        if (m_status.PortOpen && m_status.Detected) {
            const InstrumentStatus before = m_status;
            m_status.Locked = m_pLink->IsLocked();
            m_status.AmplitudeStatus = m_pLink->ReadAmplitudeStatus();
            if (m_settings.OpMode != ModeLockIn) {
                // The same history also holds phase in lock-in mode, so after a mode change the
                // average mixes both kinds of reading until HistoryLength new readings have
                // replaced the old ones.
                m_status.FrqShift = PushHistoryLocked(m_pLink->ReadFrequencyShift());
                if (m_status.FrqShift != before.FrqShift) {
                    AddChange(events, ChangeFrqShift);
                    AddChange(events, ChangeFrqShift2);
                }
            } else {
                m_status.Amplitude = m_pLink->ReadAmplitude();
                if (m_status.Amplitude != before.Amplitude)
                    AddChange(events, ChangeAmplitude);
                m_status.Phase = PushHistoryLocked(m_pLink->ReadPhase());
                if (m_status.Phase != before.Phase)
                    AddChange(events, ChangePhase);
            }
            if (m_status.Locked != before.Locked)
                AddChange(events, ChangeLocked);
            if (m_status.AmplitudeStatus != before.AmplitudeStatus)
                AddChange(events, ChangeAmplitudeStatus);
        }
        // m_firstCheck makes the first check announce detection even when it is unchanged.
        if (m_status.Detected != wasDetected || m_firstCheck)
            AddChange(events, ChangeDetected);
        m_firstCheck = false;
    }
    SendEvents(events);
}

double CTarvik::PushHistoryLocked(double reading)
{
    // Shifts the window so the newest reading sits at index 0. With HistoryLength 4, [a,b,c,d]
    // becomes [r,a,b,c] and the result is (r+a+b+c)/4.
    for (unsigned i = HistoryLength - 1; i > 0; --i)
        m_history[i] = m_history[i - 1];
    m_history[0] = reading;
    double sum = 0.0;
    for (double h : m_history)
        sum += h;
    return sum / HistoryLength;
}

void CTarvik::AutoGainStep()
{
    if (IsSearching() || IsSearchActive() || IsFinding())
        return;
    EventList events;
    {
        std::lock_guard lock(m_mutex);
        if (!m_status.PortOpen || !m_status.Detected)
            return;
        unsigned gain = m_settings.InputGain;
        // Status 1 lowers the gain and -1 raises it, kept within 0..4. With gain 4 and status -1,
        // nothing changes.
        if (m_status.AmplitudeStatus == 1 && gain > 0)
            --gain;
        else if (m_status.AmplitudeStatus == -1 && gain < 4)
            ++gain;
        if (gain != m_settings.InputGain)
            SetInputGainLocked(gain, events);
    }
    SendEvents(events);
}
