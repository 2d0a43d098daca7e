// The component assembler's grammar and its two passes (see code/Assembler.h).
//
// The grammar is data: every statement form is a row of tokens (the instruction forms of
// AsmEncodingTable.cpp, then the declarations, the label definition and the stage switch
// below), each token a Spirit classic parser applied with the comment-skipping skipper. A
// statement is the first row, in order, whose tokens all match up to its ";" and whose commit
// accepts it; the commit is where a pass encodes, sizes and applies the statement. A row's
// tokens set the operand values as they match, also in rows that fail later, so a commit reads
// only the values that its own row sets.
#include "code/Assembler.h"

#include <climits>
#include <cstring>
#include <map>
#include <set>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

#include "code/AsmEncoding.h"
#include "code/CodeUnit.h"
#include "code/LanguageRunner.h"
#include "code/RunnerFrame.h"

#include <boost/spirit/include/classic_functor_parser.hpp>

using namespace zvasm;

namespace {

// ----- the statement forms that are not instructions -----

enum class EStatement {
    instruction,
    array,          // float NAME [ INT ] ... ; with or without initialiser
    arrayConstant,
    arrayRandom,
    floatVar,
    intVar,
    input,
    output,
    label,
    stage,
};

struct SStatementRow {
    EStatement kind;
    const CAsmForm* form;  // instructions only
    std::vector<SAsmToken> syntax;
    int connectorType;     // inputs and outputs: the EConnType of the declaration
};

const struct {
    EStatement kind;
    const char* syntax;
    int connectorType;
} kOtherRows[] = {
    {EStatement::array, "float %n [ %i ] ;", 0},
    {EStatement::arrayConstant, "float %n [ %i ] = %f ;", 0},
    {EStatement::arrayRandom, "float %n [ %i ] = rand ( %f , %f ) ;", 0},
    {EStatement::floatVar, "float %n = %f ;", 0},
    // "int NAME = INT ;" and "int NAME = TABLE ;": a table word and an integer never start
    // alike, so the one row is the two forms in either order.
    {EStatement::intVar, "int %n = %t ;", 0},
    {EStatement::input, "streamin %n ;", 39},
    {EStatement::input, "polyin %n ;", 5},
    {EStatement::input, "monoin %n ;", 6},
    {EStatement::input, "polyboolin %n ;", 25},
    {EStatement::input, "memin %n ;", 35},
    {EStatement::output, "streamout %n ;", 39},
    {EStatement::output, "polyout %n ;", 5},
    {EStatement::output, "monoout %n ;", 6},
    {EStatement::output, "polyboolout %n ;", 25},
    {EStatement::label, "%L", 0},
    {EStatement::stage, "stage %i ;", 0},
};

// Every statement form in the order tried: instructions, declarations, label, stage switch.
const std::vector<SStatementRow>& StatementRows()
{
    static const std::vector<SStatementRow> rows = [] {
        std::vector<SStatementRow> all;
        for (const std::vector<CAsmForm>* forms : {&AsmForms(), &ProgramForms()}) {
            for (const CAsmForm& form : *forms) {
                if (form.IsValid())
                    all.push_back({EStatement::instruction, &form, form.GetSyntax(), 0});
            }
        }
        for (const auto& other : kOtherRows) {
            SStatementRow row{other.kind, nullptr, {}, other.connectorType};
            ParseAsmSyntax(other.syntax, &row.syntax);
            all.push_back(row);
        }
        return all;
    }();
    return rows;
}

const char* TableName(int kind)
{
    switch (kind) {
    case kWaveTableSine: return "sine";
    case kWaveTableSaw: return "sawtooth";
    case kWaveTableTri: return "triangle";
    default: return "";
    }
}

AsmTableRequest s_tableRequest = nullptr;

// The table's address after asking for it; 0 when it has none.
DWORD RequestTable(int kind)
{
    if (s_tableRequest != nullptr)
        s_tableRequest(kind);
    return CCodeUnit::WaveTableAddress(kind);
}

// ----- one pass over a text -----

struct SLabel {
    CString name;
    int stage;
    int offset;     // byte position within the stage
    int statement;  // index of the statement among the accepted ones
};

struct SJump {
    CString label;
    int stage;
    int statement;
    int position;   // of the instruction's first byte within its stage
    int target;     // the label's offset (code pass only)
};

typedef std::pair<int, std::string> LabelKey;  // stage, name

// What a sizing run found out about the jumps of a text: the statements that may be taken
// (those before stop) and the labels their jumps reach.
struct SReach {
    std::vector<SLabel> labels;
    int stop = INT_MAX;
};

// The state of one run over a text. Without a unit it only sizes: stage sizes, labels and
// jumps. With a unit it writes the code and fills the unit as well.
class CAsmPass {
public:
    // unit: the unit to fill, or null to size only. reach: the statements that may be taken
    // and the labels their jumps reach, or null to take every statement and record jumps
    // without checking them. storedSizes: where each stage starts when it is entered;
    // position: where stage 1, current at the start, starts. namesFrom: when sizing, a unit
    // whose variables exist already (may be null).
    CAsmPass(CCodeUnit* unit, const SReach* reach, const int storedSizes[4], int position,
             const CCodeUnit* namesFrom, EAsmForms forms);

