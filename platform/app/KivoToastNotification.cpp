/*
 * Runs queued toasts one at a time through a single panel. The sign of m_elapsed is the central
 * state: negative means no toast is up, otherwise it is the age of the current one, from which
 * Update works out the panel's position afresh each time. AddToast starts the next toast when none
 * is up, and Update does so when one runs out; both go through ShowNextQueued to ShowToast.
 * LoadLayout can replace the whole widget tree in between, and m_current keeps what is needed to
 * show the toast again.
 */
#include "KivoToastNotification.h"

#include <cmath>
#include <new>

#include "GameXMLLoader.h"
#include "KivoToastHost.h"
#include "KivoUIServices.h"
#include "KolvarGraphicsContext.h"
#include "TextWidget.h"
#include "UIActionMap.h"
#include "UIActionSequence.h"
#include "Widget.h"
#include "WidgetType.h"

namespace {

const float kSlideSeconds = 0.5f;
const float kDefaultSeconds = 3.0f;

const char* const kIconNames[3] = {"toast_icon_message", "toast_icon_challenge", "toast_icon_achievement"};

// The icon shown for a kind: 0 message, 1 challenge, 2 achievement, -1 none (server-defined).
int IconOfKind(int kind)
{
    // Kind -1 shares the challenge icon with kind 3. A kind without a case, such as 2, shows its
    // text with no icon.
    switch (kind) {
    case 1:
        return 0;
    case 3:
    case -1:
        return 1;
    case 4:
        return 2;
    default:
        return -1;
    }
}

}  // namespace

CKivoToastNotification::~CKivoToastNotification()
{
    Release();
}

int CKivoToastNotification::Init(IKivoToastHost* application)
{
    // Must come first, because LoadLayout gives up with 2 while m_application is null.
    CKivoNotification::Init(application);
    IKolvarGraphicsContext* context = application ? application->GetOverlayContext() : nullptr;
    if (!context)
        return 2;
    return LoadLayout(context->GetWidth(), context->GetHeight());
}

void CKivoToastNotification::Release()
{
    ClearQueue();
    DropLayout();
}

int CKivoToastNotification::OnResize(int width, int height)
{
    LoadLayout(width, height);
    return 1;
}

void CKivoToastNotification::DropLayout()
{
    if (m_sequences) {
        m_sequences->DeleteAll();
        delete m_sequences;
        m_sequences = nullptr;
    }
    if (m_root) {
        m_root->Shutdown();
        delete m_root;
        m_root = nullptr;
    }
    // Both point into the tree under m_root and went with it, so they are cleared and not deleted.
    m_panel = nullptr;
    m_background = nullptr;
}

void CKivoToastNotification::ClearQueue()
{
    // The array holds untyped pointers; the cast is what lets the toast's destructor run and free
    // its text.
    for (int i = 0; i < m_queue.count; ++i)
        delete (CKivoToast*)m_queue.data[i];
    m_queue.RemoveAll();
}

// The user pointer is the object that LoadLayout registered together with this function for
// "toast_click".
int CKivoToastNotification::OnToastClick(CWidget*, void* user)
{
    ((CKivoToastNotification*)user)->Dismiss();
    return 1;
}

