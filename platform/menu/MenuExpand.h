// What the menu's expanding list items share: bringing an item into its grid's view and opening
// or closing an item's row of rarer actions.
#pragma once

class CExpandable;

namespace MenuWidgets {

// The item brought into view in its grid over half a second once it stands at that preset: its
// top to the top border when it starts above the view, its end to the bottom border when it ends
// below it. correction moves the target by that much (the height another item gives up as it
// closes); with details the top border is kept above the item instead of taken off. Nothing
// happens outside a grid.
void ScrollIntoView(CExpandable* item, int preset, int correction = 0, bool details = false);

// The item's rarer actions (its child of that name): an item at its first expanded preset opens
// to its second and shows them, an item at its second goes back to the first; a closed item stays.
// Either way the item is scrolled into view. 0 without the item or that child, else 1.
int ToggleNastyButtons(CExpandable* item, const char* buttonsName);

}  // namespace MenuWidgets
