// CUIXMLLoader: builds a widget tree from a screen description: one "element" per widget, typed by
// its "type" and made by that type's element factory, with position and size as fractions of a
// reference size W x H, alignment, flags, events bound to UI actions, nested elements, imports of
// other descriptions under conditions, timed action sequences, and theme documents. On a reload the
// widgets with a unique name are kept from the old tree and reused. A loader lives for one build:
// construct, Init, load, Release, destroy.
#pragma once

#include <new>

#include "KolvarHashKey.h"
#include "KolvarMap.h"
#include "WidgetEventHandler.h"
#include "XMLLoaderWrapper.h"

class CButton;
class CEasingCurveFactory;
class CKolvarSurface;
class CRaviZudaz;
class CSlideArea;
class CTransition;
class CUIActionMap;
class CUIActionSequence;
class CUIXMLLoader;
class CWidget;
class CWidgetType;
class IEasingCurve;

// (loader, element node, parent widget, kept widget or null) -> widget or null. With a kept widget
// the factory applies the element's properties to it and returns it; null builds nothing.
typedef CWidget* (*ElementFactory)(CUIXMLLoader* loader, CKolvarXMLDataNode* node, CWidget* parent,
                                   CWidget* kept);

// A factory with the type record of the class it builds: a kept widget of another class is not
// handed to it (it is destroyed and the element built anew). A null record skips that check.
struct CUIElementFactory {
    ElementFactory create = nullptr;
    const CWidgetType* type = nullptr;

    CUIElementFactory() = default;
    CUIElementFactory(ElementFactory f, const CWidgetType* t) : create(f), type(t) {}
};

typedef CKolvarMap<CKolvarHashKey, CUIElementFactory> CUIElementFactoryMap;

// A class-specific event: the handler goes to widgets of the kind only.
struct CUIEventBinding {
    const char* event;
    const CWidgetType* (*kind)();
    void (*bind)(CWidget* widget, const WidgetEventHandler& handler);
};

class CUIXMLLoader : public CXMLLoaderWrapper {
public:
    enum { MAX_IMPORT_DEPTH = 16 };

    CUIXMLLoader();
    // Frees the factory table; Release frees the rest.
    ~CUIXMLLoader() override;

    // Owner, the action map for events and sequences (may be null), extra factories (may be null;
    // a built-in name keeps the built-in), the root to build under (null: a temporary root the size
    // of the screen, named "rootwidget"), the parent of the top-level elements (null: the root), and
    // the old tree of a reload (null: none; it is taken apart and deleted here). 1.
    int Init(IKivoUIOwner* owner, CUIActionMap* actions, const CUIElementFactoryMap* extras, CWidget* root,
             CWidget* coordinateParent, CWidget* oldTree);
    // A parsed element as a document root: a theme document, or "actions", then "element" and
    // "import" children.
    void LoadDocument(CKolvarXMLDataNode* root);
    // LoadFile, LoadDocument on its root, FreeDocument. 8 when the file cannot be read, else 1.
    int LoadFileDocument(const CKolvarString& name);
    // Fills the theme from its "theme_%s.xml". 8 without a theme or when that file cannot be
    // read, else 1.
    int LoadTheme(CRaviZudaz* theme);
    // Deletes the temporary root, the curve factory, the kept widgets still unclaimed (when this
    // loader owns them) and the document.
    void Release();

