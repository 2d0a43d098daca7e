// "Edit Control" (193): a front-panel text field on a View chain.
//
//   inputs  0 View, 1 Area, 2 Font (typeface and style only), 3 Text colour, 4 Back colour
//           (while editing), 5 String "Set", 6 Boolean "Trig" (send only on finish)
//   outputs 0 View, 1 String "Current Text", 2 Boolean "Is Editing"
//
// It draws its text in its Area as the Popup List Control draws its item (DrawControlText).
// A left press in the Area, while no component holds the mouse, opens an edit box
// (CZVGuiEdit) over the Area, in the Custom Dialog's window when one is open, else in the
// schematic window. Every change of the box's text becomes the current text and fires output
// 1, unless "Trig" was on at opening: then output 1 fires once, at the end. "Is Editing"
// fires at the opening (reading true) and at the end (reading false).
//
// Threads: GUI thread only.
#pragma once

#include "components/graphics/InstDrawBase.h"
#include "components/shared/InPlaceEdit.h"
#include "platform/String.h"

class CInstEditControl : public CInstDrawBase, public CZVGuiEditOwner {
public:
    CInstEditControl(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    ~CInstEditControl() override;

    void L2R_TriggerId(int callId, short i) override;
    CString R2L_GetString(int callId, short i, CInstCustom* context) override;
    bool R2L_GetBoolean(int callId, short i) override;
    void L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale, short i,
                  CInstCustom* context, gdip::RectF* clip) override;
    void L2R_MouseEvent(int callId, CMouseMsg* msg, short i) override;
    bool L2R_HitTest(int flag, int callId, float x, float y, short i) override;
    int L2R_GetMouseCursor(int callId, short i, float x, float y) override;
    void CopyValueFrom(CInstCustom* other) override;
    void LoadBinData(CArchive& ar, int version) override;
    void SaveBinData(CArchive& ar) override;

    // Fires output 1 unless sending is held back.
    virtual void SendText();
    // Opens the edit box over the Area (a press on it).
    void OpenEdit();

    // ----- the box's reports -----
    void OnEditChange() override;
    void OnEditEnd(const CString& oldText, const CString& newText, bool tab, bool click) override;

    const CString& GetCurrentText() const { return m_currentText; }
    CZVGuiEdit& GetEditBox() { return m_edit; }

private:
    int m_lastCallId = -1;
    CZVGuiEdit m_edit{this};
    CString m_currentText;
    BYTE m_suppressSending = 0;
    BYTE m_sendOnlyOnFinish = 0;
    bool m_editEnded = true;
};