    void Run(const CString& text);

    SAsmOperands& Operands() { return m_operands; }
    // Applies a statement whose tokens all matched; false refuses it (the text ends there).
    bool Commit(const SStatementRow& row);

    int GetStageSize(int stage) const { return m_stageSize[stage]; }
    const std::vector<SLabel>& GetLabels() const { return m_labels; }
    const std::vector<SJump>& GetJumps() const { return m_jumps; }
    // The label refused as a second definition in its stage, where the run stopped; null when
    // it stopped otherwise.
    const LabelKey* GetDuplicate() const { return m_hasDuplicate ? &m_duplicate : nullptr; }

    // Whether reading went on to the end of the text (else a statement stopped it).
    bool ReachedEnd() const { return m_reachedEnd; }
    void NoteEndOfText() { m_reachedEnd = true; }
    // After a pass that stopped before the end of the text: cuts each stage's code back so
    // that it leaves the stack as it found it (a push whose pop was not read would make the
    // routine return to a wrong address) and no jump goes beyond its end (to a label that was
    // not written), repeating until both hold. The sizing pass cuts the same way, so the
    // sizes it reports are the bytes the code pass leaves.
    void CutToSafeEnd();
    // The code pass writes nothing from these positions on (one per stage): the sizing pass
    // cut each stage back there, so that code is not kept, and a unit made with the sizes
    // after the cut has no room for it.
    void SetWriteLimits(const int limits[4])
    {
        for (int stage = 0; stage < kCodeStageCount; ++stage)
            m_writeLimit[stage] = limits[stage];
    }

private:
    bool CommitInstruction(const CAsmForm& form);
    int JumpTarget(const SJump& jump) const;
    bool WriteInstruction(SAsmCode& code, int target);
    bool CommitDeclaration(const SStatementRow& row);
    bool AddVariable(std::unique_ptr<CVar> var);
    bool CommitLabel();
    void CommitStage();
    void StoreStageSize();
    bool ValidStage() const { return m_stage >= 0 && m_stage < kCodeStageCount; }
    bool VariableExists(const CString& name) const;

    CCodeUnit* m_pUnit;
    EAsmForms m_forms;
    std::map<LabelKey, int> m_reachable;  // offset of each reachable label
    bool m_checkJumps;
    int m_stopStatement = INT_MAX;