    // For the element factories.
    // The owner's current theme, null without one.
    CRaviZudaz* GetTheme() const;
    IKivoUIResourceProvider* GetResourceProvider() const;
    // Inits a new element's widget as every factory does, so they agree on it: to the parent's
    // local rect, an empty rect without a parent. The widget's Init status.
    int InitElementWidget(CWidget* widget, CWidget* parent) const;
    // A new T through InitElementWidget, or null: a T whose Init fails is shut down and freed.
    template <class T>
    T* NewElement(CWidget* parent) const
    {
        T* widget = new (std::nothrow) T();
        if (!widget)
            return nullptr;
        if (InitElementWidget(widget, parent) != 1) {
            widget->Shutdown();
            delete widget;
            return nullptr;
        }
        return widget;
    }
    // The kept widget of a reload as T (null if it is another class), else a new T through
    // InitElementWidget whatever Init returns; null when out of memory.
    template <class T>
    T* KeptOrNewElement(CWidget* parent, CWidget* kept) const
    {
        if (kept)
            return T::Cast(kept);
        T* widget = new (std::nothrow) T();
        if (widget)
            InitElementWidget(widget, parent);
        return widget;
    }
    CWidget* GetRoot() const { return m_root; }
    int GetReferenceWidth() const { return m_width; }
    int GetReferenceHeight() const { return m_height; }
    void SetReferenceSize(int width, int height)
    {
        m_width = width;
        m_height = height;
    }
    IEasingCurve* CreateEasingCurve(const CKolvarString& name, int configure, int count, const float* params);
    // The image named by the "path" of the child element, with the loader's reference: the caller
    // hands it to its widget and then gives that reference back (ReleaseSurface). Frame grid from
    // "frames_x"/"frames_y"; duration from "animation_duration" per frame (1.0 when 0 or absent);
    // frame from "frame" (-1). Null without child, path or image.
    CKolvarSurface* ReadImage(CKolvarXMLDataNode* node, const char* childName, float* duration, int* frame);
    // Colours: a theme colour name first, else hexadecimal. With alpha completion a text of at most
    // 6 characters gets alpha 0xFF, an empty text gives 0. As is: the value unchanged; false (leave
    // the property) for an empty text.
    uint32_t ReadColorWithAlpha(const char* text) const;
    bool ReadColorAsIs(const char* text, uint32_t& out) const;
    // The transition of the wanted type ("in" or "out") among node and its later siblings, with its
    // curves; null when none.
    CTransition* ReadTransition(CKolvarXMLDataNode* node, const char* wantedType);
    IEasingCurve* ReadEasingCurve(CKolvarXMLDataNode* node, const char* childName);

    // Hexadecimal digits after leading spaces and control characters, 0 when none; read is false
    // only for an empty or absent text.
    static uint32_t ScanHex(const char* text, bool* read);

    // The built-in factories, in their registration order (UIElementFactories.cpp), and the
    // class-specific events: each widget class adds its row there.
    static int GetBuiltInFactories(const char* const** names, const CUIElementFactory** factories);
    static int GetEventBindings(const CUIEventBinding** bindings);
    // The factories of "image", "button" and "toggle_button", and the properties every button
    // kind reads (also on a kept widget of a reload).
    static CWidget* LoadImageElement(CUIXMLLoader* loader, CKolvarXMLDataNode* node, CWidget* parent,
                                     CWidget* kept);
    static CWidget* LoadButtonElement(CUIXMLLoader* loader, CKolvarXMLDataNode* node, CWidget* parent,
                                      CWidget* kept);
    static CWidget* LoadToggleButtonElement(CUIXMLLoader* loader, CKolvarXMLDataNode* node,
                                            CWidget* parent, CWidget* kept);
    void ReadButtonAttributes(CKolvarXMLDataNode* node, CButton* button);
    // The factories of "web_button", "page_button" and "page_layout".
    static CWidget* LoadWebButtonElement(CUIXMLLoader* loader, CKolvarXMLDataNode* node, CWidget* parent,
                                         CWidget* kept);
    static CWidget* LoadPageButtonElement(CUIXMLLoader* loader, CKolvarXMLDataNode* node, CWidget* parent,
                                          CWidget* kept);
    static CWidget* LoadPageLayoutElement(CUIXMLLoader* loader, CKolvarXMLDataNode* node, CWidget* parent,
                                          CWidget* kept);
    // The factories of "divider_layout", "ratio_layout", "aspect_layout", "anchor_layout" and
    // "expand_layout".
    static CWidget* LoadDividerLayoutElement(CUIXMLLoader* loader, CKolvarXMLDataNode* node, CWidget* parent,
                                             CWidget* kept);
    static CWidget* LoadRatioLayoutElement(CUIXMLLoader* loader, CKolvarXMLDataNode* node, CWidget* parent,
                                           CWidget* kept);
    static CWidget* LoadAspectLayoutElement(CUIXMLLoader* loader, CKolvarXMLDataNode* node, CWidget* parent,
                                            CWidget* kept);
    static CWidget* LoadAnchorLayoutElement(CUIXMLLoader* loader, CKolvarXMLDataNode* node, CWidget* parent,
                                            CWidget* kept);
    static CWidget* LoadExpandLayoutElement(CUIXMLLoader* loader, CKolvarXMLDataNode* node, CWidget* parent,
                                            CWidget* kept);
    // The factory of "web_view": a kind no class implements; it builds nothing.
    static CWidget* LoadWebViewElement(CUIXMLLoader* loader, CKolvarXMLDataNode* node, CWidget* parent,
                                       CWidget* kept);

