/*
 * Decides whether an address leaves the engine for a desktop program, and has the user agree
 * first. hand_to_desktop turns back the schemes the engine shows and those no program is
 * registered for; the rest go to ask_external, where the program is launched only from the
 * answer's callback.
 */
#include "engine/navigation/other_programs.h"

#include "engine/core/engine_owned.h"
#include "engine/windows/view_window.h"
#include "engine/navigation/network_duties.h"
#include "engine/page/page_duties.h"
#include "dialogs/external_program_question.h"

#include <gio/gio.h>

#include <memory>
#include <string>

namespace other_programs {
namespace {

void ask_external(WebKitWebView* view, const std::string& uri, GAppInfo* handler)
{
  // A refusal here still lets hand_to_desktop return true: the address counts as taken, with
  // nothing asked.
  if (!page_duties::begin_question(view, page_duties::Question::external_program))
    return;
  // The view stays until the user has answered.
  const std::shared_ptr<WebKitWebView> held = owned::ref(view);
  prompts::ExternalProgramQuestion::ask(view_window::toplevel_of(view), uri, g_app_info_get_display_name(handler),
                                        [uri, held](bool open) {
                                          // Called for yes and no alike: without it question_open
                                          // would stay set and begin_question would refuse the
                                          // page's later questions.
                                          page_duties::end_question(held.get());
                                          if (open)
                                            g_app_info_launch_default_for_uri(uri.c_str(), nullptr, nullptr);
                                        });
}

}  // namespace

bool shown_by_engine(const std::string& scheme)
{
  static const char* const own[] = {"http", "https", "file", "data", "about", "blob",
                                    "javascript", "talvira", "ws", "wss"};
  // Case is ignored, so "HTTP" matches "http".
  for (const char* s : own)
    if (g_ascii_strcasecmp(scheme.c_str(), s) == 0)
      return true;
  return false;
}

bool hand_to_desktop(WebKitWebView* view, const std::string& uri)
{
  const std::string scheme = network_duties::scheme_of(uri);
  if (scheme.empty() || shown_by_engine(scheme))
    return false;
  // Supplies the name shown in the question and is released on return; the launch looks the
  // default program up again by address.
  const owned::Object<GAppInfo> handler(g_app_info_get_default_for_uri_scheme(scheme.c_str()));
  // Without a program for it, the engine's failure shows the error page.
  if (!handler)
    return false;
  ask_external(view, uri, handler.get());
  return true;
}

}  // namespace other_programs
