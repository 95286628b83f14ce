/*
 * Makes notice bars and takes them away again. show() puts a bar in a host unless one of that name
 * is there; go() hides it at once and leaves its removal to an idle call, dropped if the bar is
 * destroyed first.
 */
#include "prompts/notice_bar.h"

#include <glibmm/main.h>
#include <sigc++/adaptors/track_obj.h>

namespace notice_bar {

NoticeBar::NoticeBar(const std::string& name, const std::string& text)
{
  set_name(name);
  set_message_type(Gtk::MESSAGE_WARNING);
  set_show_close_button(true);
  label_.set_text(text);
  label_.set_xalign(0);
  label_.set_line_wrap(true);
  dynamic_cast<Gtk::Container*>(get_content_area())->add(label_);
  show_all();
}

void NoticeBar::go()
{
  // Both the user and the page going may lead here; the flag keeps a second removal from being
  // queued.
  if (going_)
    return;
  going_ = true;
  hide();
  // Not from within its own signal: the host lets go of it once idle.
  Glib::signal_idle().connect_once(sigc::track_obj([this] { BarHost::remove_bar(*this); }, *this));
}

NoticeBar* show(BarHost& host, const std::string& name, const std::string& text)
{
  if (host.bar_named(name))
    return nullptr;
  auto* bar = Gtk::manage(new NoticeBar(name, text));
  host.add_bar(*bar, BarHost::Place::above_page);
  return bar;
}

}  // namespace notice_bar
