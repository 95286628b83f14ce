#include "main_window/address_box.h"

#include <gtkmm/entry.h>

namespace {

constexpr int text_column = 0;

}  // namespace

AddressBox::AddressBox(BaseObjectType* object, const Glib::RefPtr<Gtk::Builder>&)
  : Gtk::ComboBoxText(object)
{
  signal_changed().connect(sigc::mem_fun(*this, &AddressBox::on_selection_changed));

  Gtk::TreeModelColumnRecord columns;
  columns.add(candidate_text_);
  candidates_ = Gtk::ListStore::create(columns);
  completion_ = Gtk::EntryCompletion::create();
  completion_->set_model(candidates_);
  completion_->set_text_column(candidate_text_);
  completion_->set_inline_completion(true);
  completion_->set_popup_completion(false);
  // Every candidate begins with the text already; the toolkit's own match
  // ignores case, which the history does not.
  completion_->set_match_func([this](const Glib::ustring& key, const Gtk::TreeModel::const_iterator& row) {
    const Glib::ustring text = (*row)[candidate_text_];
    return text.raw().compare(0, key.raw().size(), key.raw()) == 0;
  });
  get_entry()->set_completion(completion_);
  get_entry()->signal_changed().connect(sigc::mem_fun(*this, &AddressBox::update_completion_candidates));
}

bool AddressBox::contains(const Glib::ustring& text) const
{
  return index_.count(text.raw()) > 0;
}

void AddressBox::prepend_and_select(const Glib::ustring& text)
{
  index_.insert(text.raw());
  prepend(text);
  selecting_ = true;
  set_active(0);
  selecting_ = false;
}

void AddressBox::show_address(const Glib::ustring& text)
{
  showing_ = true;
  get_entry()->set_text(text);
  showing_ = false;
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

void AddressBox::update_completion_candidates()
{
  candidates_->clear();
  // A chosen entry or the program's own text is not typing.
  const std::string typed = get_entry()->get_text().raw();
  if (typed.empty() || showing_ || get_active_row_number() >= 0)
    return;
  // No UTF-8 text holds the byte 0xFF, so this bounds every text that
  // begins with `typed`.
  const auto first = index_.lower_bound(typed);
  const auto end = index_.lower_bound(typed + '\xff');
  if (first == end)
    return;
  (*candidates_->append())[candidate_text_] = *first;
  if (std::next(first) != end)
    (*candidates_->append())[candidate_text_] = *std::prev(end);
}
