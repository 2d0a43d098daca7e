#include "components/data/flow/Timers.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>
#include <vector>

#include "components/shared/PinAccess.h"
#include "engine/Synth.h"
#include "model/links/ConnIn.h"
#include "platform/MessageBox.h"
#include "platform/window/App.h"
#include "platform/window/Window.h"

namespace {

// Running timer components, in the order they started; GUI thread only.
std::vector<CInstTimer*> g_timerList;
// Registered tickers, in registration order, and the hidden master; GUI thread only.
std::vector<std::pair<CInstTicker*, unsigned>> g_tickerList;
CInstTicker* g_masterTicker = nullptr;
unsigned g_nextRegistration = 1;
// Ticks in progress (a tick's chain may run a nested loop that ticks again).
int g_tickDepth = 0;

// Timer ids handed out while no toolkit runs: above any id the toolkit gives.
const UINT_PTR kUnscheduledTimerBase = UINT_PTR(1) << 30;
std::atomic<UINT_PTR> g_nextUnscheduled{kUnscheduledTimerBase};

UINT_PTR SetComponentTimer(int ms)
{
    if (!gui::App::IsStarted())
        return g_nextUnscheduled++;
    return gui::SetThreadTimer(UINT(ms), &CInstTimer::TimerProc);
}

void KillComponentTimer(UINT_PTR id)
{
    if (id != 0 && id < kUnscheduledTimerBase)
        gui::KillThreadTimer(id);
}

void ShowTimerError(const char* text)
{
    ShowMessageBox(text, MB_OK);
}

}  // namespace

// ----- Timer -----

namespace {
enum : int { kTimerDurIn = 0, kTimerStartIn = 1, kTimerStopIn = 2 };
}  // namespace

CInstTimer::CInstTimer(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y)
{
}

CInstTimer::~CInstTimer()
{
    CInstTimer::StopTimer();
}

void CInstTimer::StartTimer(int ms)
{
    if (m_running || ms <= 0)
        return;
    g_timerList.push_back(this);
    m_armed = true;
    m_running = true;
    m_timerId = SetComponentTimer(ms);
}

void CInstTimer::StopTimer()
{
    if (!m_running)
        return;
    KillComponentTimer(m_timerId);
    m_running = false;
    g_timerList.erase(std::remove(g_timerList.begin(), g_timerList.end(), this), g_timerList.end());
    m_timerId = 0;
}

void CInstTimer::TimerProc(UINT_PTR timerId)
{
    for (CInstTimer* timer : g_timerList) {
        if (timer->m_timerId == timerId) {
            timer->OnTimer();
            return;
        }
    }
    // Killed before the box: the box's loop would tick the timer again.
    KillComponentTimer(timerId);
    ShowTimerError("Error: Timer Not Found");
}

int CInstTimer::RunningTimerCount()
{
    return int(g_timerList.size());
}

void CInstTimer::OnTimer()
{
    if (!m_running) {
        ShowTimerError("Error: Timer trigger when inactive");
        return;
    }
    SendFromOutput(this, 0, NewCallId());
}

void CInstTimer::L2R_TriggerId(int callId, short i)
{
    switch (i) {
    case kTimerDurIn:
        StopTimer();
        m_period = std::max(InputInt(this, kTimerDurIn, callId), 0);
        if (m_armed)
            StartTimer(m_period);
        break;
    case kTimerStartIn:
        StopTimer();
        m_period = std::max(InputInt(this, kTimerDurIn, callId), 0);
        StartTimer(m_period);
        break;
    case kTimerStopIn:
        m_armed = false;
        StopTimer();
        break;
    default:
        break;
    }
}

void CInstTimer::Disconnect()
{
    StopTimer();
    CInstCustom::Disconnect();
}

// ----- Slide -----

namespace {
enum : int { kTargetIn = 0, kRateIn = 1, kStepIn = 2, kSetIn = 3 };
}  // namespace

void CInstSlide::L2R_TriggerId(int callId, short i)
{
    switch (i) {
    case kTargetIn:
        StopTimer();
        m_target = InputFloat(this, kTargetIn, callId);
        if (!m_initialised) {
            // The first target is taken at once, without sliding.
            m_value = m_target;
            m_initialised = true;
            SendFromOutput(this, 0, callId);
        } else {
            StartSlide();
        }
        break;
    case kRateIn:
        StopTimer();
        m_period = std::max(InputInt(this, kRateIn, callId), 0);
        StartSlide();
        break;
    case kStepIn:
        m_step = InputFloat(this, kStepIn, callId);
        StartSlide();
        break;
    case kSetIn:
        m_value = InputFloat(this, kSetIn, callId);
        break;
    default:
        break;
    }
}

void CInstSlide::StartSlide()
{
    if (m_value != m_target && m_step != 0.0f && !m_running)
        StartTimer(m_period);
}

void CInstSlide::OnTimer()
{
    if (!m_running) {
        ShowTimerError("Error: Timer trigger when inactive");
        return;
    }
    // The direction comes from where the target lies; the sign of Step is ignored.
    float d = std::fabs(m_step);
    if (m_target < m_value)
        d = -d;
    m_value = m_value + d;
    if (d > 0.0f)
        m_value = std::min(m_value, m_target);
    else if (d < 0.0f)
        m_value = std::max(m_value, m_target);
    if (m_value == m_target || m_step == 0.0f)
        StopTimer();
    SendFromOutput(this, 0, NewCallId());
}

