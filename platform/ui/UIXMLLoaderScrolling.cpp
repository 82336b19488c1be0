// The screen-description factories of the scrolling layouts: "slidearea" and "grid_layout", with
// the lists built on the grid layout, and the property groups they read (scroll settings, spacing, border, layout mode).
#include <cmath>
#include <cstring>

#include "GridLayout.h"
#include "InfiniteList.h"
#include "RunningList.h"
#include "UIXMLLoader.h"

namespace {

// A drag threshold in pixels, rounded up to whole tens (24 -> 30, 9.6 -> 20); 0 stays 0.
float ThresholdStep(float value)
{
    // The 0.99 is added before rounding to nearest, so the result lies above the input: 24 gives
    // 3.39, then 3, then 30, and an exact 20 gives 2.99 and also becomes 30.
    return value > 0.0f ? 10.0f * roundf(value / 10.0f + 0.99f) : value;
}

// Spacing is given as a fraction of the reference size: 0.02 of a reference width of 1000 is 20
// pixels. A missing attribute counts as 0, so loading again without it clears the earlier spacing.
void ReadSpacing(CUIXMLLoader* loader, CKolvarXMLDataNode* node, CGridLayout* grid)
{
    CKolvarXMLDataNode* spacing = XMLNodeFindChild(node, "item-spacing");
    grid->SetSpacingX(XMLPixels(XMLNodeGetFloat(spacing, "$horizontal", 0.0f) * (float)loader->GetReferenceWidth()));
    grid->SetSpacingY(XMLPixels(XMLNodeGetFloat(spacing, "$vertical", 0.0f) * (float)loader->GetReferenceHeight()));
}

void ReadBorder(CUIXMLLoader* loader, CKolvarXMLDataNode* node, CGridLayout* grid)
{
    CKolvarXMLDataNode* border = XMLNodeFindChild(node, "border-size");
    // Unlike the spacing, a border that is not described leaves the grid's present one alone.
    if (!border)
        return;
    const float W = (float)loader->GetReferenceWidth(), H = (float)loader->GetReferenceHeight();
    // "$width" is the default for left and right, "$height" for top and bottom. With a reference
    // width of 1000, "$width" 0.05 and "$left" 0.1 give 100 pixels on the left and 50 on the
    // right.
    float width = XMLNodeGetFloat(border, "$width", 0.0f), height = XMLNodeGetFloat(border, "$height", 0.0f);
    grid->SetBorder(CGridLayout::BORDER_LEFT, (int)lroundf(XMLNodeGetFloat(border, "$left", width) * W));
    grid->SetBorder(CGridLayout::BORDER_RIGHT, (int)lroundf(XMLNodeGetFloat(border, "$right", width) * W));
    grid->SetBorder(CGridLayout::BORDER_TOP, (int)lroundf(XMLNodeGetFloat(border, "$top", height) * H));
    grid->SetBorder(CGridLayout::BORDER_BOTTOM, (int)lroundf(XMLNodeGetFloat(border, "$bottom", height) * H));
}

// Without the attribute the mode stays as it is; a text other than the two list names selects the
// grid.
void ReadLayoutMode(CKolvarXMLDataNode* node, CGridLayout* grid)
{
    const char* mode = XMLNodeFindAttribute(node, "$layout_mode");
    if (!mode)
        return;
    if (std::strcmp(mode, "list") == 0)
        grid->SetLayoutMode(CGridLayout::MODE_LIST);
    else if (std::strcmp(mode, "uniform_list") == 0)
        grid->SetLayoutMode(CGridLayout::MODE_UNIFORM_LIST);
    else
        grid->SetLayoutMode(CGridLayout::MODE_GRID);
}

}  // namespace

