// CKivoNetConnection: the connectivity watcher. It asks the device's connectivity service for a
// network connection and blocks the main thread, iterating the GTK main loop so that the service's
// events are dispatched, until the device reports one or about ten seconds have passed.
#pragma once

#include <dbus/dbus-glib.h>
#include <glib-object.h>

#include "../app/KivoNetConnection.h"
#include "KivoConnectivityBackend.h"

class CKivoNetConnection : public IKivoNetConnection {
public:
    enum { kWaitPasses = 20000, kWaitPassMicroseconds = 500, kPendingPassMicroseconds = 50 };

    // backend: the connectivity service, not owned; null stands for the built-in online device.
    explicit CKivoNetConnection(IKivoConnectivityBackend* backend = nullptr);
    // Releases what a connection still holds, so that no handler outlives the watcher.
    ~CKivoNetConnection() override;

    // 1 at once when connected. Otherwise: the system bus (going on without it when it cannot be
    // reached), a connection object with the event handler and automatic events, the request,
    // the events already pending, then up to kWaitPasses passes of one non-blocking main-loop
    // iteration and a 0.5 ms sleep. 1 when connected; else 0 with bus, handler and object released.
    // Objects left by an earlier Connect are released before new ones are made.
    int Connect() override;
    int EnsureConnected() override;
    void Disconnect() override;

    // The "connection-event" handler: connected sets the flag, disconnected clears it.
    static void OnConnectionEvent(GObject* connection, gpointer event, gpointer watcher);

    int IsConnected() const { return m_connected; }
    // The wait pass in which the last Connect saw the connection (1 = the first), 0 when it did
    // not wait or saw none. For tests and diagnostics.
    int GetWaitPasses() const { return m_waitPasses; }

    CKivoNetConnection(const CKivoNetConnection&) = delete;
    CKivoNetConnection& operator=(const CKivoNetConnection&) = delete;

private:
    void ReleaseObjects();

    DBusGConnection* m_bus = nullptr;
    GObject* m_connection = nullptr;
    gulong m_handlerId = 0;
    int m_connected = 0;
    IKivoConnectivityBackend* m_backend;
    CKivoDefaultConnectivityBackend m_defaultBackend;
    int m_waitPasses = 0;
};
