#include "engine/navigation/load_failures.h"

#include "engine/security/client_certificates.h"
#include "engine/blocking/content_blocker.h"
#include "site/site.h"
#include "engine/core/engine_owned.h"
#include "engine/navigation/error_pages.h"
#include "engine/navigation/https_attempt.h"
#include "engine/navigation/network_duties.h"
#include "engine/navigation/other_programs.h"
#include "engine/core/page_state.h"

#include <gio/gio.h>

#include <algorithm>
#include <string>

namespace load_failures {
namespace {

struct ErrorText {
  std::string problem;
  std::string advice;
};

// What is wrong with an address of a scheme the engine shows, which it
// refused to open: mostly a server name or port no address can have.
std::string describe_malformed_address(const std::string& uri)
{
  const std::string scheme = network_duties::scheme_of(uri);
  const size_t start = uri.find("://");
  if (start == std::string::npos || start != scheme.size())
    return "Адрес «" + uri + "» записан с ошибкой.";
  const size_t from = start + 3;
  const size_t end = std::min(uri.find_first_of("/?#", from), uri.size());
  std::string authority = uri.substr(from, end - from);
  if (const size_t at = authority.rfind('@'); at != std::string::npos)
    authority.erase(0, at + 1);
  std::string host = authority, port;
  const size_t bracket = authority.rfind(']');
  const size_t colon = authority.rfind(':');
  if (authority.compare(0, 1, "[") == 0 && bracket == std::string::npos)
    return "В адресе сервера «" + authority + "» не хватает закрывающей скобки «]».";
  if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (const owned::String unescaped{g_uri_unescape_string(host.c_str(), nullptr)})
    host = unescaped.get();
  if (host.empty())
    return "В адресе «" + uri + "» нет имени сервера.";
  if (host.find_first_of(" \t") != std::string::npos)
    return "В имени сервера «" + host + "» есть пробел, а в именах серверов пробелов не бывает.";
  if (const size_t bad = host.find_first_of("<>\"^`{|}\\%"); bad != std::string::npos)
    return "В имени сервера «" + host + "» есть знак «" + host.substr(bad, 1) +
           "», которого в именах серверов не бывает.";
  if (!port.empty() && port.find_first_not_of("0123456789") != std::string::npos)
    return "Номер порта «" + port + "» — не число.";
  if (port.size() > 5 || (!port.empty() && std::stoi(port) > 65535))
    return "Порта с номером " + port + " не бывает: номера портов — от 0 до 65535.";
  return "Адрес «" + uri + "» записан с ошибкой.";
}

ErrorText describe_load_error(const std::string& uri, const GError* error)
{
  const std::string host = site::host_or_address(uri);
  if (error->domain == G_RESOLVER_ERROR || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_HOST_NOT_FOUND))
    return {"Не удалось найти сервер «" + host + "».",
            "Проверьте, правильно ли набран адрес, и подключение к сети."};
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED))
    return {"Сервер «" + host + "» отказал в соединении.",
            "Возможно, сайт сейчас не работает. Попробуйте зайти позже."};
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE) ||
      g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE))
    return {"Сервер «" + host + "» недоступен.", "Проверьте подключение к сети."};
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
    return {"Сервер «" + host + "» слишком долго не отвечает.", "Попробуйте зайти позже."};
  const bool refused = g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL) ||
                       g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI);
  // The engine refuses an address it cannot parse as it refuses a scheme
  // it does not know.
  if (refused && other_programs::shown_by_engine(network_duties::scheme_of(uri)))
    return {describe_malformed_address(uri), "Проверьте, правильно ли набран адрес."};
  if (refused)
    return {"Адреса вида «" + network_duties::scheme_of(uri) + ":» браузер открывать не умеет.",
            "Для них на компьютере нет подходящей программы."};
  if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_MIME_TYPE))
    return {"Содержимое такого типа браузер показать не может.", ""};
  if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT))
    return {"Соединяться с этим портом браузер не разрешает.", ""};
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST))
    return {"Такого файла нет.", "Проверьте, правильно ли набран адрес."};
  return {"Страницу загрузить не удалось.", "Попробуйте ещё раз немного позже."};
}

}  // namespace

void show_load_error(WebKitWebView* view, const std::string& address, const GError* error)
{
  const ErrorText text = describe_load_error(address, error);
  error_pages::show(view, error_pages::Page::load_error, address,
                    {{"title", "Не удалось открыть страницу"},
                     {"problem", text.problem},
                     {"advice", text.advice}},
                    {{"retry", [view, address] { webkit_web_view_load_uri(view, address.c_str()); }}});
}

namespace {

gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent, gchar* uri, GError* error, gpointer)
{
  const std::string address = uri ? uri : "";
  // The engine ends the load whose token's PIN the user would not give, or
  // whose certificate question it took back: it goes again, for the site to
  // let in or refuse.
  if (client_certificates::load_again(view, address, error)) {
    webkit_web_view_load_uri(view, address.c_str());
    return TRUE;
  }
  // The engine breaks off the load on its way as the page being left starts
  // a navigation of its own; neither the user nor we stopped it.
  PageState::Loads& loads = page_state::of(view).loads;
  if (loads.user_load && loads.user_step == PageState::Loads::Step::begun &&
      (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
       g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)))
    loads.user_step = PageState::Loads::Step::dropped;
  // Stop and a response turned into a download end the load without an error.
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, WEBKIT_POLICY_ERROR,
                      WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
      g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD))
    return FALSE;
  // A dangerous site's page is stopped before its load starts, so the
  // latest load named may still be the one before it.
  if (content_blocker::take_stopped_page(view, address, error))
    return TRUE;
  // A load the user has already moved on from can fail late: the newer load
  // wins, with no error page and no second try over http.
  if (network_duties::moved_on_from(view, address))
    return TRUE;
  if (https_attempt::failed(view, address, error))
    return TRUE;
  if (client_certificates::refused_for_want_of_certificate(address, error)) {
    const std::string host = site::host_or_address(address);
    error_pages::show(view, error_pages::Page::load_error, address,
                      {{"title", "Сайту нужен сертификат"},
                       {"problem", "Сайт «" + host + "» пускает только тех, кто предъявит свой сертификат, "
                                   "а сертификат ему не был отправлен."},
                       {"advice", "Нажмите «Попробовать снова» и выберите сертификат, который выдали вам для этого сайта."}},
                      {{"retry", [view, address] { webkit_web_view_load_uri(view, address.c_str()); }}});
    return TRUE;
  }
  show_load_error(view, address, error);
  return TRUE;
}

}  // namespace

void attach_to_view(WebKitWebView* view)
{
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
}

void load_changed(PageState& state, WebKitLoadEvent event)
{
  PageState::Loads& loads = state.loads;
  const char* uri = webkit_web_view_get_uri(state.view);
  // The engine refuses some ports (SMTP's, say) by quietly showing an empty
  // page in place of the one asked for; show why instead, as for any failure.
  if (event != WEBKIT_LOAD_COMMITTED || g_strcmp0(uri, "about:blank") != 0)
    return;
  if (!loads.requested || !(loads.requested->rfind("http://", 0) == 0 || loads.requested->rfind("https://", 0) == 0))
    return;
  const std::string address = *loads.requested;
  const owned::Error error(
      g_error_new_literal(WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT, ""));
  on_load_failed(state.view, WEBKIT_LOAD_COMMITTED, const_cast<gchar*>(address.c_str()), error.get(), nullptr);
}

}  // namespace load_failures
