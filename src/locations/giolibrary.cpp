/*
 * Opens GIO at run time and fills a table of function pointers from it. The first call of
 * gioLibrary() runs load(), which opens the library and looks up the functions by name; the
 * outcome, good or bad, stays in a static that later calls read. Callers get the table only when
 * every lookup succeeded, so they need not test its pointers one by one.
 */
#include "locations/giolibrary.h"

#include <dlfcn.h>

namespace vintora {

namespace {

// While ok is false, functions may be partly filled and must not be handed out.
struct Loaded {
    GioLibrary functions {};
    QString error;
    bool ok = false;
};

// F is deduced from the field, so the untyped address takes the signature GIO's header declares.
template <typename F>
bool resolve(void *library, const char *name, F &function)
{
    function = reinterpret_cast<F>(::dlsym(library, name));
    return function != nullptr;
}

Loaded load()
{
    Loaded l;
    // Never unloaded: GObject's types cannot be registered twice in a process.
    void *library = ::dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!library) {
        l.error = QString::fromLocal8Bit(::dlerror());
        return l;
    }
    GioLibrary &f = l.functions;
    // GObject's functions come from GIO's own dependency, which the handle also searches.
    const bool all =
        resolve(library, "g_type_check_instance_is_a", f.type_check_instance_is_a)
        && resolve(library, "g_object_unref", f.object_unref)
        && resolve(library, "g_desktop_app_info_get_type", f.desktop_app_info_get_type)
        && resolve(library, "g_desktop_app_info_get_boolean", f.desktop_app_info_get_boolean)
        && resolve(library, "g_desktop_app_info_get_is_hidden", f.desktop_app_info_get_is_hidden)
        && resolve(library, "g_desktop_app_info_get_filename", f.desktop_app_info_get_filename)
        && resolve(library, "g_desktop_app_info_new_from_filename",
                   f.desktop_app_info_new_from_filename)
        && resolve(library, "g_desktop_app_info_launch_uris_as_manager",
                   f.desktop_app_info_launch_uris_as_manager)
        && resolve(library, "g_app_info_get_commandline", f.app_info_get_commandline)
        && resolve(library, "g_app_info_get_id", f.app_info_get_id)
        && resolve(library, "g_app_info_get_all_for_type", f.app_info_get_all_for_type)
        && resolve(library, "g_app_info_get_default_for_type", f.app_info_get_default_for_type)
        && resolve(library, "g_app_info_create_from_commandline",
                   f.app_info_create_from_commandline);
    if (!all) {
        // The && chain stopped at the first missing name, so dlerror() still speaks of that one.
        l.error = QString::fromLocal8Bit(::dlerror());
        return l;
    }
    l.ok = true;
    return l;
}

} // namespace

const GioLibrary *gioLibrary(QString *error)
{
    // A failure is kept too: later calls do not try again, but each can still fetch the reason.
    static const Loaded loaded = load();
    if (!loaded.ok && error)
        *error = QStringLiteral("GIO (libgio-2.0.so.0) could not be loaded: ") + loaded.error;
    return loaded.ok ? &loaded.functions : nullptr;
}

} // namespace vintora
