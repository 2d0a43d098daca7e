// The toolkit's own loops inside ours, which no run of ours records, ended at a quit.
//
// GTK runs loops of its own inside the dialogs we run: the file chooser asks whether to replace
// an existing file, and says that a folder's contents could not be displayed, each in a box of
// its own that it runs with gtk_dialog_run, a loop that returns only when the box answers.
// Such a box is found among GTK's windows (a dialog on the screen, modal, as gtk_dialog_run
// makes it) and closed as its close box closes it: the chooser then replaces nothing. A level of
// GTK's main loop that none of ours accounts for is ended with GTK's own call, which ends the
// innermost level. A drag's loop ends when its drag does: it is cancelled through its context.
//
// GTK's functions are looked up in the GTK library the toolkit has loaded: the build has the
// headers of GLib and GObject, not GTK's. GUI thread only.
#include <dlfcn.h>
#include <glib-object.h>

#include <algorithm>
#include <vector>

#include "platform/window/WindowInternal.h"

namespace gui {

namespace {

// GTK's answer of a dialog closed by its close box or Escape (GTK_RESPONSE_DELETE_EVENT): what
// gtk_dialog_run answers then, which no chooser takes for "replace".
const gint kClosedResponse = -4;
// GDK's time of "now" for a grab's release (GDK_CURRENT_TIME).
const guint32 kTimeNow = 0;

struct SToolkitCalls {
    GList* (*listToplevels)() = nullptr;
    gboolean (*isVisible)(gpointer widget) = nullptr;
    gboolean (*isModal)(gpointer window) = nullptr;
    void (*respond)(gpointer dialog, gint response) = nullptr;
    guint (*mainLevel)() = nullptr;
    void (*mainQuit)() = nullptr;
    void (*cancelDrag)(gpointer context) = nullptr;
    gpointer (*dragDevice)(gpointer context) = nullptr;
    void (*ungrabDevice)(gpointer device, guint32 time) = nullptr;
};

template <class Fn>
void LookUp(Fn& fn, const char* name)
{
    fn = reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, name));
}

const SToolkitCalls& Toolkit()
{
    static const SToolkitCalls calls = [] {
        SToolkitCalls c;
        LookUp(c.listToplevels, "gtk_window_list_toplevels");
        LookUp(c.isVisible, "gtk_widget_get_visible");
        LookUp(c.isModal, "gtk_window_get_modal");
        LookUp(c.respond, "gtk_dialog_response");
        LookUp(c.mainLevel, "gtk_main_level");
        LookUp(c.mainQuit, "gtk_main_quit");
        LookUp(c.cancelDrag, "gtk_drag_cancel");
        LookUp(c.dragDevice, "gdk_drag_context_get_device");
        LookUp(c.ungrabDevice, "gdk_device_ungrab");
        return c;
    }();
    return calls;
}

// GTK's dialogs on the screen that wait for an answer, ours left out. Each is held (a
// reference of ours) until the caller lets it go: answering one may destroy others.
std::vector<gpointer> WaitingDialogs(const SToolkitCalls& gtk, const std::vector<const void*>& ownDialogs)
{
    std::vector<gpointer> found;
    // No such type before the toolkit has made its first dialog.
    const GType dialogType = g_type_from_name("GtkDialog");
    if (!gtk.listToplevels || !gtk.isVisible || !gtk.isModal || !gtk.respond || dialogType == 0)
        return found;
    GList* windows = gtk.listToplevels();
    for (GList* w = windows; w; w = w->next) {
        const gpointer window = w->data;
        if (!g_type_check_instance_is_a(static_cast<GTypeInstance*>(window), dialogType))
            continue;
        if (std::find(ownDialogs.begin(), ownDialogs.end(), window) != ownDialogs.end())
            continue;
        if (gtk.isVisible(window) && gtk.isModal(window))
            found.push_back(g_object_ref(window));
    }
    g_list_free(windows);
    return found;
}

}  // namespace

void EndToolkitLoops(const std::vector<const void*>& ownDialogs, int ownLevels)
{
    const SToolkitCalls& gtk = Toolkit();
    for (gpointer dialog : WaitingDialogs(gtk, ownDialogs)) {
        // The answer ends its loop (once this tick returns) and lets the code that asked go on.
        gtk.respond(dialog, kClosedResponse);
        g_object_unref(dialog);
    }
    if (gtk.mainLevel && gtk.mainQuit && int(gtk.mainLevel()) > ownLevels)
        gtk.mainQuit();
}

void CancelToolkitDrag(void* dragContext)
{
    const SToolkitCalls& gtk = Toolkit();
    if (!gtk.cancelDrag || !dragContext)
        return;
    // The pointer the drag holds, asked for first: the context may go with the cancel.
    const gpointer pointer = gtk.dragDevice ? gtk.dragDevice(dragContext) : nullptr;
    gtk.cancelDrag(dragContext);
    // GTK lets the pointer go as of the event it is handling, and a drag's loop runs inside the
    // handler of the press or move that began it: the display server refuses a release dated
    // before the drag last took the pointer, and the pointer stayed held, every window of the
    // program deaf to it. Let go as of now (nothing when it is not held).
    if (pointer && gtk.ungrabDevice)
        gtk.ungrabDevice(pointer, kTimeNow);
}

}  // namespace gui
