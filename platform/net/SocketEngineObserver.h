// What the owner of a socket engine (the network session) hears from it: connection events and
// received bytes, always on the main thread (from the engine's Update or directly inside a call).
#pragma once

class ISocketEngineObserver {
public:
    virtual ~ISocketEngineObserver() {}
    // One connection event; the pairs are listed in SocketEngine.h.
    virtual void OnSocketStatus(int status, int code) = 0;
    // One received chunk, in arrival order; chunk borders are wherever the network put them. The
    // bytes are valid only during the call.
    virtual void OnSocketData(const char* data, int length) = 0;
};
