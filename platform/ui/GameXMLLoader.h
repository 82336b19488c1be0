// CGameXMLLoader: reads a screen-layout file of "area" variants, one per screen size, keeps them in
// order of aspect ratio and builds the variant that suits the window through the UI XML loader: the
// exact size; else for a landscape window the widest area not wider than it, for a portrait (or
// square) one the narrowest not narrower; else the middle area by aspect. CLayoutArea is one
// variant.
#pragma once

#include "KolvarPtrArray.h"
#include "KolvarString.h"
#include "UIXMLLoader.h"
#include "XMLLoaderWrapper.h"

class CUIActionMap;
class CWidget;

class CLayoutArea {
public:
    CLayoutArea() = default;

    // Stores the size and recomputes the aspect, width / height as unsigned numbers; a height of 0
    // or below gives the aspect 0 instead of a division by zero or a huge ratio.
    void Set(int width, int height);
    float GetAspect() const { return m_aspect; }
    bool Matches(int width, int height) const { return m_width == width && m_height == height; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }

    CKolvarXMLDataNode* m_node = nullptr;  // the "area" element, valid while the document is held
    CKolvarString m_name;                  // the root widget's name

private:
    int m_width = 1;
    int m_height = 1;
    float m_aspect = 1.0f;
};

class CGameXMLLoader : public CXMLLoaderWrapper {
public:
    CGameXMLLoader() = default;
    // Frees the area list's storage; Release deletes the areas.
    ~CGameXMLLoader() override;

    // The action map for events and sequences (not owned, may be null) and the extra element
    // factories (every screen passes none). 1.
    int SetContext(IKivoUIOwner* owner, CUIActionMap* actions, const CUIElementFactoryMap* extras);
    // Reads the file through the owner's resource provider and takes its "area" children, in place
    // of those of a file loaded before. The wrapper's status when it cannot be read (8), else 1.
    int Load(const CKolvarString& name);
    int ParseArea(CKolvarXMLDataNode* area);
    void InsertArea(CLayoutArea* area);
    CLayoutArea* FindExactArea(int width, int height) const;
    // Null for a zero width or height or without areas.
    CLayoutArea* SelectArea(int width, int height) const;
    // The chosen area's tree under a new root (0, 0, width, height) named after the area; the old
    // root's widgets with unique names move into it and the rest is destroyed. The caller owns the
    // result; null when no area suits or the screen loader cannot start.
    CWidget* CreateUI(int width, int height, CWidget* oldRoot);
    void Release();

    int GetAreaCount() const { return m_areas.count; }
    CLayoutArea* GetArea(int i) const { return (CLayoutArea*)m_areas.data[i]; }

private:
    CUIActionMap* m_actions = nullptr;
    CKolvarPtrArray m_areas;
    const CUIElementFactoryMap* m_extras = nullptr;
};
