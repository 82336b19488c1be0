// The page view: current page, history and back commands, transitions and page buttons.
#include "PageView.h"

#include <cmath>
#include <new>

#include "KolvarGraphicsContext.h"
#include "PageButton.h"
#include "Transition.h"

CPageView::CPageView() : m_backCommand(":back") {}

CPageView::~CPageView()
{
    delete m_savedHistory;
}

int CPageView::Reserved(int)
{
    return 0;
}

CWidget* CPageView::PageAt(int index) const
{
    const CKolvarArray<CWidget*>& children = GetChildren();
    // The index -1, which stands for no page, is out of range too and gives null, so callers test
    // the pointer and not the index.
    return index >= 0 && index < children.count ? children.data[index] : nullptr;
}

int CPageView::IndexOfPage(CWidget* widget) const
{
    const CKolvarArray<CWidget*>& children = GetChildren();
    // A null widget skips the loop and gives -1, so the result of a failed FindByPath can be
    // passed in directly.
    for (int i = 0; widget && i < children.count; ++i) {
        if (children.data[i] == widget)
            return i;
    }
    return -1;
}

CWidget* CPageView::GetCurrentPage() const
{
    return PageAt(m_current);
}

CWidget* CPageView::GetPreviousPage() const
{
    return PageAt(m_previous);
}

void CPageView::AddPageButton(CPageButton* button)
{
    if (!button)
        return;
    m_pageButtons.Append(button);
    UpdatePageButtons();
}

void CPageView::RemovePageButton(CPageButton* button)
{
    for (int i = 0; i < m_pageButtons.count; ++i) {
        if (m_pageButtons.data[i] == button) {
            m_pageButtons.RemoveAt(i);
            return;
        }
    }
}

void CPageView::UpdatePageButtons()
{
    for (int i = 0; i < m_pageButtons.count; ++i) {
        CPageButton* button = (CPageButton*)m_pageButtons.data[i];
        CWidget* page = FindByPath(button->GetPageName());
        // The page's visibility decides, not m_current: after SetCurrentPage a button keeps its
        // old state until the pages themselves have been shown and hidden.
        button->SetState(page && page->IsVisible() ? 1 : 0);
    }
}

void CPageView::ClearHistory()
{
    m_history.RemoveAll();
}

void CPageView::SetHistoryMaxSize(int n)
{
    m_historyMax = n;
}

bool CPageView::MenuRootVisible()
{
    CWidget* root = FindByPath(CKolvarString("<menu_root"));
    return root && root->IsVisible();
}

void CPageView::SetCurrentPage(int index, bool animate)
{
    if (index == m_current)
        return;
    m_previous = m_current;
    m_current = index;
    // Without history the indices still change, but nothing is recorded and no transition starts.
    if (!HasHistory())
        return;
    // A full history loses its oldest entry: with a limit of 3, opening page 3 on 0, 1, 2 leaves
    // 1, 2, 3.
    if (m_history.count >= m_historyMax && m_history.count > 0)
        m_history.RemoveAt(0, 1);
    m_history.SetAtGrow(m_history.count, index);
    CWidget* previous = PageAt(m_previous);
    CWidget* next = PageAt(m_current);
    // Page 0 gets no "in" transition, and neither does a change that lacks a page on one side,
    // such as the very first page.
    if (animate && index > 0 && previous && next && MenuRootVisible()) {
        FinishTransitions();
        StartTransitions(CTransition::KEY_IN, previous, next);
    }
}

void CPageView::Back(int n)
{
    if (!HasHistory())
        return;
    // Each step drops the newest entry, and the one then last is the target: from 0, 2, 5, 3 two
    // steps drop 3 and 5 and lead to page 2.
    for (int i = 0; i < n; ++i) {
        if (m_history.count <= 1) {
            // With no earlier entry to return to, the first page opens through SetCurrentPage,
            // which records it unless it is already current.
            SetCurrentPage(0, true);
            return;
        }
        m_history.RemoveAt(m_history.count - 1, 1);
    }
    // For n of at least 1 the loop returns when it meets one entry or none, so at least one is
    // left to read here.
    int target = m_history.data[m_history.count - 1];
    CWidget* current = PageAt(m_current);
    CWidget* next = PageAt(target);
    if (current && next && IsVisible() && MenuRootVisible()) {
        FinishTransitions();
        StartTransitions(CTransition::KEY_OUT, current, next);
    }
    // Set directly, because SetCurrentPage would append the target to the history a second time.
    m_current = target;
}