    int m_stage = stage1;
    int m_position;
    int m_writeLimit[kCodeStageCount] = {INT_MAX, INT_MAX, INT_MAX, INT_MAX};
    int m_stageSize[kCodeStageCount];
    int m_statement = 0;
    bool m_reachedEnd = false;
    // Per stage: pushes not yet popped, and every position at which none were (ascending).
    int m_stackDepth[kCodeStageCount] = {0, 0, 0, 0};
    std::vector<int> m_balancedAt[kCodeStageCount];
    std::vector<SLabel> m_labels;
    std::set<LabelKey> m_labelKeys;
    bool m_hasDuplicate = false;
    LabelKey m_duplicate;
    std::vector<SJump> m_jumps;
    std::unordered_set<std::string> m_varNames;  // sizing: the names that have a variable

    SAsmOperands m_operands;
    // Array initialiser: fill mode, constant, minimum and maximum; an array declaration
    // without initialiser takes them as the last initialiser left them.
    int m_fillMode = CVarArray::initZero;
    float m_fillConstant = 0.0f;
    float m_fillMin = 0.0f;
    float m_fillMax = 1.0f;
};

// The pass whose statements the grammar's actions apply; bound for one run.
CAsmPass* s_pPass = nullptr;

CAsmPass::CAsmPass(CCodeUnit* unit, const SReach* reach, const int storedSizes[4], int position,
                   const CCodeUnit* namesFrom, EAsmForms forms)
    : m_pUnit(unit), m_forms(forms), m_checkJumps(reach != nullptr), m_position(position)
{
    for (int stage = 0; stage < kCodeStageCount; ++stage) {
        m_stageSize[stage] = storedSizes[stage];
        m_balancedAt[stage].push_back(stage == stage1 ? position : storedSizes[stage]);
    }
    if (reach != nullptr) {
        for (const SLabel& label : reach->labels)
            m_reachable[LabelKey(label.stage, label.name.str())] = label.offset;
        m_stopStatement = reach->stop;
    }
    if (namesFrom != nullptr) {
        for (int i = 0; i < namesFrom->GetVarCount(); ++i)
            m_varNames.insert(namesFrom->GetVar(i)->GetName().str());
    }
}

bool CAsmPass::VariableExists(const CString& name) const
{
    if (m_pUnit != nullptr)
        return m_pUnit->FindVar(name) != nullptr;
    return m_varNames.count(name.str()) != 0;
}

bool CAsmPass::Commit(const SStatementRow& row)
{
    if (m_statement >= m_stopStatement)
        return false;
    bool accepted = false;
    switch (row.kind) {
    case EStatement::instruction: accepted = CommitInstruction(*row.form); break;
    case EStatement::label: accepted = CommitLabel(); break;
    case EStatement::stage:
        CommitStage();
        accepted = true;
        break;
    default: accepted = CommitDeclaration(row); break;
    }
    if (accepted)
        ++m_statement;
    return accepted;
}

bool CAsmPass::CommitInstruction(const CAsmForm& form)
{
    // The program's own forms are no part of the language: in a user's text such a statement
    // ends the text, as a statement that matches no form does.
    if (form.GetRow().programOnly && m_forms != EAsmForms::program)
        return false;
    SAsmCode code;
    if (!form.Encode(m_operands, &code))
        return false;
    // An indexed form names a variable only when it exists: without one it addresses the
    // data block from offset 0 (EBP + EAX), takes no reference and makes no variable.
    if (code.varOnlyIfExists && !VariableExists(m_operands.name))
        code.varAt = -1;
    int target = 0;
    if (code.labelAt >= 0 && m_checkJumps) {
        auto found = m_reachable.find(LabelKey(m_stage, m_operands.label.str()));
        if (found == m_reachable.end())
            return false;
        target = found->second;
    }
    // Statements under a stage other than 0 to 3 are read and sized but have no effect, and
    // so are those from where the sizing pass cut the stage back (see SetWriteLimits).
    if (ValidStage() && m_position < m_writeLimit[m_stage]) {
        if (m_pUnit != nullptr) {
            if (!WriteInstruction(code, target))
                return false;
            m_pUnit->NoteXmmWritten(m_stage, form.XmmWritten(m_operands));
        } else if (code.varAt >= 0) {
            m_varNames.insert(m_operands.name.str());
        }
    }
    if (code.labelAt >= 0)
        m_jumps.push_back({m_operands.label, m_stage, m_statement, m_position, target});
    m_position += code.length;
    if (ValidStage()) {
        m_stackDepth[m_stage] += form.GetStackEffect();
        if (m_stackDepth[m_stage] == 0)
            m_balancedAt[m_stage].push_back(m_position);
    }
    return true;
}

bool CAsmPass::WriteInstruction(SAsmCode& code, int target)
{
    // Everything that can refuse is checked before anything changes.
    if (m_position + code.length > m_pUnit->GetStageCapacity(m_stage))
        return false;
    CVar* var = nullptr;
    if (code.varAt >= 0) {
        var = m_pUnit->FindVar(m_operands.name);
        if (var != nullptr ? var->GetRefCount() >= kMaxVarReferences
                           : m_pUnit->GetVarCount() >= kMaxUnitVars)
            return false;
    }
    if (code.tableAt >= 0) {
        if (m_pUnit->GetWaveTableCount() >= kMaxWaveTableRequests ||
            m_position + code.tableAt > kMaxWaveTablePosition)
            return false;
        DWORD address = RequestTable(code.tableKind);
        if (address == 0)
            return false;
        Put32(code.bytes + code.tableAt, address);
    }

    if (code.varAt >= 0) {
        if (var == nullptr)
            var = m_pUnit->AddVar(std::make_unique<CVarFloat>(m_operands.name, 0.0f));
        if (var == nullptr || !var->AddReference(m_position + code.varAt, code.element, m_stage))
            return false;
    }
    if (code.tableAt >= 0)
        m_pUnit->AddWaveTable(TableName(code.tableKind), m_position + code.tableAt, m_stage);
    if (code.labelAt >= 0)
        Put32(code.bytes + code.labelAt, DWORD(target - (m_position + code.length)));
    std::memcpy(m_pUnit->GetStageCode(m_stage) + m_position, code.bytes, size_t(code.length));
    return true;
}

bool CAsmPass::CommitDeclaration(const SStatementRow& row)
{
    const CString& name = m_operands.name;
    switch (row.kind) {
    case EStatement::array:
    case EStatement::arrayConstant:
    case EStatement::arrayRandom: {
        // A negative count would give the array cells that overlap the next variable's.
        int count = m_operands.integer;
        if (count < 0 || count > CVarArray::kMaxElements)
            return false;
        if (row.kind == EStatement::arrayConstant) {
            m_fillMode = CVarArray::initConstant;
            m_fillConstant = m_operands.real[0];
        } else if (row.kind == EStatement::arrayRandom) {
            m_fillMode = CVarArray::initRandom;
            m_fillMin = m_operands.real[0];
            m_fillMax = m_operands.real[1];
        }
        auto array = std::make_unique<CVarArray>(name, count);
        array->SetFill(m_fillMode, m_fillConstant, m_fillMin, m_fillMax);
        return AddVariable(std::move(array));
    }
    case EStatement::floatVar:
        return AddVariable(std::make_unique<CVarFloat>(name, m_operands.real[0]));
    case EStatement::intVar: {
        int value = m_operands.integer;
        if (m_operands.table != kWaveTableNone && m_pUnit != nullptr) {
            value = int(RequestTable(m_operands.table));
            if (value == 0)
                return false;
        }
        return AddVariable(std::make_unique<CVarInt>(name, value));
    }
    case EStatement::input:
        return m_pUnit == nullptr || m_pUnit->AddInput(name, row.connectorType);
    case EStatement::output:
        return m_pUnit == nullptr || m_pUnit->AddOutput(name, row.connectorType);
    default:
        return false;
    }
}

bool CAsmPass::AddVariable(std::unique_ptr<CVar> var)
{
    if (m_pUnit == nullptr) {
        m_varNames.insert(var->GetName().str());
        return true;
    }
    return m_pUnit->AddVar(std::move(var)) != nullptr;
}

bool CAsmPass::CommitLabel()
{
    // A second definition in the same stage would leave its jumps two places to go.
    LabelKey key(m_stage, m_operands.label.str());
    if (!m_labelKeys.insert(key).second) {
        m_hasDuplicate = true;
        m_duplicate = key;
        return false;
    }
    m_labels.push_back({m_operands.label, m_stage, m_position, m_statement});
    return true;
}

void CAsmPass::StoreStageSize()
{
    if (!ValidStage())
        return;
    m_stageSize[m_stage] = m_position;
    if (m_pUnit != nullptr)
        m_pUnit->SetStageSize(m_stage, m_position);
}

void CAsmPass::CommitStage()
{
    StoreStageSize();
    m_stage = m_operands.integer;
    // Under another number the position goes on counting and is stored nowhere.
    if (ValidStage())
        m_position = m_stageSize[m_stage];
}

int CAsmPass::JumpTarget(const SJump& jump) const
{
    if (m_checkJumps)
        return jump.target;
    // A run that did not check its jumps (every one reaches a label of the text) finds the
    // target among its own labels.
    for (const SLabel& label : m_labels) {
        if (label.stage == jump.stage && label.name == jump.label)
            return label.offset;
    }
    return 0;
}

void CAsmPass::CutToSafeEnd()
{
    for (int stage = 0; stage < kCodeStageCount; ++stage) {
        const std::vector<int>& balanced = m_balancedAt[stage];
        int size = m_stageSize[stage];
        for (;;) {
            int cut = size;
            for (auto at = balanced.rbegin(); at != balanced.rend(); ++at) {
                if (*at <= cut) {
                    cut = *at;
                    break;
                }
            }
            for (const SJump& jump : m_jumps) {
                if (jump.stage == stage && jump.position < cut && JumpTarget(jump) > cut)
                    cut = jump.position;
            }
            if (cut == size)
                break;
            size = cut;
        }
        if (size != m_stageSize[stage]) {
            m_stageSize[stage] = size;
            if (m_pUnit != nullptr)
                m_pUnit->SetStageSize(stage, size);
        }
    }
}

// ----- the grammar -----

using namespace boost::spirit::classic;

struct SetXmm {
    int slot;
    void operator()(char digit) const { s_pPass->Operands().xmm[slot] = digit - '0'; }
};
struct SetReg {
    int slot;
    int number;
    void operator()(const char*, const char*) const { s_pPass->Operands().reg[slot] = number; }
};
struct SetName {
    void operator()(const char* first, const char* last) const
    {
        s_pPass->Operands().name = CString(first, int(last - first));
    }
};
struct SetLabel {
    void operator()(const char* first, const char* last) const
    {
        s_pPass->Operands().label = CString(first, int(last - first));
    }
};
// A label definition's text runs from its first letter or digit to the white space and
// comments after its ":"; the name is what stands before the first ":", white space and
// comments between the last letter or digit and the ":" included.
struct SetLabelDefinition {
    void operator()(const char* first, const char* last) const
    {
        const void* colon = std::memchr(first, ':', size_t(last - first));
        const char* end = colon != nullptr ? static_cast<const char*>(colon) : last;
        s_pPass->Operands().label = CString(first, int(end - first));
    }
};
struct SetElem {
    void operator()(char digit) const { s_pPass->Operands().elem = digit - '0'; }
};
struct SetDigit {
    void operator()(char digit) const { s_pPass->Operands().digit = digit - '0'; }
};
struct SetInt {
    void operator()(int value) const
    {
        s_pPass->Operands().integer = value;
        s_pPass->Operands().table = kWaveTableNone;
    }
};
struct SetTable {
    int kind;
    void operator()(const char*, const char*) const { s_pPass->Operands().table = kind; }
};
struct SetReal {
    int slot;
    void operator()(double value) const { s_pPass->Operands().real[slot] = float(value); }
};

// Tries the statement rows in order at the current position; answers the length of the
// statement taken, or -1 when no row takes it.
template <typename RuleT>
struct SStatementParser {
    struct SRow {
        const SStatementRow* row;
        std::vector<const RuleT*> tokens;
    };
    typedef nil_t result_t;

