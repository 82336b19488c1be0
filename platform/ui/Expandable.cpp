// The expandable button: presets, the eased resize and the clipped, stretched children.
#include "Expandable.h"

#include <new>

#include "KolvarGraphicsContext.h"

namespace {

// Setting and animating pick a preset alike: the index wrapped by the count (a negative remainder
// becomes 0), or -1 when there are no presets.
int WrapPreset(int i, int count)
{
    // Returning here also keeps the remainder below from dividing by zero. With 3 presets, 5
    // becomes 2 and -1 becomes 0.
    if (count == 0)
        return -1;
    i %= count;
    return i < 0 ? 0 : i;
}

}  // namespace

CExpandable::~CExpandable() {}

int CExpandable::GetPresetCount() const
{
    // The lists may differ in length; where a preset is applied, the shorter one repeats. With
    // widths {100, 200} and four heights, preset 3 takes width 200 and the fourth height.
    return m_widths.count > m_heights.count ? m_widths.count : m_heights.count;
}

int CExpandable::GetPresetWidthAt(int i) const
{
    return i >= 0 && i < m_widths.count ? m_widths.data[i] : GetWidth();
}

int CExpandable::GetPresetHeightAt(int i) const
{
    return i >= 0 && i < m_heights.count ? m_heights.data[i] : GetHeight();
}

int CExpandable::GetPresetHeight() const
{
    // Unlike GetPresetHeightAt, which gives the current height past the end of the list, this
    // wraps the index as Finish does.
    if (m_presetIndex < 0 || m_heights.count == 0)
        return GetHeight();
    return m_heights.data[m_presetIndex % m_heights.count];
}

void CExpandable::SetPresets(const CKolvarArray<int>& widths, const CKolvarArray<int>& heights)
{
    // The lists are emptied before the new ones are read, so the arguments must not be this
    // widget's own lists. The selected index and the present size stay as they are.
    m_widths.RemoveAll();
    m_heights.RemoveAll();
    m_widths.Append(widths);
    m_heights.Append(heights);
}

void CExpandable::Resize(int width, int height)
{
    CKolvarRect r = GetRect();
    r.right = r.left + width;
    r.bottom = r.top + height;
    SetRect(r);
}

void CExpandable::Begin(int i)
{
    // The index changes at the start of a resize, so during an ease GetPresetIndex already gives
    // the target.
    m_presetIndex = i;
    m_startWidth = GetWidth();
    m_startHeight = GetHeight();
}

void CExpandable::Finish()
{
    // The size is read from the lists again instead of taken from the last eased step, so
    // truncation leaves no error at the end. An empty list leaves its side unchanged. The handler
    // is called after the resize and sees the final size.
    int i = m_presetIndex;
    int w = m_widths.count ? m_widths.data[i % m_widths.count] : GetWidth();
    int h = m_heights.count ? m_heights.data[i % m_heights.count] : GetHeight();
    Resize(w, h);
    m_onEndExpand.Call(this);
}

void CExpandable::SetPreset(int i)
{
    i = WrapPreset(i, GetPresetCount());
    // The target of a running ease counts as the current preset, so asking for it again neither
    // restarts nor cuts short the ease.
    if (i < 0 || i == m_presetIndex)
        return;
    // Stops an ease towards another preset, which would otherwise go on resizing in later updates.
    m_timeLeft = 0.0f;
    Begin(i);
    m_onBeginExpand.Call(this);
    Finish();
}

void CExpandable::AnimateToPreset(int i)
{
    if (!(m_transitionTime > 0.0f)) {
        SetPreset(i);  // no time to ease over
        return;
    }
    i = WrapPreset(i, GetPresetCount());
    if (i < 0 || i == m_presetIndex)
        return;
    // Begin must come before the changes are computed, as they are measured from the start size it
    // records. A new target in mid-ease therefore starts from the size reached so far, with the
    // full time ahead.
    Begin(i);
    m_timeLeft = m_transitionTime;
    m_widthChange = m_widths.count ? (float)(m_widths.data[i % m_widths.count] - m_startWidth) : 0.0f;
    m_heightChange = m_heights.count ? (float)(m_heights.data[i % m_heights.count] - m_startHeight) : 0.0f;
    m_onBeginExpand.Call(this);
}

