/*
 * Takes the application from a display connection to a running full-screen window, and down again.
 * The constructor opens the display and records a start status; CreateWindow checks that status,
 * builds the window and hands it to SetVideoMode, which starts the screen, runs OnInit and marks
 * the application initialised and active. Close adds Deactivate and OnExit to Shutdown, which
 * releases the screen, palette, timers and runnables, while the display connection lasts until the
 * destructor. The user data folder and the palette with its lookup table are also made here.
 */
#include "KolvarApplication.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <errno.h>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <string>

#include "KolvarGraphicsExt_GLES2.h"
#include "KolvarRandom.h"
#include "KolvarStatus.h"

namespace {

std::string Narrow(const CKolvarString& text)
{
    std::string out(static_cast<size_t>(text.GetLength()), '\0');
    // An empty text skips the call, so ToAscii is not handed a buffer without room for a
    // character.
    if (!out.empty())
        text.ToAscii(&out[0]);
    return out;
}

// mkdir -p with every folder it makes given mode; failures are left for the caller's open to report.
void MakeDirectories(const std::string& path, mode_t mode)
{
    std::string partial;
    partial.reserve(path.size());
    for (size_t i = 0; i < path.size(); ++i) {
        partial.push_back(path[i]);
        // A folder name ends at the last character or just before a slash, so "/home/u/.App" makes
        // "/home", "/home/u" and "/home/u/.App" in turn. For a folder that exists mkdir fails and
        // leaves its mode alone.
        bool end = i + 1 == path.size() || path[i + 1] == '/';
        if (end && path[i] != '/')
            mkdir(partial.c_str(), mode);
    }
}

// Read only in the constructor, so it has to be set before the application is created.
bool g_skipToolkit = false;
std::string g_testHome;
bool g_useTestHome = false;

}  // namespace

void IKolvarApplication::SkipToolkitForTesting(bool skip)
{
    g_skipToolkit = skip;
}

void IKolvarApplication::SetUserHomeForTesting(const char* home)
{
    // The flag, not the string, tells whether the override is in force.
    g_useTestHome = home != nullptr;
    g_testHome = home ? home : "";
}

IKolvarApplication::IKolvarApplication()
    : m_frameDelta(0.00001f),
      m_window(0),
      m_active(0),
      m_initialised(0),
      m_frameMode(KE_FRAME_MODE_FREE),
      m_frameValue(10),
      m_idleStart(0),
      m_idle(0),
      m_frameWait(0),
      m_idleActivity(0),
      m_frameDamageSet(0),
      m_partialNext(0),
      m_partialFrames(0),
      m_wakePipe{-1, -1},
      m_palette(nullptr),
      m_paletteLookup(nullptr),
      m_pointerButtons(0),
      m_motionPress(0),
      m_lastPointerX(0),
      m_lastPointerY(0),
      m_running(0),
      m_display(nullptr),
      m_screen(0),
      m_defaultGC(nullptr),
      m_deleteWindowAtom(0),
      m_eventMask(0),
      m_graphicsExt(nullptr),
      m_startStatus(KE_SYSTEM_FAILED)
{
    m_frameTimer.Start();
    m_frameTimer.Reset();
    m_clientRect.Set(0, 0, 0, 0);
    m_windowRect.Set(0, 0, 0, 0);
    // Made before any thread can wake the loop; without it waits run their whole time.
    if (pipe2(m_wakePipe, O_NONBLOCK | O_CLOEXEC) != 0)
        m_wakePipe[0] = m_wakePipe[1] = -1;

    // gtk_init would print and exit without a display; the check form lets the start fail with a
    // status and the program leave quietly.
    int argc = 0;
    char** argv = nullptr;
    bool gtkReady = g_skipToolkit || gtk_init_check(&argc, &argv) != FALSE;

    // This connection is separate from the one GTK opens for itself.
    m_display = XOpenDisplay(nullptr);
    if (m_display)
        m_screen = DefaultScreen(m_display);
    if (gtkReady && m_display)
        m_startStatus = KE_OK;

    // When memory runs out this stays null; GetGraphicsContext then returns the back buffer and
    // SetVideoMode goes through CreateBackBuffer.
    m_graphicsExt = new (std::nothrow) CKolvarGraphicsExt_GLES2;
    KE_SetPaletteProvider(this);
}

IKolvarApplication::~IKolvarApplication()
{
    // Has to come before the display closes, because the screen is shut down here while its window
    // still exists. Shutdown does not call OnExit itself; Close does that.
    Shutdown();
    if (m_display) {
        XCloseDisplay(m_display);
        m_display = nullptr;
    }
    for (int& end : m_wakePipe) {
        if (end >= 0)
            close(end);
        end = -1;
    }
    // Another application may have registered itself since; its registration is left in place.
    if (KE_GetPaletteProvider() == this)
        KE_SetPaletteProvider(nullptr);
}

