// The web button: the template's placeholders at their first occurrence with percent-encoded
// values, "&amp;" decoded once, the page opened through the owner's device before the button's own
// click, nothing opened without an owner or for an address that is not http or https, the address
// never printed, clones opening the same page, and the "web_button" element.
#include <gtest/gtest.h>

#include "UITestSupport.h"
#include "UIXMLLoader.h"
#include "WebButton.h"

namespace {

// GetCode feeds the LANGUAGE placeholder, so a case changes the substituted value by assigning
// code before it clicks.
class CLanguage : public IKivoUILanguage {
public:
    CKolvarString code = CKolvarString("fi");
    CKolvarString GetString(int) override { return CKolvarString("X-X"); }
    CKolvarString GetCode() override { return code; }
    uint32_t GetFlags() override { return 0; }
};

// The fake owner with a signed-in player: the device records what opens.
class CSignedInOwner : public CFakeOwner {
public:
    CLanguage language;
    // The token and the check hold characters that must be encoded: "t0k/en+=" goes into the
    // address as t0k%2Fen%2B%3D and "c&1" as c%261. Left raw, the "&" would start another query
    // parameter.
    CKolvarString token = CKolvarString("t0k/en+=");
    CKolvarString check = CKolvarString("c&1");
    IKivoUILanguage* GetLanguage() override { return &language; }
    CKolvarString GetSessionToken() override { return token; }
    CKolvarString GetLinkCheck() override { return check; }
};

// The opened pointer refers to the device's own list, which lets the click handler see how many
// pages were open at the moment it ran.
struct Log {
    std::vector<std::string>* opened = nullptr;
    std::vector<std::string> events;
};

// The order of page and click is read from the size of the list: a page opened first gives "click
// after 1 opened", while a handler running first would give "click after 0 opened".
int Clicked(CWidget*, void* user)
{
    Log* log = (Log*)user;
    log->events.push_back("click after " + std::to_string(log->opened ? log->opened->size() : 0) + " opened");
    return 1;
}

class Web : public ::testing::Test {
protected:
    CSignedInOwner owner;
    Log log;
    // The button has no parent, so the fixture keeps it in made and releases it in TearDown. A
    // null owner is allowed and also leaves the resource provider null.
    CWebButton* Make(const char* url, IKivoUIOwner* o)
    {
        CWebButton* b = new CWebButton();
        b->Init(o, o ? o->GetResourceProvider() : nullptr, R(0, 0, 100, 40));
        b->SetUrl(CKolvarString(url));
        log.opened = &owner.device.urls;
        b->SetOnClick(Clicked, &log);
        made.push_back(b);
        return b;
    }
    // Each button is shut down before it is deleted. Clones are not in made, so the case that
    // makes one has to release it.
    void TearDown() override
    {
        for (CWebButton* b : made) {
            b->Shutdown();
            delete b;
        }
    }
    std::vector<CWebButton*> made;
};

}  // namespace

TEST_F(Web, PlaceholdersAreReplacedAtTheirFirstOccurrence)
{
    // The url is a C++ literal, so "&amp;" reaches SetUrl as those five characters. With
    // "x=1&amp;amp;y=2" a single decoding pass leaves "x=1&amp;y=2"; a second pass would wrongly
    // give "x=1&y=2".
    struct Case {
        const char* url;
        const char* opened;
    } cases[] = {
        {"http://127.0.0.1/g?id=APPLICATION_ID&amp;r=RELEASE_ID&amp;s=RESELLER_ID",
         "http://127.0.0.1/g?id=28&r=1&s=Ravu"},
        {"http://h/LANGUAGE/LANGUAGE", "http://h/fi/LANGUAGE"},
        {"http://h/a?x=1&amp;amp;y=2", "http://h/a?x=1&amp;y=2"},  // each "&amp;" once
        {"https://h/plain/page.html", "https://h/plain/page.html"},
        // Values are percent-encoded outside the unreserved characters.
        {"http://h/t?token=APPLICATION_TOKEN&amp;check=APPLICATION_CHECK", "http://h/t?token=t0k%2Fen%2B%3D&check=c%261"},
        {"HTTPS://h/APPLICATION_IDAPPLICATION_ID", "HTTPS://h/28APPLICATION_ID"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // All cases share one device and one log. Without clearing both, the second case would
        // find two addresses and "click after 2 opened".
        owner.device.urls.clear();
        log.events.clear();
        CWebButton* b = Make(c.url, &owner);
        EXPECT_EQ(1, b->Click());
        EXPECT_EQ(std::vector<std::string>{c.opened}, owner.device.urls);
        EXPECT_EQ(std::vector<std::string>{"click after 1 opened"}, log.events) << "the page first, then the click";
        EXPECT_EQ(c.url, Narrow(b->GetUrl())) << "the template stays";
    }
}

TEST_F(Web, ValuesAreEncodedAsUtf8Bytes)
{
    // U+00E4 is the two bytes C3 A4 in UTF-8 and so becomes two escapes; the space becomes %20,
    // and the four characters after it are unreserved and stay as they are.
    owner.language.code = CKolvarString(u"\u00e4 ~-._");
    CWebButton* b = Make("http://h/LANGUAGE", &owner);
    b->Click();
    EXPECT_EQ(std::vector<std::string>{"http://h/%C3%A4%20~-._"}, owner.device.urls);
}

TEST_F(Web, OnlyWebAddressesOpen)
{
    // Besides other schemes, the list has a scheme with nothing after it, a placeholder whose
    // value brings no scheme, and an empty address.
    const char* refused[] = {"file:///etc/passwd", "javascript:alert(1)", "http://", "APPLICATION_TOKEN", "",
                             "ftp://h/x"};
    for (const char* url : refused) {
        SCOPED_TRACE(url);
        log.events.clear();
        Make(url, &owner)->Click();
        EXPECT_EQ(1u, log.events.size()) << "the click still happens";
    }
    // The loop does not clear the device's list, so this one check covers all the refused
    // addresses.
    EXPECT_TRUE(owner.device.urls.empty());
    // A value cannot turn an address into another scheme or host part.
    owner.language.code = CKolvarString("x@evil/");
    // The "@" and "/" in the value become %40 and %2F, so they cannot act as separators and the
    // host still ends in ".example".
    Make("http://LANGUAGE.example/", &owner)->Click();
    EXPECT_EQ(std::vector<std::string>{"http://x%40evil%2F.example/"}, owner.device.urls);
}

TEST_F(Web, WithoutAnOwnerNothingOpensButTheButtonClicks)
{
    CWebButton* b = Make("http://h/APPLICATION_ID", nullptr);
    EXPECT_EQ(1, b->Click());
    EXPECT_TRUE(owner.device.urls.empty());
    EXPECT_EQ(1u, log.events.size());
    // The press is counted although no page could be opened.
    EXPECT_EQ(1, b->GetPressCount());
}

TEST_F(Web, TheAddressIsNeverPrinted)
{
    // Both streams are captured before the button is made, so output from SetUrl would be caught
    // as well as output from the click.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    Make("http://h/t?token=APPLICATION_TOKEN", &owner)->Click();
    const std::string printed = testing::internal::GetCapturedStderr() + testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::string::npos, printed.find("t0k")) << printed;
    // The page did open, so the silence above is not merely the result of a click that did
    // nothing.
    EXPECT_EQ(1u, owner.device.urls.size());
}

