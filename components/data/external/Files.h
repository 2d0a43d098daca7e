// The components that reach outside the design: whole text files, folder searches, child
// processes, the file chooser and the message box.
//
//   "Text Load"      288  String "Path", Trigger "Load" -> String "Text", Trigger "Done"
//   "Text Save"      287  String "Text", String "Path", Trigger "Save" -> Trigger "Done"
//   "Find Files"     271  String "Filter", Trigger "Find" -> StringArray names, Int count,
//                         Trigger "Done"
//   "Shell Execute"  286  String "Path", String "Args", Trigger -> Trigger "Done"
//   "File Dialog"    103  Trigger "open", String "filt", Int "type", String "title"
//                         -> String "Chosen File Path", Trigger "OK", Trigger "Cancel"
//   "Message Box"     18  Trigger "open", String "msg", String "title", Int "icon"
//
// Each acts on its trigger input only, on the thread that delivers the trigger, and blocks it
// for as long as the work takes (the dialogs and the box until they close, Shell Execute until
// the child's output ends). Every read of an input and every fired output takes a new call id,
// except where the File Dialog reads its parameters with the incoming one. No failure is shown
// to the user: a file that does not open changes nothing and fires nothing. None of them saves
// data; what they hold is lost with the document.
#pragma once

#include <vector>

#include "components/shared/LifeToken.h"
#include "model/InstCustom.h"

// "Text Load": the file read line by line, each line followed by "\r\n", in UTF-8 or
// Windows-1252 as ReadTextLines decides for the file (String.h, "text files"): a file "Text Save"
// wrote gives back the text it was given, its lines ended by "\r\n", the last one too; a file
// another program rewrites as it is read gives the text of one of its versions; output 0 then 1
// fire. A file larger than a text can come from is refused before any of it is read.
class CInstTextLoad : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    void L2R_TriggerId(int callId, short i) override;
    CString R2L_GetString(int callId, short i, CInstCustom* context) override;

private:
    CString m_text;
};

// "Text Save": the text into a file created or truncated, as WriteTextFile writes it: its
// bytes unchanged where Windows-1252 holds it whole and "Text Load" reads them back as they
// are, else in UTF-8, after the byte order mark where the UTF-8 alone would not read back as the
// text. A file that does not open, or a write that fails (a full disk), fires nothing.
class CInstTextSave : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    void L2R_TriggerId(int callId, short i) override;
};

// "Find Files": the names (with extension, without folder) of the folder's entries that match
// the pattern, folders and "." and ".." included when they match, in the file system's order.
class CInstFindFiles : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    void L2R_TriggerId(int callId, short i) override;
    // Output 0: every name followed by "\r\n"; other outputs: empty.
    CString R2L_GetString(int callId, short i, CInstCustom* context) override;
    // The number of names, for any output.
    int R2L_GetInt(int callId, short i) override;
    std::vector<CString>* R2L_GetStringArray(int callId, short i) override;

private:
    std::vector<CString> m_names;
};

// "Shell Execute": runs "path args" (one space between, also for empty arguments) through the
// shell, waits until its output ends, then fires Done, also when it could not start.
class CInstShellExecute : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    void L2R_TriggerId(int callId, short i) override;
};

// "File Dialog": an Open dialog, or a Save dialog when "type" is linked and reads 0. OK gives
// the path to SetTextFromArray (which fires output 0) as the user's text edit, undoable where
// the schematic window records it (ApplyTextEdit), and then fires output 1; Cancel fires
// output 2. Linking it opens nothing. A component deleted during the dialog's run (by
// something the run dispatched) does neither.
class CInstFileDialog : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    bool TriggerOnLink(short i) override { return false; }
    void L2R_TriggerId(int callId, short i) override;
    CString R2L_GetString(int callId, short i, CInstCustom* context) override;
    // The first text becomes the path and output 0 fires; an empty array does nothing.
    void SetTextFromArray(const CStringArray* texts) override;

private:
    CString m_path;
    CLifeToken m_life;  // asked after the dialog's run
};

// "Message Box": the message with its title ("Zarvotune" when the title input is unlinked and
// empty) and icon (1 information, 2 question, 3 exclamation, 4 stop, others none), an OK
// button; waits until it closes, and touches nothing of itself afterwards (the box's run may
// have deleted it). Linking it opens nothing.
class CInstMessageBox : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    bool TriggerOnLink(short i) override { return false; }
    void L2R_TriggerId(int callId, short i) override;
};
