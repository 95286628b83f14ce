/*
 * Stands in for the real browser control, so that code using one can be tested without an engine.
 * Commands the program gives are written to `calls` as text, while its questions are answered from
 * public fields a test sets beforehand. The raise_ methods work the other way and emit the base
 * class's signals to whoever listens. UseFakeBrowserControls swaps the maker behind
 * BrowserControl, so controls the program creates itself are fakes too, reachable through `made`.
 */
#pragma once

#include "browser_control/browser_control.h"

#include <string>
#include <vector>

// A browser control that loads nothing: it records the calls made on it and
// lets a test raise its events by hand.
class FakeBrowserControl : public BrowserControl {
public:
  using BrowserControl::Navigate;
  // The using line above keeps the base's other overloads visible, which this one would hide.
  void Navigate(const Typed& typed) override
  {
    calls.push_back("Navigate " + typed.text);
    navigated.push_back(typed.text);
  }
  void GoBack() override { calls.push_back("GoBack"); }
  void GoForward() override { calls.push_back("GoForward"); }
  void Stop() override { calls.push_back("Stop"); }
  void Refresh() override { calls.push_back("Refresh"); }
  void ReloadBypassingCache() override { calls.push_back("ReloadBypassingCache"); }
  bool Busy() const override { return busy; }
  void Find(const Glib::ustring& text, bool forward, bool case_sensitive) override
  {
    // A search for "abc" onwards that minds case is recorded as "Find abc forward case".
    calls.push_back("Find " + text + (forward ? " forward" : " backward") + (case_sensitive ? " case" : ""));
  }
  void StopFind() override { calls.push_back("StopFind"); }
  // Leaves no entry in `calls`; a test checks `zoom` instead.
  void SetZoom(double level) override { zoom = level; }
  double Zoom() const override { return zoom; }
  void Print() override { calls.push_back("Print"); }
  void LeaveFullScreen() override { calls.push_back("LeaveFullScreen"); }
  void ShowSourceOf(BrowserControl& of) override { calls.push_back("ShowSourceOf " + of.LocationURL()); }
  Glib::ustring LocationName() const override { return name; }
  Glib::ustring LocationURL() const override { return url; }
  const ConnectionSecurity& Security() const override { return security; }
  int Blocked() const override { return blocked; }
  Glib::ustring HoveredLink() const override { return hovered_link; }

  void raise_progress(int progress, int progress_max) { progress_change_.emit(*this, progress, progress_max); }
  void raise_popup_blocked() { popup_blocked_.emit(*this); }
  void raise_full_screen(bool on) { full_screen_.emit(*this, on); }
  void raise_found(int current, int count) { found_.emit(*this, current, count); }
  void raise_command(Command command) { command_.emit(*this, command); }
  void raise_security(const ConnectionSecurity& shown)
  {
    // Stored before the signal goes out, so a handler that asks Security() already gets the new
    // value.
    security = shown;
    security_change_.emit(*this, security);
  }
  void raise_blocked(int count)
  {
    blocked = count;
    blocked_.emit(*this, count);
  }

  std::vector<std::string> calls;
  std::vector<Glib::ustring> navigated;
  Glib::ustring name, url;
  // Changed only by the test: Navigate and Stop leave it as it is.
  bool busy = false;
  double zoom = 1.0;
  ConnectionSecurity security;
  int blocked = 0;
  Glib::ustring hovered_link;
};

// While alive, every browser control the program makes is a fake.
class UseFakeBrowserControls {
public:
  UseFakeBrowserControls()
    : previous_(BrowserControl::replace_maker([this] {
        // The maker holds `this`, so the object must stay where it is until its destructor puts
        // the earlier maker back. Nested ones must end in reverse order.
        auto* fake = new FakeBrowserControl;
        made.push_back(fake);
        return fake;
      }))
  {
  }
  ~UseFakeBrowserControls() { BrowserControl::replace_maker(previous_); }

  // Does not own the fakes: a pointer here dangles once its control is destroyed.
  std::vector<FakeBrowserControl*> made;

private:
  BrowserControl::Maker previous_;
};