    // For each first character, the rows in order that can start with it: those whose leading
    // word starts with it and those without a leading word. Every other row would fail at its
    // first token, before any action.
    const std::vector<const SRow*>* rowsByFirst;

    template <typename ScannerT>
    std::ptrdiff_t operator()(const ScannerT& scan, result_t&) const
    {
        // The skipper, before the statement's first token.
        if (scan.at_end()) {
            s_pPass->NoteEndOfText();
            return -1;
        }
        const char* start = scan.first;
        for (const SRow* row : rowsByFirst[BYTE(*start)]) {
            bool matched = true;
            for (const RuleT* token : row->tokens) {
                if (!token->parse(scan)) {
                    matched = false;
                    break;
                }
            }
            if (matched && s_pPass->Commit(*row->row))
                return scan.first - start;
            scan.first = start;
        }
        return -1;
    }
};

struct CAsmGrammar : public grammar<CAsmGrammar> {
    template <typename ScannerT>
    struct definition {
        typedef rule<ScannerT> rule_t;
        typedef SStatementParser<rule_t> statement_parser;

        explicit definition(const CAsmGrammar&)
        {
            // Letters and digits of the run time's tests in the "C" locale, spelled out.
            chset<char> letters("a-zA-Z");
            chset<char> alnums("a-zA-Z0-9");
            for (int slot = 0; slot < 2; ++slot) {
                xmm[slot] = str_p("xmm") >> range_p('0', '7')[SetXmm{slot}];
                general[slot] = str_p("eax")[SetReg{slot, kRegEax}] | str_p("ebx")[SetReg{slot, kRegEbx}] |
                                str_p("ecx")[SetReg{slot, kRegEcx}] | str_p("edx")[SetReg{slot, kRegEdx}] |
                                str_p("ebp")[SetReg{slot, kRegEbp}];
                real[slot] = real_p[SetReal{slot}];
            }
            // After the last letter or digit of a name: the white space and comments that
            // follow belong to the name's text.
            functor_parser<zvcode::SSkipAfter> skipAfter;
            name = (letters >> *alnums >> skipAfter)[SetName()];
            label = (letters >> *alnums >> skipAfter)[SetLabel()];
            labelDefinition = (*alnums >> ch_p(':'))[SetLabelDefinition()];
            elem = range_p('0', '3')[SetElem()];
            digit = range_p('0', '7')[SetDigit()];
            integer = int_p[SetInt()];
            tableOrInt = str_p("sine")[SetTable{kWaveTableSine}] | str_p("sawtooth")[SetTable{kWaveTableSaw}] |
                         str_p("triangle")[SetTable{kWaveTableTri}] | integer;

            const std::vector<SStatementRow>& statements = StatementRows();
            rows.resize(statements.size());
            for (size_t i = 0; i < statements.size(); ++i) {
                rows[i].row = &statements[i];
                for (const SAsmToken& token : statements[i].syntax)
                    rows[i].tokens.push_back(&TokenRule(token));
                const SAsmToken& lead = statements[i].syntax.front();
                for (int first = 0; first < 256; ++first) {
                    if (lead.operand != EAsmOperand::none || BYTE(lead.text[0]) == first)
                        rowsByFirst[first].push_back(&rows[i]);
                }
            }
            program = *functor_parser<statement_parser>(statement_parser{rowsByFirst});
        }

