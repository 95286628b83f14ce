#pragma once

// browser_control/: all a window knows of a tab: the control's interface, where its bars go, the lock's facts.

#include "address/address_interpretation.h"
#include "browser_control/bar_host.h"
#include "browser_control/connection_security.h"

#include <gtkmm/box.h>
#include <glibmm/ustring.h>
#include <sigc++/signal.h>

#include <functional>
#include <optional>
#include <vector>

// One embedded web view as the main window sees it: a widget that fills its tab
// page, a handful of commands, two properties and two events. Which engine
// renders behind it is this folder's business alone.
class BrowserControl : public Gtk::Box {
public:
  // What NewWindow2 hands over: the control that is to show the new window.
  using Dispatch = BrowserControl*;

  // A new, blank control, owned by the container it is added to
  // (Gtk::manage), named `object_name`.
  static BrowserControl* create(const Glib::ustring& object_name);

  // What create() makes; tests put fakes in place of the engine's controls.
  // Returns the maker it replaced; an empty one means the engine's.
  using Maker = std::function<BrowserControl*()>;
  static Maker replace_maker(Maker maker);

  // Typed text, read once for both its uses: what Navigate loads, and what
  // may be shown and kept of it. An address's user name and password are
  // taken out of `shown` (Navigate hands them to the site's login instead),
  // and the rest is shown as as_shown() shows it; other text stays as typed.
  // `target` is empty for text that loads nothing; see interpret_address().
  struct Typed {
    Glib::ustring text;
    Glib::ustring shown;
    std::optional<TypedAddress> target;
  };
  static Typed read(const Glib::ustring& text);
  // How an address the control reports is shown to the user: the host in
  // Unicode where that is safe, never a password (see shown_address()).
  static Glib::ustring as_shown(const Glib::ustring& address);

  // Starts the engine ahead of the first control, so that its helper
  // processes come up while the window is still being built.
  static void start_engine();

  // Shows the window listing every download of the run, near `near` the
  // first time.
  static void show_downloads(Gtk::Window& near);

  ~BrowserControl() override;

  // Starts loading what the user typed; see interpret_address() for how
  // schemeless text is read. Empty text does nothing.
  virtual void Navigate(const Typed& typed) = 0;
  void Navigate(const Glib::ustring& url) { Navigate(read(url)); }
  virtual void GoBack() = 0;
  virtual void GoForward() = 0;
  virtual void Stop() = 0;
  virtual void Refresh() = 0;

  // Reload that fetches everything afresh, past the cache.
  virtual void ReloadBypassingCache() = 0;
  // Whether a load is under way.
  virtual bool Busy() const = 0;

  // Highlights every match of `text` in the page and selects the next one
  // (the previous one when not `forward`), wrapping; empty text clears the
  // highlights. The result comes as signal_found(). Matches are counted up
  // to most_counted_matches, and a new text waits for the page to finish
  // with the one before, however fast texts come.
  virtual void Find(const Glib::ustring& text, bool forward, bool case_sensitive) = 0;
  virtual void StopFind() = 0;

  // Page zoom, text and images together; 1.0 is the page's own size.
  virtual void SetZoom(double level) = 0;
  virtual double Zoom() const = 0;

  // Takes the page out of full screen, for the user: the page cannot keep it.
  virtual void LeaveFullScreen() = 0;

  // Opens the print dialog for the page.
  virtual void Print() = 0;
  // Shows, as numbered text, the page `of` shows, as the engine received it.
  virtual void ShowSourceOf(BrowserControl& of) = 0;

  // The page's title, or its address when it has none.
  virtual Glib::ustring LocationName() const = 0;
  virtual Glib::ustring LocationURL() const = 0;

  // The object a NewWindow2 handler stores in ppDisp to have the new window's
  // content shown by this control.
  Dispatch automation_object() { return this; }

  // Raised while a page loads, Progress in 0..ProgressMax; every finished load,
  // failed ones included, ends with exactly one event where
  // Progress >= ProgressMax, once the page's title is known.
  using ProgressSignal = sigc::signal<void, BrowserControl& /*Sender*/, int /*Progress*/,
                                      int /*ProgressMax*/>;
  // Raised when the page changes its title once its load has ended (a mail
  // page counting new letters), at most a few times a second however often
  // the page changes it; LocationName() has the latest.
  using TitleSignal = sigc::signal<void, BrowserControl& /*Sender*/>;
  // Raised when content asks for a new window. Leave both untouched for a
  // separate window of the control's own; set ppDisp (Cancel false) to show the
  // content in that control; set Cancel to drop the request.
  using NewWindowSignal = sigc::signal<void, BrowserControl& /*Sender*/, Dispatch& /*ppDisp*/,
                                       bool& /*Cancel*/>;

