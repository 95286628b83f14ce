#include "main_window/tfmain.h"

#include "address_bar/security_popover.h"
#include "main_window/tab_registry.h"
#include "ui/builder_part.h"
#include "windowing/geometry.h"
#include "ui/image_list.h"
#include "ui/text_scale.h"
#include "windowing/window_frame.h"

#include <gdkmm/display.h>
#include <gdkmm/monitor.h>
#include <gdk/gdkkeysyms.h>
#include <gtkmm/accellabel.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/icontheme.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/stylecontext.h>
#include <pangomm/font.h>

#include <stdexcept>
#include <string>
#include <utility>

TFMain* FMain = nullptr;

namespace {

constexpr const char* program_icon_name = "org.example.Talvira";

// A named part of the window definition, of the expected kind; a typo in the
// definition stops the start-up with its name.
template <class T>
constexpr builder::Parts<T> part{"main_window.ui"};

Glib::RefPtr<Gtk::ListStore> icon_list(const Glib::RefPtr<Gtk::Builder>& ui, const char* id)
{
  auto list = Glib::RefPtr<Gtk::ListStore>::cast_dynamic(ui->get_object(id));
  if (!list)
    throw std::runtime_error(std::string("main_window.ui: no icon list ") + id);
  return list;
}

// Menu items show an icon before their caption, and the first key of their
// action after it (the window's key handler acts on it).
void put_icon(Gtk::MenuItem& item, Gtk::Image* icon)
{
  const char* action = gtk_actionable_get_action_name(GTK_ACTIONABLE(item.gobj()));
  const TFMain::BrowserKey* key = action ? TFMain::key_of(action) : nullptr;
  const Glib::ustring caption = item.get_label();
  const bool mnemonic = item.get_use_underline();
  item.remove();
  auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6));
  box->pack_start(*icon, false, false);
  auto* label = Gtk::manage(new Gtk::AccelLabel());
  // The underlined letter of the caption, if it has one, opens or chooses the item.
  if (mnemonic)
    label->set_text_with_mnemonic(caption);
  else
    label->set_text(caption);
  label->set_xalign(0);
  if (key)
    label->set_accel(key->key, Gdk::ModifierType(key->mods));
  box->pack_start(*label, true, true);
  box->show_all();
  item.add(*box);
}

// 13 px at the desktop's default scale, larger with the user's text.
void use_program_font()
{
  auto css = Gtk::CssProvider::create();
  text_scale::keep_loaded(css, [] {
    return "* { font-family: \"Times New Roman\"; font-size: " + text_scale::px(13) + "; }";
  });
  Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), css,
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// The bands keep their designed heights, the theme's padding notwithstanding,
// so the window gets down to its minimum height; the progress bar fills its
// panel.
void use_band_sizes()
{
  auto css = Gtk::CssProvider::create();
  css->load_from_data(
      "#FMain .coolbar toolbar { padding: 0; }\n"
      "#FMain .coolbar entry, #FMain .coolbar combobox button, #FMain .coolbar toolbar button"
      " { min-height: 0; padding-top: 0; padding-bottom: 0; }\n"
      "#FMain notebook > header > tabs > tab { min-height: 0; padding-top: 2px; padding-bottom: 2px; }\n"
      "#FMain progressbar trough { min-height: 10px; }\n"
      "#FMain progressbar progress { min-height: 10px; }\n"
      "#FMain statusbar { padding: 0 6px; }\n"
      "#FMain statusbar frame { margin: 0; padding: 0; border: none; }\n");
  Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), css,
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// The font dialog is preset to the program's font, Times New Roman at 13 px.
// The chooser selects installed families only, and that name is usually
// drawn by a metric-compatible face under another name: preset the face that
// serves it.
void preset_program_font(Gtk::FontChooserDialog& fonts)
{
  const Pango::FontDescription wanted("Times New Roman, 13px");  // the comma: "Roman" is a style word
  if (auto served = fonts.get_pango_context()->load_font(wanted)) {
    Pango::FontDescription face = served->describe();
    face.set_absolute_size(wanted.get_size());
    fonts.set_font(face.to_string());
  }
}