void IKolvarApplication::SetTitle(const CKolvarString& title)
{
    // The title also names the folder in GetUserDataPath, so changing it later moves the user data
    // path.
    m_title = title;
    if (m_window)
        ApplyTitleToWindow();
}

void IKolvarApplication::ApplyTitleToWindow()
{
    if (!m_display || !m_window)
        return;
    std::string name = Narrow(m_title);
    XSetStandardProperties(m_display, m_window, name.c_str(), name.c_str(), None, nullptr, 0, nullptr);
    XStoreName(m_display, m_window, name.c_str());
}

void IKolvarApplication::GetDefaultVideoMode(CKolvarVideoMode& mode)
{
    mode.width = 800;
    mode.height = 480;
    // The same format that SetVideoMode puts in place of 0 and GetDisplayFormat reports for a
    // context without one.
    mode.pixelFormat = 7;
    mode.reserved = 0;
    mode.windowed = 0;
    mode.flags = 0;
}

int IKolvarApplication::CreateWindow(void* parent, CKolvarVideoMode* mode)
{
    if (!mode)
        return KE_BAD_ARGUMENT;
    if (!m_display || m_startStatus != KE_OK)
        return KE_SYSTEM_FAILED;
    // X answers a window without area with an error that ends the process.
    if (mode->width <= 0 || mode->height <= 0 || mode->width > 32767 || mode->height > 32767)
        return KE_BAD_ARGUMENT;
    if (m_title.GetLength() == 0)
        m_title = CKolvarString("KolvarApplication");

    Window root = RootWindow(m_display, m_screen);
    XSetWindowAttributes attributes;
    memset(&attributes, 0, sizeof attributes);
    m_eventMask = KE_WINDOW_EVENT_MASK;
    attributes.event_mask = m_eventMask;
    // The event mask is part of the creation, so the events that mapping causes are already
    // selected.
    m_window = XCreateWindow(m_display, root, 0, 0, static_cast<unsigned>(mode->width),
                             static_cast<unsigned>(mode->height), 0, CopyFromParent, InputOutput,
                             CopyFromParent, CWEventMask, &attributes);
    if (!m_window)
        return KE_SYSTEM_FAILED;

    static const char kClass[] = "KolvarEngineApp";
    XChangeProperty(m_display, m_window, XA_WM_CLASS, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(kClass), 15);

    // The window manager's atoms are looked up, never made: one that does not exist yet means no
    // window manager that would act on it.
    m_deleteWindowAtom = XInternAtom(m_display, "WM_DELETE_WINDOW", True);
    if (m_deleteWindowAtom)
        XSetWMProtocols(m_display, m_window, &m_deleteWindowAtom, 1);

    Atom fullScreen = XInternAtom(m_display, "_NET_WM_STATE_FULLSCREEN", True);
    if (fullScreen) {
        Atom state = XInternAtom(m_display, "_NET_WM_STATE", True);
        // Window managers read this property when a window is mapped, so it must be set before
        // XMapWindow.
        if (state)
            XChangeProperty(m_display, m_window, state, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&fullScreen), 1);
        std::string name = Narrow(m_title);
        XStoreName(m_display, m_window, name.c_str());
        if (state) {
            XEvent event;
            memset(&event, 0, sizeof event);
            event.xclient.type = ClientMessage;
            event.xclient.window = m_window;
            event.xclient.message_type = state;
            event.xclient.format = 32;
            event.xclient.data.l[0] = 1;  // add
            event.xclient.data.l[1] = static_cast<long>(fullScreen);
            XSendEvent(m_display, root, False, SubstructureNotifyMask, &event);
        }
    }

    XMapWindow(m_display, m_window);
    XWMHints hints;
    memset(&hints, 0, sizeof hints);
    // Tells the window manager that this window wants the keyboard focus from it.
    hints.flags = InputHint;
    hints.input = True;
    XSetWMHints(m_display, m_window, &hints);

    m_defaultGC = DefaultGC(m_display, m_screen);

    Atom nonComposited = XInternAtom(m_display, "_HILDON_NON_COMPOSITED_WINDOW", True);
    if (nonComposited) {
        // Xlib takes property data of format 32 as an array of long, even where a long has 64
        // bits, so an int would not do here.
        long one = 1;
        XChangeProperty(m_display, m_window, nonComposited, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&one), 1);
    }

    // The screen opens its own connection to the server, which must already know the window.
    XSync(m_display, False);

    // Set in the caller's mode, so both the caller and the copy that SetVideoMode keeps see the
    // flag.
    mode->flags |= KE_VIDEOMODE_OWN_WINDOW;
    return SetVideoMode(mode, m_window);
}