  // Raised when the engine kept the page from opening a window on its own,
  // without the user's click.
  using PopupBlockedSignal = sigc::signal<void, BrowserControl& /*Sender*/>;
  // Raised when a page was kept from asking the user a question no click of
  // theirs asked for: saving a file, or opening another program.
  enum class Question { download, external_program };
  using QuestionBlockedSignal = sigc::signal<void, BrowserControl& /*Sender*/, Question>;
  // Raised with true when the page goes full screen (a video, say), with
  // false when it leaves full screen or its page ends.
  using FullScreenSignal = sigc::signal<void, BrowserControl& /*Sender*/, bool /*FullScreen*/>;

  // Raised with the address of the link under the pointer, as
  // shown_address() shows it, and with an empty text once it is off the link.
  using LinkHoverSignal = sigc::signal<void, BrowserControl& /*Sender*/, Glib::ustring /*Address*/>;
  // The address signal_link_hover() last raised: empty off a link.
  virtual Glib::ustring HoveredLink() const = 0;
  // What the find that ran last met: the selected match (1-based) and the
  // number of matches; 0 and 0 when the text is not in the page; a count of
  // more_than_counted when there are more than most_counted_matches.
  static constexpr int most_counted_matches = 1000;
  static constexpr int more_than_counted = -1;
  using FoundSignal = sigc::signal<void, BrowserControl& /*Sender*/, int /*current*/, int /*count*/>;
  // What the user asked of the page itself: from its context menu, or the
  // mouse wheel with Ctrl.
  enum class Command { find, print, source, zoom_in, zoom_out };
  using CommandSignal = sigc::signal<void, BrowserControl& /*Sender*/, Command>;
  // Raised with a line for the status bar about something the page shows
  // no word of: a video that cannot play, and why.
  using NoticeSignal = sigc::signal<void, BrowserControl& /*Sender*/, Glib::ustring /*Text*/>;
  // Raised when an address loads over plain http, at the user's word,
  // because its site has no https.
  using OverHttpSignal = sigc::signal<void, BrowserControl& /*Sender*/>;
  // Raised when what Security() says changes: a page came in, or the page
  // showed content fetched over http.
  using SecuritySignal = sigc::signal<void, BrowserControl& /*Sender*/, const ConnectionSecurity& /*Security*/>;

  // Who the page shown comes from and how safely, as the engine knows it.
  virtual const ConnectionSecurity& Security() const = 0;
  // Raised with the number of requests to ads and trackers the page was
  // kept from making, as it grows, and with 0 for each new page.
  virtual int Blocked() const = 0;
  using BlockedSignal = sigc::signal<void, BrowserControl& /*Sender*/, int /*Count*/>;
  // Raised when the page starts or stops making sound.
  using AudioSignal = sigc::signal<void, BrowserControl& /*Sender*/, bool /*Playing*/>;

  // Where the bars about the control's page go (its questions and
  // notices): `host`, which outlives the control (the tab that holds it);
  // the control's own box, above the page, until one is set.
  void set_bar_host(BarHost& host)
  {
    bar_host_ = &host;
    bar_host_changed();
  }
  BarHost& bar_host() { return bar_host_ ? *bar_host_ : own_bars_; }

  ProgressSignal& signal_progress_change() { return progress_change_; }
  TitleSignal& signal_title_change() { return title_change_; }
  NewWindowSignal& signal_new_window2() { return new_window2_; }
  PopupBlockedSignal& signal_popup_blocked() { return popup_blocked_; }
  FullScreenSignal& signal_full_screen() { return full_screen_; }
  QuestionBlockedSignal& signal_question_blocked() { return question_blocked_; }
  LinkHoverSignal& signal_link_hover() { return link_hover_; }
  FoundSignal& signal_found() { return found_; }
  CommandSignal& signal_command() { return command_; }
  NoticeSignal& signal_notice() { return notice_; }
  OverHttpSignal& signal_over_http() { return over_http_; }
  SecuritySignal& signal_security_change() { return security_change_; }
  BlockedSignal& signal_blocked() { return blocked_; }
  AudioSignal& signal_playing_audio() { return playing_audio_; }

protected:
  BrowserControl();

  // The page's bars go somewhere else from now on.
  virtual void bar_host_changed() {}

  ProgressSignal progress_change_;
  TitleSignal title_change_;
  NewWindowSignal new_window2_;
  PopupBlockedSignal popup_blocked_;
  FullScreenSignal full_screen_;
  QuestionBlockedSignal question_blocked_;
  LinkHoverSignal link_hover_;
  FoundSignal found_;
  CommandSignal command_;
  NoticeSignal notice_;
  OverHttpSignal over_http_;
  SecuritySignal security_change_;
  BlockedSignal blocked_;
  AudioSignal playing_audio_;

private:
  BarHost* bar_host_ = nullptr;
  // The page is the box's last child, after the bars.
  BarArea own_bars_{*this, [this] {
    const std::vector<Gtk::Widget*> children = get_children();
    return children.empty() ? nullptr : children.back();
  }};
};
