// Lobby message streams through the network session's dispatcher into the real menu on the
// shipped screen: the input is a sequence of messages, each a 16-bit big-endian length and that
// many octets (a whole message, header included), and after each one the menu runs a frame, so
// that its game-data step, its pages and the lists it fills see every answer. One application for
// the whole run, on the X display of $DISPLAY (without one each input is skipped); its user data
// folder is a scratch folder. Any crash, overread, undefined behaviour or leak is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "../tests/menu/MenuTestApplication.h"
#include "KivoHostedGame.h"
#include "KivoMenuFactory.h"
#include "KivoMenuState.h"
#include "KivoNetworkSession.h"
#include "KivoplayApplication.h"
#include "KolvarApplication.h"
#include "SystemLeakSuppressions.h"

namespace {

// The packs beside the build's program: <build>/bin, one folder up from this target's.
std::string PackFolder()
{
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path(self, n > 0 ? size_t(n) : 0);
    for (int up = 0; up < 2 && !path.empty(); ++up)
        path = path.substr(0, path.find_last_of('/'));
    return path + "/bin/";
}

// The menu's application over the shipped packs, as the menu's tests start it.
menutest::CMenuTestApplication* NewApplication()
{
    const std::string bin = PackFolder();
    menutest::CMenuAppSetup setup;
    for (const char* pack : {"zodozuvarav.kmp", "dezezerad_480.kmp", "zuredorav_480.kmp"})
        setup.packs.push_back(bin + pack);
    setup.frameMode = -1;
    return new menutest::CMenuTestApplication(setup);
}

struct CRun {
    menutest::CMenuTestApplication* app = nullptr;
    CKivoMenuState* menu = nullptr;
    CKivoNetworkSession* session = nullptr;
};

CRun* Start()
{
    if (!std::getenv("DISPLAY"))
        return nullptr;
    static char home[] = "/tmp/fuzz_menu_dispatch.XXXXXX";
    if (!mkdtemp(home))
        return nullptr;
    IKolvarApplication::SetUserHomeForTesting(home);
    static CKivoMenuFactory factory;
    IKivoSessionFactory::Install(&factory);
    CRun* run = new CRun;
    run->app = NewApplication();
    CKivoHostedGame* game = new CKivoHostedGame;
    if (run->app->Init(nullptr, 800, 480, game) != KE_OK) {
        delete game;
        return nullptr;
    }
    if (run->app->CreateSession() != 1)
        return nullptr;
    run->menu = dynamic_cast<CKivoMenuState*>(run->app->GetMenu());
    run->session = dynamic_cast<CKivoNetworkSession*>(run->app->GetNetworkSession());
    if (!run->menu || !run->session)
        return nullptr;
    // The loading dialog of the start gone and the menu open, as after a login.
    run->menu->HideLoadingDialog();
    run->menu->ShowMenu(true);
    return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CRun* run = Start();
    if (!run || size > 262144)
        return 0;
    size_t at = 0;
    while (at + 2 <= size) {
        const size_t length = (size_t(data[at]) << 8) | data[at + 1];
        at += 2;
        if (length > size - at)
            break;
        run->session->DispatchMessage(reinterpret_cast<const char*>(data + at), int(length));
        run->menu->Update(0.02f);
        at += length;
    }
    // The download's silence and the loading dialog's time-out run out between inputs.
    run->menu->Update(31.0f);
    run->menu->Render();
    return 0;
}
