/*
 * Turns the "area" elements of a layout file into a list sorted by rising aspect ratio and builds
 * a widget tree from the one that suits a window. Load fills the list through ParseArea and
 * InsertArea; CreateUI picks an entry with SelectArea and passes its node to a CUIXMLLoader. The
 * entries point into the loaded document, so they are deleted before it is replaced or freed.
 * SelectArea's early exits rely on the sort order.
 */
#include "GameXMLLoader.h"

#include <cstring>
#include <new>

#include "Widget.h"

void CLayoutArea::Set(int width, int height)
{
    m_width = width;
    m_height = height;
    m_aspect = height > 0 ? (float)(unsigned)width / (float)(unsigned)height : 0.0f;
}

CGameXMLLoader::~CGameXMLLoader()
{
    m_areas.RemoveAll();
}

int CGameXMLLoader::SetContext(IKivoUIOwner* owner, CUIActionMap* actions, const CUIElementFactoryMap* extras)
{
    m_actions = actions;
    m_extras = extras;
    return SetOwner(owner);
}

int CGameXMLLoader::Load(const CKolvarString& name)
{
    // The areas point into the document that this load replaces.
    for (int i = 0; i < m_areas.count; ++i)
        delete GetArea(i);
    m_areas.RemoveAll();
    int status = LoadFile(name);
    if (status != 1)
        return status;
    CKolvarXMLDataNode* root = GetDocumentRoot();
    for (CKolvarXMLDataNode* n = XMLNodeFirstChild(root); n; n = n->GetNextSibling()) {
        if (!n->IsValueNode() && std::strcmp(n->GetName(), "area") == 0)
            ParseArea(n);
    }
    return 1;
}

int CGameXMLLoader::ParseArea(CKolvarXMLDataNode* node)
{
    // A missing size attribute reads as 1, so an area with neither counts as 1 x 1 with aspect 1.
    int width = XMLNodeGetInt(node, "$width", 1);
    int height = XMLNodeGetInt(node, "$height", 1);
    // The first area of a given size wins; a later one with the same width and height is skipped.
    if (FindExactArea(width, height))
        return 1;
    CLayoutArea* area = new (std::nothrow) CLayoutArea();
    if (!area)
        return 1;
    area->m_node = node;
    area->Set(width, height);
    const char* name = XMLNodeFindAttribute(node, "$name");
    area->m_name = CKolvarString(name ? name : "rootwidget");
    InsertArea(area);
    return 1;
}

void CGameXMLLoader::InsertArea(CLayoutArea* area)
{
    // Binary search for the insertion index. With aspects 0.56, 1.33 and 1.78, adding 1.5 moves lo
    // to 2, then hi to 1, and inserts at 2. An equal aspect goes in just before the match found.
    int lo = 0, hi = m_areas.count - 1;
    const float aspect = area->GetAspect();
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        float at = GetArea(mid)->GetAspect();
        if (aspect < at) {
            hi = mid - 1;
        } else if (aspect > at) {
            lo = mid + 1;
        } else {
            lo = mid;
            break;
        }
    }
    int before = m_areas.count;
    m_areas.InsertAt(lo, area);
    // An unchanged count means the array did not take the pointer, so it is freed here.
    if (m_areas.count == before)
        delete area;
}

CLayoutArea* CGameXMLLoader::FindExactArea(int width, int height) const
{
    for (int i = 0; i < m_areas.count; ++i) {
        if (GetArea(i)->Matches(width, height))
            return GetArea(i);
    }
    return nullptr;
}

CLayoutArea* CGameXMLLoader::SelectArea(int width, int height) const
{
    if (width == 0 || height == 0)
        return nullptr;
    if (CLayoutArea* exact = FindExactArea(width, height))
        return exact;
    const float s = (float)width / (float)height;
    // For a window of aspect 1.78 and areas 1.33, 1.6 and 2.0, the downward scan passes 2.0 and
    // returns 1.6. The portrait branch mirrors this upwards.
    if (s > 1.0f) {
        for (int i = m_areas.count - 1; i >= 0; --i) {
            float a = GetArea(i)->GetAspect();
            if (a < 1.0f)
                break;
            if (a <= s)
                return GetArea(i);
        }
    } else {
        for (int i = 0; i < m_areas.count; ++i) {
            float a = GetArea(i)->GetAspect();
            if (a > 1.0f)
                break;
            if (a >= s)
                return GetArea(i);
        }
    }
    if (m_areas.count == 0)
        return nullptr;
    // The lower middle on an even count: index 1 of 4.
    return GetArea((m_areas.count - 1) / 2);
}

CWidget* CGameXMLLoader::CreateUI(int width, int height, CWidget* oldRoot)
{
    CLayoutArea* area = SelectArea(width, height);
    if (!area)
        return nullptr;
    CUIXMLLoader* loader = new (std::nothrow) CUIXMLLoader();
    CWidget* root = new (std::nothrow) CWidget();
    if (!loader || !root) {
        // Either allocation may have failed; deleting null does nothing.
        delete loader;
        delete root;
        return nullptr;
    }
    CKolvarRect rect;
    rect.Set(0, 0, width, height);
    root->Init(m_owner, nullptr, rect);
    root->SetName(area->m_name);
    if (loader->Init(m_owner, m_actions, m_extras, root, nullptr, oldRoot) != 1) {
        loader->Release();
        delete loader;
        root->Shutdown();
        delete root;
        return nullptr;
    }
    loader->LoadDocument(area->m_node);
    root->OnLoaded();
    loader->Release();
    delete loader;
    return root;
}

void CGameXMLLoader::Release()
{
    // The areas go first because their nodes belong to the document freed below.
    for (int i = 0; i < m_areas.count; ++i)
        delete GetArea(i);
    m_areas.RemoveAll();
    FreeDocument();
}
