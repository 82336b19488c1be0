/*
 * Checks the default name of an object, which is its address in hexadecimal until SetName replaces
 * it, and the initial state of a runnable. Counter is a minimal runnable that adds up the seconds
 * passed to Update. The last test fixes the extension identifier texts and the pointer that
 * KE_DebugNew hands back.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "KolvarID.h"
#include "KolvarRunnable.h"
#include "KolvarString.h"

namespace {

std::string ToStd(const CKolvarString& s)
{
    std::string out;
    for (int i = 0; i < s.GetLength(); i++)
        out += char(s.GetBuffer()[i]);
    return out;
}

class Counter : public IKolvarRunnable {
public:
    void Update(float seconds) override { m_total += seconds; }
    float m_total = 0;
};

} // namespace

TEST(KolvarID, NamedAfterItsAddressUntilRenamed)
{
    // The Counter is later deleted through a CKolvarID pointer, which needs a virtual destructor
    // in that base.
    CKolvarID* ids[] = {new CKolvarID, new CKolvarID, new Counter};
    for (CKolvarID* id : ids) {
        const std::string name = ToStd(id->GetName());
        ASSERT_EQ(name.size(), 10u) << name;
        EXPECT_EQ(name.substr(0, 2), "0x");
        EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 2), std::string::npos) << name;
        // Eight digits hold the low 32 bits, so an object at 0x7f0012345678 is named 0x12345678.
        EXPECT_EQ(std::stoul(name.substr(2), nullptr, 16), uint32_t(uintptr_t(id)));
    }
    EXPECT_NE(ToStd(ids[0]->GetName()), ToStd(ids[1]->GetName()));
    ids[0]->SetName(CKolvarString("font.fnt"));
    EXPECT_EQ(ToStd(ids[0]->GetName()), "font.fnt");
    for (CKolvarID* id : ids)
        delete id;
}

TEST(KolvarID, RunnableStartsUnregistered)
{
    Counter counter;
    IKolvarRunnable* runnable = &counter;
    EXPECT_EQ(runnable->m_registered, 0);
    runnable->Update(0.25f);
    EXPECT_FLOAT_EQ(counter.m_total, 0.25f);
}

TEST(KolvarID, ExtensionIdentifiersAndDebugNew)
{
    EXPECT_EQ(ToStd(KE_EXTENSION_GLES2), "KolvarEngine OpenGL ES 2.0 Extension");
    EXPECT_EQ(ToStd(KE_EXTENSION_GL2), "KolvarEngine Desktop OpenGL 2.x Extension");
    EXPECT_EQ(ToStd(KE_EXTENSION_DX9), "KolvarEngine DirectX9 Extension");
    EXPECT_EQ(ToStd(KE_EXTENSION_DX11), "KolvarEngine DirectX11 Extension");
    int object = 0;
    EXPECT_EQ(KE_DebugNew(&object, sizeof object, __FILE__, __LINE__), &object);
}