        const rule_t& TokenRule(const SAsmToken& token)
        {
            switch (token.operand) {
            case EAsmOperand::xmm: return xmm[token.slot];
            case EAsmOperand::reg:
            case EAsmOperand::base: return general[token.slot];
            case EAsmOperand::name:
            case EAsmOperand::indexed: return name;
            case EAsmOperand::elem: return elem;
            case EAsmOperand::digit: return digit;
            case EAsmOperand::integer: return integer;
            case EAsmOperand::tableOrInt:
            case EAsmOperand::scaledTable: return tableOrInt;
            case EAsmOperand::label: return label;
            case EAsmOperand::real: return real[token.slot];
            case EAsmOperand::labelDef: return labelDefinition;
            case EAsmOperand::none: break;
            }
            // Keywords and punctuation, matched exactly as a prefix of what follows. The map's
            // keys keep the characters that str_p points to.
            auto found = words.find(token.text);
            if (found != words.end())
                return found->second;
            auto added = words.emplace(std::piecewise_construct, std::forward_as_tuple(token.text),
                                       std::forward_as_tuple()).first;
            added->second = str_p(added->first.c_str());
            return added->second;
        }

        rule_t xmm[2], general[2], real[2];
        rule_t name, label, labelDefinition, elem, digit, integer, tableOrInt;
        std::map<std::string, rule_t> words;
        std::vector<typename statement_parser::SRow> rows;
        std::vector<const typename statement_parser::SRow*> rowsByFirst[256];
        rule_t program;
        const rule_t& start() const { return program; }
    };
};

void CAsmPass::Run(const CString& text)
{
    {
        zvcode::CContextBinding<CAsmPass> bind(s_pPass, this);
        // The grammar's rules are built once, at its first parse, and serve every later run:
        // its actions reach the pass through s_pPass, and runs never overlap.
        static const CAsmGrammar grammar;
        zvcode::ParsePhraseSkippingComments(text, grammar);
    }
    StoreStageSize();
}

// ----- label reach -----

// Where a text must stop so that every jump in it reaches one label of its own stage: at the
// first jump whose label is not defined in the text before the stop, or whose label the text
// defines a second time (the run stopped at that definition) while the jump stands after the
// first one, where it could mean either. Cutting the text drops the labels after the cut,
// which earlier jumps may reach, so the search repeats until the stop stays.
SReach FindReach(const CAsmPass& run)
{
    const LabelKey* duplicate = run.GetDuplicate();
    int firstOfDuplicate = INT_MAX;
    for (const SLabel& label : run.GetLabels()) {
        if (duplicate != nullptr && LabelKey(label.stage, label.name.str()) == *duplicate)
            firstOfDuplicate = label.statement;
    }
    SReach reach;
    for (;;) {
        std::set<LabelKey> defined;
        for (const SLabel& label : run.GetLabels()) {
            if (label.statement < reach.stop)
                defined.insert(LabelKey(label.stage, label.name.str()));
        }
        int stop = reach.stop;
        for (const SJump& jump : run.GetJumps()) {
            if (jump.statement >= stop)
                break;
            LabelKey key(jump.stage, jump.label.str());
            bool ambiguous = duplicate != nullptr && key == *duplicate && jump.statement > firstOfDuplicate;
            if (ambiguous || defined.count(key) == 0) {
                stop = jump.statement;
                break;
            }
        }
        if (stop == reach.stop)
            break;
        reach.stop = stop;
    }
    for (const SLabel& label : run.GetLabels()) {
        if (label.statement < reach.stop)
            reach.labels.push_back(label);
    }
    return reach;
}

// Sizes the text: *sized is the run whose sizes and labels hold, and the answer says which
// statements the code pass may take and which labels their jumps reach. When every jump
// reaches its label, one run does; otherwise a second run stops where the first jump that
// cannot be taken stands.
SReach SizeText(const CString& text, const int storedSizes[4], int position, const CCodeUnit* namesFrom,
                EAsmForms forms, std::unique_ptr<CAsmPass>* sized)
{
    sized->reset(new CAsmPass(nullptr, nullptr, storedSizes, position, namesFrom, forms));
    (*sized)->Run(text);
    SReach reach = FindReach(**sized);
    if (reach.stop != INT_MAX) {
        sized->reset(new CAsmPass(nullptr, &reach, storedSizes, position, namesFrom, forms));
        (*sized)->Run(text);
    }
    return reach;
}

void SizePass(const CString& text, EAsmForms forms, int* sizeInit, int* size1, int* size2, int* size3,
              CStringArray* labelNames, CWordArray* labelOffsets)
{
    const int storedSizes[kCodeStageCount] = {0, 0, 0, 0};
    std::unique_ptr<CAsmPass> sized;
    SizeText(text, storedSizes, *size1, nullptr, forms, &sized);
    if (!sized->ReachedEnd())
        sized->CutToSafeEnd();
    const CAsmPass& result = *sized;
    *sizeInit = result.GetStageSize(stageInit);
    *size1 = result.GetStageSize(stage1);
    *size2 = result.GetStageSize(stage2);
    *size3 = result.GetStageSize(stage3);
    for (const SLabel& label : result.GetLabels()) {
        if (labelNames != nullptr)
            labelNames->Add(label.name);
        if (labelOffsets != nullptr)
            labelOffsets->Add(WORD(label.offset));
    }
}

void CodePass(const CString& text, EAsmForms forms, CCodeUnit* unit)
{
    if (unit == nullptr)
        return;
    unit->ClearWaveTables();
    // Stage 1 is written from its start; a stage entered later continues after the code the
    // unit holds (none in a new unit).
    const int storedSizes[kCodeStageCount] = {unit->GetStageSize(stageInit), 0, unit->GetStageSize(stage2),
                                              unit->GetStageSize(stage3)};
    // The registers a stage changes are those of the code this pass writes, and of the code
    // the unit held before in a stage that continues it.
    for (int stage = 0; stage < kCodeStageCount; ++stage) {
        if (storedSizes[stage] == 0)
            unit->ClearXmmWritten(stage);
    }
    std::unique_ptr<CAsmPass> sized;
    SReach reach = SizeText(text, storedSizes, 0, unit, forms, &sized);
    CAsmPass code(unit, &reach, storedSizes, 0, nullptr, forms);
    if (!sized->ReachedEnd()) {
        sized->CutToSafeEnd();
        int limits[kCodeStageCount];
        for (int stage = 0; stage < kCodeStageCount; ++stage)
            limits[stage] = sized->GetStageSize(stage);
        code.SetWriteLimits(limits);
    }
    code.Run(text);
    if (!code.ReachedEnd())
        code.CutToSafeEnd();
}

}  // namespace

// ----- entries -----

void SetAsmTableRequest(AsmTableRequest request)
{
    s_tableRequest = request;
}

void RunAssCodeSize(CString text, int* sizeInit, int* size1, int* size2, int* size3,
                    CStringArray* labelNames, CWordArray* labelOffsets)
{
    SizePass(text, EAsmForms::language, sizeInit, size1, size2, size3, labelNames, labelOffsets);
}

void RunAssCode(CString text, CCodeUnit* unit, CStringArray*, CWordArray*)
{
    CodePass(text, EAsmForms::language, unit);
}

std::unique_ptr<CCodeUnit> AssembleUnit(const CString& text, CInstCustom* owner, int spareBytes, EAsmForms forms)
{
    int sizes[kCodeStageCount] = {0, 0, 0, 0};
    SizePass(text, forms, &sizes[stageInit], &sizes[stage1], &sizes[stage2], &sizes[stage3], nullptr, nullptr);
    auto unit = std::make_unique<CCodeUnit>(owner, sizes[stageInit] + spareBytes, sizes[stage1] + spareBytes,
                                            sizes[stage2] + spareBytes, sizes[stage3] + spareBytes);
    CodePass(text, forms, unit.get());
    return unit;
}
