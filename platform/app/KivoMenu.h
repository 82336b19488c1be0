// IKivoMenu: what the application asks of the platform menu state, which comes into being only
// when the title state asks for the session; until then the application has none and skips these.
#pragma once

class CKolvarString;
struct CKivoChatRecord;

class IKivoMenu {
public:
    virtual ~IKivoMenu() {}

    // Shows the named page (open non-zero: opened as the menu's current page); an empty name is
    // ignored.
    virtual void ShowPage(const CKolvarString& name, int open) = 0;
    virtual int IsLoggedIn() = 0;
    // The login controller's guest flag.
    virtual int IsGuest() = 0;
    // The login controller: log in again with what it kept, or log out.
    virtual void Login() = 0;
    virtual void Logout() = 0;
    // Non-zero while the menu runs a match.
    virtual int HasMatchInProgress() = 0;
    // The theme changed: the menu builds its screen again.
    virtual void RebuildUI() = 0;
    // Back to the menu's login or start page after a match.
    virtual void OnMatchEnded() = 0;
    virtual void UpdateChatButtons(int afterMatch) = 0;
    // Ends a match that is still running.
    virtual void LeaveMatch() = 0;
    // Opens the match chat (the value as the game passes it).
    virtual void OpenMatchChat(int value) = 0;
    // A chat line for the menu's chat: incoming 1 for a received record.
    virtual void ShowChatMessage(const CKivoChatRecord& record, int incoming) = 0;
    // The player's own line, added to the chat as sent.
    virtual void AddChatMessage(const CKivoChatRecord& record) = 0;
    // The login controller follows the lobby's redirect.
    virtual void Redirect(const CKolvarString& host, int port) = 0;
};
