// The device's connectivity service as the connectivity watcher uses it: exactly the calls it makes
// of the connectivity library (a connection object with a "connection-event" signal and an
// "automatic-connection-events" property, a connect request, an event's status, release). That
// library is not on this system; the default backend stands in for a device that is online.
#pragma once

#include <glib-object.h>

// The statuses a connection event reports; others are ignored.
enum { KIVO_CONNECTIVITY_CONNECTED = 0, KIVO_CONNECTIVITY_DISCONNECTED = 1 };

class IKivoConnectivityBackend {
public:
    // The "connection-event" handler: (connection object, event, user data).
    typedef void (*EventHandler)(GObject* connection, gpointer event, gpointer userData);

    virtual ~IKivoConnectivityBackend() {}
    // A new connection object (one reference, the caller's), or null.
    virtual GObject* NewConnection() = 0;
    // Connects handler to the object's "connection-event" signal: the handler id. The handler runs
    // from the GLib main loop.
    virtual gulong ConnectEventHandler(GObject* connection, EventHandler handler, gpointer userData) = 0;
    // Sets "automatic-connection-events": events also for the device's own automatic connections.
    virtual void SetAutomaticConnectionEvents(GObject* connection, gboolean on) = 0;
    // Asks the device to connect: TRUE when the request was accepted.
    virtual gboolean RequestConnection(GObject* connection) = 0;
    // The status an event reports (KIVO_CONNECTIVITY_CONNECTED, KIVO_CONNECTIVITY_DISCONNECTED, ...).
    virtual int GetEventStatus(gpointer event) = 0;
    // Disconnects the handler and drops the caller's reference to the object.
    virtual void ReleaseConnection(GObject* connection, gulong handlerId) = 0;
};

// A device that is online: every request is accepted and answered with a connected event from a
// GLib idle source, so the event is there among the pending events right after the request. Its
// connection object is a small GObject of its own with the signal and the property.
class CKivoDefaultConnectivityBackend : public IKivoConnectivityBackend {
public:
    GObject* NewConnection() override;
    gulong ConnectEventHandler(GObject* connection, EventHandler handler, gpointer userData) override;
    void SetAutomaticConnectionEvents(GObject* connection, gboolean on) override;
    gboolean RequestConnection(GObject* connection) override;
    int GetEventStatus(gpointer event) override;
    void ReleaseConnection(GObject* connection, gulong handlerId) override;

    // Emits "connection-event" with status on the object: from an idle source for a delay of 0,
    // else from a time-out of delayMs, either way inside a later main-loop iteration. The source
    // holds a reference, so releasing the object first is safe.
    static void EmitLater(GObject* connection, int status, unsigned delayMs);
    // Emits at once, on the calling thread.
    static void Emit(GObject* connection, int status);
    // The object's "automatic-connection-events" property.
    static gboolean GetAutomaticConnectionEvents(GObject* connection);
};
