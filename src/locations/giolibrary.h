// GIO's application functions, from the library loaded the first time they are asked for.
// Only Edit Data File needs them; linked at exec, GIO and the libraries it pulls in
// (GObject, libmount, libselinux...) would be loaded and relocated at every start-up
// before the window shows. GLib itself is Qt's and is linked as usual.
#pragma once

// Qt's "signals" keyword would rename a field of GIO's.
#pragma push_macro("signals")
#undef signals
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <QString>

namespace vintora {

struct GioLibrary {
    decltype(&g_type_check_instance_is_a) type_check_instance_is_a;
    decltype(&g_object_unref) object_unref;
    decltype(&g_desktop_app_info_get_type) desktop_app_info_get_type;
    decltype(&g_desktop_app_info_get_boolean) desktop_app_info_get_boolean;
    decltype(&g_desktop_app_info_get_is_hidden) desktop_app_info_get_is_hidden;
    decltype(&g_desktop_app_info_get_filename) desktop_app_info_get_filename;
    decltype(&g_desktop_app_info_new_from_filename) desktop_app_info_new_from_filename;
    decltype(&g_desktop_app_info_launch_uris_as_manager) desktop_app_info_launch_uris_as_manager;
    decltype(&g_app_info_get_commandline) app_info_get_commandline;
    decltype(&g_app_info_get_id) app_info_get_id;
    decltype(&g_app_info_get_all_for_type) app_info_get_all_for_type;
    decltype(&g_app_info_get_default_for_type) app_info_get_default_for_type;
    decltype(&g_app_info_create_from_commandline) app_info_create_from_commandline;

    // Whether app is a desktop entry's application (G_IS_DESKTOP_APP_INFO).
    bool isDesktopAppInfo(GAppInfo *app) const
    {
        return app
               && type_check_instance_is_a(reinterpret_cast<GTypeInstance *>(app),
                                           desktop_app_info_get_type());
    }
};

// The functions, loaded once; null when GIO could not be loaded, and error then says why.
const GioLibrary *gioLibrary(QString *error = nullptr);

// The casts of GIO's macros, without their run-time check (which would need GObject
// linked): a desktop entry's application is its GAppInfo, as GObject lays them out.
inline GAppInfo *asAppInfo(GDesktopAppInfo *entry)
{
    return reinterpret_cast<GAppInfo *>(entry);
}
inline GDesktopAppInfo *asDesktopAppInfo(GAppInfo *app)
{
    return reinterpret_cast<GDesktopAppInfo *>(app);
}

} // namespace vintora
