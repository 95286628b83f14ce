#pragma once

#include "browser_control/bar_host.h"
#include "browser_control/browser_control.h"
#include "browser_control/connection_security.h"
#include "base/owned.h"
#include "prompts/question_line.h"

#include <webkit2/webkit2.h>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace prompts {
class PageDialog;
class UnresponsiveQuestion;
}
namespace content_blocker {
struct Content;
}

// All the browser keeps about what one view shows, in one record hung on
// the view, a tab's or a separate window's. Each part belongs to the duty
// named beside it, which alone writes it; page_state.cpp has the one
// handler of the view's load events, which calls the duties in turn.
struct PageState {
  explicit PageState(WebKitWebView* v) : view(v) {}
  PageState(const PageState&) = delete;
  PageState& operator=(const PageState&) = delete;

  WebKitWebView* view;

  // navigation_policy: the load made for the user, until it is in, and how
  // far the engine has taken it; the browser's own page that load may open.
  // network_duties: the address the engine was last asked to fetch.
  struct Loads {
    std::optional<std::string> user_load;
    enum class Step {
      asked,    // its navigation is still to be decided
      let_go,   // decided, not yet begun in the engine
      begun,
      ended,    // stopped, a download, or a redirect refused: ended on the user's or our word
      dropped,  // the engine broke it off unasked
    } user_step = Step::asked;
    int broken_off = 0;  // times the engine broke it off once begun
    std::optional<std::string> own_page;
    std::optional<std::string> requested;
    bool stopped = false;  // the user stopped the load on its way
  } loads;

  // https_attempt: an http address tried over https first, with the http
  // address kept for the user's choice; the page process's own http load
  // held back for it; the hosts tried so since a page last came in.
  struct HttpsAttempt {
    void end();
    bool pending = false;
    bool started = false;  // the engine has begun the load
    std::string host;
    std::string https;
    std::string fallback;
    std::optional<std::string> held_back;
    std::set<std::string> tried;
    // The user chose http: true when the host has no https at all.
    sigc::signal<void, bool> over_http;
  } https;

  // credentials: a login typed into the address, for that host's first ask.
  struct Login {
    std::string host;
    int port;
    std::string user;
    std::string password;
  };
  std::optional<Login> login;

  // error_pages: our page on its way or shown, and its buttons.
  struct ErrorPage {
    bool expecting = false;
    bool showing = false;
    // Each shown page's buttons carry a secret of their own, so no other
    // page can name an action it did not see.
    std::string token;
    std::map<std::string, std::function<void()>> actions;
  } error_page;

  // unresponsive_pages: hangs and crashes; page_duties: full screen, and
  // what the user's input allows the page.
  struct Duties {
    ~Duties();
    void cancel_probe();
    guint unresponsive_timer = 0;
    prompts::UnresponsiveQuestion* question = nullptr;
    int waits_for_user = 0;
    gint64 last_input_us = 0;
    // Inputs counted, and the count when each grant was last used.
    unsigned inputs = 0;
    unsigned spent[2] = {0, 0};
    bool fullscreen = false;
    // Clicks in the view, and how many there were and when the user last
    // took the page out of full screen: a page may not take the screen
    // straight back.
    unsigned clicks = 0;
    unsigned clicks_at_leave = 0;
    gint64 user_left_fullscreen_us = 0;
    // Counts the pages committed in the view; a hang belongs to one of them.
    unsigned page = 0;
    unsigned hung_page = 0;
    owned::Object<GCancellable> probe;  // while the page is asked whether it answers
    guint probe_timer = 0;
    bool question_open = false;
    bool out_of_memory = false;  // its web process is past the bound; it is being ended
    sigc::signal<void> popup_blocked;
    sigc::signal<void> cannot_start;
    sigc::signal<void, BrowserControl::Question> question_blocked;
    sigc::signal<void, bool> fullscreen_changed;
  } duties;

  // script_dialogs: the page that asks, its dialog, and how fast its
  // blocked dialogs come.
  struct Dialogs {
    // While the next page loads, the view's address is already the next's.
    std::string page;
    prompts::PageDialog* open = nullptr;
    // The user has gone on in the tab: the page's further dialogs get no
    // say until the next page is in.
    bool silenced = false;
    int silent_answers = 0;
    gint64 silent_since_us = 0;
    sigc::signal<void> stayed;
  } dialogs;

  // content_blocker: the filters of the view's content manager, and the
  // requests they kept the page from.
  struct Blocking {
    content_blocker::Content* content = nullptr;
    int blocked = 0;
    sigc::signal<void, int> changed;
  } blocking;

  // chosen_encoding: the encoding the user chose holds on the site it was chosen
  // for; whether the page on its way is a form's answer.
  struct Encoding {
    std::optional<std::string> site;
    bool posted = false;
    bool watching = false;  // the view's navigations are watched for posted forms
  } encoding;

  // certificates: who the page in the view comes from and how safely, as
  // the engine knows it; raised when that changes.
  ConnectionSecurity security;
  sigc::signal<void> security_changed;

  // client_certificates: the site whose token's PIN the user would not
  // give; the load the engine ends for it goes again. The site whose
  // question the engine took back unanswered, and how often its load went
  // again since a page last came in: a few times, never for ever.
  struct ClientCertificate {
    static constexpr int most_goes_again = 3;
    std::optional<std::string> pin_refused;
    std::optional<std::string> withdrawn;
    int went_again = 0;
    bool may_go_again() const { return went_again < most_goes_again; }
  } client_certificate;

  // question_line: the questions the page puts in the tab, the one shown
  // and those waiting their turn.
  question_line::Line questions;

  // page_bars: where the view's bars go, set by what holds the view (a tab,
  // a page's own window); none for a view nothing holds. Raised as the view
  // goes.
  BarHost* bars = nullptr;
  sigc::signal<void> view_gone;

  // downloads: a response that is read as text rather than saved.
  std::optional<std::string> text_download;

  // context_menu: our own items chosen in the page's menu.
  sigc::signal<void, BrowserControl::Command> menu_chosen;
  // media_errors: a line about a video or sound that cannot play.
  sigc::signal<void, std::string> media_failed;
  // The view's load events, after every duty has seen them: for the
  // adapter, and for the questions open over the page.
  sigc::signal<void, WebKitLoadEvent> load_changed;
};

namespace page_state {

// Makes the view's record, once, and listens to its load events.
void attach(WebKitWebView* view);
// The view's record, made on first need.
PageState& of(WebKitWebView* view);
// The record, or null once the view is on its way out.
PageState* find(WebKitWebView* view);

}  // namespace page_state
