/*
 * Ties a schematic's lifetime to its module and answers fixed texts for name and description.
 */
#include "model/InstModule.h"

#include "model/Schematic.h"
#include "runtime/Synth.h"

// The engine is set before the schematic is made, so GetTopLevel already works inside CSchematic's
// constructor.
CInstModule::CInstModule(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y),
      m_pSynth(engine),
      m_pSchematic(new CSchematic(this)),
      m_recordVersion(GetFileVersion())
{
}

CInstModule::~CInstModule()
{
    // Runs before the base destructor, so the inner components go while this module's connectors
    // still exist.
    delete m_pSchematic;
    m_pSchematic = nullptr;
}

CString CInstModule::GetName()
{
    return "Module";
}

CString CInstModule::GetDescription()
{
    return "Empty module component. Use this to section off parts of your schematic into reusable "
           "blocks or to create a VST/VSTi";
}
