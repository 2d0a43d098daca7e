#include "components/data/parser/StateMachine.h"

#include <boost/spirit/include/classic_core.hpp>

#include <string>

#include "components/shared/PinAccess.h"

namespace {

namespace sc = boost::spirit::classic;

// What the grammar's actions build during one definition parse.
struct SDefinitionParse {
    int stateNumber = 0;
    int event = 0;
    int target = 0;
    COwnedItemList* defining = nullptr;
    COwnedItemList* first = nullptr;
    std::vector<std::unique_ptr<COwnedItemList>> newStates;
};

// Parses text into p; true when the statements and whitespace cover the whole text.
bool ParseStates(const std::string& text, SDefinitionParse& p)
{
    auto onStateNumber = [&p](int n) { p.stateNumber = n; };
    auto onNewState = [&p](const char*, const char*) {
        p.newStates.push_back(std::make_unique<COwnedItemList>(p.stateNumber));
        p.defining = p.newStates.back().get();
        if (!p.first)
            p.first = p.defining;
    };
    auto onEvent = [&p](int n) { p.event = n; };
    auto onTarget = [&p](int n) { p.target = n; };
    auto onNewTransition = [&p](const char*, const char*) {
        if (p.defining)
            p.defining->Add(p.event, p.target);
    };
    const auto state = (sc::ch_p('s') >> sc::int_p[onStateNumber] >> sc::ch_p(';'))[onNewState];
    const auto transition =
        (sc::int_p[onEvent] >> sc::str_p("->") >> sc::int_p[onTarget] >> sc::ch_p(';'))[onNewTransition];
    using Scanner = sc::scanner<const char*, sc::scanner_policies<sc::skipper_iteration_policy<>>>;
    const char* first = text.c_str();
    const char* last = first + text.size();
    Scanner scan(first, last);
    const bool hit = bool((*(state | transition)).parse(scan));
    // The framework's phrase parse leaves trailing whitespace unread; it belongs to the text.
    scan.skip(scan);
    return hit && first == last;
}

}  // namespace

CInstStateMachine::CInstStateMachine(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y)
{
    m_states.push_back(std::make_unique<COwnedItemList>(0));
    m_states.back()->Add(1, 2);
    m_states.push_back(std::make_unique<COwnedItemList>(2));
    m_states.back()->Add(1, 0);
    m_current = m_states.front().get();
}

void CInstStateMachine::Evaluate()
{
    ParseDefinition(InputText(this, 1, NewCallId()));
}

void CInstStateMachine::ParseDefinition(const CString& text)
{
    m_current = nullptr;
    m_states.clear();
    SDefinitionParse parse;
    // A copy of its own, up to the first NUL.
    m_syntaxOk = ParseStates(std::string(text.c_str()), parse);
    for (auto& state : parse.newStates)
        m_states.push_back(std::move(state));
    m_current = parse.first;
    // The states are in place before the trigger, so what it reaches finds the whole machine.
    SendFromOutput(this, 1, NewCallId());
}

void CInstStateMachine::SetCurrentState(int number)
{
    for (auto it = m_states.rbegin(); it != m_states.rend(); ++it) {
        if ((*it)->m_number == number) {
            m_current = it->get();
            return;
        }
    }
}

void CInstStateMachine::L2R_TriggerId(int callId, short i)
{
    switch (i) {
    case 0: {
        // No current state (a definition without states): the event has nowhere to go.
        if (!m_current)
            return;
        const int event = InputInt(this, 0, callId);
        for (int k = 0; k < m_current->GetCount(); ++k) {
            const COwnedItemList::CItem* t = m_current->GetAt(k);
            if (t->m_rule == event) {
                m_number = t->m_target;
                SetCurrentState(t->m_target);
                SendFromOutput(this, 0, callId);
                return;
            }
        }
        return;
    }
    case 1:
        ParseDefinition(InputText(this, 1, callId));
        return;
    case 2:
        m_current = m_states.empty() ? nullptr : m_states.front().get();
        if (m_current)
            m_number = m_current->m_number;
        SendFromOutput(this, 0, callId);
        return;
    default:
        return;
    }
}
