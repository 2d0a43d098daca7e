// The controls operated on their own bodies in the schematic, each a code-generating component
// whose editor, a black panel inside its body, holds draggable handles (CGuiShape):
//
// | Name        | Type id | Class         | Inputs | Outputs                          |
// |-------------|---------|---------------|--------|----------------------------------|
// | "Slider"    | 71      | CInstSlider   | none   | 0 Poly: the position, 0 to 1     |
// | "ADSR Ctrl" | 50      | CInstADSRCtrl | 0 View | 0 Poly: the envelope, 0 to 1     |
//
// Geometry (grid squares from the component's position): a black body of (editor width + 2)
// by (editor height + 2), the editor one square inside it; the outputs at x = trunc(editor
// width + 2). The Slider's editor is 18 by 2 with one handle (its position); the ADSR Ctrl's
// 12 by 7 with three: decay/sustain (x from the attack point over a quarter width, y the
// sustain level from the top), attack (x 0 to a quarter width) and release (x from the end of
// the sustain segment over a quarter width). Each of the four segments of its graph spans up
// to a quarter of the width: attack x = A/4, decay x = (A + D)/4, sustain end x = (A + D +
// 1)/4, release x = (A + D + 1 + R)/4, handle y = 1 - S, with A, D, S, R from 0 to 1.
//
// A left press on a handle makes the component the engine's capture owner; captured moves
// drag the handle (clamped to its limits, no steps or fine mode) and a capture release ends
// the drag. The Slider ignores the mouse while its module's front panel is in edit mode.
//
// When values reach running code: only when a lane-initialisation pass of a code build reaches
// the component (OnLaneInit): the Slider writes its position into its "value" cell; the ADSR
// Ctrl writes its parameters, with steps(p) = trunc((100000^p - 1) x 4.00004 + 1) samples
// (4.00004 held as a float, the rest in extended precision):
//   sustain = S, attack = 4 / max(4, steps(A)), decay = -(1 - S) / steps(D) x 4,
//   release = -(S / steps(R)) x 4, relSamples = -max(1, steps(R) div 4),
// and registers the lane's stage cell with the sound process, so that a voice release sets
// it to 4.0 and the lane is free once it reaches 4.5. The floor of 4 samples keeps the first
// attack update at 1.0 (a shorter attack would start a voice up to 4 times too loud); the
// floor of 1 keeps the release step finite (the code takes the reciprocal of relSamples).
// A drag changes the component and its drawing at once and reaches running code at the next
// code build only; a voice start does not write the values.
//
// Known behaviour behind "Poly to Mono": no lane-initialisation pass arrives there, so voices
// run with the values declared in the code text (the Slider's value 1.0; the ADSR Ctrl's
// attack 0.0005, decay -0.0005, sustain 0.5, release -0.0001, relSamples -500) and the ADSR
// Ctrl's stage cell is not registered, so nothing holds a released lane: a note-off frees
// its voice at the next block, without a release segment.
//
// The ADSR Ctrl's code advances every fourth sample (counter in ECX): stages 1 attack, 2
// decay, 3 sustain, 4 release, 5 free (a lane is in stage n for n - 0.5 <= stage <= n + 0.5);
// attack adds `attack` and moves on at 1, decay adds `decay` and moves on at the sustain
// level, sustain holds the level, release (from 3.5) adds `release` and moves on at 0; the
// first release update replaces the step by the level held times the reciprocal estimate of
// relSamples, so a release from any level lasts about steps(R) samples; from stage 4.5 on
// the value is 0. The ADSR Ctrl also draws its graph on a front panel through its View input
// and answers R2L_GetInt with trunc((10000^A - 1) x 10.001 + 1) and R2L_GetFloat with 0.
//
// Records (after the component header; floats): the Slider editor width, editor height,
// value; the ADSR Ctrl editor width, editor height, A, D, S, R. Sizes from a file or a resize
// are kept within 1 to 250 squares and the parameters within 0 to 1 (a NaN goes to the
// lower bound): the editor's bitmap is made from the size, and steps() from the parameters.
//
// Threads: mouse handling and drawing on the GUI thread; OnLaneInit within the code build
// (engine lock held), reading the fields the GUI thread writes during a drag, without a lock.
#pragma once

#include <vector>

#include "components/graphics/controls/GuiShape.h"
#include "components/shared/InstDynBase2.h"
#include "platform/graphics/GdipTypes.h"

// What the two controls share: the editor, its handles, the mouse, the body and the outputs.
class CInstHandleEditor : public CInstDynBase2 {
public:
    ~CInstHandleEditor() override;

    // ----- geometry -----

    // Pixels: x = trunc((grid x - 1) x scale), y = trunc(grid y x scale), (editor width + 4)
    // by (editor height + 2) squares, each truncated.
    void GetRect(int& x, int& y, int& width, int& height, float scale) override;
    // x, y: grid squares from the component's position; true over a handle.
    bool HitEditArea(float x, float y) override;
    bool IsResizable() override { return true; }

    // ----- mouse -----

    void OnMouse(CMouseMsg* msg) override;
    // px, py: the pointer in pixels of the schematic (its scroll origin included, as the
    // window's messages carry it) at the module's zoom.
    void DragTo(int arg, int px, int py, gdip::Graphics* graphics) override;
    void EndDrag(int arg1, int arg2, int arg3) override;

    // ----- drawing -----

    // The editor's bitmap copied one square inside the body's corner, less the offsets.
    void DrawPanel(float offsetX, float offsetY, gdip::Graphics* graphics, float scale) override;

    float GetEditorWidth() const { return m_editorWidth; }
    float GetEditorHeight() const { return m_editorHeight; }
    const std::vector<CGuiShape*>& GetHandles() const { return m_handles; }
    CGuiShape* GetDraggedHandle() const { return m_pDragged; }

