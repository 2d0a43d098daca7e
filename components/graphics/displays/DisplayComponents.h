// Displays: components that plot a signal inside their own body in the schematic window.
//
//   "Wave Display" (51)          in 0 Graph, 1 Float "Max"  the graph's values, scaled by their
//                                                          largest magnitude (or by "Max")
//   "FFT Display" (26)           in 0 Graph                 the magnitude spectrum in dB of the
//                                                          first 2^k values (at most 4096)
//   "FFT Display (logged)" (48)  in 0 Graph                 the same over a logarithmic axis of
//                                                          ten octaves, with frequency and dB
//                                                          guide lines and the peak frequency
//   "Envelope" (49)              in 0 Graph                 the first quarter of the graph as a
//                                                          line 80 squares long
//   "Poly Display" (21)          in 0 Poly; out 0 Poly, 1 Graph  records lane 0 of the poly
//                                                          signal while a voice plays; when the
//                                                          voice's process ends the recording
//                                                          becomes the graph of output 1
//
// Displays are not View-chain links: the schematic window paints them with the component body
// operations (Draw, DrawSnapped). The first three share CInstDisplayBase: a black box of
// width x height grid squares (saved), a plot area 5 squares in from the left, the points
// (0 to 1, or -1 to 1 around the middle line when bipolar) and an overlay of guide lines.
//
// Threads: painting on the GUI thread. A display's trigger runs on whichever thread fired the
// graph (a "Trigger Thread" worker too): the new points are made outside any lock and swapped
// in under the display's small lock, which the painter holds while it reads them, so no buffer
// is freed while it is drawn from. "Poly Display" is written by generated code on the audio
// thread (see CInstPolyDisplay).
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "components/shared/CodeState.h"
#include "components/shared/GuiThreadNotice.h"
#include "components/shared/InstMonoTest.h"
#include "model/InstCustom.h"
#include "model/SharedRecords.h"
#include "platform/String.h"

// ===== the display base =====

class CInstDisplayBase : public CInstCustom {
public:
    CInstDisplayBase(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);

    // ----- record: width and height (floats, grid squares), no version gate -----
    // The stored size is kept exactly as read, even one the box cannot be drawn at (a design
    // saves back as it came); the drawing and the rectangle use DrawnWidth and DrawnHeight.
    void LoadBinData(CArchive& ar, int version) override;
    void SaveBinData(CArchive& ar) override;

    // ----- geometry (grid squares; pixels at zoom) -----
    bool IsResizable() override { return true; }
    // A resize: width and height kept to the sizes the box is drawn at (a wild drag gives
    // the box it shows).
    void SetEditWidth(float width, float height) override;
    // The box as drawn: the stored size kept between the least box the geometry draws (9 x 4
    // squares: a plot area and a guide band of no negative size) and 250 squares; a NaN from
    // a damaged record counts as the least.
    float DrawnWidth() const;
    float DrawnHeight() const;
    void GetRect(int& x, int& y, int& width, int& height, float zoom) override;

    // ----- drawing (GUI thread) -----
    // DrawSnapped at the grid position, then the caption label above the box.
    void Draw(gdip::Graphics* graphics, float zoom, CInstCustom* positionSource, gdip::RectF* clip) override;
    // The box with its top-left corner at pixel (px, py): outline, middle and edge lines, the
    // overlay, the curve clipped to the plot area, the connectors.
    void DrawSnapped(gdip::Graphics* graphics, int px, int py, float zoom) override;
    // Guide lines and labels drawn before the curve; nothing in the base. Called with the
    // points lock held (an overlay reads what the trigger keeps with the points).
    virtual void DrawOverlay(gdip::Graphics* graphics, float scale);

    // A vertical guide at fraction (0 to 1) of the plot width, its label at its foot.
    void DrawVerticalGuide(gdip::Graphics* graphics, float scale, float fraction, const CString& label,
                           bool highlighted);
    // A level guide at fraction (0 top, 1 bottom) of the guide band, its label at its left.
    void DrawLevelGuide(gdip::Graphics* graphics, float scale, float fraction, const CString& label,
                        bool highlighted);

    // The stored size.
    float GetWidth() const { return m_width; }
    float GetHeight() const { return m_height; }
    // A copy of the points (any thread).
    std::vector<float> GetPoints() const;
    bool IsLogX() const { return m_logX; }
    bool IsBipolar() const { return m_bipolar; }

    // The pixel x of plot fraction t (log x applied), for a box drawn at px; and the pixel y
    // of value v, for a box drawn at py. What the curve and the guides use.
    float PlotX(float px, float scale, float t) const;
    float PlotY(float py, float scale, float v) const;

protected:
    // Replaces the points by count values (the display takes the buffer), together with what
    // the caller updates under the same lock (update may be empty). Any thread.
    template <class F>
    void SwapPoints(std::unique_ptr<float[]> points, int count, F update)
    {
        {
            std::lock_guard<std::mutex> hold(m_pointsLock);
            m_points.swap(points);
            m_count = count;
            update();
        }
        // The old buffer goes here, after the lock: the painter is not reading it.
    }
    // Asks the engine to repaint the component when its module is the one shown.
    void RedrawIfShown();

    bool m_logX = false;
    bool m_bipolar = true;

private:
    float m_width = 40.0f;   // grid squares, as stored
    float m_height = 20.0f;
    // The points and their count; guarded by m_pointsLock (written by the trigger's thread,
    // read by the painter).
    std::unique_ptr<float[]> m_points;
    int m_count = 256;
    mutable std::mutex m_pointsLock;
    // The box last drawn (pixels), for the guides of the overlay; GUI thread.
    float m_drawX = 0.0f;
    float m_drawY = 0.0f;
};

