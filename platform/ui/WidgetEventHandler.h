// WidgetEventHandler: one event handler of a widget (onshow, onclick, ...) and the value type of the
// UI action map: a callback taking the sending widget and a user pointer. An empty handler has no
// callback; widgets ignore what a callback returns.
#pragma once

class CWidget;

typedef int (*WidgetEventCallback)(CWidget* widget, void* user);

struct WidgetEventHandler {
    WidgetEventCallback callback = nullptr;
    void* user = nullptr;

    WidgetEventHandler() = default;
    WidgetEventHandler(WidgetEventCallback cb, void* u) : callback(cb), user(u) {}

    bool IsEmpty() const { return callback == nullptr; }
    // Calls the callback with (widget, user) when there is one.
    void Call(CWidget* widget) const
    {
        if (callback)
            callback(widget, user);
    }
};
