/*
 * Provides a connectivity service on a small GObject type with one signal and one boolean
 * property. A request queues a source on the GLib main loop; when it runs, Emit wraps the status
 * in an event on the stack and raises the signal, and the handler reads it through GetEventStatus.
 * The queued source holds its own reference to the connection, so an emission can still come after
 * the caller has released it.
 */
#include "KivoConnectivityBackend.h"

namespace {

// The event a "connection-event" emission carries; valid during the emission.
struct SConnectivityEvent {
    int status;
};

// The parent must stay the first member, because GObject uses the same pointer for both structs.
struct KivoConnectivity {
    GObject parent;
    gboolean automaticEvents;
};

struct KivoConnectivityClass {
    GObjectClass parent;
};

// GObject reserves property id 0, so real properties start at 1.
enum { PROP_0, PROP_AUTOMATIC_EVENTS };

// Set by kivo_connectivity_class_init, which runs before the first instance exists. Emit checks
// the instance type first, so the id is valid by then.
guint g_connectionEventSignal = 0;

GType kivo_connectivity_get_type();
// The macro finds kivo_connectivity_init and kivo_connectivity_class_init by name, so they must be
// renamed together with it.
G_DEFINE_TYPE(KivoConnectivity, kivo_connectivity, G_TYPE_OBJECT)

void kivo_connectivity_init(KivoConnectivity* self) { self->automaticEvents = FALSE; }

void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* param)
{
    KivoConnectivity* self = reinterpret_cast<KivoConnectivity*>(object);
    if (id == PROP_AUTOMATIC_EVENTS)
        self->automaticEvents = g_value_get_boolean(value);
    else
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, param);
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* param)
{
    KivoConnectivity* self = reinterpret_cast<KivoConnectivity*>(object);
    if (id == PROP_AUTOMATIC_EVENTS)
        g_value_set_boolean(value, self->automaticEvents);
    else
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, param);
}

void kivo_connectivity_class_init(KivoConnectivityClass* klass)
{
    GObjectClass* objectClass = G_OBJECT_CLASS(klass);
    // Both accessors must be set before the property is installed, as GObject checks for them
    // there.
    objectClass->set_property = SetProperty;
    objectClass->get_property = GetProperty;
    g_object_class_install_property(
        objectClass, PROP_AUTOMATIC_EVENTS,
        g_param_spec_boolean("automatic-connection-events", "Automatic connection events",
                             "Report the device's automatic connections too", FALSE,
                             static_cast<GParamFlags>(G_PARAM_READWRITE)));
    // The signal has no class handler, hence offset 0. Its one argument is a plain pointer, which
    // GLib neither copies nor frees.
    g_connectionEventSignal =
        g_signal_new("connection-event", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr,
                     nullptr, nullptr, G_TYPE_NONE, 1, G_TYPE_POINTER);
}

struct SPendingEmission {
    GObject* connection;
    int status;
};

gboolean EmitPending(gpointer data)
{
    SPendingEmission* pending = static_cast<SPendingEmission*>(data);
    CKivoDefaultConnectivityBackend::Emit(pending->connection, pending->status);
    // Removing the source makes the emission happen once and leads to FreePending.
    return G_SOURCE_REMOVE;
}

// GLib calls this when the source is destroyed, whether it has fired or not, so the reference is
// dropped here and not in EmitPending.
void FreePending(gpointer data)
{
    SPendingEmission* pending = static_cast<SPendingEmission*>(data);
    g_object_unref(pending->connection);
    g_free(pending);
}

bool IsConnectivity(GObject* object)
{
    return object && G_TYPE_CHECK_INSTANCE_TYPE(object, kivo_connectivity_get_type());
}

}  // namespace

GObject* CKivoDefaultConnectivityBackend::NewConnection()
{
    return G_OBJECT(g_object_new(kivo_connectivity_get_type(), nullptr));
}

gulong CKivoDefaultConnectivityBackend::ConnectEventHandler(GObject* connection, EventHandler handler,
                                                            gpointer userData)
{
    // 0 is not a valid GObject handler id, and ReleaseConnection takes it as no handler.
    if (!IsConnectivity(connection) || !handler)
        return 0;
    return g_signal_connect_data(connection, "connection-event", G_CALLBACK(handler), userData, nullptr,
                                 static_cast<GConnectFlags>(0));
}

void CKivoDefaultConnectivityBackend::SetAutomaticConnectionEvents(GObject* connection, gboolean on)
{
    if (IsConnectivity(connection))
        g_object_set(connection, "automatic-connection-events", on, nullptr);
}

gboolean CKivoDefaultConnectivityBackend::RequestConnection(GObject* connection)
{
    if (!IsConnectivity(connection))
        return FALSE;
    // The handler has not run when TRUE is returned. Two requests queue two events.
    EmitLater(connection, KIVO_CONNECTIVITY_CONNECTED, 0);
    return TRUE;
}

int CKivoDefaultConnectivityBackend::GetEventStatus(gpointer event)
{
    // -1 equals neither of the two named statuses.
    return event ? static_cast<SConnectivityEvent*>(event)->status : -1;
}

void CKivoDefaultConnectivityBackend::ReleaseConnection(GObject* connection, gulong handlerId)
{
    if (!connection)
        return;
    // The handler goes before the reference: a queued emission may keep the object alive and would
    // otherwise still call it with the old user data. The test avoids GLib's warning about an id
    // that is no longer connected.
    if (handlerId && g_signal_handler_is_connected(connection, handlerId))
        g_signal_handler_disconnect(connection, handlerId);
    g_object_unref(connection);
}

void CKivoDefaultConnectivityBackend::EmitLater(GObject* connection, int status, unsigned delayMs)
{
    if (!IsConnectivity(connection))
        return;
    // g_new aborts the program when memory runs out, so the result needs no null test.
    SPendingEmission* pending = g_new(SPendingEmission, 1);
    pending->connection = G_OBJECT(g_object_ref(connection));
    pending->status = status;
    // The idle priority is lower than the default one, so ready sources of default priority run
    // first.
    if (delayMs == 0)
        g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, EmitPending, pending, FreePending);
    else
        g_timeout_add_full(G_PRIORITY_DEFAULT, delayMs, EmitPending, pending, FreePending);
}

void CKivoDefaultConnectivityBackend::Emit(GObject* connection, int status)
{
    if (!IsConnectivity(connection))
        return;
    // The event can live on the stack because g_signal_emit returns after the handlers have run.
    SConnectivityEvent event = {status};
    g_signal_emit(connection, g_connectionEventSignal, 0, &event);
}

gboolean CKivoDefaultConnectivityBackend::GetAutomaticConnectionEvents(GObject* connection)
{
    return IsConnectivity(connection) ? reinterpret_cast<KivoConnectivity*>(connection)->automaticEvents
                                      : FALSE;
}
