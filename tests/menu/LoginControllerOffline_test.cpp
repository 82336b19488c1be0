// The login controller without a server: the checks it makes before anything is sent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LoginController.h"

namespace {

// Records what the controller asks the screens to show.
class CNameCheckController : public CLoginController {
public:
    // The empty overrides drop their calls, so a login result or error page reached by mistake
    // would not show up in checks.
    void OnLoginSucceeded(const CKolvarString&, const CKolvarString&, int) override {}
    void ShowLoginError(const CKolvarString&, const CKolvarString&, int, const CKolvarString&) override {}
    void ShowLoginScreen() override {}
    void ShowUpdateRequired(const CKolvarString&) override {}
    void ResetLoginScreen() override {}
    // Keeps the verdict and drops the message, so the order of the entries is the order of the
    // calls.
    void OnUserNameChecked(int ok, const CKolvarString&) override { checks.push_back(ok); }
    void OnLoggedOut() override {}
    void ShowExternalLoginPage() override {}

    std::vector<int> checks;
};

} // namespace

TEST(LoginControllerOffline, InitWithoutApplicationFails)
{
    CNameCheckController controller;
    EXPECT_EQ(0, controller.Init(nullptr));
    EXPECT_EQ(CLoginController::kIdle, controller.GetLoginState());
    EXPECT_EQ(5000, controller.GetDefaultPort());
}

TEST(LoginControllerOffline, NamesOfWrongLengthOrCharactersAreRefusedHere)
{
    CNameCheckController controller;
    // "abc" is too short at 3 characters and "abcdefghijklmnop" too long at 16. The middle three
    // have an allowed length and fail on a space, a non-ASCII letter and a semicolon.
    for (const char* name : {"abc", "abcdefghijklmnop", "a b c", "naïve", "semi;colon", ""})
        controller.CheckNewUserName(CKolvarString(name));
    // Six names must give six zeros: a name left unanswered, or answered twice, would change the
    // vector's length.
    EXPECT_EQ(std::vector<int>(6, 0), controller.checks);
    EXPECT_EQ(0, controller.GetAccountName().GetLength());
}
