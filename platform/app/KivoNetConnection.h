// IKivoNetConnection: what the platform application asks of the connectivity watcher, which lives
// in the network layer above it (the start-up's factory makes one). It brings up the device's
// network connection before the program opens its own sockets.
#pragma once

class IKivoNetConnection {
public:
    virtual ~IKivoNetConnection() {}
    // 1 when the device reports a connection (at once when it already has one), else 0 after the
    // wait, with everything the attempt set up released.
    virtual int Connect() = 0;
    // 1 at once when connected; otherwise starts again (Disconnect, then Connect) and gives its
    // result.
    virtual int EnsureConnected() = 0;
    // Releases the bus and the connection request; not connected afterwards.
    virtual void Disconnect() = 0;
};
