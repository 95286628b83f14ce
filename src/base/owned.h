#pragma once

// base/: GLib's owners and small plain helpers every room may use.

#include <glib-object.h>

#include <memory>
#include <string>

// Holders for what GLib and the libraries built on it hand over as the
// caller's own: a reference, a string, an error, a buffer. Each is given back
// when its holder goes, on every way out of the code that held it.
namespace owned {

struct Unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
// A reference of our own to a GObject.
template <class T>
using Object = std::unique_ptr<T, Unref>;

// A new reference of our own to `object`.
template <class T>
Object<T> ref(T* object)
{
  return Object<T>(static_cast<T*>(g_object_ref(object)));
}

struct Free {
  void operator()(gpointer memory) const { g_free(memory); }
};
// A string (or any memory) to give back with g_free.
using String = std::unique_ptr<gchar, Free>;

// An owned string copied into a std::string, and given back; empty for null.
inline std::string take(gchar* text)
{
  const String held(text);
  return held ? held.get() : "";
}

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using Error = std::unique_ptr<GError, ErrorFree>;

struct BytesUnref {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using Bytes = std::unique_ptr<GBytes, BytesUnref>;

// A list of strings to give back with g_strfreev.
struct StrvFree {
  void operator()(gchar** list) const { g_strfreev(list); }
};
using Strv = std::unique_ptr<gchar*, StrvFree>;

// A boxed value of a library's own type, given back with that library's
// `release` (its unref or free).
template <class T, void (*release)(T*)>
struct Release {
  void operator()(T* value) const { release(value); }
};
template <class T, void (*release)(T*)>
using Boxed = std::unique_ptr<T, Release<T, release>>;

struct UriUnref {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using Uri = std::unique_ptr<GUri, UriUnref>;

}  // namespace owned