    static constexpr float kMinEditorSize = 1.0f;
    static constexpr float kMaxEditorSize = 250.0f;

protected:
    CInstHandleEditor(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y, float width,
                      float height);

    // The handle the user moved (by its kind): the dependent fields follow. Nothing here.
    virtual void OnHandleMoved(int kind);
    // The editor's lines, drawn on the editor's graphics at scale after its handles.
    virtual void DrawLines(gdip::Graphics* graphics, float scale) = 0;
    // Whether the mouse is ignored now.
    virtual bool IgnoresMouse() { return false; }

    // The first handle, in array order, over the point (grid squares from the editor's corner).
    CGuiShape* HandleAt(float x, float y);
    // The black body at pixel point (x, y).
    void DrawBody(gdip::Graphics* graphics, float x, float y, float scale);
    // The rounded frame of the editor at the graphics' origin.
    void DrawFrame(gdip::Graphics* graphics, float scale);
    void DrawHandles(gdip::Graphics* graphics, float scale);
    // One line of the graph from (x1, y1) to (x2, y2), fractions of the editor, y from the
    // bottom, at the graphics' origin.
    void DrawGraphLine(gdip::Graphics* graphics, const gdip::Pen* pen, float scale, float x1, float y1, float x2,
                       float y2);
    // Outputs at index k, x = trunc(editor width + 2).
    void PlaceOutputs();
    // A size from a file or a resize within 1 to 250 squares (NaN gives 1).
    static float ClampSize(float size);
    // A parameter within 0 to 1 (NaN gives 0).
    static float ClampUnit(float value);
    // The component was drawn at a new state: repainted when its module is shown.
    void RedrawIfShown();

    float m_editorWidth;               // grid squares
    float m_editorHeight;
    std::vector<CGuiShape*> m_handles; // owned
    CGuiShape* m_pDragged = nullptr;   // one of m_handles while dragging
    float m_mouseZoom = 0.0f;          // zoom of the last mouse message (for a component without module)
};

class CInstSlider : public CInstHandleEditor {
public:
    CInstSlider(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);

    void LoadBinData(CArchive& ar, int version) override;
    void SaveBinData(CArchive& ar) override;

    // Body, editor, connectors.
    void Draw(gdip::Graphics* graphics, float scale, CInstCustom* positionSource, gdip::RectF* clip) override;
    void DrawSnapped(gdip::Graphics* graphics, int px, int py, float scale) override;
    // The editor width becomes width - 4; the height stays.
    void SetEditWidth(float width, float height) override;

    // The lane's "value" cell := the position.
    void OnLaneInit(int passId, CSoundProcess* process, int lane, short i) override;

    float GetValue() const { return m_value; }
    void SetValue(float value) { m_value = ClampUnit(value); }

protected:
    void DrawLines(gdip::Graphics* graphics, float scale) override;
    bool IgnoresMouse() override;

private:
    float m_value = 0.5f;  // 0 to 1
};

class CInstADSRCtrl : public CInstHandleEditor {
public:
    CInstADSRCtrl(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);

    // The per-lane values OnLaneInit writes.
    struct SLaneValues {
        float sustain, attack, decay, release, relSamples;
    };
    // steps(p) in samples (p within 0 to 1).
    static long long Steps(float p);
    static SLaneValues LaneValues(float a, float d, float s, float r);

    void LoadBinData(CArchive& ar, int version) override;
    void SaveBinData(CArchive& ar) override;

    // Body, the component's drawing, editor.
    void Draw(gdip::Graphics* graphics, float scale, CInstCustom* positionSource, gdip::RectF* clip) override;
    void DrawSnapped(gdip::Graphics* graphics, int px, int py, float scale) override;
    void DrawBodyAt(float x, float y, gdip::Graphics* graphics, float scale) override;
    // The editor becomes (width - 4) by (height - 2).
    void SetEditWidth(float width, float height) override;
    // The graph on a front panel, at the graphics' origin (the View offsets are not applied).
    void L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale, short i,
                  CInstCustom* context, gdip::RectF* clip) override;
    float R2L_GetFloat(int callId, short i) override;
    int R2L_GetInt(int callId, short i) override;

    // Writes the lane values and registers the lane's stage cell (once per cell).
    void OnLaneInit(int passId, CSoundProcess* process, int lane, short i) override;

    float GetAttack() const { return m_attack; }
    float GetDecay() const { return m_decay; }
    float GetSustain() const { return m_sustain; }
    float GetRelease() const { return m_release; }
    // Sets A, D, S, R (each within 0 to 1) and the positions that follow from them.
    void SetParameters(float a, float d, float s, float r);
    float GetAttackX() const { return m_attackX; }
    float GetDecayX() const { return m_decayX; }
    float GetHandleY() const { return m_handleY; }
    float GetReleaseX() const { return m_releaseX; }
    float GetSustainEndX() const { return m_sustainEndX; }

protected:
    void OnHandleMoved(int kind) override;
    void DrawLines(gdip::Graphics* graphics, float scale) override;

private:
    // The positions from A, D, S, R and the sustain length.
    void PlaceFromParameters();

    float m_attackX = 0.125f;      // fractions of the editor width
    float m_decayX = 0.25f;
    float m_handleY = 0.5f;        // from the top: 1 - S
    float m_releaseX = 0.625f;
    float m_sustainEndX = 0.5f;
    float m_sustainLength = 1.0f;  // quarter-widths, fixed
    float m_attack = 0.5f;         // A, D, R, S: 0 to 1
    float m_decay = 0.5f;
    float m_release = 0.5f;
    float m_sustain = 0.5f;
};
