// match_client: the real application with the gem game, the session and every pack, whose menu is
// the match host of the tests. Drivers start it to play whole matches through the development
// server; it is never installed.
#include <new>

#include "KivoSessionFactory.h"
#include "KolvarApplication.h"
#include "KolvarApplicationFactory.h"
#include "KolvarPlatform.h"
#include "MatchHostState.h"

namespace {

class CMatchHostFactory : public CKivoSessionFactory {
public:
    IKivoMenu* CreateMenuState() override { return new (std::nothrow) CMatchHostState(); }
};

}  // namespace

int main()
{
    if (KE_CheckRunningInstance() == 1)
        return 0;
    KE_SetPlatformFlags(GetPlatformFlags() | 1);
    static CMatchHostFactory sessionFactory;
    IKivoSessionFactory::Install(&sessionFactory);
    IKolvarApplication* application = CreateApplication(nullptr);
    if (!application)
        return 0;
    int result = application->Run();
    delete application;
    return result;
}
