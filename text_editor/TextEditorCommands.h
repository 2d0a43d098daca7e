// Command ids of the text views (WM_COMMAND) and of their status indicators. The key bindings
// (TextViewKeys.h) send them; the menus of the windows that host a view may send them too.
#pragma once

#include "platform/Types.h"

// Cursor movement: each pair moves the cursor, the first collapsing the selection, the
// second (..._EXT...) extending it from the anchor.
const UINT ID_EDIT_CHAR_LEFT = 37100;
const UINT ID_EDIT_EXT_CHAR_LEFT = 37101;
const UINT ID_EDIT_CHAR_RIGHT = 37102;
const UINT ID_EDIT_EXT_CHAR_RIGHT = 37103;
const UINT ID_EDIT_WORD_LEFT = 37104;
const UINT ID_EDIT_EXT_WORD_LEFT = 37105;
const UINT ID_EDIT_WORD_RIGHT = 37106;
const UINT ID_EDIT_EXT_WORD_RIGHT = 37107;
const UINT ID_EDIT_LINE_UP = 37108;
const UINT ID_EDIT_EXT_LINE_UP = 37109;
const UINT ID_EDIT_LINE_DOWN = 37110;
const UINT ID_EDIT_EXT_LINE_DOWN = 37111;
const UINT ID_EDIT_SCROLL_UP = 37112;    // the text moves, the cursor stays
const UINT ID_EDIT_SCROLL_DOWN = 37113;
const UINT ID_EDIT_PAGE_UP = 37114;
const UINT ID_EDIT_EXT_PAGE_UP = 37115;
const UINT ID_EDIT_PAGE_DOWN = 37116;
const UINT ID_EDIT_EXT_PAGE_DOWN = 37117;
const UINT ID_EDIT_LINE_END = 37118;
const UINT ID_EDIT_EXT_LINE_END = 37119;
const UINT ID_EDIT_HOME = 37120;
const UINT ID_EDIT_EXT_HOME = 37121;
const UINT ID_EDIT_TEXT_BEGIN = 37122;
const UINT ID_EDIT_EXT_TEXT_BEGIN = 37123;
const UINT ID_EDIT_TEXT_END = 37124;
const UINT ID_EDIT_EXT_TEXT_END = 37125;
const UINT ID_EDIT_SELECT_ALL = 57642;

// Line tags: the ten numbered tags (toggled on the cursor line, jumped to, cleared) and the
// plain tag (toggled, next and previous tagged line, cleared).
const UINT ID_EDIT_TOGGLE_TAG0 = 37200;  // 37200 + n for tag n
const UINT ID_EDIT_GO_TAG0 = 37210;      // 37210 + n for tag n
const UINT ID_EDIT_CLEAR_TAGS = 37220;
const UINT ID_EDIT_TOGGLE_LINE_TAG = 37223;
const UINT ID_EDIT_NEXT_LINE_TAG = 37224;
const UINT ID_EDIT_PREV_LINE_TAG = 37225;
const UINT ID_EDIT_CLEAR_LINE_TAGS = 37226;

const UINT ID_EDIT_COPY = 57634;

// Editing, carried out by the edit view.
const UINT ID_EDIT_DELETE = 37000;
const UINT ID_EDIT_DELETE_BACK = 37001;
const UINT ID_EDIT_TAB = 37003;
const UINT ID_EDIT_UNTAB = 37004;
const UINT ID_EDIT_SWITCH_OVRMODE = 37005;
const UINT ID_EDIT_CUT = 57635;
const UINT ID_EDIT_PASTE = 57637;
const UINT ID_EDIT_UNDO = 57643;
const UINT ID_EDIT_REDO = 57644;
const UINT ID_EDIT_REPLACE = 57641;  // no action

// Status indicators: the line-end mode ("DOS") and the cursor's place ("Ln 1, Col 1").
const UINT ID_EDIT_INDICATOR_CRLF = 37902;
const UINT ID_EDIT_INDICATOR_POSITION = 37903;
// The edit view's: "OVR" while overwrite mode is on; one always disabled; one enabled while the
// buffer is read-only.
const UINT ID_INDICATOR_OVR = 59140;
const UINT ID_EDIT_INDICATOR_COL = 37900;
const UINT ID_EDIT_INDICATOR_READ = 37901;
