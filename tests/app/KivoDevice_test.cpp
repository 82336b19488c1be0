/*
 * Drives the device class against a private D-Bus bus and compares the calls that arrive there
 * with the exact lists expected. A test starts the bus with options that choose how the IMEI
 * service behaves, then uses the device, then reads the recorded calls back. The failure tests
 * check results and elapsed time instead, since a missing or silent service must leave empty
 * strings behind and not hang the program. The percent encoding test at the end needs no bus.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "../dbus/PrivateBus.h"
#include "AppTestSupport.h"
#include "KivoDevice.h"
#include "KolvarString.h"

namespace {

using Call = std::vector<std::string>;

class KivoDeviceTest : public ::testing::Test {
protected:
    // ASSERT_TRUE returns from this helper alone, so after a failed start the test body still
    // runs, with the failure already recorded.
    void StartBus(const std::vector<std::string>& options = {}) { ASSERT_TRUE(m_bus.Start(m_scratch.Path(), options)); }
    double Seconds(std::chrono::steady_clock::time_point since)
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
    }

    // Declared before the bus, so it is destroyed after it and the folder outlives the bus that
    // was started in it.
    CScratchFolder m_scratch;
    CPrivateBus m_bus;
};

TEST_F(KivoDeviceTest, InitFillsTheSixStringsWithTheImei)
{
    StartBus({"--imei", "356938035643809"});
    CKivoDevice device;
    EXPECT_EQ(device.Init(nullptr), 1);
    const CKivoDeviceInfo* info = device.GetInfo();
    EXPECT_EQ(Narrow(info->model), "N900");
    EXPECT_EQ(Narrow(info->maker), "Nokia");
    EXPECT_EQ(Narrow(info->deviceId), "356938035643809");
    EXPECT_EQ(Narrow(info->systemName), "Linux (Maemo)");
    EXPECT_EQ(Narrow(info->systemVersion), "4.1");
    EXPECT_EQ(info->extra.GetLength(), 0);
    EXPECT_EQ(device.IsVibrationEnabled(), 1);
    // A recorded call lists destination, object path, interface and method. Comparing the whole
    // list also shows that Init asks for nothing but the IMEI.
    EXPECT_EQ(m_bus.Calls(),
              std::vector<Call>({{"com.nokia.phone.SIM", "/com/nokia/phone/SIM/security", "Phone.Sim.Security", "get_imei"}}));
}

TEST_F(KivoDeviceTest, VibratesOnlyWhenSwitchedOn)
{
    StartBus();
    CKivoDevice device;
    device.Init(nullptr);
    device.SetVibrationEnabled(0);
    device.Vibrate(0);
    EXPECT_EQ(m_bus.Calls().size(), 1u); // the IMEI query of Init only
    device.SetVibrationEnabled(1);
    device.Vibrate(0);
    const std::vector<Call> calls = m_bus.Calls();
    ASSERT_EQ(calls.size(), 2u);
    // The string argument of the call follows the four address parts, which makes this entry five
    // strings long.
    EXPECT_EQ(calls[1], Call({"com.nokia.mce", "/com/nokia/mce/request", "com.nokia.mce.request",
                              "req_vibrator_pattern_activate", "PatternTouchscreen"}));
}

TEST_F(KivoDeviceTest, OpenUrlSendsWebAddressesOnlyAsUtf8)
{
    StartBus();
    CKivoDevice device;
    struct Case {
        const wchar_t* address;
        const char* sent; // null: nothing reaches the browser
    };
    const Case cases[] = {
        {L"http://a b", "http://a_b"},
        {L"HTTPS://host/x y z", "HTTPS://host/x_y_z"},
        {L"http://h\u00e9/\u20ac", "http://h\xc3\xa9/\xe2\x82\xac"},
        {L"", nullptr},
        {L"file:///etc/passwd", nullptr},
        {L"javascript:alert(1)", nullptr},
        {L"ftp://host/", nullptr},
        {L"http://", nullptr},
        {L" http://lead", nullptr},
        {L"httpx://host", nullptr},
    };
    std::vector<Call> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(CKolvarString(c.address)));
        device.OpenUrl(CKolvarString(c.address));
        if (c.sent)
            expected.push_back({"com.nokia.osso_browser", "/com/nokia/osso_browser/request", "com.nokia.osso_browser",
                                "load_url", c.sent});
        // The list grows over the cases and is compared whole, so a refused address that sent
        // something would fail at its own case.
        EXPECT_EQ(m_bus.Calls(), expected);
    }
    // A lone surrogate cannot be sent as UTF-8: refused rather than handed to D-Bus.
    CKolvarString broken(L"http://x");
    broken.AppendChar(char16_t(0xD800));
    device.OpenUrl(broken);
    EXPECT_EQ(m_bus.Calls(), expected);
}

TEST_F(KivoDeviceTest, ImeiErrorOrNoServiceGivesEmptyQuickly)
{
    {
        CScratchFolder other;
        CPrivateBus bus;
        ASSERT_TRUE(bus.Start(other.Path(), {"--imei-error"}));
        EXPECT_EQ(CKivoDevice().QueryImei().GetLength(), 0);
    }
    StartBus({"--no-services"});
    const auto start = std::chrono::steady_clock::now();
    CKivoDevice device;
    device.Init(nullptr);
    EXPECT_EQ(device.GetInfo()->deviceId.GetLength(), 0);
    device.Vibrate(0);
    device.OpenUrl(CKolvarString(L"http://a"));
    // One limit covers Init, Vibrate and OpenUrl together, so an absent service must fail at once
    // and not wait out the reply time-out, which the next test shows to be above 2.5 seconds.
    EXPECT_LT(Seconds(start), 2.0);
}

TEST_F(KivoDeviceTest, SilentServiceGivesUpAfterTheTimeOut)
{
    StartBus({"--imei", "1234", "--imei-delay", "20"});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(CKivoDevice().QueryImei().GetLength(), 0);
    const double took = Seconds(start);
    // The lower bound proves that the query really waited for a reply, the upper one that it gave
    // up before the delayed answer came.
    EXPECT_GT(took, 2.5);
    EXPECT_LT(took, 6.0);
}

TEST_F(KivoDeviceTest, NoBusAtAllFailsQuietly)
{
    // Must be set before Init, which makes the first bus call. Nothing listens at this path, so
    // the connection itself fails.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + m_scratch.Path("nobody-listens")).c_str(), 1);
    CKivoDevice device;
    device.Init(nullptr);
    EXPECT_EQ(device.GetInfo()->deviceId.GetLength(), 0);
    device.Vibrate(0);
    device.OpenUrl(CKolvarString(L"http://a"));
}

TEST(KivoDevicePercentEncodeTest, KeepsLettersAndDigits)
{
    // The text is changed in place. A blank (0x20) becomes %20, and 0xE9 becomes the single %E9,
    // not the two bytes of its UTF-8 form.
    CKolvarString text(L"aZ09 /-");
    text.AppendChar(char16_t(0xE9));
    text.AppendChar(char16_t(0x4141)); // only the low 8 bits count: 'A'
    CKivoDevice::PercentEncode(text);
    EXPECT_EQ(Narrow(text), "aZ09%20%2F%2D%E9A");
}

} // namespace