// A quick link the narrow window has no room for is offered in the band's
// overflow menu under its caption; choosing it is a click on the button.
void offer_in_overflow_menu(Gtk::Button& link)
{
  auto* item = dynamic_cast<Gtk::ToolItem*>(link.get_parent());
  if (!item)
    return;
  item->signal_create_menu_proxy().connect([item, &link] {
    auto* entry = Gtk::manage(new Gtk::MenuItem(link.get_label()));
    entry->signal_activate().connect([&link] { link.clicked(); });
    item->set_proxy_menu_item("quick-link", *entry);
    return true;
  }, false);
}

// Tab goes through the quick links one by one, as through the rest of the
// window; the toolbar by itself takes Tab in at its first link and out again.
// Links in the overflow menu are not on the band and are passed by.
void tab_through_links(Gtk::Toolbar& band, std::vector<Gtk::Button*> links)
{
  band.signal_focus().connect([links](Gtk::DirectionType direction) {
    if (direction != Gtk::DIR_TAB_FORWARD && direction != Gtk::DIR_TAB_BACKWARD)
      return false;
    const int step = direction == Gtk::DIR_TAB_FORWARD ? 1 : -1;
    const int n = static_cast<int>(links.size());
    int at = step > 0 ? -1 : n;
    for (int i = 0; i < n; ++i)
      if (links[i]->has_focus())
        at = i;
    for (int i = at + step; i >= 0 && i < n; i += step)
      if (links[i]->get_mapped() && links[i]->is_sensitive()) {
        links[i]->grab_focus();
        return true;
      }
    return false;
  }, false);
}

Glib::RefPtr<Gdk::Monitor> primary_monitor()
{
  auto display = Gdk::Display::get_default();
  auto monitor = display->get_primary_monitor();
  return monitor ? monitor : display->get_monitor(0);
}

}  // namespace

std::unique_ptr<TFMain> TFMain::create(const Glib::ustring& first_address)
{
  // Everything but the font dialog, which is made when first asked for.
  auto ui = Gtk::Builder::create_from_resource(ui_resource, {"ImageListMain", "ImageIndexNavigaciy", "FMain"});
  TFMain* window = nullptr;
  ui->get_widget_derived("FMain", window, first_address);
  if (!window)
    throw std::runtime_error("main_window.ui has no FMain");
  return std::unique_ptr<TFMain>(window);
}

