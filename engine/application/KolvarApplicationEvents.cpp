// X events of the application's window turned into the application's input and state callbacks.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <string.h>

#include "KolvarApplication.h"
#include "KolvarGraphicsExt_GLES2.h"

namespace {

// X keysyms of the two Enter keys. HandleEvent turns the keypad's into the main one, so OnKeyDown
// sees 0xFF0D for both.
const unsigned kKeypadEnter = 0xFF8D;
const unsigned kReturn = 0xFF0D;

}  // namespace

// The result is 1 on every path, a null event included. A close shows in m_running instead, which
// Run tests after each call.
int IKolvarApplication::HandleEvent(XEvent* event)
{
    if (!event)
        return 1;
    // Any event, handled or not, counts as activity for the idle pacing.
    if (m_initialised && m_frameMode == KE_FRAME_MODE_IDLE)
        ResetIdleState();

    switch (event->type) {
    case KeyPress: {
        if (!m_window)
            break;
        // Index 0 asks for the unshifted symbol, so the A key gives 0x61 with or without Shift;
        // OnChar below gets the shifted text.
        unsigned keysym = static_cast<unsigned>(XLookupKeysym(&event->xkey, 0));
        OnKeyDown(keysym == kKeypadEnter ? kReturn : keysym);
        // OnKeyDown may have closed the window, so it is tested again before the character goes
        // out.
        if (!m_window)
            break;
        char text[10];
        memset(text, 0, sizeof text);
        KeySym ignored = 0;
        int length = XLookupString(&event->xkey, text, sizeof text, &ignored, nullptr);
        // Keys without text, such as the arrows, give length 0 and no OnChar. The cast keeps a
        // byte like 0xE9 at 233; a signed char would widen to a huge number.
        if (length > 0)
            OnChar(static_cast<unsigned char>(text[0]));
        break;
    }
    case ButtonPress:
        // X counts buttons from 1; here the main button is 0 and owns bit 0 of m_pointerButtons.
        DispatchPointer(KE_POINTER_DOWN, static_cast<int>(event->xbutton.button) - 1, event->xbutton.x,
                        event->xbutton.y);
        break;
    case ButtonRelease:
        DispatchPointer(KE_POINTER_UP, static_cast<int>(event->xbutton.button) - 1, event->xbutton.x,
                        event->xbutton.y);
        break;
    case MotionNotify:
        if (m_pointerButtons)
            DispatchPointer(KE_POINTER_MOVE, 0, event->xmotion.x, event->xmotion.y);
        break;
    case FocusIn:
        if (!m_active)
            SetActive(true);
        break;
    case FocusOut:
        if (m_active)
            SetActive(false);
        break;
    case ConfigureNotify: {
        if (!m_initialised)
            break;
        IKolvarGraphicsContext* context = GetGraphicsContext();
        // X sends this event for plain moves too; only a changed size goes on to OnResize.
        if (event->xconfigure.width != context->GetWidth() ||
            event->xconfigure.height != context->GetHeight())
            OnResize(event->xconfigure.width, event->xconfigure.height);
        break;
    }
    case ClientMessage:
        // An atom still 0 must not match a message whose first value happens to be 0.
        if (m_deleteWindowAtom &&
            static_cast<Atom>(event->xclient.data.l[0]) == m_deleteWindowAtom) {
            if (m_active)
                Deactivate();
            OnExit();
            Shutdown();
            m_running = 0;
        }
        break;
    default:
        break;
    }
    return 1;
}

void IKolvarApplication::DispatchPointer(int kind, int button, int x, int y)
{
    m_lastPointerX = x;
    m_lastPointerY = y;
    IKolvarGraphicsContext* context = GetGraphicsContext();
    CKolvarVector2 position(context->ToUnitX(x), context->ToUnitY(y));
    // A button outside 0 to 31 gets no bit, and the down and up cases then ignore it; shifting by
    // such a number would be undefined.
    uint32_t bit = button >= 0 && button < 32 ? 1u << button : 0;

    switch (kind) {
    case KE_POINTER_DOWN:
        if (bit && !(m_pointerButtons & bit)) {
            m_pointerButtons |= bit;
            OnPointerDown(button, x, y);
            OnPointerDownUnit(button, position);
        }
        break;
    case KE_POINTER_UP:
        if (bit && (m_pointerButtons & bit)) {
            m_pointerButtons &= ~bit;
            // A real main release ends the press here, so the block below cannot send a second
            // one.
            if (bit == 1u)
                m_motionPress = 0;
            OnPointerUp(button, x, y);
            OnPointerUpUnit(button, position);
            // A main press that motion began ends with the last other button: otherwise motion
            // would go on as a drag with nothing held and the next main press would be swallowed.
            if (m_motionPress && m_pointerButtons == 1u) {
                m_pointerButtons = 0;
                m_motionPress = 0;
                OnPointerUp(0, x, y);
            }
        }
        break;
    case KE_POINTER_MOVE:
        if (m_pointerButtons & 1u) {
            OnPointerMove(0, x, y);
            OnPointerMoveUnit(0, position);
        } else {
            // Another button is held: the move begins a press of the main button.
            m_pointerButtons |= 1u;
            // Example: X button 3 is index 2, bit 4. Motion turns 4 into 5 and presses button 0;
            // releasing button 3 leaves 1, and the up case then releases button 0.
            m_motionPress = 1;
            OnPointerDown(0, x, y);
        }
        break;
    default:
        break;
    }
}

void IKolvarApplication::SetActive(bool active)
{
    int value = active ? 1 : 0;
    if (value == m_active)
        return;
    if (!active)
        GetGraphicsContext()->FillRect(0, nullptr);
    m_active = value;
    // A release made while another window has the focus may not arrive, so held buttons are
    // forgotten on both changes.
    m_pointerButtons = 0;
    m_motionPress = 0;
    // Without the reset the next frame's delta would include the time spent inactive.
    m_frameTimer.Reset();
}

void IKolvarApplication::OnResize(int width, int height)
{
    ReadWindowGeometry();
    if (m_graphicsExt)
        m_graphicsExt->Resize(width, height);
}
