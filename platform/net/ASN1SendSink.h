// Where an encoded message goes: the connection's send operation (the socket engine implements it).
#pragma once

class IASN1_SendSink {
public:
    virtual ~IASN1_SendSink() = default;
    // Takes a copy of length octets; lengths below 1 are ignored. The outcome is the sink's own.
    virtual void Send(const char* data, int length) = 0;
};