void IKolvarApplication::ReadWindowGeometry()
{
    if (!m_display || !m_window)
        return;
    Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    // The position is relative to the parent window, which may be a window manager's frame instead
    // of the root. A window of 800 by 480 at 10, 20 gives the client rectangle 0, 0, 800, 480 and
    // the window rectangle 10, 20, 810, 500. On failure both rectangles keep their old values.
    if (!XGetGeometry(m_display, m_window, &root, &x, &y, &width, &height, &border, &depth))
        return;
    m_clientRect.Set(0, 0, static_cast<int>(width), static_cast<int>(height));
    m_windowRect.Set(x, y, x + static_cast<int>(width), y + static_cast<int>(height));
}

int IKolvarApplication::SetVideoMode(CKolvarVideoMode* mode, Window window)
{
    if (!mode)
        return KE_BAD_ARGUMENT;
    // From here on the copy counts: the format filled in below does not reach the caller's mode.
    m_videoMode = *mode;
    m_window = window;
    ReadWindowGeometry();
    if (m_videoMode.pixelFormat == 0)
        m_videoMode.pixelFormat = 7;

    if (m_graphicsExt) {
        int status = m_graphicsExt->Init(this);
        // Returns before OnInit has run, so OnExit is not called either.
        if (status != KE_OK)
            return status;
        m_graphicsExt->Resize(m_videoMode.width, m_videoMode.height);
    } else {
        int status = CreateBackBuffer(m_videoMode.pixelFormat);
        if (status != KE_OK)
            return status;
    }

    // Done before OnInit, so that an application can put its own colours in place of the default
    // ones there.
    if (GetGraphicsContext()->GetPixelFormat() == 1)
        SetPalette(nullptr);

    int status = OnInit();
    if (status != KE_OK) {
        OnExit();
        Shutdown();
        return status;
    }

    // Restarted after OnInit, so that the time spent loading is not on the timer when frames
    // begin.
    m_frameTimer.Reset();
    KE_SeedRandomFromClock();
    m_initialised = 1;
    // A call on an application that is already active skips this and keeps the buttons held at the
    // moment.
    if (!m_active) {
        m_active = 1;
        m_pointerButtons = 0;
        m_motionPress = 0;
        m_frameTimer.Reset();
    }
    return KE_OK;
}

void IKolvarApplication::Deactivate()
{
    // Draws on the current context, so this method must run while the screen still exists;
    // Shutdown calls it before deleting the screen.
    GetGraphicsContext()->FillRect(0, nullptr);
    m_active = 0;
    m_pointerButtons = 0;
    m_motionPress = 0;
    m_frameTimer.Reset();
}

// Deactivates first, so OnExit runs with the application inactive but the screen still there, and
// Shutdown does not deactivate a second time.
void IKolvarApplication::Close()
{
    if (m_active)
        Deactivate();
    OnExit();
    Shutdown();
    // Shutdown clears this only when there was a window; here the loop has to stop either way.
    m_running = 0;
}

// May run more than once, as it does when Close is followed by the destructor: what is freed is
// set to null and the flags are cleared.
void IKolvarApplication::Shutdown()
{
    m_initialised = 0;
    if (m_active)
        Deactivate();
    if (m_graphicsExt) {
        m_graphicsExt->Shutdown();
        delete m_graphicsExt;
        // From now on GetGraphicsContext returns the back buffer, and a later SetVideoMode goes
        // through CreateBackBuffer.
        m_graphicsExt = nullptr;
    }
    m_backBuffer.Release();
    if (m_window) {
        m_running = 0;
        m_defaultGC = nullptr;
    }
    // The window itself goes with the display connection.
    m_window = 0;
    m_videoMode = CKolvarVideoMode();
    free(m_palette);
    m_palette = nullptr;
    free(m_paletteLookup);
    m_paletteLookup = nullptr;
    FreeTimers();
    // Runnables belong to their makers, so the list is only emptied, while the timers above are
    // owned and freed.
    m_runnables.RemoveAll();
}

IKolvarGraphicsContext* IKolvarApplication::GetGraphicsContext()
{
    if (m_graphicsExt)
        return m_graphicsExt;
    return &m_backBuffer;
}

int IKolvarApplication::GetDisplayFormat()
{
    int format = GetGraphicsContext()->GetPixelFormat();
    return format ? format : 7;
}

bool IKolvarApplication::IsLandscape()
{
    IKolvarGraphicsContext* context = GetGraphicsContext();
    return context->GetWidth() > context->GetHeight();
}

int IKolvarApplication::RecreateGraphics(int arg)
{
    if (!m_graphicsExt)
        return KE_OK;
    return m_graphicsExt->RecreateContext();
}

