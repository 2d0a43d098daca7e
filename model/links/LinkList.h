// The ordered list of links at one connector, shared by the input and the output connector.
//
// Each link carries its position in the list at its output end (CLink::GetStartPos) and at its
// input end (CLink::GetEndPos); a list keeps the position of its own end equal to the link's
// index after every renumbering. The position is stored in one byte, so a list holds at most
// kMaxConnectorLinks links. GUI thread only.
#pragma once

#include "platform/Collections.h"

class CLink;

// Which of the link's two list positions a list keeps.
enum class ELinkEnd { Start, End };

// Every link's position at this end becomes its index.
void RenumberLinks(CArrayT<CLink*>& links, ELinkEnd end);
// Appends the link unless the list is full; then renumbers, or (sort) orders the list by the
// stored positions, or else gives the new link its index. False when full.
bool AppendLink(CArrayT<CLink*>& links, CLink* link, ELinkEnd end, bool renumber, bool sort);
// Orders the list by the stored positions, equal positions keeping their order.
void SortLinksByPosition(CArrayT<CLink*>& links, ELinkEnd end);
// Takes the link out (when listed) and renumbers.
void RemoveListedLink(CArrayT<CLink*>& links, CLink* link, ELinkEnd end);
// Puts the link back at its stored position (appended past the end) and renumbers. A link
// already listed is moved there instead of being listed twice; false when the list is full.
bool InsertLinkAtPosition(CArrayT<CLink*>& links, CLink* link, ELinkEnd end);
