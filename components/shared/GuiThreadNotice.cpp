/*
 * Carries wake-ups from other threads to a delivery on the GUI thread, by a posted call or a
 * timer, both holding only the shared part.
 */
#include "components/shared/GuiThreadNotice.h"

#include "platform/Threads.h"
#include "platform/window/App.h"
#include "platform/window/Window.h"

CGuiThreadNotice::CGuiThreadNotice(std::function<void()> deliver)
    : m_shared(std::make_shared<SShared>(std::move(deliver), m_life->Watch()))
{
}

CGuiThreadNotice::~CGuiThreadNotice()
{
    Stop();
}

void CGuiThreadNotice::Wake()
{
    // The audio thread test comes first: setting posted without posting would block every later
    // wake-up.
    if (IsRealtimeAudioThread() || m_shared->posted.exchange(true))
        return;
    std::shared_ptr<SShared> shared = m_shared;
    PostToGui([shared] {
        // Cleared before delivering, so that a wake-up asked during the delivery posts again and
        // isn't lost.
        shared->posted.store(false);
        shared->Deliver();
    });
}

void CGuiThreadNotice::StartPolling(UINT pollMs)
{
    if (m_timer || !m_life || !gui::App::IsStarted())
        return;
    std::shared_ptr<SShared> shared = m_shared;
    m_timer = gui::SetThreadTimer(pollMs, [shared](UINT_PTR) { shared->Deliver(); });
}

void CGuiThreadNotice::Stop()
{
    m_life.reset();
    if (m_timer) {
        gui::KillThreadTimer(m_timer);
        m_timer = 0;
    }
}
