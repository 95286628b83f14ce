#pragma once

#include <glib.h>

#include <memory>

// GLib's own, held as the rest of the program holds them; this folder
// includes nothing from the others.
namespace site::owned {

struct UriFree {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using Uri = std::unique_ptr<GUri, UriFree>;

struct Free {
  void operator()(gpointer memory) const { g_free(memory); }
};
using String = std::unique_ptr<gchar, Free>;

}  // namespace site::owned
