/*
 * Obtains a network connection through a backend and waits for it by turning the GTK main loop.
 * Connect builds the objects and makes the request; the backend's events reach OnConnectionEvent,
 * which sets or clears m_connected, the flag the wait tests. ReleaseObjects serves Connect,
 * Disconnect and the destructor, and leaves that flag alone.
 */
#include "KivoNetConnection.h"

#include <gtk/gtk.h>

CKivoNetConnection::CKivoNetConnection(IKivoConnectivityBackend* backend)
    : m_backend(backend ? backend : &m_defaultBackend)
{
}

CKivoNetConnection::~CKivoNetConnection() { ReleaseObjects(); }

int CKivoNetConnection::Connect()
{
    m_waitPasses = 0;
    if (m_connected)
        return 1;
    ReleaseObjects();

    GError* error = nullptr;
    m_bus = dbus_g_bus_get(DBUS_BUS_SYSTEM, &error);
    if (error)
        g_clear_error(&error);

    m_connection = m_backend->NewConnection();
    if (m_connection) {
        m_handlerId = m_backend->ConnectEventHandler(m_connection, OnConnectionEvent, this);
        m_backend->SetAutomaticConnectionEvents(m_connection, TRUE);
        if (m_backend->RequestConnection(m_connection)) {
            // Bounded like the wait: a source that is always ready must not hold the program here.
            for (int pass = 0; pass < kWaitPasses && gtk_events_pending(); ++pass) {
                gtk_main_iteration_do(FALSE);
                g_usleep(kPendingPassMicroseconds);
            }
        }
        // Never a blocking iteration: with nothing pending it would wait for an event that a
        // silent service never sends.
        for (int pass = 0; pass < kWaitPasses; ++pass) {
            // Tested before iterating, so a connection made while the pending events were drained
            // counts as pass 1. The full wait sleeps 20000 x 0.5 ms = 10 s.
            if (m_connected) {
                m_waitPasses = pass + 1;
                return 1;
            }
            gtk_main_iteration_do(FALSE);
            g_usleep(kWaitPassMicroseconds);
        }
    }
    // Catches an event dispatched by the final iteration of the wait, after the loop's last test.
    if (m_connected)
        return 1;
    ReleaseObjects();
    return 0;
}

int CKivoNetConnection::EnsureConnected()
{
    if (m_connected)
        return 1;
    Disconnect();
    return Connect();
}

void CKivoNetConnection::Disconnect()
{
    ReleaseObjects();
    // Cleared by hand, since a released connection no longer brings the event that would do it.
    m_connected = 0;
}

void CKivoNetConnection::OnConnectionEvent(GObject* connection, gpointer event, gpointer watcher)
{
    CKivoNetConnection* self = static_cast<CKivoNetConnection*>(watcher);
    if (!self)
        return;
    const int status = self->m_backend->GetEventStatus(event);
    if (status == KIVO_CONNECTIVITY_CONNECTED)
        self->m_connected = 1;
    else if (status == KIVO_CONNECTIVITY_DISCONNECTED)
        self->m_connected = 0;
}

void CKivoNetConnection::ReleaseObjects()
{
    if (m_bus) {
        dbus_g_connection_unref(m_bus);
        m_bus = nullptr;
    }
    if (m_connection) {
        m_backend->ReleaseConnection(m_connection, m_handlerId);
        m_connection = nullptr;
    }
    m_handlerId = 0;
}
