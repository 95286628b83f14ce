/*
 * Builds a centred column of title, address, explanation and retry button once, in the
 * constructor; show_for then only swaps the address, so one page can serve many failures.
 */
#include "prompts/unavailable_page.h"

#include <glibmm/markup.h>

UnavailablePage::UnavailablePage()
  : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
    title_(title),
    problem_(problem),
    try_again_("Попробовать снова")
{
  set_name("UnavailablePage");
  set_valign(Gtk::ALIGN_CENTER);
  set_halign(Gtk::ALIGN_CENTER);
  set_margin_start(24);
  set_margin_end(24);
  title_.set_markup("<span size=\"x-large\" weight=\"bold\">" + Glib::Markup::escape_text(title) + "</span>");
  for (Gtk::Label* label : {&title_, &address_label_, &problem_}) {
    label->set_xalign(0);
    label->set_line_wrap(true);
    label->set_max_width_chars(60);
    // Only the address can be selected, so the user can copy it.
    label->set_selectable(label == &address_label_);
    pack_start(*label, false, false);
  }
  address_label_.set_name("UnavailableAddress");
  // A long address may have no spaces to break at.
  address_label_.set_line_wrap_mode(Pango::WRAP_CHAR);
  try_again_.set_halign(Gtk::ALIGN_START);
  pack_start(try_again_, false, false);
  show_all();
}

void UnavailablePage::show_for(const std::string& address)
{
  address_ = address;
  address_label_.set_text(address);
  // An empty address hides its label, undoing show_all for it.
  address_label_.set_visible(!address.empty());
}
