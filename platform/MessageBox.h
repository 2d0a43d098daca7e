// The one message sink of the program. The GUI installs the modal box; before any GUI
// exists and in headless runs the text goes to stderr; tests install a recorder.
// A call on another thread while the GUI runs is shown by the GUI thread, and the calling
// thread waits until the box is closed, holding no component-graph guard meanwhile (the GUI
// thread needs it to dispatch). A call while the calling thread holds the engine lock never
// waits for the user: the text is queued to the GUI thread and the call answers IDOK. A text
// still queued when the GUI stops goes to stderr (a waiting caller then goes on).
// An unattended run (an offline render nobody watches) shows no box at all: every text goes
// to stderr as "title: text" at once, from whichever thread, and the call answers as a user
// pressing the default button would (IDYES for questions, IDOK otherwise).
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "platform/String.h"
#include "platform/Types.h"

enum : UINT {
    MB_OK = 0x00,
    MB_OKCANCEL = 0x01,
    MB_YESNOCANCEL = 0x03,
    MB_YESNO = 0x04,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_ICONHAND = MB_ICONERROR,
    // Not a system flag: an empty title stays empty (without it the box shows the program's
    // name there).
    MB_KEEPTITLE = 0x01000000,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

int ShowMessageBox(const CString& text, UINT type = MB_OK, const CString& title = CString());
// A box's text as one block on stderr, as an unattended run writes it: "title: text" (the text
// alone without a title), with the box's line breaks as the terminal's. For a box that nobody
// will read on the screen.
void WriteBoxToStandardError(const CString& text, const CString& title);

// The modal presenter (installed by the GUI layer); it runs on the GUI thread only.
typedef std::function<int(const CString& text, const CString& title, UINT type)> MessageSink;
void SetMessageSink(MessageSink sink);

// The process-wide unattended switch, set by the start-up before anything is shown.
void SetUnattended(bool unattended);
bool IsUnattended();

// Whether the calling thread must not block (installed by the engine: it holds the lock).
void SetMustNotBlockCheck(bool (*check)());
// The installed check's answer for the calling thread; false while none is installed.
bool MustNotBlock();

// Runs work that shows a modal window (a dialog) where windows may be shown: in place on the GUI
// thread, and in place when no GUI runs (headless runs and tests, where only hooks answer).
// From another thread while the GUI runs, the GUI thread runs it and the caller waits, holding
// no component-graph guard meanwhile. False, with work not run, when the calling thread must
// not block (it holds the engine lock) or the GUI stopped before it could run it.
bool RunModalOnGui(const std::function<void()>& work);
// Runs work on the GUI thread: in place there; from another thread it is posted there while the
// caller waits, holding no component-graph guard meanwhile. Unlike RunModalOnGui it never runs
// the work on the calling thread: without a GUI the posted work waits for the thread that
// drives the program (RunPostedWork). False, with work not run, when the calling thread must
// not block (it holds the engine lock) or the GUI thread waits for others (CGuiWaitsForOthers)
// before it began the work.
bool RunOnGuiAndWait(const std::function<void()>& work);

// Held by the GUI thread while it waits for other threads (a worker chain to end, the engine to
// close): a box or dialog those threads wait for and the GUI thread has not begun to show is
// not shown; the box counts as OK (its text goes to the standard error) and the dialog as not
// run, so neither side waits for the other. Does nothing on other threads.
class CGuiWaitsForOthers {
public:
    CGuiWaitsForOthers();
    ~CGuiWaitsForOthers();
    CGuiWaitsForOthers(const CGuiWaitsForOthers&) = delete;
    CGuiWaitsForOthers& operator=(const CGuiWaitsForOthers&) = delete;

private:
    bool m_counted;
};

// Records every text shown while it lives, in order, instead of showing it.
class CMessageRecorder {
public:
    CMessageRecorder();
    ~CMessageRecorder();
    CMessageRecorder(const CMessageRecorder&) = delete;
    CMessageRecorder& operator=(const CMessageRecorder&) = delete;

    struct SBox {
        CString text;
        CString title;
        UINT type;
    };
    std::vector<CString> Texts() const;
    // Every box with its title and style, in order.
    std::vector<SBox> Boxes() const;
    int Count() const;
    void Clear();
    // Answer given to the callers (IDOK unless set).
    void SetAnswer(int answer) { m_answer = answer; }

private:
    friend int ShowMessageBox(const CString&, UINT, const CString&);
    void Record(const CString& text, const CString& title, UINT type);

    mutable std::mutex m_mutex;
    std::vector<SBox> m_boxes;
    int m_answer = IDOK;
    CMessageRecorder* m_previous;
};