// "Wave Display": the graph's values divided by their largest magnitude, or by "Max" when it
// is linked (then the floor is 0). A graph with no range (all 0, or "Max" 0) plots the middle
// line.
class CInstWaveDisplay : public CInstDisplayBase {
public:
    CInstWaveDisplay(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    void L2R_TriggerId(int callId, short i) override;
};

// "FFT Display" and "FFT Display (logged)": the dB magnitude spectrum of the largest power of
// two of values (at most 4096, at least 2), scaled by its own range; a spectrum without a
// range (every value equal) plots the bottom line.
class CInstFFTDisplay : public CInstDisplayBase {
public:
    CInstFFTDisplay(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    void L2R_TriggerId(int callId, short i) override;
    void DrawOverlay(gdip::Graphics* graphics, float scale) override;

    float GetMaxDb() const { return m_maxDb; }
    float GetMinDb() const { return m_minDb; }

protected:
    // The steps of a trigger on n values: the sample count M, the spectrum, the extremes, the
    // points. Answers false (nothing changed) when n < 2.
    bool Analyse(const float* values, int n);
    // The highest frequency of the axis in Hz: half the engine's rate, 22050 without engine.
    float Nyquist();

    bool m_normaliseInput = true;  // the plain display first maps the input onto its range
    float m_maxDb = 0.0f;          // the last spectrum's extremes, dB; guarded with the points
    float m_minDb = 0.0f;
    float m_peakHz = 0.0f;         // logged display only: the peak bin's frequency
};

class CInstFFTDisplayLogged : public CInstFFTDisplay {
public:
    CInstFFTDisplayLogged(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    void DrawOverlay(gdip::Graphics* graphics, float scale) override;

    // A vertical guide at frequency hz of the ten-octave axis: labelled "%.0f", from 1000 Hz
    // "%.1fK"; highlighted, the frequency with three decimals. Nothing for a frequency with no
    // place on the axis (0 or below).
    void DrawFrequencyGuide(gdip::Graphics* graphics, float scale, float hz, bool highlighted);
    // A level guide at level dB, only within the last spectrum's range.
    void DrawDbGuide(gdip::Graphics* graphics, float scale, float level);
    float GetPeakHz() const { return m_peakHz; }

    // The labels the guides show (a frequency guide's text).
    static CString FrequencyLabel(float hz, bool highlighted);
};

// "Envelope": the first quarter of a graph's values drawn over 80 grid squares, -1 to 1
// filling a band 6 squares high. Keeps a copy of the last graph; draws at the next paint.
class CInstEnvelope : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    void L2R_TriggerId(int callId, short i) override;
    void Draw(gdip::Graphics* graphics, float zoom, CInstCustom* positionSource, gdip::RectF* clip) override;
    int GetCount() const;

private:
    CValueArray m_copy;  // guarded by m_lock (trigger thread writes, painter reads)
    mutable std::mutex m_lock;
};

// "Poly Display": a code component (its text is assembled by the glue assembler) that stores
// the four lanes of its Poly input per sample frame into a buffer of 2048 cells and passes
// the input on. The counter counts floats and stops at 2048, so cells 0 to 512 are recorded.
// When the voice's sound process goes away, lane 0 of every cell becomes the graph of output
// 1 and output 1 fires.
//
// Where that happens: OnProcessRemoved runs where the engine ends sound processes, which may
// be the audio thread at a block's end (engine lock held). There it copies lane 0 into the
// graph not being answered (both made at construction) and publishes it with one atomic
// store: nothing is allocated, freed or waited for. The redraw and the output-1 trigger are
// the GUI thread's: from another thread they are posted (a real-time thread only marks them,
// and the GUI thread's timer collects the mark).
struct SPolyDisplayState {
    float cells[2048][4];  // first: generated code stores whole cells with aligned moves
    int counter;           // floats recorded; written by generated code
};

class CInstPolyDisplay : public CInstMonoTest {
public:
    static constexpr int kCells = 2048;

    CInstPolyDisplay(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    ~CInstPolyDisplay() override;

    // A lane of the process starts (the main process's lane initialisation, or a voice start
    // in a poly section, which the section's voice-init record tells): the recording starts
    // again, once per call id, and the process will say when it goes.
    void R2L_InitLane(int callId, CSoundProcess* process, int lane, short i) override;
    void R2L_InitData(int callId, CCompileInstList* record, short i) override;
    void OnLaneStart(int callId, CSoundProcess* process, int lane) override;
    // Any thread where the engine ends processes; see the class comment.
    void OnProcessRemoved(CSoundProcess* process) override;
    // Null before the first recording ended.
    CValueArray* R2L_GetGraph(int callId, short i) override;
    void Draw(gdip::Graphics* graphics, float zoom, CInstCustom* positionSource, gdip::RectF* clip) override;

    // GUI thread: the redraw and the output-1 trigger of an ended recording, when one waits.
    // Answers whether one did.
    bool DeliverRecording();

    const SPolyDisplayState* GetState() const { return m_state.Get(); }
    const CString& GetCodeText() const { return m_stage1Text; }
    // The byte length of the counter's block that "jg" skips.
    int GetSkipLength() const { return m_skipLength; }

private:
    void StartRecording(int callId, CSoundProcess* process);

    CCodeState<SPolyDisplayState> m_state;
    CValueArray m_graphs[2];          // made at construction, kCells values each
    std::atomic<int> m_front{-1};     // the graph answered; -1 before the first recording
    int m_lastInitCallId = -1;
    int m_skipLength = 0;
    // The processes that will tell this component when they go (engine lock): the destructor
    // takes it off their lists, so none tells a component that is gone.
    std::vector<CSoundProcess*> m_toldBy;
    CGuiThreadNotice m_notice;  // an ended recording waits for its redraw and trigger
};