    // The scrolling layouts (UIXMLLoaderScrolling.cpp). ReadScrollSettings reads the child "scroll":
    // "enabled", and the drag threshold as fractions of W and H, rounded up to whole tens.
    static CWidget* LoadSlideAreaElement(CUIXMLLoader* loader, CKolvarXMLDataNode* node, CWidget* parent,
                                         CWidget* kept);
    static CWidget* LoadGridLayoutElement(CUIXMLLoader* loader, CKolvarXMLDataNode* node, CWidget* parent,
                                          CWidget* kept);
    // The lists built on the grid layout (UIXMLLoaderScrolling.cpp).
    static CWidget* LoadInfiniteListElement(CUIXMLLoader* loader, CKolvarXMLDataNode* node, CWidget* parent,
                                            CWidget* kept);
    static CWidget* LoadRunningListElement(CUIXMLLoader* loader, CKolvarXMLDataNode* node, CWidget* parent,
                                           CWidget* kept);
    void ReadScrollSettings(CKolvarXMLDataNode* node, CSlideArea* area);
    // The text widget and the slider (UIXMLLoaderInput.cpp).
    static CWidget* LoadTextElement(CUIXMLLoader* loader, CKolvarXMLDataNode* node, CWidget* parent,
                                    CWidget* kept);
    static CWidget* LoadSliderElement(CUIXMLLoader* loader, CKolvarXMLDataNode* node, CWidget* parent,
                                      CWidget* kept);
    // The pie widget (UIXMLLoaderPie.cpp).
    static CWidget* LoadPieElement(CUIXMLLoader* loader, CKolvarXMLDataNode* node, CWidget* parent,
                                   CWidget* kept);
    // The progress bar and the frame (UIXMLLoaderPanels.cpp).
    static CWidget* LoadProgressBarElement(CUIXMLLoader* loader, CKolvarXMLDataNode* node, CWidget* parent,
                                           CWidget* kept);
    static CWidget* LoadFrameElement(CUIXMLLoader* loader, CKolvarXMLDataNode* node, CWidget* parent,
                                     CWidget* kept);

protected:
    void ProcessDocument(CKolvarXMLDataNode* root);
    void LoadChildren(CKolvarXMLDataNode* node, CWidget* parent, CWidget* coordinate);
    void LoadElement(CKolvarXMLDataNode* node, CWidget* parent, CWidget* coordinate);
    void BindEvents(CKolvarXMLDataNode* events, CWidget* widget);
    void Import(CKolvarXMLDataNode* node, CWidget* parent);
    void ReadActions(CKolvarXMLDataNode* actions);
    void ReadActionSteps(CKolvarXMLDataNode* action, CUIActionSequence* sequence);
    void ReadTriggerStep(CKolvarXMLDataNode* step, CUIActionSequence* sequence);
    void ReadSoundStep(CKolvarXMLDataNode* step, CUIActionSequence* sequence);
    void ReadVibrateStep(CKolvarXMLDataNode* step, CUIActionSequence* sequence);
    void KeepUniqueWidgets(CWidget* widget, bool isRoot);
    void LoadThemeDocument(CKolvarXMLDataNode* root);

private:
    void RegisterFactories(const CUIElementFactoryMap* extras);
    // Whether the file is already being loaded by this loader or one it is imported from.
    bool IsImporting(const CKolvarString& path) const;

    CUIElementFactoryMap m_factories;
    CUIActionMap* m_actions = nullptr;
    int m_width = 0;
    int m_height = 0;
    CWidget* m_temporaryRoot = nullptr;
    CWidget* m_root = nullptr;
    CWidget* m_topLevelParent = nullptr;
    CRaviZudaz* m_theme = nullptr;
    const CUIElementFactoryMap* m_extras = nullptr;
    CEasingCurveFactory* m_curves = nullptr;
    CKolvarHashKey m_plainType;
    CKolvarMap<CKolvarHashKey, CWidget*>* m_kept = nullptr;
    bool m_ownsKept = false;
    // The loader this one was made by for an import, the file it loads and the import depth: a
    // description that imports itself, directly or through others, is refused.
    const CUIXMLLoader* m_importedFrom = nullptr;
    CKolvarString m_file;
    int m_depth = 0;
};