// Without a "scroll" child the area keeps its settings. With one, scrolling is off unless
// "$enabled" is a non-zero number.
void CUIXMLLoader::ReadScrollSettings(CKolvarXMLDataNode* node, CSlideArea* area)
{
    CKolvarXMLDataNode* scroll = XMLNodeFindChild(node, "scroll");
    if (!scroll || !area)
        return;
    area->SetScrollEnabled(XMLNodeGetInt(scroll, "$enabled", 0) != 0);
    // Thresholds are fractions of m_width and m_height, and their sign is dropped: -0.03 of a
    // width of 800 is 24, which ThresholdStep turns into 30.
    float tx = (float)m_width * fabsf(XMLNodeGetFloat(scroll, "$threshold_x", 0.0f));
    float ty = (float)m_height * fabsf(XMLNodeGetFloat(scroll, "$threshold_y", 0.0f));
    area->SetDragThreshold(CKolvarVector2(ThresholdStep(tx), ThresholdStep(ty)));
}

CWidget* CUIXMLLoader::LoadSlideAreaElement(CUIXMLLoader* loader, CKolvarXMLDataNode* node, CWidget* parent,
                                            CWidget* kept)
{
    CSlideArea* area = loader->KeptOrNewElement<CSlideArea>(parent, kept);
    if (area)
        loader->ReadScrollSettings(node, area);
    return area;
}

CWidget* CUIXMLLoader::LoadGridLayoutElement(CUIXMLLoader* loader, CKolvarXMLDataNode* node, CWidget* parent,
                                             CWidget* kept)
{
    CGridLayout* grid = loader->KeptOrNewElement<CGridLayout>(parent, kept);
    if (!grid)
        return nullptr;
    // Columns and rows are written on each load, so a kept grid goes back to 0 for a count the
    // description leaves out.
    grid->SetColumns(XMLNodeGetInt(node, "$num_columns", 0));
    grid->SetRows(XMLNodeGetInt(node, "$num_rows", 0));
    ReadSpacing(loader, node, grid);
    // The grid is passed as a CSlideArea, so it takes the same scroll settings as a plain slide
    // area.
    loader->ReadScrollSettings(node, grid);
    ReadBorder(loader, node, grid);
    ReadLayoutMode(node, grid);
    return grid;
}

CWidget* CUIXMLLoader::LoadInfiniteListElement(CUIXMLLoader* loader, CKolvarXMLDataNode* node, CWidget* parent,
                                               CWidget* kept)
{
    CInfiniteList* list = loader->KeptOrNewElement<CInfiniteList>(parent, kept);
    if (!list)
        return nullptr;
    ReadLayoutMode(node, list);
    ReadSpacing(loader, node, list);
    ReadBorder(loader, node, list);
    loader->ReadScrollSettings(node, list);
    // The batch size is written on each load too, with 10 when "$value" is missing.
    list->SetBatchSize(XMLNodeGetInt(XMLNodeFindChild(node, "page-size"), "$value", 10));
    return list;
}

CWidget* CUIXMLLoader::LoadRunningListElement(CUIXMLLoader* loader, CKolvarXMLDataNode* node, CWidget* parent,
                                              CWidget* kept)
{
    CRunningList* list = loader->KeptOrNewElement<CRunningList>(parent, kept);
    if (!list)
        return nullptr;
    ReadSpacing(loader, node, list);
    ReadBorder(loader, node, list);
    loader->ReadScrollSettings(node, list);
    // A missing "$value" sets the limit to 20, also on a kept list.
    list->SetMaxItemCount(XMLNodeGetInt(XMLNodeFindChild(node, "max-item-count"), "$value", 20));
    // Without the attribute the list keeps its direction; a value other than "top" means bottom.
    if (const char* to = XMLNodeFindAttribute(XMLNodeFindChild(node, "expands-to"), "$value"))
        list->SetExpandsTo(std::strcmp(to, "top") == 0 ? CRunningList::EXPANDS_TO_TOP
                                                       : CRunningList::EXPANDS_TO_BOTTOM);
    ReadLayoutMode(node, list);
    CKolvarXMLDataNode* autoscroll = XMLNodeFindChild(node, "autoscroll");
    // Here a missing "$enabled" counts as 1, the reverse of the "scroll" child, so autoscroll has
    // to be switched off with an explicit 0.
    list->SetAutoscroll(XMLNodeGetInt(autoscroll, "$enabled", 1) != 0);
    list->SetAutoscrollTime(XMLNodeGetFloat(autoscroll, "$speed", 0.0f));
    return list;
}