TFMain::TFMain(BaseObjectType* object, const Glib::RefPtr<Gtk::Builder>& ui,
               const Glib::ustring& first_address)
  : Gtk::Window(object),
    CoolBar1(part<Gtk::Box>(ui, "CoolBar1")),
    ToolBar2(part<Gtk::Toolbar>(ui, "ToolBar2")),
    TBBack(part<Gtk::ToolButton>(ui, "TBBack")),
    TBForward(part<Gtk::ToolButton>(ui, "TBForward")),
    TBStop(part<Gtk::ToolButton>(ui, "TBStop")),
    TBRenew(part<Gtk::ToolButton>(ui, "TBRenew")),
    ComboBoxAdres(part<AddressBox>.derived(ui, "ComboBoxAdres")),
    ToolBar1(part<Gtk::Toolbar>(ui, "ToolBar1")),
    SpeedButton1(part<Gtk::Button>(ui, "SpeedButton1")),
    ToolButton1(part<Gtk::SeparatorToolItem>(ui, "ToolButton1")),
    SBVornix(part<Gtk::Button>(ui, "SBVornix")),
    ToolButton3(part<Gtk::SeparatorToolItem>(ui, "ToolButton3")),
    SBYandex(part<Gtk::Button>(ui, "SBYandex")),
    SBGoogle(part<Gtk::Button>(ui, "SBGoogle")),
    SBMail(part<Gtk::Button>(ui, "SBMail")),
    SBKontakt(part<Gtk::Button>(ui, "SBKontakt")),
    ToolButton2(part<Gtk::SeparatorToolItem>(ui, "ToolButton2")),
    PageControl1(part<Gtk::Notebook>(ui, "PageControl1")),
    Panel1(part<Gtk::Box>(ui, "Panel1")),
    ProgressBarLoad(part<Gtk::ProgressBar>(ui, "ProgressBarLoad")),
    StatusBarMain(part<Gtk::Statusbar>(ui, "StatusBarMain")),
    ImageListMain(icon_list(ui, "ImageListMain")),
    ImageIndexNavigaciy(icon_list(ui, "ImageIndexNavigaciy")),
    MainMenu1(part<Gtk::MenuBar>(ui, "MainMenu1")),
    FontDialogMain(*this, ui_resource, "FontDialogMain", preset_program_font),
    N1(part<Gtk::MenuItem>(ui, "N1")),
    MNewList(part<Gtk::MenuItem>(ui, "MNewList")),
    MDelList(part<Gtk::MenuItem>(ui, "MDelList")),
    N6(part<Gtk::SeparatorMenuItem>(ui, "N6")),
    MExid(part<Gtk::MenuItem>(ui, "MExid")),
    N2(part<Gtk::MenuItem>(ui, "N2")),
    MBack(part<Gtk::MenuItem>(ui, "MBack")),
    MForward(part<Gtk::MenuItem>(ui, "MForward")),
    MStop(part<Gtk::MenuItem>(ui, "MStop")),
    MRenew(part<Gtk::MenuItem>(ui, "MRenew")),
    N4(part<Gtk::MenuItem>(ui, "N4")),
    MNOpenWin(part<Gtk::CheckMenuItem>(ui, "MNOpenWin")),
    N5(part<Gtk::MenuItem>(ui, "N5")),
    N3(part<Gtk::MenuItem>(ui, "N3")),
    MOProgramme(part<Gtk::MenuItem>(ui, "MOProgramme"))
{
  FMain = this;
  UMainBrowser::reset_tab_registry();
  add_actions();
  use_program_font();
  use_band_sizes();

  // The installed icon when there is one, else the built-in picture.
  if (Gtk::IconTheme::get_default()->has_icon(program_icon_name))
    set_icon_name(program_icon_name);
  else
    set_icon(Gdk::Pixbuf::create_from_resource(std::string(image_list::icon_folder) + "talvira.png", 32, 32));
  const struct { Gtk::MenuItem* TFMain::*item; int index; } menu_icons[] = {
    {&TFMain::MExid, 0}, {&TFMain::N5, 1}, {&TFMain::MNewList, 3}, {&TFMain::N2, 6}, {&TFMain::N3, 8},
    {&TFMain::MOProgramme, 9}, {&TFMain::N4, 11}, {&TFMain::MDelList, 12}, {&TFMain::MBack, 14},
    {&TFMain::MForward, 15}, {&TFMain::MStop, 16}, {&TFMain::MRenew, 17},
  };
  // Only the bitmaps for this screen's scale are loaded.
  const int scale = get_scale_factor();
  for (const auto& m : menu_icons)
    put_icon(*(this->*m.item), image_list::image(ImageListMain, m.index, 16, 16, scale));
  const struct { Gtk::ToolButton* button; int index; } nav_icons[] = {
    {TBBack, 0}, {TBForward, 1}, {TBStop, 2}, {TBRenew, 3},
  };
  for (const auto& n : nav_icons) {
    auto* image = image_list::image(ImageIndexNavigaciy, n.index, 30, 20, scale);
    image->show();
    n.button->set_icon_widget(*image);
  }
  SpeedButton1->set_image(*image_list::image(ImageListMain, 18, 16, 16, scale));
  // The status line is 19 high as designed; the toolkit's own margins would make it 23.
  StatusBarMain->get_message_area()->set_margin_top(2);
  StatusBarMain->get_message_area()->set_margin_bottom(2);

  // The menu items and the new tab button name their actions in the
  // definition. A toolbar button's own "clicked" is the one that counts, and
  // its action's state its sensitivity.
  for (const auto& [button, action] : {std::pair{TBBack, "back"}, std::pair{TBForward, "forward"},
                                       std::pair{TBStop, "stop"}, std::pair{TBRenew, "reload"}}) {
    button->signal_clicked().connect(sigc::bind(sigc::mem_fun(*this, &TFMain::run_action),
                                                Glib::ustring("win.") + action));
    g_object_bind_property(actions_->lookup_action(action)->gobj(), "enabled", button->gobj(), "sensitive",
                           G_BINDING_SYNC_CREATE);
  }
  SBVornix->signal_clicked().connect(sigc::mem_fun(*this, &TFMain::SBVornixClick));
  SBYandex->signal_clicked().connect(sigc::mem_fun(*this, &TFMain::SBYandexClick));
  SBGoogle->signal_clicked().connect(sigc::mem_fun(*this, &TFMain::SBGoogleClick));
  SBMail->signal_clicked().connect(sigc::mem_fun(*this, &TFMain::SBMailClick));
  SBKontakt->signal_clicked().connect(sigc::mem_fun(*this, &TFMain::SBKontaktClick));
  ComboBoxAdres->get_entry()->signal_key_press_event().connect(
      sigc::mem_fun(*this, &TFMain::ComboBoxAdresKeyDown), false);
  ComboBoxAdres->signal_user_choice().connect(sigc::mem_fun(*this, &TFMain::ComboBoxAdresClick));
  ComboBoxAdres->signal_user_edit().connect(sigc::mem_fun(*this, &TFMain::ComboBoxAdresChange));
  ComboBoxAdres->signal_lock_click().connect(sigc::mem_fun(*this, &TFMain::ComboBoxAdresLockClick));
  signal_key_press_event().connect(sigc::mem_fun(*this, &TFMain::FMainKeyDown), false);
  PageControl1->signal_switch_page().connect(sigc::mem_fun(*this, &TFMain::PageControl1Change));
  accept_dropped_addresses(*ComboBoxAdres->get_entry(), &TFMain::ComboBoxAdresDragDrop);
  accept_dropped_addresses(*PageControl1, &TFMain::PageControl1DragDrop);
  for (Gtk::Button* link : {SpeedButton1, SBVornix, SBYandex, SBGoogle, SBMail, SBKontakt})
    offer_in_overflow_menu(*link);
  tab_through_links(*ToolBar1, {SpeedButton1, SBVornix, SBYandex, SBGoogle, SBMail, SBKontakt});

  if (!first_address.empty())
    ComboBoxAdres->show_address(first_address);
  FormCreate();
}

