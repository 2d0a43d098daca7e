// CEXEApp: the player from its entry to the running message loop and back.
//
// Start-up: the toolkit, the factory's makers, the module appended to the program file
// (LoadAppendedModule: the first ".zve" entry of the archive, and the panel size its stream
// begins with), the document (which loads it, wires the devices and starts the code), the main
// frame sized to the panel at zoom 1 with its view and device menus. Shutdown: the frame and
// view, then the document and its engine (which stops the devices it owns), then the shared
// bitmaps, the tables, the audio host and the MIDI devices under the engine lock, then the
// module file.
//
// An offline render (the WAV-file driver with a frame count of its own, "Render Frames" above
// 0) is an unattended run: no message box waits for anyone (each goes to stderr, see
// platform/MessageBox.h), and the program always ends. A render that completes ends with exit
// code 0, saying how many frames went where (also when no output file is set) and how many
// sound processes are left (the main one and any voice still sounding). A render that cannot
// go on (no module, a module that does not load, a driver that does not open or start, an
// output file that refuses a block or reaches the WAV size limit, a close asked for before
// the end) ends with exit code 1 after a line on stderr that begins "Render failed: " and says
// why and how many frames went where. The driver's note script plays through the engine's
// PC-keyboard MIDI input. SIGTERM, SIGINT and SIGHUP (the terminal or session the player was
// started from ended) end a run as closing the main window does, also while the program starts
// and while a message box, dialog or chooser is open (it is ended first, with the toolkit's own
// questions inside it); from then on no box waits for anyone, and the text of each box asked
// for or ended so goes to the standard error. SIGUSR1 prints the audio driver's callback times
// on standard output.
//
// Threads: GUI thread only.
#pragma once

#include <memory>

#include "app/AppDialog.h"
#include "platform/String.h"
#include "platform/Types.h"
#include "platform/audio/WavFileDriver.h"

class CEXEDoc;
class CMainFrame;
class CMemFile;

// Full path of the program file.
extern CString g_programPath;
// The module entry of the appended archive (owned), or null.
extern CMemFile* g_moduleFile;
// Panel size in pixels at zoom 1; 0 until read (a stored 0 becomes 200 by 100, and so does a
// program without a module: its window shows the splash picture).
extern int g_windowWidth;
extern int g_windowHeight;

// The About dialog: the program's name and version, what it is, and OK (the close box and
// Escape close it as OK does: there is nothing to cancel). Sized to its text: each line on
// one row, as wide as the toolkit's font needs.
class CAboutDlg : public CAppDialog {
public:
    explicit CAboutDlg(gui::Window* parent) : CAppDialog(parent) {}
    int DoModal();
    bool OnInitDialog() override;
    void OnCancel() override { EndDialog(IDOK); }
    // The About dialog on the screen, or null.
    static CAboutDlg* GetShown() { return s_pShown; }

private:
    // The first line: the program's name and version.
    static CString NameLine();
    // The client size for the text in the toolkit's font (pixels), and the rows it takes.
    void Layout(int& width, int& height);

    static constexpr int kMinWidth = 300;
    int m_width = 0;
    int m_height = 0;
    int m_textWidth = 0;
    int m_lineHeight = 0;
    static CAboutDlg* s_pShown;
};

class CEXEApp {
public:
    CEXEApp();
    ~CEXEApp();

    // False ends the program before the message loop (no display).
    bool InitInstance(int argc, char** argv);
    // The message loop until the main window closes; answers the exit code.
    int Run();
    // The ordered shutdown; answers the exit code.
    int ExitInstance(int exitCode);

    // Reads the module appended to this program (once, before any window exists), from the
    // program's own file whatever its path holds (OwnProgramFile).
    static void LoadAppendedModule();
    // The same for the program file at that path (the globals are set anew), read from file
    // (the path itself when none is given).
    static void LoadAppendedModule(const CString& programPath, const CString& file = CString());
    static void GetWindowSize(int& width, int& height);
    // The Help menu's About command: the About dialog over parent, run modally.
    static void OnAppAbout(gui::Window* parent);

    CEXEDoc* GetDocument() const { return m_document.get(); }
    CMainFrame* GetMainFrame() const { return m_frame.get(); }

private:
    // Watches for a close request (SIGTERM, SIGINT, SIGHUP) from the start-up on: the request ends
    // any box or dialog on the screen and the message loop. Another timer looks for a
    // DirectSound stream that stopped by itself.
    static void WatchCloseRequests();
    // Watches the main window's run: ends the message loop at a close request or the end of
    // an offline render, and prints the callback times when asked (SIGUSR1).
    void WatchRun();
    // An unattended render's end: stops the driver (its file's last update and close), then the
    // closing line (stdout for a completed render, stderr "Render failed: " + why otherwise,
    // `failure` or else why the stop failed). Answers the exit code.
    int EndRender(const CString& failure);
    // What keeps an unattended render from going on now; empty while it renders or is done.
    CString RenderProblem();

    audio::WavFileConfig m_renderConfig;   // the WAV-file driver's settings at start-up

    std::unique_ptr<CEXEDoc> m_document;
    std::unique_ptr<CMainFrame> m_frame;
};