void CPageView::BackTo(const CKolvarString& name)
{
    if (!HasHistory())
        return;
    if (m_history.count == 0) {
        Back(1);
        NavigateTo(name);
        return;
    }
    bool matched = false;
    for (int i = 0; i < m_history.count; ++i) {
        CWidget* page = PageAt(m_history.data[i]);
        if (page && page->GetName().Compare(name) == 0) {
            // Keeps the match and one entry after it, so that the Back(1) below drops that entry
            // and makes the step with its transition. With the match at i = 1 in 0, 2, 5, 3 the
            // loop drops 3, and Back(1) then drops 5 and lands on 2.
            while (m_history.count > i + 2) {
                // Hidden here, since UpdateSelf does not reach ArrangePages while a transition is
                // running.
                if (CWidget* dropped = PageAt(m_history.data[m_history.count - 1]))
                    dropped->SetVisible(false);
                m_history.RemoveAt(m_history.count - 1, 1);
            }
            matched = true;
            break;
        }
    }
    Back(1);
    // After the step back the named page takes the place of the one just left: from 0, 2, 5 a page
    // 7 that is not in the history gives 0, 2, 7.
    if (!matched)
        NavigateTo(name);
}

CWidget* CPageView::NavigateTo(const CKolvarString& path)
{
    // ":back#2" leaves "#2" and takes two steps; ":back:news" leaves ":news", loses the colon and
    // goes to BackTo as "news". Without history the whole text is looked up as an ordinary path.
    if (HasHistory() && path.StartsWith(m_backCommand)) {
        if (path.Compare(m_backCommand) == 0) {
            Back(1);
            return GetCurrentPage();
        }
        CKolvarString rest = path;
        rest.ReplaceFirst(m_backCommand, CKolvarString());
        if (rest.GetLength() > 0 && rest.GetBuffer()[0] == u':')
            rest = CKolvarString::Mid(rest, 1, -1);
        // A "#" anywhere selects the count form, but digits are read only when it comes first;
        // otherwise the count stays 0 and no step is taken.
        if (rest.FindChar(u'#') >= 0) {
            // A count after a leading "#", saturating: a step back ends at the first page anyway.
            int count = 0;
            const char16_t* t = rest.GetBuffer();
            // The largest product is 100000000 * 10 + 9 = 1000000009, which still fits a 32-bit
            // int.
            for (int i = 1; t && t[0] == u'#' && i < rest.GetLength() && t[i] >= u'0' && t[i] <= u'9'; ++i)
                count = count > 100000000 ? 1000000000 : count * 10 + (t[i] - u'0');
            if (count > 0)
                Back(count);
        } else if (rest.GetLength() > 0) {
            BackTo(rest);
        }
        return GetCurrentPage();
    }
    CWidget* page = FindByPath(path);
    int index = IndexOfPage(page);
    if (index < 0)
        return nullptr;
    SetCurrentPage(index, true);
    return GetCurrentPage();
}

void CPageView::SaveHistory(CKolvarArray<CKolvarString>* list)
{
    // Names are stored and not indices, so RestoreHistory can look them up among children that
    // were rebuilt or reordered in between.
    if (!list) {
        delete m_savedHistory;
        m_savedHistory = new (std::nothrow) CKolvarArray<CKolvarString>();
        list = m_savedHistory;
        if (!list)
            return;
    }
    list->RemoveAll();
    if (!HasHistory()) {
        if (CWidget* page = GetCurrentPage())
            list->SetAtGrow(list->count, page->GetName());
        return;
    }
    for (int i = 0; i < m_history.count; ++i) {
        if (CWidget* page = PageAt(m_history.data[i]))
            list->SetAtGrow(list->count, page->GetName());
    }
}

void CPageView::RestoreHistory(CKolvarArray<CKolvarString>* list)
{
    if (!list)
        list = m_savedHistory;
    // Nothing was saved, as on a load that no OnKeptForReload preceded: the current page and
    // history stay as they are.
    if (!list)
        return;
    ClearHistory();
    // From no page: the first restored entry is recorded even when it is the page shown now.
    m_current = -1;
    // Replaying oldest first through SetCurrentPage rebuilds the history and ends on the page
    // shown last, without sliding. Names that no longer lead to a direct child are skipped.
    for (int i = 0; i < list->count; ++i) {
        int index = IndexOfPage(FindByPath(list->data[i]));
        if (index >= 0)
            SetCurrentPage(index, false);
    }
    // When no name could be resolved the first page is shown, without a history entry.
    if (m_current < 0 && GetChildren().count > 0)
        m_current = 0;
    // The saved list goes even when the caller's own list was replayed.
    delete m_savedHistory;
    m_savedHistory = nullptr;
}

void CPageView::ArrangePages()
{
    CKolvarArray<CWidget*>& children = GetChildren();
    for (int i = 0; i < children.count; ++i) {
        if (!children.data[i])
            continue;
        children.data[i]->SetRect(GetLocalRect());
        // With m_current at -1 every page is hidden.
        children.data[i]->SetVisible(i == m_current);
    }
    UpdatePageButtons();
}

