// The components that make, read and transform graphs (CValueArray) outside the signal path,
// the Float Array container, and the biquad response components. They work only on triggers
// and requests, on the thread that sends them (the GUI thread).
//
// | component              | id  | inputs                                  | outputs           |
// |------------------------|-----|-----------------------------------------|-------------------|
// | "Graph to Float"       | 183 | 0 Graph, 1 Int index                    | 0 Float           |
// | "Graph Create"         | 182 | 0 Int N, 1 Int index, 2 Float value,    | 0 Graph           |
// |                        |     |   3 Trigger set                         |                   |
// | "Graph Max"            | 232 | 0 Graph                                 | 0 Int, 1 Float    |
// | "Log"                  | 229 | 0 Graph                                 | 0 Graph (dB)      |
// | "Norm"                 | 195 | 0 Graph                                 | 0 Graph (0 .. 1)  |
// | "Graph Section"        | 168 | 0 Graph, 1 Int N, 2 Int First           | 0 Graph           |
// | "Graph Sum"            | 148 | 0 Graph                                 | 0 Float           |
// | "Graph Sort"           | 147 | 0 Graph                                 | 0 Graph           |
// | "Graph To Point Array" | 242 | 0 FloatArray x, 1 FloatArray y          | 0 PointArray      |
// | "Float Array"          | 87  | 0 Int Size, 1 Int Index, 2 Float Value  | 0 Float           |
// | "Biquad Frequency/     | 356 | 0..5 Float a0 a1 a2 b0 b1 b2, 6 start,  | 0 FloatArray      |
// |   Phase Response"      | 357 |   7 end, 8 Int n, 9 sr, 10/11 logA/logF |                   |
//
// Graph Create and Float Array store their values with the schematic: the count (int), then
// every value (float bit patterns); Float Array without cells stores a single 0.
#pragma once

#include <vector>

#include "model/InstCustom.h"
#include "model/SharedRecords.h"

class CInstGraphToFloat : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    void L2R_TriggerId(int callId, short i) override;
    float R2L_GetFloat(int callId, short i) override;

private:
    float m_value = 0.0f;
};

class CInstGraphCreate : public CInstCustom {
public:
    static constexpr int kMaxCount = 99999;
    CInstGraphCreate(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    void L2R_TriggerId(int callId, short i) override;
    CValueArray* R2L_GetGraph(int callId, short i) override;
    void Evaluate() override;
    void SaveBinData(CArchive& ar) override;
    void LoadBinData(CArchive& ar, int version) override;

private:
    CValueArray m_graph;
};

class CInstGraphMax : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    void L2R_TriggerId(int callId, short i) override;
    float R2L_GetFloat(int callId, short i) override;
    int R2L_GetInt(int callId, short i) override;
    bool TriggerOnLink(short) override { return false; }

private:
    int m_index = 0;
    float m_max = 0.0f;
};

// Log and Norm: a transformed copy of the input graph.
class CInstGraphTransform : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    void L2R_TriggerId(int callId, short i) override;
    CValueArray* R2L_GetGraph(int callId, short i) override;

protected:
    virtual void Transform(float* values, int count) = 0;

private:
    CValueArray m_graph;
};

class CInstGraphLog : public CInstGraphTransform {
public:
    using CInstGraphTransform::CInstGraphTransform;

protected:
    void Transform(float* values, int count) override;
};

class CInstNorm : public CInstGraphTransform {
public:
    using CInstGraphTransform::CInstGraphTransform;

protected:
    void Transform(float* values, int count) override;
};

class CInstGraphSection : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    void L2R_TriggerId(int callId, short i) override;
    CValueArray* R2L_GetGraph(int callId, short i) override;
    void Evaluate() override;

private:
    void Update();
    // Whether a section of n values (at least 1) is within the array bound: a longer one is
    // refused, N stays as it was and nothing is sent.
    bool SectionMayHold(int n) const;
    int m_n = 1;
    int m_first = 0;
    CValueArray m_graph;
};

class CInstGraphSum : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    void L2R_TriggerId(int callId, short i) override;
    float R2L_GetFloat(int callId, short i) override;

private:
    float m_sum = 0.0f;
};

class CInstGraphSort : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    void L2R_TriggerId(int callId, short i) override;
    CValueArray* R2L_GetGraph(int callId, short i) override;

private:
    CValueArray m_graph;
};

class CInstGraphToPointArray : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    CHeapCellArray* R2L_GetPointArray(int callId, short i) override;
    bool TriggerOnLink(short) override { return false; }

private:
    CHeapCellArray m_points;
    bool m_made = false;
};

// "Float Array" (87): a trigger at "Size" sets the cell count (below 0: none; beyond
// kMaxArrayElements, components/shared/ArrayBound.h: refused, nothing changes); "Index" selects
// a cell and sends its value, "Value" stores into the selected cell.
class CInstFloatContainer : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    void L2R_TriggerId(int callId, short i) override;
    float R2L_GetFloat(int callId, short i) override;
    void Evaluate() override;
    void SaveBinData(CArchive& ar) override;
    void LoadBinData(CArchive& ar, int version) override;

    int GetCount() const { return int(m_cells.size()); }

private:
    float m_value = 0.0f;
    std::vector<float> m_cells;  // the count is its size
    int m_index = 0;
    int m_lastCallId = -1;
};

// Response of A(z) / B(z) over a frequency grid, the "a" inputs the numerator.
class CInstBiquadResponseBase : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    void L2R_TriggerId(int callId, short i) override;
    std::vector<float>* R2L_GetFloatArray(int callId, short i) override;
    bool TriggerOnLink(short) override { return false; }

    int GetComputations() const { return m_computations; }

protected:
    struct SCoefs {
        double a0, a1, a2, b0, b1, b2;
    };
    // Reads the Boolean inputs after the ten common ones; answers whether the grid is log.
    virtual bool ReadFlags(int callId) = 0;
    virtual double Value(const SCoefs& c, double w) const = 0;

private:
    void Compute(int callId);
    int m_lastTrigger = -2;
    int m_lastRequest = -1;
    int m_computations = 0;
    std::vector<float> m_values;
};

class CInstBiquadFrequencyResponse : public CInstBiquadResponseBase {
public:
    using CInstBiquadResponseBase::CInstBiquadResponseBase;

protected:
    bool ReadFlags(int callId) override;
    double Value(const SCoefs& c, double w) const override;

private:
    bool m_logA = false;
};

class CInstBiquadPhaseResponse : public CInstBiquadResponseBase {
public:
    using CInstBiquadResponseBase::CInstBiquadResponseBase;

protected:
    bool ReadFlags(int callId) override;
    double Value(const SCoefs& c, double w) const override;
};
