#include "engine/security/token_certificates.h"

#include "engine/security/certificates.h"

#include <gck/gck.h>

#include <memory>
#include <set>
#include <utility>

namespace token_certificates {
namespace {

struct AttributesUnref {
  void operator()(GckAttributes* attributes) const { gck_attributes_unref(attributes); }
};
using Attributes = std::unique_ptr<GckAttributes, AttributesUnref>;
using TokenInfo = owned::Boxed<GckTokenInfo, gck_token_info_free>;
using UriData = owned::Boxed<GckUriData, gck_uri_data_free>;

std::string bytes_of(GckAttributes* attributes, gulong type)
{
  const GckAttribute* attribute = gck_attributes_find(attributes, type);
  if (!attribute || gck_attribute_is_invalid(attribute) || !attribute->value)
    return {};
  return std::string(reinterpret_cast<const char*>(attribute->value), attribute->length);
}

// The attributes `wanted` of each object the session shows that has the
// attributes of `match`.
std::vector<Attributes> find(GckSession* session, std::vector<std::pair<gulong, gulong>> match,
                             const std::vector<gulong>& wanted, GCancellable* cancellable)
{
  GckBuilder builder = GCK_BUILDER_INIT;
  for (const auto& [type, value] : match)
    gck_builder_add_ulong(&builder, type, value);
  const Attributes matched(gck_attributes_ref_sink(gck_builder_end(&builder)));
  GError* error = nullptr;
  GList* objects = gck_session_find_objects(session, matched.get(), cancellable, &error);
  const owned::Error failure(error);
  std::vector<Attributes> found;
  for (GList* object = objects; object; object = object->next) {
    error = nullptr;
    Attributes attributes(
        gck_object_get_full(GCK_OBJECT(object->data), wanted.data(), wanted.size(), cancellable, &error));
    const owned::Error unread(error);
    if (attributes)
      found.push_back(std::move(attributes));
  }
  gck_list_unref_free(objects);
  return found;
}

// The URI of the object of `object_class` with `id` on the token: what
// GnuTLS finds a certificate and its key by.
std::string uri_of(GckTokenInfo* token, const std::string& id, gulong object_class)
{
  GckBuilder builder = GCK_BUILDER_INIT;
  gck_builder_add_data(&builder, CKA_ID, reinterpret_cast<const guchar*>(id.data()), id.size());
  gck_builder_add_ulong(&builder, CKA_CLASS, object_class);
  const UriData data(gck_uri_data_new());
  data->token_info = gck_token_info_copy(token);
  data->attributes = gck_attributes_ref_sink(gck_builder_end(&builder));
  return owned::take(gck_uri_build(data.get(), static_cast<GckUriFlags>(GCK_URI_FOR_OBJECT_ON_TOKEN)));
}

void find_on(GckSlot* slot, std::vector<Certificate>& found, GCancellable* cancellable)
{
  const TokenInfo token(gck_slot_get_token_info(slot));
  if (!token || !(token->flags & CKF_TOKEN_INITIALIZED))
    return;
  GError* error = nullptr;
  const owned::Object<GckSession> session(gck_slot_open_session(slot, GCK_SESSION_READ_ONLY, cancellable, &error));
  const owned::Error failure(error);
  if (!session)
    return;

  // A certificate pairs with its key by CKA_ID. Many tokens show their keys
  // only after the PIN: on one that shows none and wants the PIN, every
  // certificate but an authority's may have its key there.
  std::set<std::string> keys;
  for (const Attributes& key : find(session.get(), {{CKA_CLASS, CKO_PRIVATE_KEY}}, {CKA_ID}, cancellable))
    keys.insert(bytes_of(key.get(), CKA_ID));
  const bool keys_behind_pin = keys.empty() && (token->flags & CKF_LOGIN_REQUIRED);
  if (keys.empty() && !keys_behind_pin)
    return;

  const std::string label = token->label ? token->label : "";
  for (const Attributes& certificate :
       find(session.get(), {{CKA_CLASS, CKO_CERTIFICATE}, {CKA_CERTIFICATE_TYPE, CKC_X_509}},
            {CKA_ID, CKA_CERTIFICATE_CATEGORY}, cancellable)) {
    const std::string id = bytes_of(certificate.get(), CKA_ID);
    if (id.empty())
      continue;
    gulong category = 0;
    const bool authority = gck_attributes_find_ulong(certificate.get(), CKA_CERTIFICATE_CATEGORY, &category) &&
                           category == 2;
    if (keys_behind_pin ? authority : !keys.count(id))
      continue;
    Certificate c;
    c.token = label;
    c.uri = uri_of(token.get(), id, CKO_CERTIFICATE);
    c.key_uri = uri_of(token.get(), id, CKO_PRIVATE_KEY);
    error = nullptr;
    c.certificate.reset(g_tls_certificate_new_from_pkcs11_uris(c.uri.c_str(), c.key_uri.c_str(), &error));
    const owned::Error unloaded(error);
    // GnuTLS, which sends it, cannot read it: no use offering it.
    if (!c.certificate)
      continue;
    c.subject = certificates::describe(c.certificate.get()).subject;
    found.push_back(std::move(c));
  }
}

struct Listing {
  std::vector<Certificate> found;
  std::function<void(std::vector<Certificate>)> done;
};

void run(GTask* task, gpointer, gpointer data, GCancellable* cancellable)
{
  auto* listing = static_cast<Listing*>(data);
  GError* error = nullptr;
  GList* modules = gck_modules_initialize_registered(cancellable, &error);
  // A module that fails to load leaves the others to list.
  const owned::Error failure(error);
  GList* slots = gck_modules_get_slots(modules, TRUE);
  for (GList* slot = slots; slot && !g_cancellable_is_cancelled(cancellable); slot = slot->next)
    find_on(GCK_SLOT(slot->data), listing->found, cancellable);
  gck_list_unref_free(slots);
  // Given back, the modules are finalized (unless GnuTLS holds them too),
  // so that the next question sees the tokens put in since.
  gck_list_unref_free(modules);
  g_task_return_boolean(task, TRUE);
}

void finished(GObject*, GAsyncResult* result, gpointer)
{
  GTask* task = G_TASK(result);
  auto* listing = static_cast<Listing*>(g_task_get_task_data(task));
  GCancellable* cancellable = g_task_get_cancellable(task);
  if (!cancellable || !g_cancellable_is_cancelled(cancellable))
    listing->done(std::move(listing->found));
}

}  // namespace

void list(GCancellable* cancellable, std::function<void(std::vector<Certificate>)> done)
{
  GTask* task = g_task_new(nullptr, cancellable, finished, nullptr);
  g_task_set_task_data(task, new Listing{{}, std::move(done)}, [](gpointer data) { delete static_cast<Listing*>(data); });
  g_task_run_in_thread(task, run);
  g_object_unref(task);
}

}  // namespace token_certificates