int CExpandable::UpdateSelf(float dt)
{
    // Acts only while time is left, in the easing block below.
    bool finishNow = false;
    if (m_firstUpdate) {
        m_firstUpdate = 0;
        // A resize asked for before the first update (a list filling its items) ends in this
        // update at the preset it asked for; otherwise the first preset is taken.
        if (m_presetIndex >= 0 && m_timeLeft >= m_transitionTime)
            finishNow = true;
        else
            SetPreset(0);
    }
    int r = CButton::UpdateSelf(dt);
    if (r != 1)
        return PrintError(r);
    if (m_timeLeft > 0.0f) {
        m_timeLeft -= dt;
        if (finishNow || m_timeLeft <= 0.0f) {
            // Cleared before Finish so that the end handler finds the resize over and may start
            // another ease, whose time is then not overwritten.
            m_timeLeft = 0.0f;
            Finish();
        } else {
            // c is the share of the time gone. Easing from 100 to 200 with half the time left
            // gives c 0.5, c2 0.25 and a width of 125.
            float c = 1.0f - m_timeLeft / m_transitionTime;
            float c2 = c * c;
            Resize(KE_TruncateToInt((float)m_startWidth + c2 * m_widthChange),
                   KE_TruncateToInt((float)m_startHeight + c2 * m_heightChange));
        }
    }
    return r;
}

int CExpandable::Draw(IKolvarGraphicsContext* context, const CKolvarRect& screenRect)
{
    if (!context)
        return 1;
    // A copy, because the context's clip is replaced below and must be put back for whatever is
    // drawn next.
    const CKolvarRect kept = context->GetClipRect();
    CKolvarRect clip;
    // The overlap of both rects, so an outer clip still holds: 0..100 across with a widget at
    // 60..150 leaves 60..100.
    clip.Set(kept.left > screenRect.left ? kept.left : screenRect.left,
             kept.top > screenRect.top ? kept.top : screenRect.top,
             kept.right < screenRect.right ? kept.right : screenRect.right,
             kept.bottom < screenRect.bottom ? kept.bottom : screenRect.bottom);
    context->SetClipRect(&clip);
    CWidget::Draw(context, screenRect);
    context->SetClipRect(&kept);
    return 1;
}

int CExpandable::Init(IKivoUIOwner* owner, IKivoUIResourceProvider* provider, const CKolvarRect& rect)
{
    int r = CButton::Init(owner, provider, rect);
    if (r != 1)
        return PrintError(r);
    // Init empties the presets and resets the transition time, so both must be set after it. The
    // first-update flag is armed again too.
    m_presetIndex = -1;
    m_startWidth = 0;
    m_startHeight = 0;
    m_firstUpdate = 1;
    m_timeLeft = 0.0f;
    m_widthChange = 0.0f;
    m_heightChange = 0.0f;
    m_transitionTime = 0.25f;
    m_widths.RemoveAll();
    m_heights.RemoveAll();
    return 1;
}

void CExpandable::Shutdown()
{
    m_widths.RemoveAll();
    m_heights.RemoveAll();
    CButton::Shutdown();
}

CWidget* CExpandable::CreateInstance()
{
    return new (std::nothrow) CExpandable();
}

void CExpandable::OnRectChanged(const CKolvarRect& oldRect, const CKolvarRect& newRect)
{
    CButton::OnRectChanged(oldRect, newRect);
    // The children are refitted on every rect change, so they follow each step of an ease.
    FitChildrenToLocalRect();
}

void CExpandable::OnChildAdded(CWidget* child)
{
    CWidget::OnChildAdded(child);
    FitChildrenToLocalRect();
}

void CExpandable::OnChildRemoved(CWidget* child)
{
    CWidget::OnChildRemoved(child);
    FitChildrenToLocalRect();
}

void CExpandable::CopyFrom(const CWidget* other)
{
    if (!other || other == this)
        return;
    CButton::CopyFrom(other);
    const CExpandable* source = Cast(const_cast<CWidget*>(other));
    if (!source)
        return;
    SetPresets(source->m_widths, source->m_heights);
    m_transitionTime = source->m_transitionTime;
    // The copy starts with no preset selected and no ease running, whatever the source was doing.
    m_presetIndex = -1;
    m_timeLeft = 0.0f;
    m_onBeginExpand = source->m_onBeginExpand;
    m_onEndExpand = source->m_onEndExpand;
}
