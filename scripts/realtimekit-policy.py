#!/usr/bin/env python3
# The desktop's policy for scripts/realtimekit-bus.sh: a PolicyKit authority on that bus that
# grants every authorization it is asked for, as polkit grants RealtimeKit's real-time threads to
# a user of an active session.
import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib


class Authority(dbus.service.Object):
    @dbus.service.method("org.freedesktop.PolicyKit1.Authority",
                         in_signature="(sa{sv})sa{ss}us", out_signature="(bba{ss})")
    def CheckAuthorization(self, subject, action_id, details, flags, cancellation_id):
        return (True, False, dbus.Dictionary({}, signature="ss"))


DBusGMainLoop(set_as_default=True)
bus = dbus.SystemBus()
name = dbus.service.BusName("org.freedesktop.PolicyKit1", bus)
Authority(bus, "/org/freedesktop/PolicyKit1/Authority")
GLib.MainLoop().run()
