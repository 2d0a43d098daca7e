// CLabelEdit: the one-line box that the schematic window lays over a component's caption to
// edit it in place. It is the common in-place edit box with one addition: when the edit ends
// it hands the box's text, with the way the edit ended, to its owner (the window), exactly
// once per edit. The window turns a changed caption into a rename, moves on to the next or
// previous caption on Tab and replays a click that ended the edit.
//
// Esc puts back the text the edit started with before the end is reported, so the owner sees
// the old caption and renames nothing.
//
// Threads: GUI thread only.
#pragma once

#include "components/shared/InPlaceEdit.h"
#include "platform/String.h"

// What the box reports to.
class CLabelEditOwner {
public:
    // Once per edit: the final text; tab: ended with Tab; click: ended by a press outside.
    virtual void OnLabelEditDone(const CString& text, bool tab, bool click) = 0;

protected:
    ~CLabelEditOwner() = default;
};

class CLabelEdit : public CInPlaceEdit {
public:
    explicit CLabelEdit(CLabelEditOwner* owner = nullptr) : m_pOwner(owner) {}

    void SetOwner(CLabelEditOwner* owner) { m_pOwner = owner; }

    // The base's creation; the done flag is cleared for the new edit.
    int OnCreate() override;
    // The first call of an edit: the base's end (its notification, the window goes), then the
    // text read before it goes to the owner. Later calls for the same edit do nothing.
    void EndEdit(bool tab, bool click) override;

    bool IsDone() const { return m_bDone != 0; }

private:
    CLabelEditOwner* m_pOwner;  // not owned
    BYTE m_bDone = 0;
};