void CInstSlide::Evaluate()
{
    m_target = m_value = InputFloat(this, kTargetIn, NewCallId());
    m_initialised = true;
    m_period = std::max(InputInt(this, kRateIn, NewCallId()), 0);
    m_step = InputFloat(this, kStepIn, NewCallId());
}

void CInstSlide::InputLinksChanged(short)
{
    for (int k : {kTargetIn, kRateIn, kStepIn}) {
        CConnIn* in = GetInput(k);
        if (!in || in->GetLinkCount() == 0) {
            StopTimer();
            return;
        }
    }
}

// ----- Ticker 25 -----

namespace {

// The master's period: 25 ticks a second.
const int kTickMs = 40;

bool IsRegistered(const CInstTicker* ticker, unsigned registration)
{
    return std::find(g_tickerList.begin(), g_tickerList.end(), std::make_pair(const_cast<CInstTicker*>(ticker),
                                                                              registration)) != g_tickerList.end();
}

}  // namespace

CInstTicker::CInstTicker(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstTimer(engine, parent, symbol, x, y)
{
    if (GetTopLevel())
        Register();
}

CInstTicker::~CInstTicker()
{
    Unregister();
}

void CInstTicker::Register()
{
    if (!GetTopLevel() || m_registration != 0)
        return;
    m_registration = g_nextRegistration++;
    g_tickerList.emplace_back(this, m_registration);
    if (!g_masterTicker) {
        // Without an engine the master registers nothing itself.
        g_masterTicker = new CInstTicker(nullptr, nullptr, GetTypeSymbol(), 0, 0);
        g_masterTicker->m_period = kTickMs;
        g_masterTicker->StartTimer(kTickMs);
    }
}

void CInstTicker::Unregister()
{
    if (this == g_masterTicker || !GetTopLevel() || m_registration == 0)
        return;
    g_tickerList.erase(std::remove_if(g_tickerList.begin(), g_tickerList.end(),
                                      [this](const std::pair<CInstTicker*, unsigned>& e) { return e.first == this; }),
                       g_tickerList.end());
    m_registration = 0;
    // While a tick walks the list, the master it runs in stays until the walk ends.
    if (g_tickerList.empty() && g_masterTicker && g_tickDepth == 0) {
        CInstTicker* master = g_masterTicker;
        g_masterTicker = nullptr;
        delete master;
    }
}

void CInstTicker::StopTimer()
{
    if (this == g_masterTicker || !GetTopLevel())
        CInstTimer::StopTimer();
    else
        Unregister();
}

void CInstTicker::Disconnect()
{
    Unregister();
    CInstCustom::Disconnect();
}

void CInstTicker::Reconnect()
{
    CInstCustom::Reconnect();
    Register();
}

void CInstTicker::SendTrigger()
{
    SendFromOutput(this, 0, NewCallId());
}

void CInstTicker::TickAll()
{
    // A copy: the chains of a tick may register, unregister or delete tickers. A ticker is
    // fired only while it still holds the registration it had when the tick began, so one
    // deleted meanwhile is never touched, even where a new ticker took its address.
    const std::vector<std::pair<CInstTicker*, unsigned>> tickers = g_tickerList;
    ++g_tickDepth;
    for (const auto& [ticker, registration] : tickers) {
        if (!IsRegistered(ticker, registration))
            continue;
        // An engine that is loading a document leaves its tickers idle.
        CSynth* engine = ticker->GetTopLevel();
        if (engine && !engine->m_loaded)
            continue;
        ticker->SendTrigger();
    }
    --g_tickDepth;
    if (g_tickDepth == 0 && g_tickerList.empty() && g_masterTicker) {
        CInstTicker* master = g_masterTicker;
        g_masterTicker = nullptr;
        delete master;
    }
}

CInstTicker* CInstTicker::GetMaster()
{
    return g_masterTicker;
}

int CInstTicker::RegisteredCount()
{
    return int(g_tickerList.size());
}

// ----- After Load -----

CInstAfterLoad::CInstAfterLoad(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y)
{
    Register();
}

CInstAfterLoad::~CInstAfterLoad()
{
    Unregister();
}

void CInstAfterLoad::Register()
{
    CSynth* engine = GetTopLevel();
    if (!engine)
        return;
    if (engine->m_afterLoadComponents.Find(this) < 0)
        engine->m_afterLoadComponents.Add(this);
    if (engine->m_trackedComponents.Find(this) < 0)
        engine->AddTrackedComponent(this);
}

void CInstAfterLoad::Unregister()
{
    CSynth* engine = GetTopLevel();
    if (!engine)
        return;
    std::vector<CInstCustom*>& list = engine->m_afterLoadComponents.Vector();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    engine->RemoveTrackedComponent(this);
}

void CInstAfterLoad::Disconnect()
{
    Unregister();
    CInstCustom::Disconnect();
}

void CInstAfterLoad::Reconnect()
{
    CInstCustom::Reconnect();
    Register();
}
