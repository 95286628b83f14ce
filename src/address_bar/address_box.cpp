#include "address_bar/address_box.h"

#include "ui/entry_lock.h"

#include <atk/atk.h>
#include <giomm/file.h>
#include <glibmm/main.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/entry.h>

namespace {

constexpr int text_column = 0;

}  // namespace

AddressBox::AddressBox(BaseObjectType* object, const Glib::RefPtr<Gtk::Builder>&)
  : Gtk::ComboBoxText(object)
{
  // A menu-style drop-down makes a widget for every entry and slows every
  // insertion down as the history grows; a list-style one does not.
  auto css = Gtk::CssProvider::create();
  css->load_from_data("combobox { -GtkComboBox-appears-as-list: true; }");
  get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

  signal_changed().connect(sigc::mem_fun(*this, &AddressBox::on_selection_changed));
  get_entry()->signal_changed().connect(sigc::mem_fun(*this, &AddressBox::on_text_changed));
  get_entry()->signal_insert_text().connect(sigc::mem_fun(*this, &AddressBox::on_text_inserted), true);
  get_entry()->signal_icon_press().connect([this](Gtk::EntryIconPosition position, const GdkEventButton* event) {
    // A screen reader's click comes with no event at all.
    if (position == Gtk::ENTRY_ICON_PRIMARY && (!event || event->button == GDK_BUTTON_PRIMARY) && !lock_text_.empty())
      lock_click_.emit();
  });
}

void AddressBox::show_security(const ConnectionSecurity& security)
{
  const Glib::ustring words = lock_words(security.lock);
  if (words == lock_text_)
    return;
  lock_text_ = words;
  entry_lock::show(*get_entry(), words, lock_picture(security.lock));
  if (!words.empty())
    get_entry()->set_icon_activatable(true, Gtk::ENTRY_ICON_PRIMARY);
}

Gdk::Rectangle AddressBox::lock_area()
{
  return get_entry()->get_icon_area(Gtk::ENTRY_ICON_PRIMARY);
}

bool AddressBox::contains(const Glib::ustring& text) const
{
  return history_.contains(text.raw());
}

void AddressBox::prepend_and_select(const Glib::ustring& text)
{
  if (!history_.add(text.raw()))
    return;
  prepend(text);
  selecting_ = true;
  set_active(0);
  selecting_ = false;
}

void AddressBox::show_address(const Glib::ustring& text)
{
  Gtk::Entry* entry = get_entry();
  // Set anew, the text would leave the caret at its start, and what the
  // user goes on typing would land in front of the new address. A box the
  // user has selected to type over stays selected.
  int start = 0, end = 0;
  const bool focused = entry->has_focus();
  const bool all_selected = entry->get_selection_bounds(start, end) && start == 0 &&
                            end == static_cast<int>(entry->get_text_length());
  showing_ = true;
  entry->set_text(text);
  showing_ = false;
  if (!focused)
    return;
  if (all_selected)
    entry->select_region(0, -1);
  else
    entry->set_position(-1);
}

int AddressBox::entry_count() const
{
  return get_model()->children().size();
}

Glib::ustring AddressBox::entry(int index) const
{
  Glib::ustring text;
  get_model()->children()[index]->get_value(text_column, text);
  return text;
}

void AddressBox::on_selection_changed()
{
  // Typing makes the selection -1; only a chosen entry counts.
  if (!selecting_ && get_active_row_number() >= 0)
    user_choice_.emit();
}

void AddressBox::on_text_changed()
{
  // A chosen entry puts its text in the box with the selection already set.
  if (!showing_ && !selecting_ && get_active_row_number() < 0)
    user_edit_.emit();
}

void AddressBox::on_text_inserted(const Glib::ustring&, int* position)
{
  if (completing_ || showing_ || get_active_row_number() >= 0)
    return;
  // Only typing completes: not the program's own text, not a paste.
  GdkEvent* event = gtk_get_current_event();
  const bool typing = event && event->type == GDK_KEY_PRESS;
  if (event)
    gdk_event_free(event);
  if (!typing || *position != get_entry()->get_text_length())
    return;
  // The entry moves its cursor after this handler; select once it has.
  Glib::signal_idle().connect_once(sigc::mem_fun(*this, &AddressBox::complete_inline), Glib::PRIORITY_HIGH);
}

void AddressBox::complete_inline()
{
  Gtk::Entry* entry = get_entry();
  const Glib::ustring typed = entry->get_text();
  int start = 0, end = 0;
  if (entry->get_position() != static_cast<int>(typed.size()) || entry->get_selection_bounds(start, end))
    return;
  const std::string completion = history_.completion(typed.raw());
  if (completion.size() <= typed.bytes())
    return;
  completing_ = true;
  int position = typed.size();
  entry->insert_text(completion.substr(typed.bytes()), -1, position);
  completing_ = false;
  entry->select_region(typed.size(), position);
}
