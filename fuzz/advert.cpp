// Fuzz target of the advert overlay: any bytes as an advert message (flags, validity, closing delay,
// frame durations, picture bytes), the application's state (full version, a match, a room) and a
// run of frames with taps, exits, rebuilds and further messages. Each run must finish, never read
// outside the message, and free every decoded picture exactly once.
#include <stdint.h>
#include <stddef.h>

#include <cstring>
#include <string>

#include "../tests/app/AdvertTestSupport.h"
#include "KivoAdvertisement.h"
#include "Widget.h"

namespace {

// The advert's screen with every widget it uses, in one area.
const char kLayout[] =
    "<layout><area width=\"800\" height=\"480\" name=\"landscape\">"
    "<element type=\"image\" name=\"ad_backdrop\"><position x=\"0\" y=\"0\"/><size w=\"1\" h=\"1\"/></element>"
    "<element type=\"button\" name=\"ad_title_button\"><position x=\"0.1\" y=\"0.1\"/><size w=\"0.8\" h=\"0.1\"/>"
    "<clickdelay value=\"0\"/><events><onclick action=\"ad_title\"/></events>"
    "<element type=\"text\" name=\"text_title\"><position x=\"0\" y=\"0\"/><size w=\"1\" h=\"1\"/>"
    "<text value=\"\"/></element></element>"
    "<element type=\"button\" name=\"ad_image_button\"><position x=\"0.3\" y=\"0.2\"/><size w=\"0.4\" h=\"0.4\"/>"
    "<clickdelay value=\"0\"/><events><onclick action=\"ad_click\"/></events>"
    "<element type=\"image\" name=\"adimage\"><position x=\"0\" y=\"0\"/><size w=\"1\" h=\"1\"/></element>"
    "</element>"
    "<element type=\"text\" name=\"text_closing\"><position x=\"0.1\" y=\"0.65\"/><size w=\"0.8\" h=\"0.1\"/>"
    "<flags visible=\"0\"/><text value=\"\"/></element>"
    "<element type=\"button\" name=\"button_ok\"><position x=\"0.1\" y=\"0.8\"/><size w=\"0.2\" h=\"0.1\"/>"
    "<clickdelay value=\"0\"/><events><onclick action=\"ad_ok\"/></events></element>"
    "<element type=\"button\" name=\"button_close\"><position x=\"0.7\" y=\"0.8\"/><size w=\"0.2\" h=\"0.1\"/>"
    "<clickdelay value=\"0\"/><flags visible=\"0\"/><events><onclick action=\"ad_close\"/></events></element>"
    "</area></layout>";

// Indexed by the low two bits of a tap operation. The names must match those in kLayout, and
// reordering them changes what an existing input does.
const char* const kButtons[4] = {"ad_title_button", "ad_image_button", "button_ok", "button_close"};

// A forward cursor over the fuzz input. Reads past the end give zeros, so even an empty input
// yields a complete message header.
class CReader {
public:
    CReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    size_t Left() const { return m_size - m_at; }
    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    // Least significant byte first: 10 27 00 00 (hex) gives 10000. The value is built unsigned so
    // that shifting the top byte cannot overflow a signed int.
    int32_t Int32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= (uint32_t)Byte() << (8 * i);
        return (int32_t)v;
    }
    // The cast through int16_t extends the sign: two FF bytes give -1, so negative durations
    // occur.
    int Int16() { return (int)(int16_t)(Byte() | (Byte() << 8)); }
    // Does no bounds check: n must not exceed Left(), or m_at passes m_size and Left() wraps round
    // to a huge value.
    const uint8_t* Take(size_t n)
    {
        const uint8_t* at = m_data + m_at;
        m_at += n;
        return at;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

}  // namespace

// The input is consumed in a fixed order: flags, state, validity, delay, frame count, durations,
// picture size, picture bytes. What remains is a run of one-byte operations.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CReader in(data, size);
    CFakeAdvertHost host;
    host.owner.counting.files["ad-root.xml"] = kLayout;
    const int flags = in.Byte();
    const int state = in.Byte();
    // One bit per condition: state 5 means full version, not blocked, in a room.
    host.full = state & 1;
    host.blocked = (state >> 1) & 1;
    host.session.inRoom = (state >> 2) & 1;
    const int validity = in.Int32();
    const int delay = in.Int32();
    CKolvarArray<int> durations;
    const int frames = in.Byte();
    for (int i = 0; i < frames; ++i)
        durations.SetAtGrow(durations.count, in.Int16());
    size_t imageSize = (size_t)(in.Byte() | (in.Byte() << 8));
    // Keeps the claimed size within the input, as Take requires.
    if (imageSize > in.Left())
        imageSize = in.Left();
    // The picture in a buffer of exactly its size, so that a read past it is caught.
    char* image = imageSize ? new char[imageSize] : nullptr;
    // Skipped for an empty picture, where image is null.
    if (imageSize)
        std::memcpy(image, in.Take(imageSize), imageSize);

    {
        // The inner scope destroys the advert before the live pictures are counted below.
        CKivoAdvertisement advert;
        if (advert.Init(&host) == 1) {
            advert.SetAd("text", "http://click.example", (int)imageSize, image, validity, delay, durations,
                         "http://ok.example", flags, "Title", "");
            // Freed straight after SetAd, so a later read through the message's buffer is a use
            // after free that a sanitizer can report. The null makes the delete at the end
            // harmless.
            delete[] image;
            image = nullptr;
            // Ends because each pass consumes one byte.
            while (in.Left() > 0) {
                const uint8_t op = in.Byte();
                // The top two bits pick the operation, the low six are its arguments.
                switch (op >> 6) {
                case 0:  // a frame; 63 is a long stall
                    // Values 0 to 62 give steps of 0.05, up to 3.1.
                    advert.Update((op & 63) == 63 ? 1000.0f : (float)(op & 63) * 0.05f);
                    break;
                case 1:
                    if (CWidget* root = advert.GetRoot()) {
                        CWidget* button = root->FindChild(kButtons[op & 3], -1);
                        // Bit 2 asks for a tap at the button's centre: 0x46 taps button_ok.
                        // Without that bit, or when the button is not found, the tap lands at x 0
                        // to 63, y 400.
                        if (button && (op & 4)) {
                            const CKolvarRect r = button->GetRect();
                            advert.OnPointerDown(0, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
                            advert.OnPointerUp(0, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
                        } else {
                            advert.OnPointerDown(0, op & 63, 400);
                            advert.OnPointerUp(0, op & 63, 400);
                        }
                    }
                    break;
                case 2:
                    // Bit 0 wins over bit 1, and bit 2 is the argument: 0x86 resizes to 480 by
                    // 800, 0x84 calls SetShowing(1).
                    if (op & 1)
                        advert.Trigger();
                    else if (op & 2)
                        advert.OnResize(op & 4 ? 480 : 800, op & 4 ? 800 : 480);
                    else
                        advert.SetShowing(op & 4 ? 1 : 0);
                    // Set after the call, so the new state is first seen by the next operation.
                    host.blocked = (op >> 3) & 1;
                    break;
                default:
                    // Another message without a picture.
                    advert.SetAd("", "", 0, nullptr, validity, (op & 63) * 100, durations, "", flags ^ (op & 10),
                                 "", "http://title.example");
                    break;
                }
            }
            advert.Release();
        }
    }
    // Still holds the picture when Init did not return 1.
    delete[] image;
    // Checked after both Release and the destructor, so a picture freed by either counts as freed.
    if (host.owner.counting.Live() != 0)
        __builtin_trap();  // a decoded picture outlived the advert
    return 0;
}
