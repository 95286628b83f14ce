#pragma once

#include "browser_control/connection_security.h"
#include "windowing/window_keeper.h"

#include <gtkmm/box.h>
#include <gtkmm/builder.h>
#include <gtkmm/button.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>

#include <memory>

// What the lock in the address box opens on the user's click: who the site
// is, how the connection is protected, its certificate (in full on
// «Показать сертификат»), and the answers the site got for this run, each
// with a way to forget it. It says what it was opened with; a page that
// changes under it closes it, so nothing in it acts on another page.
class SecurityPopover : public Gtk::Popover {
public:
  static constexpr const char* ui_resource = "/org/example/talvira/address_bar/security_popover.ui";

  // A popover pointing at `area` of `entry`.
  static std::unique_ptr<SecurityPopover> create(Gtk::Widget& entry);
  SecurityPopover(BaseObjectType* object, const Glib::RefPtr<Gtk::Builder>& ui);

  // Fills the popover for `security`, with the `blocked` requests to ads and
  // trackers of its page, and shows it at `area` of the widget it points from.
  void open(const ConnectionSecurity& security, int blocked, const Gdk::Rectangle& area);
  // The count of blocked requests as it grows; none said at 0.
  void show_blocked(int blocked);
  // The page it was opened for, while open.
  const ConnectionSecurity& shown() const { return security_; }

  // The «Забыть» button of each answer, for tests, in the order shown.
  std::vector<Gtk::Button*> forget_buttons();
  std::vector<Glib::ustring> answer_texts();

  Gtk::Label* SecurityHost;
  Gtk::Label* SecurityVerdict;
  Gtk::Label* SecurityDetail;
  Gtk::Grid* SecurityCertificate;
  Gtk::Label* SecuritySubject;
  Gtk::Label* SecurityIssuer;
  Gtk::Label* SecurityValidity;
  Gtk::Label* SecurityProblem;
  Gtk::Label* SecurityBlocked;
  Gtk::Button* SecurityShowCertificate;
  Gtk::Box* SecurityPermissions;

private:
  void fill_permissions();
  void show_certificate();

  ConnectionSecurity security_;
  // The certificate windows opened from here, each until it is closed.
  WindowKeeper certificate_windows_;
};

// The Russian name of a kind of access a site may be answered about.
Glib::ustring access_name(const std::string& kind);
