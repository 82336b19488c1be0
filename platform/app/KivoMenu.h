// IKivoMenu: what the application asks of the platform menu state, which comes into being only
// when the title state asks for the session; until then the application has none and skips these.
#pragma once

class CKolvarString;

class IKivoMenu {
public:
    virtual ~IKivoMenu() {}

    // Shows the named page (open non-zero: opened as the menu's current page); an empty name is
    // ignored.
    virtual void ShowPage(const CKolvarString& name, int open) = 0;
    virtual int IsLoggedIn() = 0;
};
