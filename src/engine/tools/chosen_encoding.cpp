#include "engine/tools/chosen_encoding.h"

#include "engine/core/page_state.h"
#include "base/owned.h"
#include "site/site.h"

#include <gio/gio.h>

#include <string>

namespace chosen_encoding {
namespace {

struct Encoding {
  const char* charset;  // null: as the page says, or as its bytes suggest
  const char* label;
};

constexpr Encoding encodings[] = {
  {nullptr, "Автоматически"},
  {"UTF-8", "Юникод (UTF-8)"},
  {"windows-1251", "Кириллица (CP1251)"},
  {"KOI8-R", "Кириллица (KOI8-R)"},
  {"KOI8-U", "Кириллица (KOI8-U)"},
  {"IBM866", "Кириллица (CP866, DOS)"},
  {"ISO-8859-5", "Кириллица (ISO-8859-5)"},
};

std::string uri_of(WebKitWebView* view)
{
  const char* uri = webkit_web_view_get_uri(view);
  return uri ? uri : "";
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer)
{
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    page_state::of(view).encoding.posted =
        g_strcmp0(webkit_uri_request_get_http_method(webkit_navigation_action_get_request(action)), "POST") == 0;
  }
  return FALSE;
}

void choose(WebKitWebView* view, const char* charset)
{
  PageState::Encoding& encoding = page_state::of(view).encoding;
  // From the first choice on, whether the page on its way is a form's answer.
  if (!encoding.watching) {
    encoding.watching = true;
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  }
  if (charset)
    encoding.site = site::host_of(uri_of(view));
  else
    encoding.site.reset();
  webkit_web_view_set_custom_charset(view, charset);
}

struct Choice {
  owned::Object<WebKitWebView> view;
  const char* charset;
};

// The page is read again in the chosen encoding, once the menu is gone.
void on_encoding(GSimpleAction* action, GVariant*, gpointer view)
{
  const auto* encoding = static_cast<const Encoding*>(g_object_get_data(G_OBJECT(action), "talvira-encoding"));
  g_idle_add([](gpointer data) -> gboolean {
    const std::unique_ptr<Choice> choice(static_cast<Choice*>(data));
    choose(choice->view.get(), choice->charset);
    return G_SOURCE_REMOVE;
  }, new Choice{owned::ref(WEBKIT_WEB_VIEW(view)), encoding->charset});
}

// What the page is read in now, by the user's choice or automatically.
bool chosen_now(WebKitWebView* view, const Encoding& encoding)
{
  const char* custom = webkit_web_view_get_custom_charset(view);
  if (!custom || !*custom)
    return !encoding.charset;
  return encoding.charset && g_ascii_strcasecmp(custom, encoding.charset) == 0;
}

WebKitContextMenu* encoding_menu(WebKitWebView* view)
{
  WebKitContextMenu* menu = webkit_context_menu_new();
  for (const Encoding& encoding : encodings) {
    const std::string name = std::string("talvira-encoding-") + (encoding.charset ? encoding.charset : "auto");
    const owned::Object<GSimpleAction> action(
        g_simple_action_new_stateful(name.c_str(), nullptr, g_variant_new_boolean(chosen_now(view, encoding))));
    g_object_set_data(G_OBJECT(action.get()), "talvira-encoding", const_cast<Encoding*>(&encoding));
    // The action dies with the menu; the view outlives any menu of its own.
    g_signal_connect(action.get(), "activate", G_CALLBACK(on_encoding), view);
    webkit_context_menu_append(
        menu, webkit_context_menu_item_new_from_gaction(G_ACTION(action.get()), encoding.label, nullptr));
  }
  return menu;
}

}  // namespace

WebKitContextMenuItem* menu_item(WebKitWebView* view)
{
  return webkit_context_menu_item_new_with_submenu("Кодировка", encoding_menu(view));
}

// The engine keeps a chosen encoding for every later page of the view; it
// holds while the tab stays on the site it was chosen for. A form's answer
// is not read again: that would send the form again.
void load_changed(PageState& state, WebKitLoadEvent event)
{
  PageState::Encoding& encoding = state.encoding;
  if (event != WEBKIT_LOAD_COMMITTED || !encoding.site || encoding.posted ||
      site::host_of(uri_of(state.view)) == *encoding.site)
    return;
  encoding.site.reset();
  webkit_web_view_set_custom_charset(state.view, nullptr);
}

}  // namespace chosen_encoding