TFMain::~TFMain()
{
  if (FMain == this)
    FMain = nullptr;
  UMainBrowser::reset_tab_registry();
  // The pages go one by one; without tabs the toolkit's accessibility code
  // stops asking the notebook for the tab of a page already gone, which
  // it reports as a critical error for each, whenever a screen reader or
  // other assistive program listens.
  PageControl1->set_show_tabs(false);
  security_popover_.reset();
}

void TFMain::FormCreate()
{
  const auto monitor = primary_monitor();
  Gdk::Rectangle screen, work;
  monitor->get_geometry(screen);
  monitor->get_workarea(work);

  // The Left and Top that come from the screen's size never show: the
  // designed position, screen centre, takes over when the window is first
  // shown.
  const Rect first = first_placement(screen.get_width(), screen.get_height(),
                                     {work.get_x(), work.get_y(), work.get_width(), work.get_height()});
  place_outer(*this, first, min_window_width, min_window_height);

  // The first tab is blank like any new one, then loads the box's first text.
  const Glib::ustring first_text = ComboBoxAdres->get_entry_text();
  make_tab();
  ComboBoxAdres->show_address(first_text);
  navigate_address();
  ComboBoxAdres->get_entry()->grab_focus();
}

void TFMain::MDelListClick() {}

void TFMain::MExidClick()
{
  close();
}


Glib::ustring TFMain::status_text() const
{
  auto* area = dynamic_cast<Gtk::Container*>(const_cast<Gtk::Statusbar*>(StatusBarMain)->get_message_area());
  for (auto* child : area->get_children())
    if (auto* label = dynamic_cast<Gtk::Label*>(child))
      return label->get_text();
  return {};
}

void TFMain::set_status_text(const Glib::ustring& text)
{
  StatusBarMain->remove_all_messages();
  StatusBarMain->push(text);
}

int TFMain::progress_position() const
{
  return static_cast<int>(ProgressBarLoad->get_fraction() * 100 + 0.5);
}

void TFMain::set_progress_position(int position)
{
  // The bar's range is 0..100; values outside show at the nearest end.
  ProgressBarLoad->set_fraction(std::clamp(position, 0, 100) / 100.0);
}
