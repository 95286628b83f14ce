/*
 * Builds a tab's find bar and turns typing, keys and buttons into searches of the page. They all
 * end in search(), which hands the text, direction and case choice to the Page callbacks; the
 * result comes back separately through show_found() and fills the counter. Typing waits on the
 * typing_ timer, which search() and close() cancel, so a pending search never follows a newer one
 * or a closed bar.
 */
#include "prompts/find_bar.h"

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>

FindBar::FindBar(Page page)
  : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4),
    previous_("Предыдущее"),
    next_("Следующее"),
    case_sensitive_("С учётом регистра"),
    page_(std::move(page))
{
  set_name("FindBar");
  set_border_width(2);
  entry_.set_name("FindText");
  entry_.set_placeholder_text("Найти на странице");
  entry_.set_width_chars(24);
  close_.set_image_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_MENU);
  close_.set_relief(Gtk::RELIEF_NONE);
  close_.set_tooltip_text("Закрыть");
  for (Gtk::Button* b : {&previous_, &next_})
    b->set_relief(Gtk::RELIEF_NONE);
  count_.set_margin_start(8);
  pack_start(entry_, false, false);
  pack_start(previous_, false, false);
  pack_start(next_, false, false);
  pack_start(case_sensitive_, false, false);
  pack_start(count_, false, false);
  pack_end(close_, false, false);

  entry_.signal_changed().connect(sigc::mem_fun(*this, &FindBar::on_typed));
  // The false puts on_key() ahead of the entry's own key handling.
  entry_.signal_key_press_event().connect(sigc::mem_fun(*this, &FindBar::on_key), false);
  previous_.signal_clicked().connect([this] { search(false); });
  next_.signal_clicked().connect([this] { search(true); });
  case_sensitive_.signal_toggled().connect([this] { search(true); });
  close_.signal_clicked().connect(sigc::mem_fun(*this, &FindBar::close));
  show_all_children();
}

void FindBar::open()
{
  show();
  entry_.grab_focus();
  entry_.select_region(0, -1);
}

void FindBar::close()
{
  typing_.disconnect();
  hide();
  count_.set_text("");
  page_.stop();
  page_.focus();
}

void FindBar::find_again(bool forward)
{
  // A hidden bar keeps its text, so after opening it the search goes on with that text; only an
  // empty entry leaves the user to type first.
  if (!get_visible() || entry_.get_text().empty()) {
    open();
    if (entry_.get_text().empty())
      return;
  }
  search(forward);
}

void FindBar::on_typed()
{
  // Each change starts the pause anew: three letters typed quickly make one search. An emptied
  // entry does not wait, and its highlights go at once.
  typing_.disconnect();
  if (entry_.get_text().empty()) {
    search(true);
    return;
  }
  typing_ = Glib::signal_timeout().connect([this] {
    search(true);
    return false;
  }, typing_pause_ms);
}

void FindBar::search(bool forward)
{
  typing_.disconnect();
  if (entry_.get_text().empty()) {
    count_.set_text("");
    page_.stop();
    return;
  }
  page_.find(entry_.get_text(), forward, case_sensitive_.get_active());
}

void FindBar::show_found(int current, int count)
{
  // The answer to a search made before close() may come late, and must not refill the cleared
  // counter.
  if (!get_visible())
    return;
  if (count == BrowserControl::more_than_counted)
    count_.set_text(Glib::ustring::compose("%1 из более чем %2", current, BrowserControl::most_counted_matches));
  else
    count_.set_text(count > 0 ? Glib::ustring::compose("%1 из %2", current, count) : Glib::ustring("Не найдено"));
}

bool FindBar::on_key(GdkEventKey* event)
{
  if (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter) {
    search(!(event->state & GDK_SHIFT_MASK));
    return true;
  }
  return false;
}