TEST_F(Web, AClonedButtonOpensTheSamePage)
{
    CWebButton* b = Make("http://h/g?id=APPLICATION_ID", &owner);
    CWidget* copy = b->Clone();
    CWebButton* c = CWebButton::Cast(copy);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(Narrow(b->GetUrl()), Narrow(c->GetUrl()));
    // The clone is clicked before the original, so its address cannot depend on anything the
    // original's click prepared.
    c->Click();
    b->Click();
    ASSERT_EQ(2u, owner.device.urls.size());
    EXPECT_EQ(owner.device.urls[0], owner.device.urls[1]);
    EXPECT_EQ(2u, log.events.size()) << "the click handler is copied too";
    // The copy was never added to made, so it is shut down and deleted here.
    copy->Shutdown();
    delete copy;
}

TEST_F(Web, WebButtonElement)
{
    // The address is escaped twice: the XML parser turns "&amp;amp;" into "&amp;", and the button
    // turns that into "&" when it opens the page.
    owner.provider.files["t.xml"] =
        "<screen><element name=\"w\" type=\"web_button\"><target url=\"https://h/?a=APPLICATION_ID&amp;amp;l=LANGUAGE\"/>"
        "<hitarea size=\"1.5\" extra=\"0.25\"/><clickdelay value=\"0.5\"/><cancellable value=\"1\"/></element>"
        "<element name=\"v\" type=\"web_button\"/></screen>";
    CWidget* top = new CWidget();
    top->Init(&owner, nullptr, R(0, 0, 800, 480));
    CUIXMLLoader loader;
    loader.Init(&owner, nullptr, nullptr, top, nullptr, nullptr);
    EXPECT_EQ(1, loader.LoadFileDocument("t.xml"));
    // The loader is released before the lookups, which shows that the loaded widgets belong to the
    // tree under top and not to the loader.
    loader.Release();
    CWebButton* w = CWebButton::Cast(top->FindChild(CKolvarString("w"), 0));
    ASSERT_NE(nullptr, w);
    EXPECT_FALSE(w->IsTransparent());
    EXPECT_FLOAT_EQ(1.5f, w->GetHitAreaSize());
    EXPECT_FLOAT_EQ(0.25f, w->GetHitAreaExtra());
    EXPECT_FLOAT_EQ(0.5f, w->GetClickDelay());
    EXPECT_TRUE(w->IsCancellable());
    w->Click();
    EXPECT_EQ(std::vector<std::string>{"https://h/?a=28&l=fi"}, owner.device.urls);
    CWebButton* v = CWebButton::Cast(top->FindChild(CKolvarString("v"), 0));
    ASSERT_NE(nullptr, v);
    // An element without a target still makes a button, with an empty address.
    EXPECT_EQ(0, v->GetUrl().GetLength());
    // The loaded buttons hang under top and are not in made, so shutting down and deleting top is
    // all the cleanup they get.
    top->Shutdown();
    delete top;
}
