// The window test application with a widget tree: pointer events are routed into the tree, and it
// is updated and drawn each frame, with the real time since the previous frame or a fixed step.
#pragma once

#include "../x11/KolvarTestApplication.h"
#include "Widget.h"

class CScreenApplication : public CTestApplication {
public:
    CWidget* root = nullptr;
    // Seconds per frame; 0 takes the real time between frames.
    float fixedDt = 0.0f;
    double releasedAt = 0;

    void OnPointerDown(int button, int x, int y) override
    {
        CTestApplication::OnPointerDown(button, x, y);
        if (root)
            root->RoutePointerDown(button, x, y);
    }
    void OnPointerUp(int button, int x, int y) override
    {
        CTestApplication::OnPointerUp(button, x, y);
        releasedAt = KT_Now();
        if (root)
            root->RoutePointerUp(button, x, y);
    }
    void Render() override
    {
        CTestApplication::Render();
        double now = KT_Now();
        if (root) {
            float dt = fixedDt > 0.0f ? fixedDt : (m_last > 0 ? (float)(now - m_last) : 0.0f);
            root->Update(dt);
            root->Render(GetGraphicsContext());
        }
        m_last = now;
    }

private:
    double m_last = 0;
};