int IKolvarApplication::CreateBackBuffer(int format)
{
    // The software back buffer would be an X shared-memory image; this engine always draws through
    // the GLES2 screen and links no shared-memory extension, so the buffer cannot be had.
    return KE_SYSTEM_FAILED;
}

int IKolvarApplication::GetUserDataPath(CKolvarString& out, const CKolvarString& fileName)
{
    const CKolvarString name(fileName);  // out and fileName may be one string
    const char* home = g_useTestHome ? g_testHome.c_str() : nullptr;
    if (!home) {
        // The password database decides, not the HOME variable. The entry lies in storage that a
        // later lookup may overwrite, so its folder is copied into out below without delay.
        const passwd* entry = getpwuid(getuid());
        home = entry ? entry->pw_dir : nullptr;
    }
    if (!home || !home[0]) {
        out = CKolvarString();
        return KE_SYSTEM_FAILED;
    }
    out = CKolvarString(home);
    out.AppendChar(u'/');
    out.AppendChar(u'.');
    // With home "/home/u", title "My Game 2" and file "save.xml" the result is
    // "/home/u/.My_Game_2/save.xml". Titles that differ only in punctuation share a folder. The
    // title must be set by now; CreateWindow supplies one if the application did not.
    const char16_t* units = m_title.GetBuffer();
    for (int i = 0; i < m_title.GetLength(); ++i) {
        unsigned c = units[i] & 0xFF;
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        out.AppendChar(keep ? static_cast<char16_t>(c) : u'_');
    }
    // The folder holds the player's settings and saved login: only the player may look inside.
    MakeDirectories(Narrow(out), 0700);
    out.AppendChar(u'/');
    out.Append(name);
    return KE_OK;
}

int IKolvarApplication::SetPalette(const uint32_t* entries)
{
    // The block is kept and rewritten by later calls, so a pointer from GetPalette stays valid
    // until Shutdown.
    if (!m_palette) {
        m_palette = static_cast<uint32_t*>(malloc(256 * sizeof(uint32_t)));
        if (!m_palette)
            return KE_OUT_OF_MEMORY;
    }
    if (entries) {
        memcpy(m_palette, entries, 256 * sizeof(uint32_t));
    } else {
        // Three bits of red, three of green and two of blue, each stretched to 0..255. Entry 174
        // is 101 011 10 in binary: red 5 * 255 / 7 = 182, green 3 * 255 / 7 = 109, blue 2 * 85 =
        // 170, which packs to 0xB66DAA.
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t r = ((i >> 5) & 7) * 255 / 7;
            uint32_t g = ((i >> 2) & 7) * 255 / 7;
            uint32_t b = (i & 3) * 85;
            m_palette[i] = r << 16 | g << 8 | b;
        }
    }

    if (!m_paletteLookup) {
        m_paletteLookup = static_cast<uint8_t*>(malloc(4096));
        // On this failure the new colours are already in the palette, but there is no lookup for
        // them.
        if (!m_paletteLookup)
            return KE_OUT_OF_MEMORY;
    }
    // Finds the nearest palette entry for each 4-4-4 colour by the sum of the channel differences.
    // Index 0xF80 asks for 240, 128, 0 and in the default palette gets entry 240 (255, 145, 0) at
    // distance 32. A call can take about a million comparisons, too many for every frame.
    for (int i = 0; i < 4096; ++i) {
        int r = ((i >> 8) & 15) * 16;
        int g = ((i >> 4) & 15) * 16;
        int b = (i & 15) * 16;
        int best = 255;
        // Larger than any real distance, which is at most 3 * 255 = 765, so the first entry is
        // taken at once.
        int bestDistance = 0xFFFFFF;
        for (int j = 0; j < 256; ++j) {
            uint32_t entry = m_palette[j];
            int distance = abs(static_cast<int>((entry >> 16) & 0xFF) - r) +
                           abs(static_cast<int>((entry >> 8) & 0xFF) - g) +
                           abs(static_cast<int>(entry & 0xFF) - b);
            // Only a smaller distance replaces the best, so among equal entries the lowest index
            // wins.
            if (distance < bestDistance) {
                best = j;
                bestDistance = distance;
                if (distance == 0)
                    break;
            }
        }
        m_paletteLookup[i] = static_cast<uint8_t>(best);
    }
    return KE_OK;
}

uint8_t* IKolvarApplication::GetPaletteLookup()
{
    // A successful SetPalette leaves a lookup behind, so the default colours do not replace a
    // palette set that way. The result is null when memory runs out.
    if (!m_paletteLookup)
        SetPalette(nullptr);
    return m_paletteLookup;
}
