/*
 * Builds a widget tree from an XML screen description, or fills a theme from a theme document.
 * Init settles the root, the factories and the widgets kept from an old tree; the load calls then
 * pass a document's root to ProcessDocument, which reads the actions and walks the elements depth
 * first. Release has to follow, as the destructor frees neither the temporary root nor the kept
 * widgets. Positions and sizes are fractions of m_width and m_height, which stay the same at every
 * depth of a document. An import runs a nested loader that shares owner, actions, theme and kept
 * widgets with its importer.
 */
#include "UIXMLLoader.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "EasingCurve.h"
#include "EasingCurveFactory.h"
#include "KolvarApplication.h"
#include "KolvarGraphicsContext.h"
#include "KolvarSurface.h"
#include "RaviZudaz.h"
#include "Transition.h"
#include "UIActionMap.h"
#include "UIActionSequence.h"
#include "Widget.h"

namespace {

// This build's platform number, as the "platform_id" conditions of imports name it.
const char* const kPlatformId = " 3 ";

bool Is(const char* text, const char* expected)
{
    return text && std::strcmp(text, expected) == 0;
}

// Folds only the letters A to Z. The final test needs both texts to have ended, so "themes" does
// not match "theme".
bool IsNoCase(const char* text, const char* expected)
{
    if (!text)
        return false;
    for (; *text && *expected; ++text, ++expected) {
        char a = *text, b = *expected;
        if (a >= 'A' && a <= 'Z')
            a = (char)(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = (char)(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return *text == 0 && *expected == 0;
}

// Value nodes can sit among the siblings that the walks step through, so each walk filters with
// this.
bool IsElement(const CKolvarXMLDataNode* node)
{
    return node && !node->IsValueNode();
}

// The first child element of the name, then it and every later element sibling: the walks of
// the action passes and theme documents.
template <class Visit>
void FromFirstNamed(CKolvarXMLDataNode* parent, const char* name, Visit visit)
{
    for (CKolvarXMLDataNode* n = XMLNodeFindChild(parent, name); n; n = n->GetNextSibling()) {
        if (IsElement(n))
            visit(n);
    }
}

// Two records at different addresses still count as one type when base and name agree; the base
// itself is compared by address.
bool SameRecord(const CWidgetType* a, const CWidgetType* b)
{
    return a == b || (a && b && a->GetBase() == b->GetBase() && a->GetName() == b->GetName());
}

// Detaches the widget first, so its parent is not left with a pointer to freed memory, and shuts
// it down before deletion.
void DestroyWidget(CWidget* w)
{
    if (!w)
        return;
    if (w->GetParent())
        w->GetParent()->RemoveChild(w);
    w->Shutdown();
    delete w;
}

}  // namespace

// The type name that marks a plain widget; LoadElement reuses a kept widget without a factory only
// if its type has this name.
CUIXMLLoader::CUIXMLLoader() : m_plainType(CKolvarString("widget"))
{
}

CUIXMLLoader::~CUIXMLLoader()
{
    m_factories.RemoveAll();
}

// Skips leading blanks, then takes hex digits up to the first other character. read tells only
// that the text was not empty: "xyz" reads as 0 with read true. Beyond eight digits the higher
// ones drop out, since the value wraps at 32 bits.
uint32_t CUIXMLLoader::ScanHex(const char* text, bool* read)
{
    if (read)
        *read = text && *text;
    if (!text)
        return 0;
    while (*text && (unsigned char)*text <= ' ')
        ++text;
    uint32_t value = 0;
    for (;; ++text) {
        char c = *text;
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        value = value * 16 + (uint32_t)digit;
    }
    return value;
}

CRaviZudaz* CUIXMLLoader::GetTheme() const
{
    return m_owner ? m_owner->GetTheme() : nullptr;
}

// The widget starts with its parent's local rectangle, or an empty one without a parent.
// LoadElement sets the real rectangle after the factory returns.
int CUIXMLLoader::InitElementWidget(CWidget* widget, CWidget* parent) const
{
    CKolvarRect rect;
    if (parent)
        rect = parent->GetLocalRect();
    else
        rect.Set(0, 0, 0, 0);
    return widget->Init(GetOwner(), GetResourceProvider(), rect);
}

IKivoUIResourceProvider* CUIXMLLoader::GetResourceProvider() const
{
    return m_owner ? m_owner->GetResourceProvider() : nullptr;
}

// The theme is asked first and its colour returned exactly as stored. Any other text is scanned as
// hex, even a name the theme lacks: "accent" stops at the n, gives 0xACCE and ends as 0xFF00ACCE.
uint32_t CUIXMLLoader::ReadColorWithAlpha(const char* text) const
{
    uint32_t value = 0;
    CRaviZudaz* theme = GetTheme();
    if (text && theme && theme->LookupColor(CKolvarString(text), value))
        return value;
    bool read = false;
    value = ScanHex(text, &read);
    if (!read)
        return 0;
    // Up to six characters means no alpha was written, so the colour becomes opaque: "336699"
    // gives 0xFF336699, while "80336699" keeps its alpha of 0x80.
    if (std::strlen(text) <= 6)
        value |= 0xFF000000u;
    return value;
}

// The same lookup without the alpha rule, for callers that need the bits as written. The result
// also tells a missing text from a colour of 0.
bool CUIXMLLoader::ReadColorAsIs(const char* text, uint32_t& out) const
{
    CRaviZudaz* theme = GetTheme();
    if (text && theme && theme->LookupColor(CKolvarString(text), out))
        return true;
    bool read = false;
    uint32_t value = ScanHex(text, &read);
    if (!read)
        return false;
    out = value;
    return true;
}

// ---- initialisation and release ----

void CUIXMLLoader::RegisterFactories(const CUIElementFactoryMap* extras)
{
    const char* const* names = nullptr;
    const CUIElementFactory* factories = nullptr;
    // Built-in types go in first. As the first factory of a name is the one that stays, extras can
    // add types but not replace built-in ones.
    int n = GetBuiltInFactories(&names, &factories);
    for (int i = 0; i < n; ++i) {
        // A row without a factory registers nothing: its type then builds plain widgets.
        if (factories[i].create)
            m_factories.Add(CKolvarHashKey(CKolvarString(names[i])), factories[i]);
    }
    if (!extras)
        return;
    for (int i = 0; i < extras->GetCount(); ++i) {
        const auto* e = extras->GetAt(i);
        if (e->value.create)
            m_factories.Add(e->key, e->value);  // a name already there keeps its first factory
    }
}

int CUIXMLLoader::Init(IKivoUIOwner* owner, CUIActionMap* actions, const CUIElementFactoryMap* extras,
                       CWidget* root, CWidget* coordinateParent, CWidget* oldTree)
{
    m_extras = extras;
    m_root = root;
    m_temporaryRoot = nullptr;
    int status = SetOwner(owner);
    if (status != 1)
        return status;
    m_actions = actions;
    // Without a root from the caller, a temporary one the size of the screen takes its place, so
    // that fractions have something to refer to. It belongs to this loader, and Release deletes it
    // with whatever still hangs below it, so a caller has to take its widgets out before that.
    if (!m_root) {
        CKolvarRect rect;
        rect.Set(0, 0, 0, 0);
        IKolvarApplication* app = owner ? owner->GetApplication() : nullptr;
        IKolvarGraphicsContext* gc = app ? app->GetGraphicsContext() : nullptr;
        if (gc)
            rect.Set(0, 0, gc->GetWidth(), gc->GetHeight());
        m_temporaryRoot = new (std::nothrow) CWidget();
        if (!m_temporaryRoot)
            return KE_OUT_OF_MEMORY;
        m_temporaryRoot->Init(owner, nullptr, rect);
        m_temporaryRoot->SetName("rootwidget");
        m_temporaryRoot->SetTransparent(true);
        m_root = m_temporaryRoot;
    }
    // Top-level elements are added to this widget but measured against m_root. The two differ only
    // when the caller passes a coordinateParent, as an import with "$use_parent" does.
    m_topLevelParent = coordinateParent ? coordinateParent : m_root;
    m_width = m_root->GetWidth();
    m_height = m_root->GetHeight();
    m_factories.RemoveAll();
    RegisterFactories(extras);
    if (oldTree) {
        m_kept = new (std::nothrow) CKolvarMap<CKolvarHashKey, CWidget*>();
        m_ownsKept = m_kept != nullptr;
        // Must run before the old tree is destroyed below, as it takes the widgets worth keeping
        // out of it. If the map could not be made, the whole old tree goes and everything is built
        // anew.
        if (m_kept)
            KeepUniqueWidgets(oldTree, true);
        for (int i = 0; m_kept && i < m_kept->GetCount(); ++i) {
            CWidget* kept = m_kept->GetAt(i)->value;
            while (kept->GetChildren().count > 0)
                DestroyWidget(kept->GetChildren().data[kept->GetChildren().count - 1]);
        }
        DestroyWidget(oldTree);
    }
    return 1;
}

// Walks the old tree from the top, moves each widget with a unique name into m_kept and destroys
// the rest. A second widget of the same unique name is not kept; as children are visited from last
// to first, the last of equally named siblings wins.
void CUIXMLLoader::KeepUniqueWidgets(CWidget* widget, bool isRoot)
{
    // The old root itself is deleted by Init, so it is never kept.
    const CKolvarHashKey* unique = widget->GetUniqueName();
    if (!isRoot && unique && !m_kept->Contains(*unique)) {
        m_kept->Add(*unique, widget);
        if (widget->GetParent())
            widget->GetParent()->RemoveChild(widget);
        widget->OnKeptForReload();
    }
    CKolvarArray<CWidget*>& children = widget->GetChildren();
    // Backwards, because a kept child removes itself from this very list during the call. The test
    // inside guards against the list having shrunk further.
    for (int i = children.count - 1; i >= 0; --i) {
        if (i < children.count && children.data[i])
            KeepUniqueWidgets(children.data[i], false);
    }
    // Named descendants have left by now, so only widgets that nobody can claim are destroyed.
    while (children.count > 0)
        DestroyWidget(children.data[children.count - 1]);
}

void CUIXMLLoader::Release()
{
    if (m_temporaryRoot) {
        m_temporaryRoot->Shutdown();
        delete m_temporaryRoot;
        m_temporaryRoot = nullptr;
        m_root = nullptr;
    }
    delete m_curves;
    m_curves = nullptr;
    // Whatever no element claimed is deleted here. A nested loader only borrows the map and leaves
    // it to the loader that made it.
    if (m_kept && m_ownsKept) {
        for (int i = 0; i < m_kept->GetCount(); ++i) {
            CWidget* w = m_kept->GetAt(i)->value;
            if (w) {
                w->Shutdown();
                delete w;
            }
        }
        delete m_kept;
    }
    m_kept = nullptr;
    m_ownsKept = false;
    FreeDocument();
}

// ---- documents ----

void CUIXMLLoader::LoadDocument(CKolvarXMLDataNode* root)
{
    ProcessDocument(root);
}

// The document is freed once its widgets are built, so nothing created during the load may hold on
// to its nodes.
int CUIXMLLoader::LoadFileDocument(const CKolvarString& name)
{
    int status = LoadFile(name);
    if (status != 1)
        return status;
    LoadDocument(GetDocumentRoot());
    FreeDocument();
    return 1;
}

int CUIXMLLoader::LoadTheme(CRaviZudaz* theme)
{
    if (!theme)
        return KE_NOT_FOUND;
    // Set before loading, since LoadThemeDocument writes the colours into m_theme and does nothing
    // without it.
    m_theme = theme;
    CKolvarString path;
    theme->GetXmlPath(path);
    return LoadFileDocument(path);
}

void CUIXMLLoader::ProcessDocument(CKolvarXMLDataNode* root)
{
    if (!IsElement(root))
        return;
    if (IsNoCase(root->GetName(), "theme")) {
        LoadThemeDocument(root);
        return;
    }
    // Sequences have to be registered before any element is built: BindEvents looks an action up
    // on the spot, and an event naming one not yet known stays unbound.
    ReadActions(XMLNodeFindChild(root, "actions"));
    LoadChildren(root, m_topLevelParent, m_root);
}

// Unknown child names such as "position" or "events" are passed over; LoadElement reads those
// itself. An import takes no coordinate widget, since its nested loader measures against the
// parent.
void CUIXMLLoader::LoadChildren(CKolvarXMLDataNode* node, CWidget* parent, CWidget* coordinate)
{
    for (CKolvarXMLDataNode* child = XMLNodeFirstChild(node); child; child = child->GetNextSibling()) {
        if (!IsElement(child))
            continue;
        if (Is(child->GetName(), "element"))
            LoadElement(child, parent, coordinate);
        else if (Is(child->GetName(), "import"))
            Import(child, parent);
    }
}

// Finds or makes the widget, places it, adds it to its parent, binds its events and then descends.
// A failure on the way drops this element with all its children, while its siblings are still
// loaded.
void CUIXMLLoader::LoadElement(CKolvarXMLDataNode* node, CWidget* parent, CWidget* coordinate)
{
    const char* name = XMLNodeFindAttribute(node, "$name");
    const char* type = XMLNodeFindAttribute(node, "$type");
    CKolvarXMLDataNode* position = XMLNodeFindChild(node, "position");
    CKolvarXMLDataNode* size = XMLNodeFindChild(node, "size");
    CKolvarXMLDataNode* align = XMLNodeFindChild(node, "align");
    const char* uniqueName = XMLNodeFindAttribute(node, "$uniquename");
    float x = XMLNodeGetFloat(position, "$x", 0.0f), y = XMLNodeGetFloat(position, "$y", 0.0f);
    float w = XMLNodeGetFloat(size, "$w", 0.0f), h = XMLNodeGetFloat(size, "$h", 0.0f);
    const char* alignX = XMLNodeFindAttribute(align, "$v");
    const char* alignY = XMLNodeFindAttribute(align, "$h");

    CWidget* kept = nullptr;
    // A claimed widget leaves the map at once. Release therefore does not delete it, and a second
    // element with the same unique name gets a widget of its own.
    if (uniqueName && m_kept) {
        CKolvarHashKey key{CKolvarString(uniqueName)};
        int at = m_kept->Find(key);
        if (at >= 0) {
            kept = m_kept->GetAt(at)->value;
            m_kept->RemoveAt(at, 1);
        }
    }

    CWidget* widget = nullptr;
    int factoryAt = type ? m_factories.Find(CKolvarHashKey(CKolvarString(type))) : -1;
    if (factoryAt >= 0) {
        const CUIElementFactory& factory = m_factories.GetAt(factoryAt)->value;
        // A kept widget of another class than the factory builds cannot take its properties.
        if (kept && factory.type && !SameRecord(kept->GetType(), factory.type)) {
            DestroyWidget(kept);
            kept = nullptr;
        }
        // A factory decides alone: when it returns null no plain widget is made instead. Only a
        // missing or unregistered type falls through to the branches below.
        widget = factory.create(this, node, parent, kept);
    } else if (kept && kept->GetType()->GetName().GetText().Compare(m_plainType.GetText()) == 0) {
        widget = kept;
    } else {
        widget = new (std::nothrow) CWidget();
        if (widget) {
            widget->Init(m_owner, GetResourceProvider(), coordinate->GetLocalRect());
            widget->SetTransparent(true);
        }
    }
    // Reuse is judged by the pointer. A kept widget that the factory refused or replaced has no
    // owner any more and is destroyed here.
    bool reused = kept && widget == kept;
    if (kept && !reused)
        DestroyWidget(kept);
    if (!widget)
        return;

    if (name)
        widget->SetName(CKolvarString(name));
    if (uniqueName && !reused)
        widget->SetUniqueName(CKolvarString(uniqueName));
    // The default is the present state, so an element without "$display" does not change a kept
    // widget's visibility.
    widget->SetVisible(XMLNodeGetInt(node, "$display", widget->IsVisible() ? 1 : 0) != 0);

    const int W = m_width, H = m_height;
    CKolvarRect rect;
    // Fractions of the loader's reference size, not of the parent: with a width of 1280, 0.25 is
    // 320 pixels at every depth. Centred, such a widget starts at (1280 - 320) / 2 = 480.
    rect.Set(0, 0, (int)lroundf((float)W * w), (int)lroundf((float)H * h));
    const int rw = rect.right, rh = rect.bottom;
    bool alignedX = true, alignedY = align && alignY;
    if (Is(alignX, "left"))
        rect.MoveTo(0, rect.top);
    else if (Is(alignX, "center"))
        rect.MoveTo((W - rw) / 2, rect.top);
    else if (Is(alignX, "right"))
        rect.MoveTo(W - rw, rect.top);
    else
        alignedX = false;
    if (Is(alignY, "top"))
        rect.MoveTo(rect.left, 0);
    else if (Is(alignY, "middle"))
        rect.MoveTo(rect.left, (H - rh) / 2);
    else if (Is(alignY, "bottom"))
        rect.MoveTo(rect.left, H - rh);
    // x counts only when no horizontal alignment was recognised, and y only when no vertical one
    // was given; otherwise the alignment alone places the widget.
    if (!alignedX)
        rect.Translate(XMLPixels((float)W * x), 0);
    if (!alignedY)
        rect.Translate(0, XMLPixels((float)H * y));
    // The rectangle was worked out relative to the coordinate widget. When the element is added
    // elsewhere, that widget's own offset has to be put on top.
    if (parent != coordinate)
        rect.Translate(coordinate->GetRect().left, coordinate->GetRect().top);
    widget->SetRect(rect);

    // Read after "$display", so a "$visible" here has the last word on visibility.
    if (CKolvarXMLDataNode* flags = XMLNodeFindChild(node, "flags")) {
        widget->SetEnabled(XMLNodeGetInt(flags, "$enabled", widget->IsEnabled() ? 1 : 0) != 0);
        widget->SetTransparent(XMLNodeGetInt(flags, "$transparent", widget->IsTransparent() ? 1 : 0) != 0);
        widget->SetVisible(XMLNodeGetInt(flags, "$visible", widget->IsVisible() ? 1 : 0) != 0);
    }

    const CKolvarString& widgetName = widget->GetName();
    // "_template" has nine characters and the search starts ten from the end, so the name may
    // carry one more character after it: "row_template" and "row_template2" both match. Short
    // names start at 0 instead of a negative index.
    int from = widgetName.GetLength() - 10;
    if (widgetName.Find(CKolvarString("_template"), from > 0 ? from : 0) >= 0) {
        // A template is put inside a plain widget that takes the same name and rectangle. Events
        // and children below still go to the inner widget.
        CWidget* wrapper = new (std::nothrow) CWidget();
        if (!wrapper) {
            DestroyWidget(widget);
            return;
        }
        wrapper->Init(m_owner, GetResourceProvider(), widget->GetRect());
        wrapper->SetName(widgetName);
        CKolvarRect inner = widget->GetRect();
        inner.Translate(-parent->GetRect().left, -parent->GetRect().top);
        widget->SetRect(inner);
        wrapper->AddChild(widget);
        parent->AddChild(wrapper);
    } else {
        parent->AddChild(widget);
    }
    BindEvents(XMLNodeFindChild(node, "events"), widget);
    // The widget is both parent and coordinate for its children, so no extra offset is added to
    // them.
    LoadChildren(node, widget, widget);
}

// Actions are resolved to handlers now, at load time; an event whose action is unknown is skipped
// without notice. The six events of the base class fit every widget, the others are tested by
// kind.
void CUIXMLLoader::BindEvents(CKolvarXMLDataNode* events, CWidget* widget)
{
    if (!events || !m_actions)
        return;
    static const struct {
        const char* event;
        void (CWidget::*set)(const WidgetEventHandler&);
    } kBase[] = {
        {"onshow", &CWidget::SetOnShow},         {"onhide", &CWidget::SetOnHide},
        {"onclone", &CWidget::SetOnClone},       {"oncloned", &CWidget::SetOnCloned},
        {"onstartup", &CWidget::SetOnStartup},   {"onshutdown", &CWidget::SetOnShutdown},
    };
    const CUIEventBinding* bindings = nullptr;
    int bindingCount = GetEventBindings(&bindings);
    for (CKolvarXMLDataNode* e = XMLNodeFirstChild(events); e; e = e->GetNextSibling()) {
        if (!IsElement(e))
            continue;
        const char* action = XMLNodeFindAttribute(e, "$action");
        if (!action)
            continue;
        WidgetEventHandler handler = m_actions->Lookup(CKolvarString(action));
        if (handler.IsEmpty())
            continue;
        for (const auto& b : kBase) {
            if (Is(e->GetName(), b.event))
                (widget->*b.set)(handler);
        }
        for (int i = 0; i < bindingCount; ++i) {
            // The kind test has to come first, because the bind functions cast the widget without
            // checking it.
            if (Is(e->GetName(), bindings[i].event) && widget->IsKindOf(bindings[i].kind()))
                bindings[i].bind(widget, handler);
        }
    }
}

// ---- imports ----

bool CUIXMLLoader::IsImporting(const CKolvarString& path) const
{
    for (const CUIXMLLoader* l = this; l; l = l->m_importedFrom) {
        if (l->m_file.GetLength() > 0 && l->m_file.Compare(path) == 0)
            return true;
    }
    return false;
}

// Every condition present has to hold or the import is dropped whole, inline children included. A
// nested loader then builds below the parent, first from the file and then from the elements
// inside the import node itself.
void CUIXMLLoader::Import(CKolvarXMLDataNode* node, CWidget* parent)
{
    if (const char* os = XMLNodeFindAttribute(node, "$device_os")) {
        IKivoUIDevice* device = m_owner ? m_owner->GetDevice() : nullptr;
        CKolvarString name = device ? device->GetInfo().systemName : CKolvarString();
        CKolvarString text(os);
        // The device's system name is searched for inside the attribute, both in lower case, so
        // one attribute can list several systems.
        name.MakeLower();
        text.MakeLower();
        if (text.Find(name) < 0)
            return;
    }
    if (const char* ids = XMLNodeFindAttribute(node, "$platform_id")) {
        // Blanks on both ends make the search match whole numbers: "13 30" becomes " 13 30 " and
        // does not contain " 3 ", while "1 3" does.
        CKolvarString padded(" ");
        padded.Append(CKolvarString(ids));
        padded.Append(CKolvarString(" "));
        if (padded.Find(CKolvarString(kPlatformId)) < 0)
            return;
    }
    if (const char* ids = XMLNodeFindAttribute(node, "$platform_id_not")) {
        CKolvarString padded(" ");
        padded.Append(CKolvarString(ids));
        padded.Append(CKolvarString(" "));
        if (padded.Find(CKolvarString(kPlatformId)) >= 0)
            return;
    }
    if (const char* renderer = XMLNodeFindAttribute(node, "$renderer")) {
        if (!std::strstr(renderer, "gles2"))
            return;
    }
    CWidget* target = nullptr;
    if (const char* useParent = XMLNodeFindAttribute(node, "$use_parent")) {
        CKolvarString wanted(useParent);
        // The root is compared on its own before its descendants are searched. If nothing has the
        // name, target stays null and the elements go to the import's parent.
        if (m_root->GetName().Compare(wanted) == 0)
            target = m_root;
        else
            target = m_root->FindChild(wanted, -1);
    }
    const char* path = XMLNodeFindAttribute(node, "$path");
    // An import of a file that is already being loaded further up would recurse without end.
    if (m_depth >= MAX_IMPORT_DEPTH || (path && IsImporting(CKolvarString(path))))
        path = nullptr;

    CUIXMLLoader* nested = new (std::nothrow) CUIXMLLoader();
    if (!nested)
        return;
    nested->m_importedFrom = this;
    nested->m_depth = m_depth + 1;
    // No old tree is passed, so the nested loader makes no map of its own. It borrows this one
    // instead, which lets a widget with a unique name be reused even when it has moved to another
    // file.
    if (nested->Init(m_owner, m_actions, m_extras, parent, target, nullptr) == 1) {
        if (m_kept) {
            nested->m_kept = m_kept;
            nested->m_ownsKept = false;
        }
        nested->m_theme = m_theme;
        // By default the reference is the size of the import's parent; this replaces it with that
        // of the importing loader's root. The aspect below is then fitted into whichever was
        // chosen, so it has to come second.
        if (XMLNodeGetInt(node, "$use_root_coordinates", 0) != 0)
            nested->SetReferenceSize(m_root->GetWidth(), m_root->GetHeight());
        float aspect = XMLNodeGetFloat(node, "$aspect", 0.0f);
        if (aspect != 0.0f) {
            CKolvarRect fitted;
            fitted.Set(0, 0, nested->m_width, nested->m_height);
            if (fitted.FitAspect(aspect, 0.0f))
                nested->SetReferenceSize(fitted.Width(), fitted.Height());
        }
        if (path) {
            // Set before loading, so that IsImporting finds this file when something inside
            // imports it again.
            nested->m_file = CKolvarString(path);
            nested->LoadFileDocument(nested->m_file);
        }
        nested->LoadDocument(node);
    }
    // Also needed when Init failed, since it may have set up part of its state by then.
    nested->Release();
    delete nested;
}

// ---- action sequences ----

void CUIXMLLoader::ReadActions(CKolvarXMLDataNode* actions)
{
    if (!actions || !m_actions)
        return;
    FromFirstNamed(actions, "action", [this](CKolvarXMLDataNode* a) {
        const char* name = XMLNodeFindAttribute(a, "$name");
        if (!name)
            return;
        CUIActionSequence* sequence = m_actions->AddSequence(CKolvarString(name));
        if (!sequence)
            return;
        sequence->SetOwner(m_owner);
        ReadActionSteps(a, sequence);
    });
}

void CUIXMLLoader::ReadActionSteps(CKolvarXMLDataNode* action, CUIActionSequence* sequence)
{
    // The walk also hands over elements of other kinds that follow the first trigger; a sound
    // among them is dropped by ReadTriggerStep because it has no "$action".
    FromFirstNamed(action, "trigger", [&](CKolvarXMLDataNode* s) { ReadTriggerStep(s, sequence); });
    FromFirstNamed(action, "sound", [&](CKolvarXMLDataNode* s) { ReadSoundStep(s, sequence); });
    FromFirstNamed(action, "vibrate", [&](CKolvarXMLDataNode* s) { ReadVibrateStep(s, sequence); });
}

void CUIXMLLoader::ReadTriggerStep(CKolvarXMLDataNode* step, CUIActionSequence* sequence)
{
    const char* action = XMLNodeFindAttribute(step, "$action");
    if (!action)
        return;
    CKolvarString name(action);
    // The sequence shadows the application's action of its own name; "app:" reaches that one.
    if (name.Compare(sequence->GetName()) == 0) {
        CKolvarString app("app:");
        app.Append(name);
        name = app;
    }
    WidgetEventHandler handler = m_actions->Lookup(name);
    if (!handler.IsEmpty())
        sequence->AddTrigger(XMLNodeGetFloat(step, "$time", 0.0f), handler);
}

void CUIXMLLoader::ReadSoundStep(CKolvarXMLDataNode* step, CUIActionSequence* sequence)
{
    const char* path = XMLNodeFindAttribute(step, "$path");
    IKivoUIResourceProvider* provider = GetResourceProvider();
    if (!path || !provider)
        return;
    IKolvarSoundSource* sound = provider->GetSound(CKolvarString(path), 0, 0);
    // AddSound takes the sound over only when it returns 1. In all other cases it is still held
    // here and has to go back to the provider.
    if (sound && sequence->AddSound(XMLNodeGetFloat(step, "$time", 0.0f), sound) != 1)
        provider->ReleaseSound(sound);
}

void CUIXMLLoader::ReadVibrateStep(CKolvarXMLDataNode* step, CUIActionSequence* sequence)
{
    sequence->AddVibration(XMLNodeGetFloat(step, "$time", 0.0f), 0);
}

// ---- curves, transitions, images ----

IEasingCurve* CUIXMLLoader::CreateEasingCurve(const CKolvarString& name, int configure, int count,
                                              const float* params)
{
    // The factory is made on first use, so a description without curves pays nothing; Release
    // deletes it.
    if (!m_curves) {
        m_curves = new (std::nothrow) CEasingCurveFactory();
        if (!m_curves)
            return nullptr;
        m_curves->RegisterAll();
    }
    return m_curves->Create(name, configure, count, params);
}

IEasingCurve* CUIXMLLoader::ReadEasingCurve(CKolvarXMLDataNode* node, const char* childName)
{
    CKolvarXMLDataNode* child = XMLNodeFindChild(node, childName);
    const char* curve = XMLNodeFindAttribute(child, "$curve");
    if (!curve)
        return nullptr;
    float params[8];
    int count = 0;
    // Reads "$param1" to "$param8" and stops at the first gap: with 1 and 3 given, only the first
    // is passed on.
    for (; count < 8; ++count) {
        char attribute[16];
        std::snprintf(attribute, sizeof attribute, "$param%d", count + 1);
        if (!XMLNodeFindAttribute(child, attribute))
            break;
        params[count] = XMLNodeGetFloat(child, attribute, 0.0f);
    }
    return CreateEasingCurve(CKolvarString(curve), 0, count, params);
}

// Looks from the given node through its later siblings for the first with the wanted type. The new
// transition belongs to the caller.
CTransition* CUIXMLLoader::ReadTransition(CKolvarXMLDataNode* node, const char* wantedType)
{
    if (!XMLNodeFindAttribute(node, "$type"))
        return nullptr;
    CKolvarXMLDataNode* match = nullptr;
    for (CKolvarXMLDataNode* n = node; n && !match; n = n->GetNextSibling()) {
        if (!IsElement(n))
            continue;
        const char* type = XMLNodeFindAttribute(n, "$type");
        if (Is(type ? type : "", wantedType))
            match = n;
    }
    if (!match)
        return nullptr;
    CTransition* t = new (std::nothrow) CTransition();
    if (!t)
        return nullptr;
    const char* type = XMLNodeFindAttribute(match, "$type");
    int key = Is(type, "in") ? CTransition::KEY_IN : Is(type, "out") ? CTransition::KEY_OUT : CTransition::KEY_OTHER;
    const char* dir = XMLNodeFindAttribute(match, "$direction");
    int direction = Is(dir, "up")       ? CTransition::DIR_UP
                    : Is(dir, "down")   ? CTransition::DIR_DOWN
                    : Is(dir, "right")  ? CTransition::DIR_RIGHT
                    : Is(dir, "left")   ? CTransition::DIR_LEFT
                    : Is(dir, "center") ? CTransition::DIR_CENTER
                                        : CTransition::DIR_NONE;
    t->Setup(XMLNodeGetInt(match, "$move_other", 0), direction, key, XMLNodeGetFloat(match, "$duration", 0.0f));
    IEasingCurve* in = ReadEasingCurve(match, "easing_in");
    IEasingCurve* out = ReadEasingCurve(match, "easing_out");
    // A curve that is missing or could not be made is replaced by a linear one, so both are set in
    // either case.
    t->SetInCurve(in ? in : CEasingCurveLinear::Create(0, nullptr));
    t->SetOutCurve(out ? out : CEasingCurveLinear::Create(0, nullptr));
    return t;
}

// Returns a surface that the caller has to give back to the provider. On null, duration and frame
// are untouched, so callers preset them.
CKolvarSurface* CUIXMLLoader::ReadImage(CKolvarXMLDataNode* node, const char* childName, float* duration,
                                        int* frame)
{
    CKolvarXMLDataNode* child = XMLNodeFindChild(node, childName);
    const char* path = XMLNodeFindAttribute(child, "$path");
    IKivoUIResourceProvider* provider = GetResourceProvider();
    if (!path || !provider)
        return nullptr;
    CKolvarSurface* image = provider->GetSurface(CKolvarString(path), nullptr);
    if (!image)
        return nullptr;
    int fx = XMLNodeGetInt(child, "$frames_x", 1), fy = XMLNodeGetInt(child, "$frames_y", 1);
    // A count below 2 becomes 1 once the other is at least 2: a sheet of 512 by 128 with
    // "$frames_x" 4 has frames of 128 by 128. With neither above 1 the frame size stays as the
    // surface has it.
    if (fx >= 2 || fy >= 2) {
        if (fx < 2)
            fx = 1;
        if (fy < 2)
            fy = 1;
        image->SetFrameSize(image->GetWidth() / fx, image->GetHeight() / fy);
    }
    if (duration) {
        // The description gives the time of the whole animation, the widget wants that of one
        // frame: 2.0 over 8 frames is 0.25. Without a total it is 1.
        float total = XMLNodeGetFloat(child, "$animation_duration", 0.0f);
        int frames = image->GetFrameColumns() * image->GetFrameRows();
        *duration = total != 0.0f && frames > 0 ? total / (float)frames : 1.0f;
    }
    if (frame)
        *frame = XMLNodeGetInt(child, "$frame", -1);
    return image;
}

// ---- themes ----

void CUIXMLLoader::LoadThemeDocument(CKolvarXMLDataNode* root)
{
    if (!m_theme)
        return;
    FromFirstNamed(root, "config", [this](CKolvarXMLDataNode* config) {
        if (!IsNoCase(XMLNodeFindAttribute(config, "$type"), "color"))
            return;
        FromFirstNamed(config, "color", [this](CKolvarXMLDataNode* color) {
            const char* id = XMLNodeFindAttribute(color, "$id");
            if (!id || !*id)
                return;
            const char* text = XMLNodeFindAttribute(color, "$value");
            bool read = false;
            uint32_t value = ScanHex(text, &read);
            // The same rule as in ReadColorWithAlpha: up to six characters is made opaque. read is
            // tested first because text may be null, and a colour without a value is stored as 0.
            if (read && std::strlen(text) <= 6)
                value |= 0xFF000000u;
            m_theme->SetColor(CKolvarString(id), read ? value : 0);
        });
    });
}
