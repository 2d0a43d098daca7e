// CVstLoadReport: what one load of a design says about the VST plug-ins its records could not
// load.
//
// A "VST plugin" record names its plug-in's library; when the library cannot be loaded the
// component keeps its connectors, stays silent in the signal path, and a click on it explains
// why (CInstVstPlugin::FailureText: the plug-in with its path, the cause, where plug-ins are
// looked for). The document load opens a report around the design's records: each record whose
// plug-in fails adds that text, and Say shows the texts together once the load is done, in one
// box titled "VST plugin" (written to the standard error when the run is unattended), each text
// once however many components name the same plug-in. A record read while no report is open (a
// copy made in the editor) adds nothing: a box must not run its modal loop inside a record's
// read, where what the loop dispatches could delete the design being read.
//
// Threads: a report gathers what is read on the thread that opened it (the GUI thread).
#pragma once

#include <vector>

#include "platform/String.h"

class CVstLoadReport {
public:
    static const char* const kTitle;
    // The most texts one box holds; the plug-ins beyond are counted.
    static constexpr int kMaxShown = 6;

    // Opens the report of this thread; one opened inside another leaves its texts to the
    // outer one, which says them.
    CVstLoadReport();
    // Drops what was not said: a load that was refused says nothing of its plug-ins.
    ~CVstLoadReport();
    CVstLoadReport(const CVstLoadReport&) = delete;
    CVstLoadReport& operator=(const CVstLoadReport&) = delete;

    // A failing record's text, added to the report open on this thread (once: an equal text
    // is not added again); false when none is open.
    static bool Add(const CString& text);
    // The box's text: the texts in the order of the records, a blank line between, the ones
    // beyond kMaxShown counted; empty when every plug-in loaded.
    CString Text() const;
    // Shows Text in one box and forgets it; nothing when every plug-in loaded, or from a
    // report inside another.
    void Say();

private:
    std::vector<CString> m_texts;  // in the outermost report only
};