int CKivoToastNotification::LoadLayout(int width, int height)
{
    DropLayout();
    if (!m_application)
        return 2;
    m_sequences = new (std::nothrow) CUIActionSequenceList();
    CUIActionMap* actions = new (std::nothrow) CUIActionMap();
    // Either allocation may have failed. Deleting a null pointer does nothing, so one path cleans
    // up both cases.
    if (!m_sequences || !actions) {
        delete actions;
        delete m_sequences;
        m_sequences = nullptr;
        return 7;
    }
    actions->SetSequenceList(m_sequences);
    actions->Register("toast_click", WidgetEventHandler(OnToastClick, this), 1);

    CGameXMLLoader* loader = new (std::nothrow) CGameXMLLoader();
    if (!loader) {
        delete actions;
        return 7;
    }
    int status = loader->SetContext(m_application->GetOverlayOwner(), actions, nullptr);
    if (status == 1)
        status = loader->Load("toast-root.xml");
    // After a failure m_root and m_panel stay null, which the drawing, pointer and showing methods
    // test for. The sequence list stays with this object until the next DropLayout.
    if (status != 1) {
        loader->Release();
        delete loader;
        delete actions;
        return status;
    }
    m_root = loader->CreateUI(width, height, nullptr);
    // The loader's document and areas go with it; the sequences it made stay in our list.
    loader->Release();
    delete loader;
    delete actions;
    if (!m_root)
        return 2;
    // Either lookup may find nothing. Without the panel no new toast is shown; without the
    // background only the panel moves.
    m_panel = m_root->FindChild("toast_hitarea", -1);
    m_background = m_root->FindChild("toast_bg", -1);

    // Brings the current toast back onto the new widgets. ShowToast restarts the clock, so the age
    // is saved and put back: a 3 s toast rebuilt at 1.2 s goes on at 1.2 s. Dismiss and the end of
    // a toast set m_current.duration to 0, which keeps those from being shown again. The copy is
    // passed because ShowToast assigns its argument to m_current.
    if (m_elapsed > 0.0f && m_current.duration > 0.0f && m_current.duration > m_elapsed) {
        float elapsed = m_elapsed;
        CKivoToast kept = m_current;
        if (ShowToast(kept) == 1)
            m_elapsed = elapsed;
    }
    return status;
}

int CKivoToastNotification::OnThemeChanged(int)
{
    return 1;
}

void CKivoToastNotification::SetShowing(int showing)
{
    m_showing = showing;
}

int CKivoToastNotification::IsShowing()
{
    return m_showing;
}

int CKivoToastNotification::GetKind()
{
    return m_kind;
}

int CKivoToastNotification::AddToast(const CKolvarString& text, int kind, float duration)
{
    // Only waiting toasts are compared. The one on screen has already left the queue, so it does
    // not count here.
    for (int i = 0; i < m_queue.count; ++i)
        if (((CKivoToast*)m_queue.data[i])->text.Compare(text) == 0)
            return 1;
    CKivoToast* toast = new (std::nothrow) CKivoToast();
    if (!toast)
        return 1;
    toast->kind = kind == 0 ? 1 : kind;
    toast->duration = duration == 0.0f ? kDefaultSeconds : duration;
    if (kind == 4)
        toast->text.Format(L"%s\n\nAchievement unlocked!", text.GetBuffer());
    else
        toast->text = text;
    int queued = m_queue.count;
    // Append returning the old count is taken as failure; the array then does not own the toast,
    // so it is freed here.
    if (m_queue.Append(toast) == queued) {
        delete toast;
        return 1;
    }
    // A toast that is still up picks up the queue itself when it runs out in Update.
    if (m_elapsed < 0.0f)
        ShowNextQueued();
    return 1;
}

void CKivoToastNotification::ShowNextQueued()
{
    if (m_queue.count == 0)
        return;
    CKivoToast* toast = (CKivoToast*)m_queue.data[0];
    m_queue.RemoveAt(0);
    ShowToast(*toast);
    // ShowToast copies what it needs into m_current, so the queue's object can go.
    delete toast;
}

int CKivoToastNotification::ShowToast(const CKivoToast& toast)
{
    if (!m_panel || !m_root)
        return 0;
    CWidget* icons[3];
    // All three icons are looked up before anything changes, so a layout that lacks one leaves the
    // previous toast's state untouched.
    for (int i = 0; i < 3; ++i) {
        icons[i] = m_root->FindChild(kIconNames[i], -1);
        if (!icons[i])
            return 0;
    }
    for (CWidget* icon : icons)
        icon->SetVisible(false);
    int icon = IconOfKind(toast.kind);
    if (icon >= 0)
        icons[icon]->SetVisible(true);
    CWidget* message = m_root->FindChild("toast_message", -1);
    if (message && message->IsKindOf(CWidgetTypes::TextWidget()))
        ((CTextWidget*)message)->SetText(toast.text);
    m_duration = toast.duration;
    m_kind = toast.kind;
    m_showing = 1;
    // Leaving the negative range is what switches on Update, Render and the pointer methods.
    m_elapsed = 0.0f;
    m_current = toast;
    return 1;
}

