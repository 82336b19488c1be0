/*
 * Keeps an expanding list item visible while its height changes. The toggle picks the target
 * preset, starts the animation and at once scrolls the surrounding grid for the size the item will
 * have.
 */
#include "MenuExpand.h"

#include "Expandable.h"
#include "GridLayout.h"
#include "MenuWidgets.h"

namespace MenuWidgets {

namespace {
const float kScrollSeconds = 0.5f;
}

void ScrollIntoView(CExpandable* item, int preset, int correction, bool details)
{
    CGridLayout* grid = item ? CGridLayout::Cast(item->GetParent()) : nullptr;
    if (!grid)
        return;
    const int top = item->GetRect().top;
    // Measured at the target preset, not from the current rectangle, which may still be
    // mid-animation. With a top of 300, a height of 120, a scroll of 100 and a view of 250, the
    // end at 420 passes 350, so the grid scrolls.
    const int height = item->GetPresetHeightAt(preset);
    const int scroll = grid->GetScrollY();
    const int viewHeight = grid->GetRect().Height();
    const int topBorder = grid->GetBorder(CGridLayout::BORDER_TOP);
    if (top < scroll) {
        const int y = details ? top + correction + topBorder : top + correction - topBorder;
        grid->ScrollTo(grid->GetScrollX(), y, kScrollSeconds);
    } else if (top + height > scroll + viewHeight) {
        const int y = top + height + correction - viewHeight - grid->GetBorder(CGridLayout::BORDER_BOTTOM);
        grid->ScrollTo(grid->GetScrollX(), y, kScrollSeconds);
    }
}

int ToggleNastyButtons(CExpandable* item, const char* buttonsName)
{
    CWidget* buttons = Child(item, buttonsName);
    if (!buttons)
        return 0;
    const int index = item->GetPresetIndex();
    if (index <= 0)
        return 1;
    const int target = index == 1 ? 2 : 1;
    if (index == 1)
        buttons->SetVisible(true);
    item->AnimateToPreset(target);
    ScrollIntoView(item, target);
    return 1;
}

}  // namespace MenuWidgets