int CPageView::Init(IKivoUIOwner* owner, IKivoUIResourceProvider* provider, const CKolvarRect& rect)
{
    int r = CLayout::Init(owner, provider, rect);
    if (r != 1)
        return PrintError(r);
    r = ForgetTransitions();
    if (r != 1)
        return PrintError(r);
    m_current = -1;
    m_pageButtons.RemoveAll();
    m_backCommand = CKolvarString(":back");
    return 1;
}

void CPageView::Shutdown()
{
    // SetPageView(nullptr) calls back into RemovePageButton and shortens this list, so the loop
    // takes the first entry each time instead of counting an index.
    while (m_pageButtons.count > 0) {
        CPageButton* button = (CPageButton*)m_pageButtons.data[0];
        button->SetPageView(nullptr);
        // A button that did not take itself off must not hold this loop.
        if (m_pageButtons.count > 0 && m_pageButtons.data[0] == button)
            m_pageButtons.RemoveAt(0);
    }
    CWidget::Shutdown();
    // The base's own deletion: the override would shut this view down again.
    CTransitionable::DeleteTransitions();
    delete m_savedHistory;
    m_savedHistory = nullptr;
}

void CPageView::DeleteTransitions()
{
    Shutdown();
}

CWidget* CPageView::CreateInstance()
{
    return new (std::nothrow) CPageView();
}

void CPageView::CopyFrom(const CWidget* other)
{
    if (!other || other == this)
        return;
    CLayout::CopyFrom(other);
    if (other->IsKindOf(StaticType()))
        SetHistoryMaxSize(static_cast<const CPageView*>(other)->m_historyMax);
}

void CPageView::UpdateLayout()
{
    ArrangePages();
}

int CPageView::UpdateSelf(float dt)
{
    // Read before the transitions advance, so the update in which one ends still leaves the pages
    // alone and the next one arranges them. ArrangePages during a slide would hide every page but
    // the current one, the outgoing page included.
    bool running = IsTransitionRunning();
    UpdateTransitions(dt);
    if (running) {
        UpdatePageButtons();
        return 1;
    }
    int r = CLayout::UpdateSelf(dt);
    if (r != 1)
        return PrintError(r);
    // Runs at each update without a transition, whether or not the layout is dirty; this is how a
    // new m_current becomes visible.
    ArrangePages();
    return 1;
}

void CPageView::OnChildAdded(CWidget* child)
{
    // The child is already in the list here, so a count of 1 means it is the first page, and it
    // becomes current. Later pages start hidden.
    if (GetChildren().count == 1)
        SetCurrentPage(0, true);
    else if (child)
        child->SetVisible(false);
    CLayout::OnChildAdded(child);
}

bool CPageView::RemoveChild(CWidget* child)
{
    // Taken before the removal, after which the child can no longer be found in the list.
    int index = IndexOfPage(child);
    if (!CWidget::RemoveChild(child))
        return false;
    if (index < 0)
        return true;
    int kept = 0;
    // Compacts in place, which works because kept never runs ahead of i. Removing page 1 turns 0,
    // 2, 1, 3 into 0, 1, 2: the entry 1 goes, and 2 and 3 move down.
    for (int i = 0; i < m_history.count; ++i) {
        int entry = m_history.data[i];
        if (entry == index)
            continue;
        m_history.data[kept++] = entry > index ? entry - 1 : entry;
    }
    m_history.SetSize(kept, -1);
    auto shift = [index](int& at) {
        if (at == index)
            at = -1;
        else if (at > index)
            --at;
    };
    shift(m_previous);
    if (m_current == index) {
        // The shown page went: the last one left in the history, else the first page.
        m_current = m_history.count > 0 ? m_history.data[m_history.count - 1]
                                        : (GetChildren().count > 0 ? 0 : -1);
    } else {
        shift(m_current);
    }
    return true;
}

void CPageView::OnKeptForReload()
{
    SaveHistory(nullptr);
}

void CPageView::OnLoaded()
{
    CWidget::OnLoaded();
    RestoreHistory(nullptr);
}

int CPageView::SlideOffset() const
{
    // Floor rounds negative offsets to the nearest pixel as well: -2.7 + 0.5 = -2.2 becomes -3,
    // where truncation alone would give -2.
    return KE_TruncateToInt(std::floor(GetFirstTransitionParam() + 0.5f));
}

// Transitions slide pages horizontally only, so only x takes the slide offset.
void CPageView::LocalToParent(int& x, int& y) const
{
    CWidget::LocalToParent(x, y);
    x += SlideOffset();
}

void CPageView::ParentToLocal(int& x, int& y) const
{
    CWidget::ParentToLocal(x, y);
    x -= SlideOffset();
}