void CKivoToastNotification::Update(float seconds)
{
    if (m_elapsed < 0.0f)
        return;
    if (m_root)
        m_root->Update(seconds);
    m_elapsed += seconds;
    float t = m_elapsed;
    float d = m_duration;
    // Without a panel (a rebuilt screen that lacks it) the toast still runs out, so the queue
    // moves on; only the moving is skipped.
    float parentHeight = 0.0f;
    float h = 0.0f;
    if (m_panel) {
        CWidget* parent = m_panel->GetParent();
        parentHeight = (float)(parent ? parent->GetHeight() : m_root->GetHeight());
        h = (float)m_panel->GetHeight();
    }
    // The panel's top edge in its parent. With a parent of 720, a panel of 100 and a 3 s toast, it
    // is 670 at 0.25 s, rests at 620 from 0.5 s to 2.5 s, and is back at 670 at 2.75 s.
    int y;
    if (t <= kSlideSeconds) {
        y = (int)std::floor(parentHeight + h * (-2.0f * t) + 0.5f);
    } else if (t <= d - kSlideSeconds) {
        y = (int)(parentHeight - h);
    } else if (t < d) {
        y = (int)std::floor(parentHeight - h * (1.0f - 2.0f * (t - (d - kSlideSeconds))) + 0.5f);
    } else {
        // Reset before ShowNextQueued, since ShowToast sets these fields again for the next toast;
        // the other order would wipe it out at once.
        m_elapsed = -1.0f;
        m_closing = 0;
        m_showing = 0;
        m_current.duration = 0.0f;
        ShowNextQueued();
        return;
    }
    if (!m_panel)
        return;
    int x = m_panel->GetRect().left;
    m_panel->SetPosition(x, y);
    if (m_background)
        m_background->SetPosition(x, y);
}

void CKivoToastNotification::Dismiss()
{
    // Nothing is on screen: a late tap must not start a slide-out of no toast.
    if (m_elapsed < 0.0f)
        return;
    if (!m_closing && m_elapsed < m_duration - kSlideSeconds) {
        // Jumps to the start of the slide-out: a tap at 1.0 s of a 3 s toast moves the clock to
        // 2.5 s, and it is gone 0.5 s later. A toast already sliding out keeps its time.
        m_elapsed = m_duration - kSlideSeconds;
        m_closing = 1;
    }
    m_current.duration = 0.0f;
}

void CKivoToastNotification::Render()
{
    if (!m_root || m_elapsed < 0.0f || !m_application)
        return;
    // Called for as long as a toast is up, including while it rests.
    m_application->ResetOverlayIdle();
    IKolvarGraphicsContext* context = m_application->GetOverlayContext();
    if (context)
        m_root->Render(context);
}

int CKivoToastNotification::OnPointerDown(int button, int x, int y)
{
    if (!m_panel || !m_root || m_elapsed < 0.0f)
        return 0;
    m_root->ParentToLocal(x, y);
    return m_root->RoutePointerDown(button, x, y);
}

int CKivoToastNotification::OnPointerUp(int button, int x, int y)
{
    if (!m_panel || !m_root || m_elapsed < 0.0f)
        return 0;
    // Two conversions are needed and both change their arguments in place, so the root gets copies
    // and the original point is kept for the panel.
    int rx = x, ry = y;
    m_root->ParentToLocal(rx, ry);
    m_root->RoutePointerUp(button, rx, ry);
    m_panel->ConvertPointFrom(nullptr, x, y);
    // The result tells whether the point hit the panel, not whether a widget handled the event.
    return m_panel->ContainsPoint(x, y) ? 1 : 0;
}

int CKivoToastNotification::OnPointerMove(int button, int x, int y)
{
    if (!m_panel || !m_root || m_elapsed < 0.0f)
        return 0;
    int rx = x, ry = y;
    m_root->ParentToLocal(rx, ry);
    m_root->RoutePointerMove(button, rx, ry);
    m_panel->ConvertPointFrom(nullptr, x, y);
    return m_panel->ContainsPoint(x, y) ? 1 : 0;
}
