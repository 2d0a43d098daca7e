// Document streams for the start-up tests: a top module built from the factory, written by the
// export's own stream writer, as an exported program carries it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "app/DemoModule.h"
#include "app/EXEDoc.h"
#include "engine/AsioHost.h"
#include "engine/EngineLock.h"
#include "engine/Synth.h"
#include "engine/Tables.h"
#include "model/export/ExportDialog.h"
#include "model/factory/TypeIds.h"
#include "platform/MessageBox.h"
#include "model/module/InstModule.h"
#include "model/Schematic.h"
#include "platform/Archive.h"
#include "platform/File.h"
#include "symbols/SymbolLibrary.h"

namespace apptest {

// The export's dialog, answered with a name and OK.
class CNamedDialog : public CExportDialog {
public:
    int DoModal() override
    {
        m_strName = s_name;
        return IDOK;
    }
    static CString s_name;
};
inline CString CNamedDialog::s_name;

inline std::unique_ptr<CExportDialog> MakeNamedDialog(CExportDialog::EKind)
{
    return std::unique_ptr<CExportDialog>(new CNamedDialog);
}

// The document stream of a built top module, as the export writes it under that name.
inline void WriteModuleDocument(CMemFile& file, const CString& name, CInstModule* top)
{
    CNamedDialog::s_name = name;
    ExportDialogMaker previous = SetExportDialogMaker(&MakeNamedDialog);
    {
        CArchive ar(&file, CArchive::store);
        CString written;
        top->WriteExeStream(written, ar);
    }
    SetExportDialogMaker(previous);
    file.SeekToBegin();
}

// A document stream of a top module that `fill` builds inside a scratch engine.
inline void WriteDocument(CMemFile& file, const CString& name, const std::function<void(CSynth&, CInstModule*)>& fill)
{
    CSynth engine;
    CInstModule* root = engine.m_pRootModule;
    CInstModule* top = static_cast<CInstModule*>(root->CreateInst(&engine, root, TypeId::Module, 10, 10));
    root->GetSchematic()->AddComponent(top);
    fill(engine, top);
    WriteModuleDocument(file, name, top);
}

inline CInstCustom* Place(CSynth& engine, CInstModule* module, int typeId, int x, int y)
{
    return PlaceComponent(engine, module, typeId, x, y);
}

// The demo module written as its export writes it, then loaded by a new document as the player
// loads it, which opens the installed audio driver; answers once the wave tables are built.
inline std::unique_ptr<CEXEDoc> LoadDemoDocument()
{
    CMemFile file;
    {
        CSynth scratch;
        WriteModuleDocument(file, "Demo", BuildDemoModule(scratch));
    }
    auto document = std::make_unique<CEXEDoc>();
    {
        CArchive ar(&file, CArchive::load);
        document->LoadDocument(ar);
    }
    WaitForWaveTables();
    return document;
}

// The first component of class T in the top module's schematic, or null.
template <class T>
T* FindComponent(CInstModule* top)
{
    for (int k = 0; top && k < top->GetSchematic()->GetComponentCount(); ++k)
        if (T* c = dynamic_cast<T*>(top->GetSchematic()->GetComponent(k)))
            return c;
    return nullptr;
}

// Loads documents as the player does, with no audio device: the JACK server named for the
// program does not exist, so nothing opens one. The engine is shut down after each test.
class DocumentLoadFixture : public ::testing::Test {
protected:
    explicit DocumentLoadFixture(const char* absentServer)
    {
        setenv("JACK_DEFAULT_SERVER", absentServer, 1);
        g_audioDevice = AUDIO_NONE;
    }
    ~DocumentLoadFixture() override
    {
        document.reset();
        EngineLock();
        AsioShutdown();
        EngineUnlock();
        AsioInstallDrivers({});
        g_audioDevice = AUDIO_NONE;
    }
    CEXEDoc& Load(const std::vector<BYTE>& bytes)
    {
        document.reset(new CEXEDoc);
        CMemFile file(bytes.data(), UINT(bytes.size()));
        document->OnNewDocument(&file);
        return *document;
    }
    std::unique_ptr<CEXEDoc> document;
};

}  // namespace apptest
