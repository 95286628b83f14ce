/*
 * Fills and shows the popover that explains a connection's state. open() keeps a copy of the
 * ConnectionSecurity it is given and sets the labels from it; fill_permissions() and
 * show_certificate() later work from that copy, not from the caller's object. The permission rows
 * are rebuilt from the run's answers on each opening and after each answer is forgotten, while the
 * other widgets come once from the ui file and are only refilled or hidden.
 */
#include "address_bar/security_popover.h"

#include "address_bar/address_box.h"
#include "browser_control/blocked_requests.h"
#include "site/rules.h"
#include "ui/builder_part.h"
#include "ui/certificate_view.h"

#include <glibmm/datetime.h>
#include <gtkmm/window.h>

#include <stdexcept>

namespace {

template <class T>
constexpr builder::Parts<T> part{"security_popover.ui"};

// The date in the computer's own time zone: 86400 gives "02.01.1970" under UTC but "01.01.1970"
// west of it.
Glib::ustring day(std::int64_t unix_time)
{
  return Glib::DateTime::create_now_local(unix_time).format("%d.%m.%Y");
}

// Explains the lock in a sentence or two. The protocol is named only for a secure connection, and
// only when it is known; Lock::none gives empty text.
Glib::ustring verdict_detail(const ConnectionSecurity& security)
{
  using Lock = ConnectionSecurity::Lock;
  switch (security.lock) {
  case Lock::secure:
    return security.protocol.empty() ? "Соединение с сайтом зашифровано, его сертификат прошёл проверку."
                                     : "Соединение с сайтом зашифровано (" + security.protocol +
                                           "), его сертификат прошёл проверку.";
  case Lock::mixed_content:
    return "Соединение зашифровано, но часть содержимого страницы пришла по незащищённому соединению: "
           "её могли прочитать или подменить по дороге.";
  case Lock::accepted_certificate:
    return "Соединение зашифровано, но сертификат сайта не прошёл проверку: нельзя быть уверенным, "
           "что это тот самый сайт.";
  case Lock::insecure:
    return "Соединение не зашифровано: всё, что вы отправляете и получаете, можно прочитать или "
           "подменить по дороге.";
  case Lock::none:
    break;
  }
  return {};
}

}  // namespace

// A kind missing from the site's table is shown by its raw identifier, so its answer can still be
// read and forgotten.
Glib::ustring access_name(const std::string& kind)
{
  const site::AccessKind* known = site::access_kind(kind);
  return known ? known->name : kind;
}

// Builds the popover from its resource without showing it; open() does that. The caller owns the
// result.
std::unique_ptr<SecurityPopover> SecurityPopover::create(Gtk::Widget& entry)
{
  auto ui = Gtk::Builder::create_from_resource(ui_resource);
  SecurityPopover* popover = nullptr;
  ui->get_widget_derived("SecurityPopover", popover);
  // The builder leaves the pointer null when the ui file lacks the widget.
  if (!popover)
    throw std::runtime_error("security_popover.ui has no SecurityPopover");
  popover->set_relative_to(entry);
  return std::unique_ptr<SecurityPopover>(popover);
}

SecurityPopover::SecurityPopover(BaseObjectType* object, const Glib::RefPtr<Gtk::Builder>& ui)
  : Gtk::Popover(object),
    SecurityHost(part<Gtk::Label>(ui, "SecurityHost")),
    SecurityVerdict(part<Gtk::Label>(ui, "SecurityVerdict")),
    SecurityDetail(part<Gtk::Label>(ui, "SecurityDetail")),
    SecurityCertificate(part<Gtk::Grid>(ui, "SecurityCertificate")),
    SecuritySubject(part<Gtk::Label>(ui, "SecuritySubject")),
    SecurityIssuer(part<Gtk::Label>(ui, "SecurityIssuer")),
    SecurityValidity(part<Gtk::Label>(ui, "SecurityValidity")),
    SecurityProblem(part<Gtk::Label>(ui, "SecurityProblem")),
    SecurityBlocked(part<Gtk::Label>(ui, "SecurityBlocked")),
    SecurityShowCertificate(part<Gtk::Button>(ui, "SecurityShowCertificate")),
    SecurityPermissions(part<Gtk::Box>(ui, "SecurityPermissions"))
{
  set_name("TalviraSecurity");
  SecurityShowCertificate->signal_clicked().connect(sigc::mem_fun(*this, &SecurityPopover::show_certificate));
}

void SecurityPopover::show_blocked(int blocked)
{
  SecurityBlocked->set_text(blocked_requests_text(blocked));
  // Hidden at 0, so a count left from an earlier opening does not linger.
  SecurityBlocked->set_visible(blocked > 0);
}

