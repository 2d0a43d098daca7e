// Two list components (model/lists/DeviceList.h draws the rows and takes the clicks) that answer
// the row the user picked.
//
// | Name             | Type id | Class              | Inputs                     | Outputs                      |
// |------------------|---------|--------------------|----------------------------|------------------------------|
// | "Settings"       | 167     | CInstSettings      | none                       | 0 Float: the selected value  |
// | "Index Selector" | 408     | CInstIndexSelector | 0 String "List", 1 Boolean | 0 Int "Index of selected",   |
// |                  |         |                    | "Sort"                     | 1 String "Selected String"   |
//
// "Settings" lists six system values; row k answers, read at each request: 0 the "Default
// Zoom" setting, 1 the engine's sample rate in Hz (44100 unless our driver host drives the
// audio), 2 to 5 the host's buffer size, minimum, maximum and granularity in frames (0 unless
// it drives the audio). Rows 1 to 5 answer 0 without an engine; no selected row answers 0.
// Picking a row fires output 0 with a new call id.
//
// "Index Selector" lists the options of its comma text (SplitCommaList), sorted by byte
// order, stably, while "Sort" is true. The selection is a row index: it stays when the list
// changes while it is still in range, goes to row 0 otherwise, and starts at row 0. A pick
// fires output 0 then output 1 with one new call id; a click on the selected row keeps it.
// A change of the list fires nothing: readers see the new text of the same index at their
// next request. With its Properties flag set it shows on a properties panel as a drop list
// (the "Drop List" prefab, resource 188): the panel reads all options (pin 3, joined with
// ",") and the index (pin 0), and a pick in the panel selects the row and fires both outputs
// with the panel's call id.
//
// Records: the list's record (width, height, selected row); the Index Selector follows it
// with byte Properties flag, byte has-Properties and, when set, the helper's layout record.
// The Index Selector keeps a stored row as it stands: its options come from its input, which
// is linked only after the record is read, and the next fill of the list checks the range.
//
// Threads: mouse, drawing and the panel on the GUI thread; value requests and triggers on
// the thread that delivers them, without a lock.
#pragma once

#include "model/lists/DeviceList.h"

class CPropertiesHelper;

class CInstSettings : public CInstDeviceList {
public:
    CInstSettings(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);

    void FillItems() override;
    bool SelectDevice(int row) override;
    int GetHeight() override;

    float R2L_GetFloat(int callId, short i) override;
    int R2L_GetInt(int callId, short i) override;

    // The component base's: the list's versions give up devices, which this one has none of.
    void Disconnect() override;
    void Reconnect() override;

    // The value of a row as this component answers it (0 outside the six rows).
    float RowValue(int row);
};

class CInstIndexSelector : public CInstDeviceList {
public:
    CInstIndexSelector(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    ~CInstIndexSelector() override;

    // ----- the list -----
    void FillItems() override;
    bool SelectDevice(int row) override;
    // A click on the selected row keeps it.
    void DeselectDevice(int row) override;
    int GetHeight() override;

    void Evaluate() override;
    void L2R_TriggerId(int callId, short i) override;
    int R2L_GetInt(int callId, short i) override;
    CString R2L_GetString(int callId, short i, CInstCustom* context) override;
    // Undo and redo: the panel reads the list and the index again.
    void SetTextFromArray(const CStringArray* texts) override;

    // ----- record -----
    void LoadBinData(CArchive& ar, int version) override;
    void SaveBinData(CArchive& ar) override;

    // ----- properties panel -----
    bool GetFlag() override { return m_propertiesFlag != 0; }
    CPropertiesHelper* GetProperties() override { return m_pProperties; }
    void ToggleFlag() override;
    void OnPropertiesChanged(int callId, int value) override;
    void CreatePropertiesPanel() override;
    void WriteProperties() override;
    void DeletePropertiesPanel() override;
    virtual void CreateProperties();

    void DrawSnapped(gdip::Graphics* graphics, int px, int py, float zoom) override;

private:
    // Pin p of the panel told to read again, with the id; only with the flag set and a helper.
    void WritePin(int callId, short pin);

    BYTE m_propertiesFlag = 0;                   // shown on a properties panel; saved
    CPropertiesHelper* m_pProperties = nullptr;  // owned; null until first needed
    // The component's screen rectangle in pixels when it was last evaluated in an engine.
    int m_rect[4] = {0, 0, 0, 0};
};