void SecurityPopover::open(const ConnectionSecurity& security, int blocked, const Gdk::Rectangle& area)
{
  // Stored before anything else, because fill_permissions() below reads the address from it.
  security_ = security;
  SecurityHost->set_text(security.host);
  SecurityVerdict->set_text(lock_words(security.lock));
  SecurityDetail->set_text(verdict_detail(security));
  // Both are needed: an encrypted connection with an empty chain has nothing to show, so the grid
  // and its button are hidden together.
  const bool certificate = security.encrypted && !security.certificate.chain.empty();
  SecurityCertificate->set_visible(certificate);
  SecurityShowCertificate->set_visible(certificate);
  if (certificate) {
    SecuritySubject->set_text(security.certificate.subject);
    SecurityIssuer->set_text(security.certificate.issuer);
    // A date of 0 counts as unknown, and one unknown end is enough to replace the whole range with
    // «неизвестно».
    SecurityValidity->set_text(security.certificate.not_before && security.certificate.not_after
                                   ? "с " + day(security.certificate.not_before) + " по " +
                                         day(security.certificate.not_after)
                                   : Glib::ustring("неизвестно"));
  }
  // Kept outside the certificate block, so a problem is told even when there is no chain to
  // display.
  SecurityProblem->set_text(security.certificate_problem);
  SecurityProblem->set_visible(!security.certificate_problem.empty());
  show_blocked(blocked);
  fill_permissions();
  set_pointing_to(area);
  popup();
}

// Replaces all rows with the present answers for the stored address, or with a single notice when
// there are none.
void SecurityPopover::fill_permissions()
{
  // get_children() returns a separate list, so deleting a child, which also takes it out of the
  // box, does not upset the loop.
  for (Gtk::Widget* child : SecurityPermissions->get_children())
    delete child;
  const auto answers = site::for_run().permissions.answers_for(security_.address);
  if (answers.empty()) {
    auto* none = Gtk::manage(new Gtk::Label("Сайт ни о чём не спрашивал."));
    none->set_xalign(0);
    SecurityPermissions->pack_start(*none, Gtk::PACK_SHRINK);
  }
  for (const auto& answer : answers) {
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    auto* text = Gtk::manage(new Gtk::Label(access_name(answer.kind) + ": " +
                                            (answer.allowed ? "разрешено" : "запрещено")));
    text->set_name("answer");
    text->set_xalign(0);
    auto* forget = Gtk::manage(new Gtk::Button("Забыть"));
    forget->set_name("forget");
    forget->set_tooltip_text("Сайт спросит снова");
    // The address the popover was opened for, not whatever the tab shows
    // by the time of the click.
    forget->signal_clicked().connect([this, address = security_.address, kind = answer.kind] {
      site::for_run().permissions.forget(address, kind);
      // Deletes the row of the clicked button too, so it comes after the last use of the captured
      // address and kind.
      fill_permissions();
    });
    row->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
    row->pack_start(*forget, Gtk::PACK_SHRINK);
    SecurityPermissions->pack_start(*row, Gtk::PACK_SHRINK);
  }
  // New GTK 3 widgets start hidden; without this the rows would take no space and stay unseen.
  SecurityPermissions->show_all();
}

// Looks only inside child boxes, so the notice shown when there are no answers, a bare label, is
// passed over and the result is empty.
std::vector<Gtk::Button*> SecurityPopover::forget_buttons()
{
  std::vector<Gtk::Button*> buttons;
  for (Gtk::Widget* row : SecurityPermissions->get_children())
    if (auto* box = dynamic_cast<Gtk::Box*>(row))
      for (Gtk::Widget* child : box->get_children())
        if (auto* button = dynamic_cast<Gtk::Button*>(child))
          buttons.push_back(button);
  return buttons;
}

// Goes through the rows as forget_buttons() does, so the two results match by index: text 0
// belongs to button 0. A button's own caption is not picked up, since it is no direct child of the
// row.
std::vector<Glib::ustring> SecurityPopover::answer_texts()
{
  std::vector<Glib::ustring> texts;
  for (Gtk::Widget* row : SecurityPermissions->get_children())
    if (auto* box = dynamic_cast<Gtk::Box*>(row))
      for (Gtk::Widget* child : box->get_children())
        if (auto* label = dynamic_cast<Gtk::Label*>(child))
          texts.push_back(label->get_text());
  return texts;
}

// Closes the popover and opens the full certificate chain in a window of its own, held by
// certificate_windows_. Nothing opens when the popover is not inside a window.
void SecurityPopover::show_certificate()
{
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  // A copy, so that whatever closing the popover sets off cannot change the host or chain passed
  // on below.
  const ConnectionSecurity shown = security_;
  popdown();
  if (window)
    certificate_windows_.keep(certificate_view::make(*window, shown.host, shown.certificate.chain));
}
